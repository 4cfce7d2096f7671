#include "platform/ui/draw/UiDrawer.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/Texture.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/TextWrap.h"
#include "platform/ui/UiQueries.h"

namespace vz::ui {

namespace {

// The default font is a pixel font drawn on a 13 px grid; whole multiples of it stay sharp.
constexpr float kFontSizes[] = {13, 26, 39, 52, 78};
// Where draw-list geometry may go: everything. Elements off screen cost a few vertices, and
// one clip rectangle for the whole pass keeps it in as few draw commands as possible.
constexpr float kNoClip = 1e6f;

const Color kFieldText{0.10f, 0.10f, 0.10f, 1};
// Glyph pages kept before the atlas starts afresh: 16 pages of 512² hold thousands of glyphs
// (the menu and HUD in a few alphabets need one or two) and cost 64 MB of pictures at most.
constexpr size_t kMaxGlyphPages = 16;

ImU32 ToU32(const Color& c) {
    const auto b = [](float v) {
        return static_cast<ImU32>(std::lround(std::clamp(std::isnan(v) ? 0.f : v, 0.f, 1.f) * 255));
    };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a));
}

glm::mat4 LocalMatrix(const Transform& t) { return t.LocalMatrix(); }

// An element's local plane as the screen sees it: local (x, y) lands on origin + x·ax + y·ay in
// screen pixels (y up), then flips to the draw list's y down.
struct Frame {
    Vector2 origin, ax, ay;
    float screenHeight;

    ImVec2 Map(const Vector2& local) const {
        const Vector2 s = origin + ax * local.x + ay * local.y;
        return {s.x, screenHeight - s.y};
    }
    /// Screen pixels per local unit, along the element's own y (what a font's height sees).
    float scale() const { return glm::length(ay); }
    bool flat() const { return std::fabs(ax.x * ay.y - ax.y * ay.x) < 1e-9f; }
};

ImFont* FontFor(float pixels) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ImFont* best = nullptr;
    for (ImFont* f : atlas->Fonts) {
        if (!f->IsLoaded()) continue;
        // The smallest font at least as big as asked (shrinking blurs less than growing);
        // failing that, the biggest.
        if (!best) best = f;
        const bool fBig = f->FontSize >= pixels, bestBig = best->FontSize >= pixels;
        if (fBig && (!bestBig || f->FontSize < best->FontSize)) best = f;
        if (!fBig && !bestBig && f->FontSize > best->FontSize) best = f;
    }
    return best ? best : ImGui::GetFont();
}

// How text is measured and put on the list at one size: with the system's fonts through the
// glyph atlas, or with the built-in font.
class Pen {
  public:
    virtual ~Pen() = default;
    /// The size (pixels, a line's height) the next calls measure and draw at.
    virtual void SetSize(float px) = 0;
    virtual float Width(std::string_view s) = 0;
    /// Puts `s` on the list with the top-left of its line at `pos`.
    virtual void Draw(ImDrawList& list, ImVec2 pos, ImU32 col, std::string_view s) = 0;
};

class BuiltInPen final : public Pen {
  public:
    void SetSize(float px) override {
        size_ = px;
        font_ = FontFor(px);
    }
    float Width(std::string_view s) override {
        if (s.empty()) return 0;
        return font_->CalcTextSizeA(size_, FLT_MAX, 0, s.data(), s.data() + s.size()).x;
    }
    void Draw(ImDrawList& list, ImVec2 pos, ImU32 col, std::string_view s) override {
        list.AddText(font_, size_, pos, col, s.data(), s.data() + s.size());
    }

  private:
    float size_ = 13;
    ImFont* font_ = nullptr;
};

// The next code point of UTF-8 text; a broken sequence gives U+FFFD and moves one byte on.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (int k = 1; k < n; ++k) {
        if ((b(i + k) & 0xc0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b(i + k) & 0x3f);
    }
    i += n;
    return cp;
}

