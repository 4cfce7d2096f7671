// The UI drawn into an ImGui draw list: where geometry lands on the screen, in which order,
// in which colour, and what is left out.
#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "EngineTestSupport.h"
#include "platform/render/Texture.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "platform/ui/draw/UiDrawer.h"

namespace vz::ui {
namespace {

using test::TestDevice;

// Draws small scenes through UiDrawer into ImGui's background list and inspects the resulting
// vertices, with no window or renderer involved. The fixture's Draw runs one whole frame and
// copies vertices, indices and textures out; BoxOf, Area and FirstVertexOf then work on that copy
// until the next Draw. Elements are told apart by exact packed colour, so the parts of a scene
// that are examined separately get different colours and U32 must pack them as the drawer does.
// Scene positions are measured from the screen centre with y up, while results are in pixels from
// the top left with y down.
ImU32 U32(const Color& c) { return ImGui::ColorConvertFloat4ToU32({c.r, c.g, c.b, c.a}); }

// Bounding box that starts inside out, so the first point added sets all four sides. While nothing
// has been added x0 is greater than x1, which is what empty tests; a single point already counts
// as not empty.
struct Box {
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    void Add(const ImVec2& p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
        y1 = std::max(y1, p.y);
    }
    bool empty() const { return x0 > x1; }
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};

void ExpectBox(const Box& b, float x0, float y0, float x1, float y1, float eps = 0.01f) {
    EXPECT_NEAR(b.x0, x0, eps);
    EXPECT_NEAR(b.y0, y0, eps);
    EXPECT_NEAR(b.x1, x1, eps);
    EXPECT_NEAR(b.y1, y1, eps);
}

// An ImGui frame with the drawer's fonts; each Draw starts from an empty list.
class UiDrawerTest : public ::testing::Test {
  protected:
    // The order matters: the context must exist before its IO is touched, and the fonts must be
    // added before the atlas is built from them.
    void SetUp() override {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // A null name keeps ImGui from reading or writing its settings file, so runs do not
        // influence each other.
        io.IniFilename = nullptr;
        UiDrawer::AddFonts();
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Called for its side effect: it builds the font atlas, which NewFrame requires and a
        // renderer would normally trigger. The pixels themselves are not used.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.DisplaySize = {1280, 720};
        io.DeltaTime = 1.f / 60;
    }
    // Runs before the fixture's members are destroyed, so the drawer and the device outlive the
    // ImGui context and must not need it in their destructors.
    void TearDown() override { ImGui::DestroyContext(); }

