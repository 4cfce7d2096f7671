/*
 * Reads a whole font file into memory, has stb_truetype parse it there, and hands out a face only
 * once the checks in Load have passed. From then on callers turn a character into a glyph index
 * and ask for measurements or a bitmap by that index, with font units scaled to the pixel height
 * on each call. The kerning cache is the one thing that changes after loading, and it does so
 * inside a const method, so concurrent Kern calls on one face need a lock.
 */
#include "platform/text/FontFace.h"

#include <stb/stb_truetype.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <unordered_map>

namespace vz::text {

struct FontFace::Impl {
    std::vector<unsigned char> data;  // stb reads the font in place: kept for the face's life
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units
    bool colour = false;
    bool kerns = false;  // a kerning table stb reads: pairs are worth asking
    std::unordered_map<uint32_t, int> kernCache;  // (left << 16 | right) → font units
    float Scale(float px) const { return stbtt_ScaleForPixelHeight(&info, px); }
};

FontFace::FontFace(std::unique_ptr<Impl> impl, std::filesystem::path file)
    : impl_(std::move(impl)), file_(std::move(file)) {}
// Defined here because the unique_ptr can only delete Impl where that type is complete.
FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::Load(const std::filesystem::path& file, int index,
                                         std::string* error) {
    const auto fail = [&](const std::string& why) -> std::unique_ptr<FontFace> {
        if (error) *error = file.string() + ": " + why;
        return nullptr;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot open");
    auto impl = std::make_unique<Impl>();
    impl->data.assign(std::istreambuf_iterator<char>(in), {});
    if (impl->data.size() < 12) return fail("not a font");
    const int offset = stbtt_GetFontOffsetForIndex(impl->data.data(), index);
    if (offset < 0) return fail("no face " + std::to_string(index));
    // info keeps a pointer into data, so the vector must not be resized or reassigned from here
    // on. Moving the unique_ptr is fine, as the Impl itself stays put.
    if (!stbtt_InitFont(&impl->info, impl->data.data(), offset))
        return fail("not a font stb_truetype can read");
    stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
    impl->kerns = stbtt_GetKerningTableLength(&impl->info) > 0 || impl->info.gpos != 0;
    // The table directory (stb_truetype checked it): any colour-glyph table?
    const unsigned char* dir = impl->data.data() + offset;
    // Font files are big-endian: the table count sits in bytes 4 and 5 of a 12-byte header,
    // followed by 16-byte records that each begin with a four-letter tag.
    const int tables = (dir[4] << 8) | dir[5];
    for (int i = 0; i < tables; ++i) {
        const size_t at = static_cast<size_t>(offset) + 12 + 16 * static_cast<size_t>(i);
        if (at + 4 > impl->data.size()) break;
        const std::string tag(reinterpret_cast<const char*>(impl->data.data() + at), 4);
        impl->colour =
            impl->colour || tag == "CBDT" || tag == "sbix" || tag == "COLR" || tag == "SVG ";
    }
    // Scale divides by this difference. Descent is normally negative: ascent 1900 and descent -500
    // span 2400 units, so 24 px gives 0.01 px per unit.
    if (impl->ascent - impl->descent <= 0) return fail("no vertical metrics");
    return std::unique_ptr<FontFace>(new FontFace(std::move(impl), file));
}

int FontFace::GlyphIndex(char32_t c) const {
    return stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(c));
}

bool FontFace::hasColourGlyphs() const { return impl_->colour; }

bool FontFace::HasOutline(int glyph) const {
    // Glyph 0 is the font's missing-character glyph, often a visible box, so it is ruled out
    // before its outline is looked at.
    return glyph > 0 && !stbtt_IsGlyphEmpty(&impl_->info, glyph);
}

float FontFace::Ascent(float px) const {
    return static_cast<float>(impl_->ascent) * impl_->Scale(px);
}

float FontFace::Advance(int glyph, float px) const {
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&impl_->info, glyph, &advance, &bearing);
    return static_cast<float>(advance) * impl_->Scale(px);
}

float FontFace::Kern(int left, int right, float px) const {
    if (!impl_->kerns) return 0;
    // stb walks the kerning tables on every ask; text asks for the same few pairs each frame.
    const uint32_t pair =
        (static_cast<uint32_t>(left) << 16) | static_cast<uint32_t>(right & 0xffff);
    // The cache holds font units rather than pixels, so one entry per ordered pair serves every
    // text size. Pairs without kerning are stored too, as 0.
    auto it = impl_->kernCache.find(pair);
    if (it == impl_->kernCache.end())
        it = impl_->kernCache.emplace(pair, stbtt_GetGlyphKernAdvance(&impl_->info, left, right))
                 .first;
    return static_cast<float>(it->second) * impl_->Scale(px);
}

GlyphBitmap FontFace::Rasterise(int glyph, float px) const {
    GlyphBitmap b;
    const float scale = impl_->Scale(px);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&impl_->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    // The result then has zero width and height and no pixels, so the pen movement has to come
    // from Advance.
    if (x1 <= x0 || y1 <= y0) return b;  // a space: nothing to draw
    b.width = x1 - x0;
    b.height = y1 - y0;
    b.left = x0;
    // A glyph reaching 12 pixels above the baseline has y0 = -12 and so top = 12.
    b.top = -y0;  // stb's y runs down from the baseline
    b.alpha.assign(static_cast<size_t>(b.width) * b.height, 0);
    stbtt_MakeGlyphBitmap(&impl_->info, b.alpha.data(), b.width, b.height, b.width, scale, scale,
                          glyph);
    return b;
}

}  // namespace vz::text