// Glyph quads on the atlas's pages. The pages are named on the list by their own address; the
// drawer swaps those for the GPU textures once the whole UI is on the list, as laying out a
// later text can still add glyphs to a page an earlier one uses.
class GlyphPen final : public Pen {
  public:
    explicit GlyphPen(text::GlyphAtlas& atlas) : atlas_(atlas) {}
    void SetSize(float px) override {
        px_ = text::GlyphAtlas::PixelSizeFor(px);
        scale_ = px / static_cast<float>(px_);
    }
    float Width(std::string_view s) override {
        float w = 0;
        const text::AtlasGlyph* previous = nullptr;
        for (size_t i = 0; i < s.size();) {
            const text::AtlasGlyph& g = atlas_.Get(NextCodePoint(s, i), px_);
            if (previous) w += text::GlyphAtlas::Kern(*previous, g, px_);
            w += g.advance;
            previous = &g;
        }
        return w * scale_;
    }
    void Draw(ImDrawList& list, ImVec2 pos, ImU32 col, std::string_view s) override {
        const float baseline = pos.y + std::round(atlas_.Ascent(px_) * scale_);
        float x = pos.x;
        void* current = nullptr;
        const text::AtlasGlyph* previous = nullptr;
        for (size_t i = 0; i < s.size();) {
            const text::AtlasGlyph& g = atlas_.Get(NextCodePoint(s, i), px_);
            if (previous) x += text::GlyphAtlas::Kern(*previous, g, px_) * scale_;
            previous = &g;
            if (g.page >= 0) {
                void* page = atlas_.pages()[static_cast<size_t>(g.page)].get();
                if (page != current) {
                    if (current) list.PopTextureID();
                    list.PushTextureID(page);
                    current = page;
                }
                const float x0 = scale_ == 1 ? std::round(x + g.left) : x + g.left * scale_;
                const float y0 = baseline - g.top * scale_;
                list.PrimReserve(6, 4);
                list.PrimRectUV({x0, y0}, {x0 + g.width * scale_, y0 + g.height * scale_},
                                {g.uvMin.x, g.uvMax.y}, {g.uvMax.x, g.uvMin.y}, col);
            }
            x += g.advance * scale_;
        }
        if (current) list.PopTextureID();
    }

  private:
    text::GlyphAtlas& atlas_;
    int px_ = 13;
    float scale_ = 1;
};

struct Piece {
    std::string_view text;
    ImU32 color;
    float width;
};

struct Line {
    std::vector<Piece> pieces;
    float width = 0;
};

// The shared word wrap, each piece in its run's colour.
std::vector<Line> Layout(const std::vector<TextRun>& runs, const std::vector<ImU32>& colors,
                         Pen& pen, float maxWidth) {
    std::vector<Line> lines;
    for (const WrappedLine& w : WrapRuns(
             runs, [&pen](std::string_view s) { return pen.Width(s); }, maxWidth)) {
        Line& l = lines.emplace_back();
        l.width = w.width;
        for (const WrappedPiece& p : w.pieces) l.pieces.push_back({p.text, colors[p.run], p.width});
    }
    return lines;
}

class Painter {
  public:
    Painter(ImDrawList& list, float screenHeight, const UiDrawer::TextureLookup& textures, Pen& pen,
            double time, UiDrawStats& stats)
        : list_(list),
          screenHeight_(screenHeight),
          textures_(textures),
          pen_(pen),
          time_(time),
          stats_(stats) {}

    /// How a button looks in its state; the pictures and labels on it look the same way.
    enum class Look { Normal, Pressed, Disabled };