    // Runs one complete ImGui frame and keeps a copy of its output. The time is passed to the
    // drawer by hand, so the caret's blinking does not depend on a clock.
    UiDrawStats Draw(double time = 0) {
        ImGui::NewFrame();
        drawer.SetTime(time);
        const UiDrawStats stats = drawer.Draw(t.scene(), {1280, 720});
        ImDrawList& list = *ImGui::GetBackgroundDrawList();
        // Copied because the list belongs to ImGui and is reset by the next NewFrame.
        verts.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
        indices.assign(list.IdxBuffer.begin(), list.IdxBuffer.end());
        textures.clear();
        // ImGui may leave commands without indices behind when the clip or texture changes. They
        // draw nothing and would add false entries to the list of textures.
        for (const ImDrawCmd& c : list.CmdBuffer)
            if (c.ElemCount) textures.push_back(c.TextureId);
        ImGui::EndFrame();
        return stats;
    }
    // Bounds of the vertices that have exactly this packed colour; an empty box means that nothing
    // was drawn in it.
    Box BoxOf(ImU32 col) const {
        Box b;
        for (const ImDrawVert& v : verts)
            if (v.col == col) b.Add(v.pos);
        return b;
    }
    Box All() const {
        Box b;
        for (const ImDrawVert& v : verts) b.Add(v.pos);
        return b;
    }
    // Sums the triangles, each as half the absolute cross product of two sides. Overlapping
    // triangles count twice and winding does not matter, so together with the bounding box this
    // exposes gaps and double coverage.
    float Area() const {
        float a = 0;
        for (size_t i = 0; i + 2 < indices.size(); i += 3) {
            const ImVec2 p = verts[indices[i]].pos, q = verts[indices[i + 1]].pos,
                         r = verts[indices[i + 2]].pos;
            a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 0.5f;
        }
        return a;
    }
    // Vertices are appended in drawing order, so a smaller index means drawn earlier and therefore
    // lying underneath. Returns the vertex count if the colour does not occur.
    size_t FirstVertexOf(ImU32 col) const {
        for (size_t i = 0; i < verts.size(); ++i)
            if (verts[i].col == col) return i;
        return verts.size();
    }
    // Adds an image of one plain colour. The colour is also the key by which BoxOf and
    // FirstVertexOf find it again.
    Image& AddImage(GameObject& parent, const char* name, const Vector2& at, const Vector2& size,
                    const Color& c) {
        Image& image = CreateRect(parent, name, at, size).gameObject().AddComponent<Image>();
        image.color = c;
        return image;
    }
    // Adds a text centred on its parent. Its colour is left at the default, which the tests look
    // up as white.
    Text& AddText(GameObject& parent, const Vector2& size, std::string s, int fontSize,
                  Text::Alignment alignment = Text::Alignment::MiddleCenter) {
        Text& text = CreateRect(parent, "text", {0, 0}, size).gameObject().AddComponent<Text>();
        text.text = std::move(s);
        text.fontSize = fontSize;
        text.alignment = alignment;
        return text;
    }

