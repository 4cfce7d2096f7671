/*
 * Turns characters into textured quads, rasterising each character and pixel size once and
 * answering later requests from a map. Get asks the font library for a face, copies the bitmap
 * into the newest page through Place, and stores metrics with texture coordinates. Pages fill in
 * rows by a shelf cursor that only moves forward, so space is reclaimed only when TrimTo drops
 * everything. Glyphs refer to pages by index, so the map, the pages and the cursor must be reset
 * together.
 */
#include "platform/text/GlyphAtlas.h"

#include <algorithm>
#include <cmath>

#include "platform/render/Texture.h"

namespace vz::text {

namespace {
constexpr int kPadding = 1;  // transparent texels between glyphs: no bleeding when filtered
constexpr char32_t kBoxKey = 0xFFFFFFFF;  // outside Unicode: the box has its own entry per size

uint64_t Key(char32_t c, int px) {
    // The size takes the low 16 bits and the character the bits above. Sizes are clamped to 1..160
    // before they get here, so two pairs never share a key.
    return (static_cast<uint64_t>(c) << 16) | static_cast<uint64_t>(px);
}
}  // namespace

GlyphAtlas::GlyphAtlas(std::unique_ptr<FontLibrary> fonts, int pageSize)
    : fonts_(std::move(fonts)), pageSize_(std::max(64, pageSize)) {}

GlyphAtlas::~GlyphAtlas() = default;

int GlyphAtlas::PixelSizeFor(float pixels) {
    const int px = std::clamp(static_cast<int>(std::lround(pixels)), 1, kMaxPixelSize);
    // Adding half a step before the integer division rounds to the nearest multiple: 50 has step 4
    // and gives 52, 100 has step 8 and gives 104.
    const int step = px <= 24 ? 1 : px <= 48 ? 2 : px <= 96 ? 4 : 8;
    return std::clamp((px + step / 2) / step * step, 1, kMaxPixelSize);
}

bool GlyphAtlas::TrimTo(size_t maxPages) {
    if (pages_.size() <= maxPages) return false;
    // References handed out by Get dangle after this. With no pages left, the next Place opens a
    // fresh one whatever the cursor says.
    pages_.clear();
    glyphs_.clear();
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    return true;
}

float GlyphAtlas::Ascent(int px) const {
    return fonts_->main().Ascent(static_cast<float>(std::clamp(px, 1, kMaxPixelSize)));
}

const AtlasGlyph& GlyphAtlas::Get(char32_t c, int px) {
    px = std::clamp(px, 1, kMaxPixelSize);
    if (const auto it = glyphs_.find(Key(c, px)); it != glyphs_.end()) return it->second;
    const FontLibrary::Found found = fonts_->Find(c);
    AtlasGlyph g;
    if (!found.face) {
        // The box is drawn once per size; each missing character then stores a copy of that entry
        // under its own key, sharing the same texels.
        const auto box = glyphs_.find(Key(kBoxKey, px));
        g = box != glyphs_.end() ? box->second
                                 : glyphs_.emplace(Key(kBoxKey, px), MakeBox(px)).first->second;
    } else {
        const float size = static_cast<float>(px);
        const GlyphBitmap b = found.face->Rasterise(found.glyph, size);
        if (b.width > 0) {
            g = Place(b.width, b.height, b.alpha.data());
            g.left = static_cast<float>(b.left);
            g.top = static_cast<float>(b.top);
        }
        // Set even when the bitmap is empty, so a space keeps page -1 but still moves the pen.
        g.advance = found.face->Advance(found.glyph, size);
        g.face = found.face;
        g.glyph = found.glyph;
    }
    return glyphs_.emplace(Key(c, px), g).first->second;
}

float GlyphAtlas::Kern(const AtlasGlyph& left, const AtlasGlyph& right, int px) {
    // Glyph numbers mean something only within their own face, so mixed faces and boxes get no
    // kerning.
    if (!left.face || left.face != right.face) return 0;
    return left.face->Kern(left.glyph, right.glyph,
                           static_cast<float>(std::clamp(px, 1, kMaxPixelSize)));
}

// A hollow rectangle about as big as a capital letter.
AtlasGlyph GlyphAtlas::MakeBox(int px) {
    // At 20 pixels this makes a 10 by 14 box with a stroke of 1, a left gap of 1.6 and an advance
    // of 13.2.
    const int w = std::max(3, static_cast<int>(std::lround(px * 0.5f)));
    const int h = std::max(4, static_cast<int>(std::lround(px * 0.7f)));
    const int stroke = std::max(1, px / 14);
    std::vector<uint8_t> alpha(static_cast<size_t>(w) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < stroke || y < stroke || x >= w - stroke || y >= h - stroke)
                alpha[static_cast<size_t>(y) * w + x] = 255;
    AtlasGlyph g = Place(w, h, alpha.data());
    g.left = std::max(1.f, px * 0.08f);
    g.top = static_cast<float>(h);
    g.advance = static_cast<float>(w) + 2 * g.left;
    g.box = true;
    return g;
}

AtlasGlyph GlyphAtlas::Place(int w, int h, const uint8_t* alpha) {
    AtlasGlyph g;
    if (w + 2 * kPadding > pageSize_ || h + 2 * kPadding > pageSize_)
        return g;  // cannot happen below kMaxPixelSize
    // The row is full: drop below its tallest glyph and start again at the left.
    if (pages_.empty() || shelfX_ + w + kPadding > pageSize_) {
        shelfY_ += shelfHeight_;
        shelfX_ = kPadding;
        shelfHeight_ = 0;
    }
    // Tested after the row change and for every glyph, since a taller one may not fit in a row
    // that held shorter ones.
    if (pages_.empty() || shelfY_ + h + 2 * kPadding > pageSize_) {
        pages_.push_back(
            std::make_shared<render::Texture>(pageSize_, pageSize_, Color(1, 1, 1, 0)));
        pages_.back()->name = "glyphs" + std::to_string(pages_.size() - 1);
        shelfX_ = shelfY_ = kPadding;
        shelfHeight_ = 0;
    }
    render::Texture& page = *pages_.back();
    // Picture rows count from the bottom: the bitmap's top row goes highest.
    const int x0 = shelfX_, yTop = pageSize_ - 1 - shelfY_;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            page.SetPixel(x0 + x, yTop - r,
                          Color(1, 1, 1, alpha[static_cast<size_t>(r) * w + x] / 255.f));
    shelfX_ += w + kPadding;
    shelfHeight_ = std::max(shelfHeight_, h + kPadding);

    const float size = static_cast<float>(pageSize_);
    g.page = static_cast<int>(pages_.size()) - 1;
    // The rows written are yTop-h+1 to yTop, hence the +1 on both edges. A first glyph 10 high on
    // a 512 page fills rows 501 to 510, so v runs from 501/512 to 511/512.
    g.uvMin = {x0 / size, (yTop - h + 1) / size};
    g.uvMax = {(x0 + w) / size, (yTop + 1) / size};
    g.width = static_cast<float>(w);
    g.height = static_cast<float>(h);
    return g;
}

}  // namespace vz::text