    void Tree(GameObject& o, const glm::mat4& parentWorld, const Vector2& parentSize,
              float textFade, Look inherited = Look::Normal) {
        if (!o.activeSelf() || o.destroyPending()) return;
        if (const Canvas* c = o.GetComponent<Canvas>(); c && !c->enabled()) return;
        const glm::mat4 world = parentWorld * LocalMatrix(o.transform());
        const RectTransform* rt = o.GetComponent<RectTransform>();
        const Rect rect = rt ? rt->RectIn(parentSize) : Rect{};

        // A button shows its state on its own images and on every picture on it (an icon
        // darkens with its button); a button that cannot be tapped also dims every label on it.
        Look look = inherited;
        bool greyedHere = false;  // labels fade once, at the button that cannot be tapped
        if (const Button* b = o.GetComponent<Button>(); b && b->enabled()) {
            look = Look::Normal;
            if (!b->IsInteractable())
                look = Look::Disabled, greyedHere = true;
            else if (b->pressed())
                look = Look::Pressed;
        }

        if (rt) {
            const Frame frame{Vector2(world[3]), Vector2(world[0]), Vector2(world[1]),
                              screenHeight_};
            if (!frame.flat()) {
                for (const Image* image : o.GetComponents<Image>()) {
                    if (!image->enabled()) continue;
                    Color c = image->DrawnColor();
                    if (look == Look::Pressed) c = Color(Vector3(c) * 0.6f, c.a);
                    if (look == Look::Disabled) {
                        const float grey =
                            glm::dot(Vector3(c), Vector3(0.3f, 0.59f, 0.11f)) * 0.5f + 0.18f;
                        c = Color(grey, grey, grey, c.a * 0.6f);
                    }
                    DrawImage(*image, rect, frame, c);
                }
                for (const InputField* field : o.GetComponents<InputField>())
                    if (field->enabled()) DrawField(*field, rect, frame, GroupAlpha(o) * textFade);
                const float fade = textFade * (greyedHere ? 0.5f : 1);
                for (const Text* text : o.GetComponents<Text>())
                    if (text->enabled()) DrawText(*text, rect, frame, GroupAlpha(o) * fade);
            }
        }
        const float childFade = textFade * (greyedHere ? 0.5f : 1);
        // A mask keeps its children inside its rectangle (as an upright box on screen).
        const RectMask* mask = rt ? o.GetComponent<RectMask>() : nullptr;
        const bool clip = mask && mask->enabled();
        if (clip) {
            Box b;
            for (const Vector2& c : rt->ScreenCorners()) b.Add(c);
            list_.PushClipRect({b.x0, screenHeight_ - b.y1}, {b.x1, screenHeight_ - b.y0}, true);
        }
        for (Transform* child : o.transform().children())
            Tree(child->gameObject(), world, rect.size(), childFade, look);
        if (clip) list_.PopClipRect();
    }

    struct Box {
        float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
        void Add(const Vector2& p) {
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
            y1 = std::max(y1, p.y);
        }
    };

  private:
    // The atlas keeps one white texel; plain colour is drawn by sampling it.
    static ImVec2 white() { return ImGui::GetIO().Fonts->TexUvWhitePixel; }

    // A convex (or centre-star-shaped) polygon, fanned from its first point, without the
    // anti-aliased fringe: neighbouring fill pieces and bar segments meet without seams.
    void Fan(const Frame& frame, const std::vector<Vector2>& local, const std::vector<ImVec2>& uv,
             ImU32 col) {
        const int n = static_cast<int>(local.size());
        if (n < 3) return;
        list_.PrimReserve((n - 2) * 3, n);
        const auto base = static_cast<ImDrawIdx>(list_._VtxCurrentIdx);
        for (int i = 0; i < n; ++i) list_.PrimWriteVtx(frame.Map(local[i]), uv[i], col);
        for (int i = 1; i + 1 < n; ++i) {
            list_.PrimWriteIdx(base);
            list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
            list_.PrimWriteIdx(static_cast<ImDrawIdx>(base + i + 1));
        }
    }