    TestDevice t;
    // Kept for the whole test, so a glyph atlas or texture lookup set on it stays in force for
    // later Draw calls. It is constructed before SetUp creates the ImGui context.
    UiDrawer drawer;
    // This and the next two vectors hold the result of the last Draw.
    std::vector<ImDrawVert> verts;
    std::vector<ImDrawIdx> indices;
    std::vector<ImTextureID> textures;
};

const Color kRed{1, 0, 0, 1};
const Color kBlue{0, 0, 1, 1};

TEST_F(UiDrawerTest, ImageLandsOnItsScreenRectangleFlippedToTopLeftTintedByTheGroups) {
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    RectTransform& panel = CreateRect(canvas, "panel", {0, 0}, {1280, 720});
    // Group alpha multiplies the image's own: 0.5 times 0.8 gives the 0.4 looked up below.
    panel.gameObject().AddComponent<CanvasGroup>().alpha = 0.5f;
    AddImage(panel.gameObject(), "bar", {100, 200}, {200, 100}, {1, 0, 0, 0.8f});
    EXPECT_EQ(Draw().images, 1);
    // Screen y 510..610 from the bottom is 110..210 from the top.
    ExpectBox(BoxOf(U32({1, 0, 0, 0.4f})), 640, 110, 840, 210);
    EXPECT_NEAR(Area(), 200 * 100, 1);

    // Rotated a quarter turn and doubled about its centre (740, 160 from the top): 200 wide, 400
    // tall.
    RectTransform& bar = *panel.transform().GetChild(0)->gameObject().GetComponent<RectTransform>();
    bar.SetLocalEulerAngles({0, 0, 90});
    bar.SetLocalScale({2, 2, 1});
    Draw();
    // The top lands at 160 - 200 = -40: geometry beyond the screen edge is kept, not cut off or
    // moved.
    ExpectBox(All(), 640, -40, 840, 360);
    EXPECT_NEAR(Area(), 400 * 200, 1);
}

TEST_F(UiDrawerTest, AMaskClipsWhatIsUnderItToItsRectangle) {
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    // A 200 x 200 frame at the screen centre holding an 800 x 800 map picture.
    RectTransform& frame = CreateRect(canvas, "frame", {0, 0}, {200, 200});
    AddImage(frame.gameObject(), "map", {0, 0}, {800, 800}, kRed);
    AddImage(canvas, "beside", {400, 0}, {50, 50}, kBlue);
    // Finds the clip rectangle in force for a colour. The commands use up the index buffer one
    // after another, so start adds up their ElemCount to know which indices belong to which
    // command. If several commands draw the colour the last one wins, and a colour that was not
    // drawn gives all zeros.
    auto clipOf = [&](ImU32 col) {
        ImVec4 clip{};
        ImDrawList& list = *ImGui::GetBackgroundDrawList();
        unsigned start = 0;
        for (const ImDrawCmd& c : list.CmdBuffer) {
            for (unsigned i = start; i < start + c.ElemCount; ++i)
                if (verts[indices[i]].col == col) clip = c.ClipRect;
            start += c.ElemCount;
        }
        return clip;
    };
    frame.gameObject().AddComponent<RectMask>();
    // The frame is spelled out instead of calling Draw, because clipOf reads the commands from the
    // live list and has to run before the frame ends.
    ImGui::NewFrame();
    drawer.Draw(t.scene(), {1280, 720});
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    verts.assign(list.VtxBuffer.begin(), list.VtxBuffer.end());
    indices.assign(list.IdxBuffer.begin(), list.IdxBuffer.end());
    const ImVec4 map = clipOf(U32(kRed));
    const ImVec4 beside = clipOf(U32(kBlue));
    ImGui::EndFrame();
    // ImGui stores a clip as left, top, right, bottom. The frame reaches 100 from the centre (640,
    // 360), hence 540, 260, 740 and 460.
    EXPECT_NEAR(map.x, 540, 0.01f);
    EXPECT_NEAR(map.y, 260, 0.01f);
    EXPECT_NEAR(map.z, 740, 0.01f);
    EXPECT_NEAR(map.w, 460, 0.01f);
    // The blue image lies at x 1015 to 1065, right of the mask, and is drawn after it. A clip that
    // stayed in force past its own subtree would hide it.
    EXPECT_LT(beside.x, 0) << "outside the mask nothing is clipped";
}

TEST_F(UiDrawerTest, FilledImagesShowTheirShareFromTheirOrigin) {
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    // 200 × 100 at x 540..740, y 310..410 from the top.
    Image& image = AddImage(canvas, "fill", {0, 0}, {200, 100}, kRed);
    image.type = Image::Type::Filled;
    // One way of filling with the expected bounds and covered area, both in pixels.
    struct Case {
        Image::FillMethod method;
        int origin;
        bool clockwise;
        float amount;
        Box box;
        float area;
    };
    using M = Image::FillMethod;
    // Origin 0 is left or bottom for the straight fills and 1 the opposite side; for the radial
    // fill 0, 1 and 2 are bottom, right and top. A quarter of 200 is 50, hence 540 to 590. Radial
    // angles are stretched with the rectangle: an eighth ends exactly in the corner although the
    // image is not square, giving a triangle of 100 by 50 / 2 = 2500.
    const Case cases[] = {
        {M::Horizontal, 0, true, 0.25f, {540, 310, 590, 410}, 5000},
        {M::Horizontal, 1, true, 0.25f, {690, 310, 740, 410}, 5000},
        {M::Vertical, 0, true, 0.5f, {540, 360, 740, 410}, 10000},
        {M::Vertical, 1, true, 0.5f, {540, 310, 740, 360}, 10000},
        // From the bottom a clockwise quarter sweeps to the left: the lower-left quarter.
        {M::Radial360, 0, true, 0.25f, {540, 360, 640, 410}, 5000},
        {M::Radial360, 0, false, 0.25f, {640, 360, 740, 410}, 5000},
        // From the top half a turn counter-clockwise: the left half.
        {M::Radial360, 2, false, 0.5f, {540, 310, 640, 410}, 10000},
        // An eighth from the right, counter-clockwise: the triangle up to the upper-right corner.
        {M::Radial360, 1, false, 0.125f, {640, 310, 740, 360}, 2500},
        {M::Radial360, 3, true, 1.f, {540, 310, 740, 410}, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "method " << static_cast<int>(c.method) << " origin "
                                          << c.origin << " amount " << c.amount);
        image.fillMethod = c.method;
        image.fillOrigin = c.origin;
        image.fillClockwise = c.clockwise;
        image.SetFillAmount(c.amount);
        Draw();
        ExpectBox(All(), c.box.x0, c.box.y0, c.box.x1, c.box.y1, 0.05f);
        // The box alone would not tell a triangle from the full quarter it sits in: the eighth
        // covers 2500 where its box covers 5000.
        EXPECT_NEAR(Area(), c.area, 1);
    }
    image.SetFillAmount(0);
    // An empty fill is not counted as an image and leaves no vertices, not even flat ones.
    EXPECT_EQ(Draw().images, 0);
    EXPECT_TRUE(verts.empty());
}

TEST_F(UiDrawerTest, CanvasesDrawLowestOrderFirstAndHiddenPartsNotAtAll) {
    // Created first but with the highest order, so creation order alone would put it at the bottom
    // and fail the check.
    GameObject& top = CreateCanvas(t.scene(), "top", 5);
    AddImage(top, "red", {0, 0}, {100, 100}, kRed);
    GameObject& under = CreateCanvas(t.scene(), "under", 0);
    AddImage(under, "blue", {0, 0}, {100, 100}, kBlue);
    const Color green{0, 1, 0, 1};
    GameObject& alsoUnder = CreateCanvas(t.scene(), "alsoUnder", 0);  // same order: later on top
    AddImage(alsoUnder, "green", {0, 0}, {100, 100}, green);
    EXPECT_EQ(Draw().canvases, 3);
    // The chain blue, green, red covers both rules: equal orders keep creation order, and a higher
    // order comes last.
    EXPECT_LT(FirstVertexOf(U32(kBlue)), FirstVertexOf(U32(green)));
    EXPECT_LT(FirstVertexOf(U32(green)), FirstVertexOf(U32(kRed)));

    // A nested canvas switched off hides only its own subtree.
    GameObject& nested = CreateRect(top, "nested", {0, 0}, {100, 100}).gameObject();
    Canvas& inner = nested.AddComponent<Canvas>();
    AddImage(nested, "hidden", {0, 0}, {10, 10}, {1, 1, 0, 1});
    EXPECT_EQ(Draw().images, 4);
    inner.SetEnabled(false);
    // The red image beside the nested canvas, under the same top canvas, is still counted.
    EXPECT_EQ(Draw().images, 3);

    under.GetComponent<Canvas>()->SetEnabled(false);
    // Three ways of hiding are mixed here: a disabled canvas, a disabled image and an inactive
    // object. Child 0 of the top canvas is the red image, since the nested canvas was added after
    // it.
    top.transform().GetChild(0)->gameObject().GetComponent<Image>()->SetEnabled(false);
    alsoUnder.transform().GetChild(0)->gameObject().SetActive(false);
    const UiDrawStats s = Draw();
    // A canvas that is on counts even when nothing in it is drawn, so just the disabled one drops
    // out.
    EXPECT_EQ(s.canvases, 2);
    EXPECT_EQ(s.images, 0);
    EXPECT_TRUE(verts.empty());
}

TEST_F(UiDrawerTest, TextRunsKeepTheirColoursInReadingOrderAndScaleWithTheFontSize) {
    GameObject& canvas = CreateCanvas(t.scene(), "chat");
    Text& text = AddText(canvas, {600, 100}, "<color=red>Anna</color>: hi", 24);
    EXPECT_EQ(Draw().texts, 1);
    const Box name = BoxOf(U32(kRed)), words = BoxOf(U32(colors::white));
    ASSERT_FALSE(name.empty());
    ASSERT_FALSE(words.empty());
    // The red run has to end before the white one begins; one pixel of slack allows for glyph
    // edges that touch.
    EXPECT_LT(name.x1, words.x0 + 1);
    // The height of the drawn glyphs, not of the line, so it is somewhat below the font size. It
    // is the yardstick for the doubled size below.
    const float small = All().height();
    EXPECT_GT(small, 24 * 0.5f);
    EXPECT_LE(small, 24 + 1);

    text.fontSize = 48;
    Draw();
    EXPECT_NEAR(All().height() / small, 2, 0.2);

    // The groups fade every run alike.
    canvas.AddComponent<CanvasGroup>().alpha = 0.5f;
    Draw();
    // The tag's red is faded as well, so a run's own colour does not escape the group's alpha.
    EXPECT_FALSE(BoxOf(U32({1, 0, 0, 0.5f})).empty());
    EXPECT_TRUE(BoxOf(U32(kRed)).empty());
}

// The built-in font has basic Latin only: anything else must not read as a "?" the player typed.
TEST_F(UiDrawerTest, ACharacterTheBuiltInFontLacksIsABoxNotAQuestionMark) {
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    Text& text = AddText(canvas, {600, 100}, "?", 26);
    // Returns the texture coordinates alone. They identify which glyph was picked, whereas
    // positions could be alike for different ones.
    const auto uvs = [&] {
        Draw();
        std::vector<std::pair<float, float>> out;
        for (const ImDrawVert& v : verts) out.emplace_back(v.uv.x, v.uv.y);
        return out;
    };
    const auto question = uvs();
    text.text = "\xEF\xBF\xBD";  // U+FFFD
    const auto box = uvs();
    text.text = "\xD0\x96";  // Ж
    const auto zhe = uvs();
    ASSERT_EQ(zhe.size(), 4u) << "one quad";
    // Same place in the font texture as the replacement character. Falling back to the question
    // mark would match the first capture and fail the check after this one.
    EXPECT_EQ(zhe, box);
    EXPECT_NE(zhe, question);
}

TEST_F(UiDrawerTest, WithTheSystemFontsEveryAlphabetIsDrawnFromTheGlyphPages) {
    auto atlas = std::make_shared<text::GlyphAtlas>(text::FontLibrary::FromSystem());
    drawer.SetGlyphs(atlas);
    std::vector<std::shared_ptr<const render::Texture>> asked;
    // Stands in for the renderer's texture table: it records each request and answers with a
    // made-up id numbered from 0x1001, so an id in the draw list tells which request it came from.
    // The ids are compared and not followed as pointers.
    drawer.SetTextureLookup([&](const std::shared_ptr<const render::Texture>& tex) {
        asked.push_back(tex);
        return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + asked.size()));
    });
    GameObject& canvas = CreateCanvas(t.scene(), "menu");
    Text& text =
        AddText(canvas, {600, 100},
                "<color=red>\xD0\x96\xD1\x83\xD0\xBA</color> \xCE\xA9\xCE\xBC\xCE\xAD", 24);
    EXPECT_EQ(Draw().texts, 1);
    const Box cyrillic = BoxOf(U32(kRed)), greek = BoxOf(U32(colors::white));
    // Four vertices per quad, so three letters give 12; the tags add none.
    EXPECT_EQ(std::count_if(verts.begin(), verts.end(),
                            [&](const ImDrawVert& v) { return v.col == U32(kRed); }),
              12)
        << "three letters, three quads";
    ASSERT_FALSE(greek.empty());
    EXPECT_LT(cyrillic.x1, greek.x0) << "in reading order";
    EXPECT_GT(cyrillic.height(), 24 * 0.5f);
    EXPECT_LE(cyrillic.height(), 24 + 1);
    // One request for six letters in two colours: the lookup runs once for the page, not per glyph
    // or per run.
    ASSERT_EQ(asked.size(), 1u) << "one page holds them";
    EXPECT_EQ(asked[0], atlas->pages()[0]);
    for (ImTextureID id : textures)
        EXPECT_EQ(id, reinterpret_cast<void*>(uintptr_t{0x1001})) << "no page left unnamed";

