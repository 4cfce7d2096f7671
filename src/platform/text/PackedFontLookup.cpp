// The browser has no font list of its own to read: the page packs the faces it draws with under
// /fonts (scripts/web copies Debian's DejaVu Sans there), and the first one is the main face.
#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/text/FontLibrary.h"
#include "platform/text/SystemFontLookup.h"

namespace vz::text {

namespace {
const std::filesystem::path kPackedFonts = "/fonts";
}

struct FontLibrary::Fc::State {
    std::vector<std::filesystem::path> files;  // sorted: the same main face on every load
};

FontLibrary::Fc::Fc() : state_(std::make_unique<State>()) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(kPackedFonts, ec))
        if (e.path().extension() == ".ttf") state_->files.push_back(e.path());
    std::sort(state_->files.begin(), state_->files.end());
}

FontLibrary::Fc::~Fc() = default;

bool FontLibrary::Fc::Best(const char*, const char32_t* c, SystemFontMatch& out) const {
    if (state_->files.empty()) return false;
    if (!c) {
        out = {state_->files.front(), 0};
        return true;
    }
    // Any packed face that has the character; FontLibrary loads each file once.
    for (const auto& file : state_->files) {
        std::unique_ptr<FontFace> face = FontFace::Load(file, 0, nullptr);
        if (face && face->GlyphIndex(*c)) {
            out = {file, 0};
            return true;
        }
    }
    return false;
}

std::unique_ptr<FontLibrary> FontLibrary::FromSystem(std::string* error) {
    auto fc = std::make_unique<Fc>();
    SystemFontMatch m;
    if (!fc->Best("sans-serif", nullptr, m)) {
        if (error) *error = "no font packed under " + kPackedFonts.string();
        return nullptr;
    }
    std::unique_ptr<FontFace> face = FontFace::Load(m.file, m.index, error);
    if (!face) return nullptr;
    std::vector<std::unique_ptr<FontFace>> faces;
    faces.push_back(std::move(face));
    auto lib = std::make_unique<FontLibrary>(std::move(faces), false);
    lib->fc_ = std::move(fc);
    return lib;
}

}  // namespace vz::text
