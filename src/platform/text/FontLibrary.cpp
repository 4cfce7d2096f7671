#include "platform/text/FontLibrary.h"

#include <fontconfig/fontconfig.h>

#include "platform/engine/Assert.h"

namespace vz::text {

// One fontconfig configuration for the library's life: the system's font list, read once.
struct FontLibrary::Fc {
    FcConfig* config = nullptr;
    Fc() : config(FcInitLoadConfigAndFonts()) {}
    ~Fc() {
        if (config) FcConfigDestroy(config);
    }

    struct Match {
        std::filesystem::path file;
        int index = 0;
    };
    // The best font for `family`, or (with `c`) the best one that has character `c`.
    bool Best(const char* family, const char32_t* c, Match& out) const {
        if (!config) return false;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        if (!pattern) return false;
        FcCharSet* wanted = nullptr;
        if (c) {
            wanted = FcCharSetCreate();
            FcCharSetAddChar(wanted, static_cast<FcChar32>(*c));
            FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        }
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        bool ok = false;
        if (match) {
            FcChar8* file = nullptr;
            int index = 0;
            FcCharSet* has = nullptr;
            // fontconfig returns its nearest font even when none has the character: check.
            const bool covers =
                !c || (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
                       FcCharSetHasChar(has, static_cast<FcChar32>(*c)));
            if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
                FcPatternGetInteger(match, FC_INDEX, 0, &index);
                out = {reinterpret_cast<const char*>(file), index};
                ok = true;
            }
            FcPatternDestroy(match);
        }
        if (wanted) FcCharSetDestroy(wanted);
        FcPatternDestroy(pattern);
        return ok;
    }
};

std::unique_ptr<FontLibrary> FontLibrary::FromSystem(std::string* error) {
    auto fc = std::make_unique<Fc>();
    Fc::Match m;
    if (!fc->Best("sans-serif", nullptr, m)) {
        if (error) *error = "fontconfig found no font";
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

FontLibrary::FontLibrary(std::vector<std::unique_ptr<FontFace>> faces, bool systemFallback)
    : faces_(std::move(faces)) {
    VZ_ASSERT(!faces_.empty() && "a library needs a face to measure lines by");
    for (const auto& f : faces_) files_.insert(f->file());
    if (systemFallback) fc_ = std::make_unique<Fc>();
}

FontLibrary::~FontLibrary() = default;

namespace {

// Characters whose glyph is rightly blank: spaces, joiners, direction marks, variation selectors.
bool IsBlank(char32_t c) {
    return c == U' ' || c == 0xA0 || c == 0x34F || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// The glyph a face draws for `c`, 0 when it has none it can draw: an emoji face's colour
// picture has no outline and would show as nothing, where the box at least shows something.
int Drawable(const FontFace& face, char32_t c) {
    const int g = face.GlyphIndex(c);
    if (!g) return 0;
    return face.HasOutline(g) || !face.hasColourGlyphs() || IsBlank(c) ? g : 0;
}

}  // namespace

FontLibrary::Found FontLibrary::Find(char32_t c) {
    if (const auto it = found_.find(c); it != found_.end()) return it->second;
    Found f;
    for (const auto& face : faces_) {
        if (const int g = Drawable(*face, c)) {
            f = {face.get(), g};
            break;
        }
    }
    Fc::Match m;
    if (!f.face && fc_ && fc_->Best("sans-serif", &c, m) && files_.insert(m.file).second) {
        if (std::unique_ptr<FontFace> face = FontFace::Load(m.file, m.index, nullptr)) {
            if (const int g = Drawable(*face, c)) f = {face.get(), g};
            faces_.push_back(std::move(face));  // kept either way: it may serve the next character
        }
    }
    found_.emplace(c, f);
    return f;
}

}  // namespace vz::text