    // The same text twice is the same geometry: nothing is rasterised again.
    const uint64_t version = atlas->pages()[0]->version();
    const std::vector<ImDrawVert> first = verts;
    Draw();
    EXPECT_EQ(atlas->pages()[0]->version(), version);
    ASSERT_EQ(verts.size(), first.size());

    // A field shows typed Cyrillic the same way; without a texture lookup the built-in font draws.
    text.text.clear();
    InputField& field =
        CreateRect(canvas, "nick", {0, -100}, {400, 60}).gameObject().AddComponent<InputField>();
    field.text = "\xD0\x90\xD0\xBD\xD1\x8F";  // Аня
    EXPECT_EQ(Draw().fields, 1);
    // Three letters and nothing more: the unfocused field adds no caret and no background of its
    // own.
    EXPECT_EQ(verts.size(), 12u);
    // The glyph atlas is still set, but without a lookup there is no id for its pages, so all
    // drawing has to fall back to ImGui's font texture.
    drawer.SetTextureLookup({});
    Draw();
    for (ImTextureID id : textures) EXPECT_EQ(id, ImGui::GetIO().Fonts->TexID);
}

TEST_F(UiDrawerTest, TextSitsWhereItsAlignmentPutsItAndWrapsInsideItsWidth) {
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    // The box spans x 440..840, y 260..460 from the top.
    Text& text = AddText(canvas, {400, 200}, "VEDIVOZ", 26);
    using A = Text::Alignment;
    // Which edges of the 400 by 200 box the drawn glyphs should come close to for one alignment.
    struct Case {
        A alignment;
        bool left, right, top, bottom, centred;  // which edges the glyphs touch
    };
    const Case cases[] = {
        {A::UpperLeft, true, false, true, false, false},
        {A::LowerRight, false, true, false, true, false},
        {A::MiddleCenter, false, false, false, false, true},
        {A::UpperRight, false, true, true, false, false},
        {A::LowerLeft, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.alignment));
        text.alignment = c.alignment;
        Draw();
        // Bounds of the glyph quads, not of the laid-out lines. Letters have space around them, so
        // the edge checks below allow 4 to 8 pixels.
        const Box b = All();
        EXPECT_GE(b.x0, 440 - 1);
        EXPECT_LE(b.x1, 840 + 1);
        EXPECT_GE(b.y0, 260 - 1);
        EXPECT_LE(b.y1, 460 + 1);
        if (c.left) {
            EXPECT_LT(b.x0, 440 + 4);
        }
        if (c.right) {
            EXPECT_GT(b.x1, 840 - 8);
        }
        if (c.top) {
            EXPECT_LT(b.y0, 260 + 8);
        }
        if (c.bottom) {
            EXPECT_GT(b.y1, 460 - 8);
        }
        if (c.centred) {
            EXPECT_NEAR((b.x0 + b.x1) / 2, 640, 4);
            EXPECT_NEAR((b.y0 + b.y1) / 2, 360, 4);
        }
    }

    text.alignment = A::UpperLeft;
    text.text = "the creature left tracks by the old oak near the river bend";
    Draw();
    const Box wrapped = All();
    // Wrapping has to keep the vertices themselves within the width; a clip rectangle would not
    // change them and could not satisfy this.
    EXPECT_LE(wrapped.width(), 400 + 1);
    EXPECT_GT(wrapped.height(), 2 * 26 - 4) << "three lines or more";
    text.text = "first\nsecond";
    Draw();
    // Two short words would fit on one line, so a height above 36 at font size 26 can come just
    // from the line break.
    EXPECT_GT(All().height(), 26 + 10);
}