    void DrawImage(const Image& image, const Rect& r, const Frame& frame, const Color& color) {
        const ImU32 col = ToU32(color);
        const Vector2 size = r.size();
        if ((col & IM_COL32_A_MASK) == 0 || !(size.x > 0 && size.y > 0)) return;
        const float fill = image.fillAmount();
        const bool filled = image.type == Image::Type::Filled;
        if (filled && fill <= 0) return;

        std::vector<Vector2> pts;
        if (!filled) {
            pts = {r.min, {r.min.x, r.max.y}, r.max, {r.max.x, r.min.y}};
        } else if (image.fillMethod == Image::FillMethod::Horizontal) {
            const float w = size.x * fill;
            const float x0 = image.fillOrigin == 1 ? r.max.x - w : r.min.x, x1 = x0 + w;
            pts = {{x0, r.min.y}, {x0, r.max.y}, {x1, r.max.y}, {x1, r.min.y}};
        } else if (image.fillMethod == Image::FillMethod::Vertical) {
            const float h = size.y * fill;
            const float y0 = image.fillOrigin == 1 ? r.max.y - h : r.min.y, y1 = y0 + h;
            pts = {{r.min.x, y0}, {r.min.x, y1}, {r.max.x, y1}, {r.max.x, y0}};
        } else {
            pts = RadialFill(r, fill, image.fillOrigin, image.fillClockwise);
        }

        ImTextureID texture = nullptr;
        Vector4 uvRect{0, 0, 1, 1};
        if (image.sprite && image.sprite->texture && textures_) {
            texture = static_cast<ImTextureID>(textures_(image.sprite->texture));
            uvRect = image.sprite->uvRect;
        }
        std::vector<ImVec2> uv(pts.size(), white());
        if (texture) {
            // Texture rows count from the bottom, as local y does, so v follows y directly.
            for (size_t i = 0; i < pts.size(); ++i) {
                const Vector2 t = (pts[i] - r.min) / size;
                uv[i] = {uvRect.x + t.x * uvRect.z, uvRect.y + t.y * uvRect.w};
            }
            list_.PushTextureID(texture);
        }
        Fan(frame, pts, uv, col);
        if (texture) list_.PopTextureID();
        ++stats_.images;
    }

    // The part of the rectangle swept by a hand from the centre, starting at the origin's
    // side: the centre, then the rectangle's outline from the start to the end of the sweep
    // (with the corners passed on the way), all straight pieces, so a fan covers it exactly.
    static std::vector<Vector2> RadialFill(const Rect& r, float fill, int origin, bool clockwise) {
        static constexpr float kStart[4] = {-90, 0, 90, 180};  // bottom, right, top, left
        const float a0 = kStart[((origin % 4) + 4) % 4];
        const float dir = clockwise ? -1.f : 1.f;
        const float sweep = fill * 360;
        const Vector2 c = r.center(), half = r.size() * 0.5f;
        // On the outline of the square [-1, 1]², then stretched to the rectangle.
        const auto edge = [&](float degrees) {
            const float a = glm::radians(degrees);
            const Vector2 d{std::cos(a), std::sin(a)};
            return c + d / std::max(std::fabs(d.x), std::fabs(d.y)) * half;
        };
        std::vector<float> corners;
        for (float corner : {45.f, 135.f, 225.f, 315.f}) {
            const float along = std::fmod((corner - a0) * dir + 720, 360.f);
            if (along > 0 && along < sweep) corners.push_back(along);
        }
        std::sort(corners.begin(), corners.end());
        std::vector<Vector2> pts{c, edge(a0)};
        for (float along : corners) pts.push_back(edge(a0 + dir * along));
        pts.push_back(edge(a0 + dir * sweep));
        return pts;
    }

    // Lays text out in the element's own plane, measured in pixels when the element is
    // upright (so glyphs land on whole pixels), then moves the new vertices onto the screen.
    void DrawLines(const std::vector<Line>& lines, float size, float k, const Rect& r,
                   const Frame& frame, int alignment) {
        const float boxW = r.size().x * k, boxH = r.size().y * k;
        const int column = alignment % 3, row = alignment / 3;
        const float total = size * static_cast<float>(lines.size());
        float y = row == 0 ? 0 : row == 1 ? (boxH - total) * 0.5f : boxH - total;
        const int first = list_.VtxBuffer.Size;
        for (const Line& line : lines) {
            float x = column == 0   ? 0
                      : column == 1 ? (boxW - line.width) * 0.5f
                                    : boxW - line.width;
            for (const Piece& p : line.pieces) {
                pen_.Draw(list_, {x, y}, p.color, p.text);
                x += p.width;
            }
            y += size;
        }
        for (int i = first; i < list_.VtxBuffer.Size; ++i) {
            ImVec2& v = list_.VtxBuffer[i].pos;
            v = frame.Map({r.min.x + v.x / k, r.max.y - v.y / k});
        }
    }

