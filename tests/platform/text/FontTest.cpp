// Text from the system's fonts: faces found through fontconfig, a face for what the main one
// lacks, glyphs rasterised into the atlas's pages, and the box for a character no font has.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/render/Texture.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/GlyphAtlas.h"

namespace vz::text {
namespace {

// Checks character lookup over the system's fonts and the packing of the glyphs into shared
// texture pages. System loads a library through fontconfig; the lookup tests query it directly,
// while the atlas tests hand it to a GlyphAtlas, which takes ownership. A glyph comes back as a
// page number plus a uv rectangle, and Coverage turns that back into texels to see whether
// something was really drawn. System records a failure but still returns null when no font is
// found, so the lookup tests assert on the pointer before using it.
std::unique_ptr<FontLibrary> System() {
    std::string error;
    auto lib = FontLibrary::FromSystem(&error);
    EXPECT_NE(lib, nullptr) << "scripts/setup installs fontconfig and DejaVu: " << error;
    return lib;
}

// Opaque texels of one glyph in its page.
int Coverage(const GlyphAtlas& atlas, const AtlasGlyph& g) {
    // Throws for a glyph with nothing to draw: its page is -1, which becomes a huge index after
    // the cast. Callers pass glyphs that have a page.
    const render::Texture& page = *atlas.pages().at(static_cast<size_t>(g.page));
    int n = 0;
    // The uv corner is a fraction of the page, so multiplying by the page size gives texels.
    // Rounding matters: a product such as 12.9999 would be cut to 12 and shift the window by one
    // texel.
    const int x0 = static_cast<int>(std::lround(g.uvMin.x * page.width())),
              y0 = static_cast<int>(std::lround(g.uvMin.y * page.height()));
    for (int y = y0; y < y0 + static_cast<int>(g.height); ++y)
        for (int x = x0; x < x0 + static_cast<int>(g.width); ++x) n += page.GetPixel(x, y).a > 0.5f;
    return n;
}

TEST(Fonts, EveryAlphabetAPlayerMayTypeHasARealGlyph) {
    auto lib = System();
    ASSERT_NE(lib, nullptr);
    // Basic Latin, Latin-1, Latin Extended-A and -B, Greek, Cyrillic.
    for (char32_t c :
         {U'A', U'z', U'é', U'ß', U'ő', U'Ł', U'ș', U'ǅ', U'Ω', U'λ', U'Ж', U'щ', U'Ё', U'ї'}) {
        const FontLibrary::Found f = lib->Find(c);
        ASSERT_NE(f.face, nullptr) << static_cast<uint32_t>(c);
        EXPECT_EQ(f.face, &lib->main()) << "the main face covers it: " << static_cast<uint32_t>(c);
        EXPECT_GT(f.glyph, 0);
    }
    // The lookup must report a null face here, not a substitute, because the atlas needs to know
    // when to draw its box.
    EXPECT_EQ(lib->Find(U'\U0010FFFD').face, nullptr) << "a private-use character no font has";
}

TEST(Fonts, ACharacterTheMainFaceLacksComesFromAFaceFontconfigPicks) {
    auto lib = System();
    ASSERT_NE(lib, nullptr);
    const char32_t bold =
        U'\U0001D400';  // MATHEMATICAL BOLD CAPITAL A: not in DejaVu Sans, in DejaVu Serif
    // Glyph index 0 is a font's slot for a character it lacks. If the main face had this letter,
    // no second face would be loaded and the rest would fail for the wrong reason.
    ASSERT_EQ(lib->main().GlyphIndex(bold), 0)
        << "pick another character: the main face has this one";
    const size_t faces = lib->faceCount();
    const FontLibrary::Found f = lib->Find(bold);
    ASSERT_NE(f.face, nullptr);
    EXPECT_NE(f.face, &lib->main());
    EXPECT_EQ(lib->faceCount(), faces + 1);
    lib->Find(bold);
    // A different letter from the same block, so the face just loaded has to be searched before
    // another is opened.
    lib->Find(U'\U0001D401');
    EXPECT_EQ(lib->faceCount(), faces + 1) << "each file is loaded once";
}

TEST(Fonts, GlyphsAreRasterisedOnceAndAMissingOneIsABox) {
    GlyphAtlas atlas(System(), 128);
    const AtlasGlyph zhe = atlas.Get(U'Ж', 24);
    const AtlasGlyph sha = atlas.Get(U'Ш', 24);
    ASSERT_GE(zhe.page, 0);
    EXPECT_FALSE(zhe.box);
    EXPECT_GT(zhe.advance, 10);
    EXPECT_GT(Coverage(atlas, zhe), 20);
    EXPECT_NE(zhe.uvMin, sha.uvMin) << "two letters, two places";
    EXPECT_GT(atlas.Ascent(24), 15);
    EXPECT_LT(atlas.Ascent(24), 24);

    // The version stands for the page's contents: it must stay put when a glyph is answered from
    // what is already there.
    const uint64_t version = atlas.pages()[0]->version();
    atlas.Get(U'Ж', 24);
    EXPECT_EQ(atlas.pages()[0]->version(), version) << "a glyph met again is not drawn again";
    EXPECT_NE(atlas.Get(U'Ж', 48).uvMin, zhe.uvMin) << "each size has its own";

    // This reference is held over later Get calls, so adding glyphs must not move the entries
    // already handed out.
    const AtlasGlyph& capitalA = atlas.Get(U'A', 24);
    EXPECT_LT(GlyphAtlas::Kern(capitalA, atlas.Get(U'V', 24), 24), 0)
        << "\"AV\" sits closer than its two advances";
    EXPECT_EQ(GlyphAtlas::Kern(capitalA, atlas.Get(U'\U0010FFFD', 24), 24), 0)
        << "nothing kerns against the box";

    // Page -1 says there is nothing to draw, yet the advance still moves the pen, so words stay
    // apart.
    const AtlasGlyph space = atlas.Get(U' ', 24);
    EXPECT_EQ(space.page, -1);
    EXPECT_GT(space.advance, 3);

    const AtlasGlyph none = atlas.Get(U'\U0010FFFD', 24);
    EXPECT_TRUE(none.box);
    ASSERT_GE(none.page, 0);
    const render::Texture& page = *atlas.pages()[static_cast<size_t>(none.page)];
    const int x0 = static_cast<int>(std::lround(none.uvMin.x * page.width()));
    const int y0 = static_cast<int>(std::lround(none.uvMin.y * page.height()));
    EXPECT_GT(page.GetPixel(x0, y0).a, 0.9f) << "the box's corner is drawn";
    EXPECT_LT(
        page.GetPixel(x0 + static_cast<int>(none.width) / 2, y0 + static_cast<int>(none.height) / 2)
            .a,
        0.1f)
        << "and its middle is hollow";
    // Asked at the same size as the first missing character, since size is part of what tells
    // glyphs apart.
    EXPECT_EQ(atlas.Get(U'\U0010FFFC', 24).uvMin, none.uvMin)
        << "every missing character shares the box";

    // Many glyphs: pages are added as they fill, none overlapping.
    for (char32_t c = U'А'; c <= U'я'; ++c) atlas.Get(c, 40);
    // The loop asks for 64 letters at size 40, more than the first page can hold.
    EXPECT_GT(atlas.pages().size(), 1u);
    const AtlasGlyph a = atlas.Get(U'А', 40), b = atlas.Get(U'Б', 40);
    // Two rectangles are disjoint when they lie on different pages or when one ends before the
    // other begins along either axis.
    EXPECT_TRUE(a.page != b.page || a.uvMax.x <= b.uvMin.x || b.uvMax.x <= a.uvMin.x ||
                a.uvMax.y <= b.uvMin.y || b.uvMax.y <= a.uvMin.y);
}

TEST(Fonts, SizesShareGlyphsAndAFullAtlasStartsAfresh) {
    struct Case {
        float asked;
        int made;
    };
    // Steps widen with size, so close sizes share glyphs: 13 stays 13, 25 becomes 26, 50 becomes
    // 52 and 100 becomes 104. Below 1 and above the maximum the size is held at the limit.
    for (const Case c : {Case{0.2f, 1},
                         {13, 13},
                         {24.4f, 24},
                         {25, 26},
                         {26, 26},
                         {47, 48},
                         {50, 52},
                         {64, 64},
                         {100, 104},
                         {500, GlyphAtlas::kMaxPixelSize}})
        EXPECT_EQ(GlyphAtlas::PixelSizeFor(c.asked), c.made) << c.asked;

    GlyphAtlas atlas(System(), 64);
    EXPECT_FALSE(atlas.TrimTo(0)) << "nothing to trim yet";
    for (char32_t ch = U'A'; ch <= U'Z'; ++ch) atlas.Get(ch, 40);
    const size_t pages = atlas.pages().size();
    ASSERT_GT(pages, 2u);
    // A limit equal to the present page count is not exceeded, so nothing is dropped.
    EXPECT_FALSE(atlas.TrimTo(pages));
    // Going over the limit drops all pages, not just the surplus, so glyphs fetched earlier no
    // longer name a valid place and have to be asked for again.
    EXPECT_TRUE(atlas.TrimTo(2));
    EXPECT_TRUE(atlas.pages().empty());
    const AtlasGlyph& again = atlas.Get(U'A', 40);
    EXPECT_EQ(again.page, 0) << "made again on demand";
    EXPECT_GT(Coverage(atlas, again), 20);
}

}  // namespace
}  // namespace vz::text