TEST_F(UiDrawerTest, ButtonsDarkenWhileHeldAndGreyOutWhenTheyCannotBeTapped) {
    GameObject& canvas = CreateCanvas(t.scene(), "menu");
    // Face, label and icon have different colours, so each can be followed separately through the
    // button's states.
    const Color face{0.2f, 0.6f, 0.2f, 1};
    Image& image = AddImage(canvas, "button", {0, 0}, {200, 80}, face);
    Button& button = image.gameObject().AddComponent<Button>();
    AddText(image.gameObject(), {200, 80}, "go", 24);
    // A picture on the button, one level down, as the item icons sit.
    const Color iconTint{0.8f, 0.4f, 1, 1};
    GameObject& holder = CreateRect(image.gameObject(), "frame", {0, 0}, {200, 80}).gameObject();
    // The icon hangs under a plain holder and not directly under the button, so the tint has to
    // reach deeper than the button's direct children.
    Image& icon = AddImage(holder, "icon", {-70, 0}, {40, 40}, iconTint);
    icon.raycastTarget = false;
    Draw();
    EXPECT_FALSE(BoxOf(U32(face)).empty());
    EXPECT_FALSE(BoxOf(U32(colors::white)).empty());
    EXPECT_FALSE(BoxOf(U32(iconTint)).empty());

    EventSystem::Of(t.scene()).PointerDown(0, {640, 360});
    ASSERT_TRUE(button.pressed());
    Draw();
    EXPECT_TRUE(BoxOf(U32(face)).empty());
    // Holding multiplies the colour channels by 0.6 and leaves alpha alone: 0.2, 0.6, 0.2 become
    // 0.12, 0.36, 0.12.
    EXPECT_FALSE(BoxOf(U32({0.12f, 0.36f, 0.12f, 1})).empty()) << "darker while held";
    EXPECT_TRUE(BoxOf(U32(iconTint)).empty());
    EXPECT_FALSE(BoxOf(U32({0.48f, 0.24f, 0.6f, 1})).empty()) << "the icon darkens with its button";
    // Lifted before the button is disabled, so the held tint cannot mix with the grey one.
    EventSystem::Of(t.scene()).PointerUp(0, {640, 360});

    button.interactable = false;
    Draw();
    // This resolves to the very first vertex. A parent is drawn before its children, so it belongs
    // to the button's face.
    const ImDrawVert& v = verts[FirstVertexOf(verts.front().col)];
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(v.col);
    EXPECT_NEAR(c.x, c.y, 0.01f) << "grey";
    EXPECT_NEAR(c.y, c.z, 0.01f) << "grey";
    EXPECT_LT(c.w, 1);
    EXPECT_TRUE(BoxOf(U32(colors::white)).empty());
    // Applied twice, the fading would leave an alpha of 0.25.
    EXPECT_FALSE(BoxOf(U32({1, 1, 1, 0.5f})).empty()) << "the label fades with it, once";
    EXPECT_TRUE(BoxOf(U32(iconTint)).empty()) << "the icon greys out too";
    // The expected grey is the tint's brightness, halved and lifted: 0.24 + 0.236 + 0.11 = 0.586,
    // then 0.293 + 0.18 = 0.473. Red, green and blue all get that value and alpha becomes 0.6.
    const float grey = glm::dot(Vector3(iconTint), Vector3(0.3f, 0.59f, 0.11f)) * 0.5f + 0.18f;
    EXPECT_FALSE(BoxOf(U32({grey, grey, grey, 0.6f})).empty());
}