    void DrawText(const Text& text, const Rect& r, const Frame& frame, float alpha) {
        const std::vector<TextRun> runs = text.Runs();
        if (runs.empty() || text.fontSize <= 0 || !(alpha > 0)) return;
        const float k = std::max(frame.scale(), 1e-3f);
        const float size = static_cast<float>(text.fontSize) * k;
        pen_.SetSize(size);
        std::vector<ImU32> colors;
        for (const TextRun& run : runs)
            colors.push_back(ToU32(Color(Vector3(run.color), run.color.a * alpha)));
        const std::vector<Line> lines = Layout(runs, colors, pen_, r.size().x * k);
        DrawLines(lines, size, k, r, frame, static_cast<int>(text.alignment));
        ++stats_.texts;
    }

    // The typed text, left-aligned in the box; when it outgrows the box the end stays in
    // view, as that is where the caret is.
    void DrawField(const InputField& field, const Rect& r, const Frame& frame, float alpha) {
        if (!(alpha > 0) || !(r.size().y > 0)) return;
        const float k = std::max(frame.scale(), 1e-3f);
        const float h = r.size().y * k;
        const float size = std::max(8.f * k, h * 0.5f);
        const float pad = h * 0.2f;
        const float room = std::max(0.f, r.size().x * k - 2 * pad);
        pen_.SetSize(size);
        std::string_view shown = field.text;
        float width = pen_.Width(shown);
        // Characters leave from the front, each measured once (a long chat line stays cheap).
        while (!shown.empty() && width > room) {
            size_t cut = 1;
            while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xc0) == 0x80)
                ++cut;
            width -= pen_.Width(shown.substr(0, cut));
            shown.remove_prefix(cut);
        }
        width = pen_.Width(shown);
        const ImU32 col = ToU32(Color(Vector3(kFieldText), kFieldText.a * alpha));
        if (!shown.empty()) {
            const int first = list_.VtxBuffer.Size;
            pen_.Draw(list_, {pad, (h - size) * 0.5f}, col, shown);
            for (int i = first; i < list_.VtxBuffer.Size; ++i) {
                ImVec2& v = list_.VtxBuffer[i].pos;
                v = frame.Map({r.min.x + v.x / k, r.max.y - v.y / k});
            }
        }
        if (field.isFocused() && std::fmod(time_, 1.0) < 0.6) {
            const float x0 = r.min.x + (pad + width + 1) / k,
                        x1 = x0 + std::max(2.f, size * 0.08f) / k;
            const float y0 = r.max.y - (h * 0.5f + size * 0.5f) / k,
                        y1 = r.max.y - (h * 0.5f - size * 0.5f) / k;
            Fan(frame, {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}, std::vector<ImVec2>(4, white()),
                col);
        }
        ++stats_.fields;
    }

    ImDrawList& list_;
    float screenHeight_;
    const UiDrawer::TextureLookup& textures_;
    Pen& pen_;
    double time_;
    UiDrawStats& stats_;
};

}  // namespace

void UiDrawer::AddFonts() {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // The built-in font has basic Latin only; what it lacks shows as a hollow box (its glyph
    // for U+FFFD, which ImGui then draws for every missing character) rather than as "?".
    std::vector<int> boxes;
    for (float size : kFontSizes) {
        ImFontConfig config;
        config.SizePixels = size;
        config.OversampleH = config.OversampleV = 1;
        config.PixelSnapH = true;
        ImFont* font = atlas->AddFontDefault(&config);
        const int w = std::max(3, static_cast<int>(std::lround(size * 0.5f)));
        const int h = std::max(4, static_cast<int>(std::lround(size * 0.7f)));
        const float side = std::max(1.f, std::round(size * 0.08f));
        boxes.push_back(atlas->AddCustomRectFontGlyph(font, IM_UNICODE_CODEPOINT_INVALID, w, h,
                                                      w + 2 * side,
                                                      ImVec2(side, std::round(size * 0.15f))));
    }
    atlas->Build();
    for (size_t i = 0; i < boxes.size(); ++i) {
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(boxes[i]);
        const int stroke = std::max(1, static_cast<int>(kFontSizes[i]) / 14);
        for (int y = 0; y < r->Height; ++y)
            for (int x = 0; x < r->Width; ++x) {
                const bool edge =
                    x < stroke || y < stroke || x >= r->Width - stroke || y >= r->Height - stroke;
                atlas->TexPixelsAlpha8[(r->Y + y) * atlas->TexWidth + r->X + x] = edge ? 255 : 0;
            }
    }
    for (ImFont* font : atlas->Fonts) {
        font->FallbackChar = IM_UNICODE_CODEPOINT_INVALID;
        font->BuildLookupTable();
    }
}

