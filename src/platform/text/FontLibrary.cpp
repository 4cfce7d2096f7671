#include "platform/text/FontLibrary.h"

#include "platform/engine/Assert.h"
#include "platform/text/SystemFontLookup.h"

namespace vz::text {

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
    SystemFontMatch m;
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