TEST_F(UiDrawerTest, InputFieldShowsTheEndOfItsTextAndABlinkingCaretWhileFocused) {
    GameObject& canvas = CreateCanvas(t.scene(), "menu");
    // 400 × 60 at x 440..840, y 330..390 from the top.
    RectTransform& rect = CreateRect(canvas, "nick", {0, 0}, {400, 60});
    InputField& field = rect.gameObject().AddComponent<InputField>();
    field.text = "Anna";
    EXPECT_EQ(Draw().fields, 1);
    // Reference count with the text alone, so that the caret shows up as a difference in vertices.
    const size_t unfocused = verts.size();
    ASSERT_GT(unfocused, 0u);
    const Box name = All();

    // Selected directly, without a touch, so the check depends on focus and not on pointer
    // routing.
    EventSystem::Of(t.scene()).Select(&field);
    Draw(0.1);
    EXPECT_EQ(verts.size(), unfocused + 4) << "the caret";
    EXPECT_GT(All().x1, name.x1) << "after the text";
    // Only the time has changed since the last frame: the caret is on at 0.1 s and off at 0.8 s.
    Draw(0.8);
    EXPECT_EQ(verts.size(), unfocused) << "blinked off";

    field.text = std::string(200, 'w');
    // Drawn at a time when the caret is off, so the bounds come from the letters alone. Two
    // hundred of them are far wider than the field, and those outside it must not leave vertices
    // beyond its edges.
    Draw(0.8);
    const Box b = All();
    EXPECT_GE(b.x0, 440);
    EXPECT_LE(b.x1, 840);
    EXPECT_GE(b.y0, 330);
    EXPECT_LE(b.y1, 390);
}