float UiDrawer::TextWidth(std::string_view s, float px) const {
    BuiltInPen builtIn;
    std::optional<GlyphPen> glyphPen;
    if (glyphs_ && textures_) glyphPen.emplace(*glyphs_);
    Pen& pen = glyphPen ? static_cast<Pen&>(*glyphPen) : builtIn;
    pen.SetSize(px);
    return pen.Width(s);
}

void UiDrawer::DrawText(ImDrawList& list, const Vector2& topLeft, float px, const Color& color,
                        std::string_view s) const {
    BuiltInPen builtIn;
    std::optional<GlyphPen> glyphPen;
    if (glyphs_ && textures_) glyphPen.emplace(*glyphs_);
    Pen& pen = glyphPen ? static_cast<Pen&>(*glyphPen) : builtIn;
    pen.SetSize(px);
    const int firstCmd = std::max(0, list.CmdBuffer.Size - 1);
    pen.Draw(list, {topLeft.x, topLeft.y}, ToU32(color), s);
    if (!glyphPen) return;
    // A page a later line adds glyphs to keeps its GPU name and is sent again before drawing.
    for (const auto& page : glyphs_->pages()) {
        void* const placeholder = page.get();
        void* gpu = nullptr;
        for (int i = firstCmd; i < list.CmdBuffer.Size; ++i)
            if (list.CmdBuffer[i].TextureId == placeholder) {
                if (!gpu) gpu = textures_(page);
                list.CmdBuffer[i].TextureId = gpu;
            }
    }
}

UiDrawStats UiDrawer::Draw(Scene& scene, const Vector2& screenSize) {
    return Draw(scene, screenSize, *ImGui::GetBackgroundDrawList());
}

UiDrawStats UiDrawer::Draw(Scene& scene, const Vector2& screenSize, ImDrawList& list) {
    UiDrawStats stats;
    std::vector<GameObject*> roots;
    for (const auto& o : scene.objects()) {
        if (o->transform().parent() || !o->activeSelf() || o->destroyPending()) continue;
        if (const Canvas* c = o->GetComponent<Canvas>(); c && c->isActiveAndEnabled())
            roots.push_back(o.get());
    }
    // Lowest order first so the highest ends on top; equal orders keep creation order, the
    // later canvas over the earlier, as touches see them.
    std::stable_sort(roots.begin(), roots.end(), [](GameObject* a, GameObject* b) {
        return a->GetComponent<Canvas>()->sortingOrder < b->GetComponent<Canvas>()->sortingOrder;
    });
    list.PushClipRect({-kNoClip, -kNoClip}, {kNoClip, kNoClip});
    BuiltInPen builtIn;
    std::optional<GlyphPen> glyphPen;
    if (glyphs_ && textures_) {
        // Before this pass puts any page on the list: last frame's list has been drawn.
        glyphs_->TrimTo(kMaxGlyphPages);
        glyphPen.emplace(*glyphs_);
    }
    Pen& pen = glyphPen ? static_cast<Pen&>(*glyphPen) : builtIn;
    const int firstCmd = std::max(0, list.CmdBuffer.Size - 1);
    Painter painter(list, screenSize.y, textures_, pen, time_, stats);
    for (GameObject* root : roots) {
        painter.Tree(*root, glm::mat4(1), {0, 0}, 1);
        ++stats.canvases;
    }
    list.PopClipRect();
    if (glyphPen) {
        // Every glyph of this pass is in its page now: name the GPU copies.
        for (const auto& page : glyphs_->pages()) {
            void* const placeholder = page.get();
            void* const gpu = textures_(page);
            for (int i = firstCmd; i < list.CmdBuffer.Size; ++i)
                if (list.CmdBuffer[i].TextureId == placeholder) list.CmdBuffer[i].TextureId = gpu;
        }
    }
    return stats;
}

}  // namespace vz::ui