TEST_F(UiDrawerTest, SpritePicturesComeFromTheTextureLookupWithTheirPartOfThePicture) {
    GameObject& canvas = CreateCanvas(t.scene(), "hud");
    Image& image = AddImage(canvas, "avatar", {0, 0}, {100, 100}, colors::white);
    auto sprite = std::make_shared<Sprite>();
    sprite->texture = std::make_shared<render::Texture>(4, 4, kRed);
    // The numbers are x, y, width and height as fractions of the texture, so u runs from 0.5 to 1
    // and v from 0 to 0.5.
    sprite->uvRect = {0.5f, 0, 0.5f, 0.5f};
    image.sprite = sprite;

    Draw();  // no lookup: the plain colour
    ASSERT_EQ(textures.size(), 1u);
    // Without a lookup the sprite is drawn as a plain quad from ImGui's font texture. Its id is
    // kept to recognise the switch back later.
    const ImTextureID atlas = textures[0];

    int looked = 0;
    drawer.SetTextureLookup([&](const std::shared_ptr<const render::Texture>& tex) -> void* {
        ++looked;
        EXPECT_EQ(tex, sprite->texture);
        // An arbitrary id that is compared and not followed, as no renderer runs here.
        return reinterpret_cast<void*>(uintptr_t{42});
    });
    AddText(canvas, {100, 100}, "after", 24);  // text after the picture goes back to the atlas
    Draw();
    EXPECT_EQ(looked, 1);
    // Commands come in drawing order: first the picture with its own texture, then the text.
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_EQ(textures[0], reinterpret_cast<ImTextureID>(uintptr_t{42}));
    EXPECT_EQ(textures[1], atlas);
    float u0 = FLT_MAX, u1 = -FLT_MAX, v0 = FLT_MAX, v1 = -FLT_MAX;
    // The picture is the canvas's first child, so its quad holds the first four vertices.
    for (size_t i = 0; i < 4; ++i) {
        u0 = std::min(u0, verts[i].uv.x), u1 = std::max(u1, verts[i].uv.x);
        v0 = std::min(v0, verts[i].uv.y), v1 = std::max(v1, verts[i].uv.y);
    }
    EXPECT_FLOAT_EQ(u0, 0.5f);
    EXPECT_FLOAT_EQ(u1, 1);
    EXPECT_FLOAT_EQ(v0, 0);
    EXPECT_FLOAT_EQ(v1, 0.5f);
}

}  // namespace
}  // namespace vz::ui
