// A shader by name and its named properties: colours, floats and textures. The sky's material
// carries "_MainTex", "_Texture2" and "_Blend"; most others just "_Color" and "_MainTex".
// Materials are shared between renderers by pointer; see Renderer::material() for a copy of
// one's own.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/Math.h"
#include "platform/render/Texture.h"

namespace vz::render {

/// Shader names the renderer knows. Any other name is the lit standard look.
namespace shaders {
/// Own colour only, no light: flames, glowing eyes, smoke.
inline constexpr std::string_view kUnlit = "Unlit";
/// Lit and see-through by the alpha of its vertices times its tint: drawn after everything
/// solid, farthest first. (Any material whose tint has an alpha below 1 is drawn so too.)
inline constexpr std::string_view kTransparent = "Transparent";
/// See-through and in its own colour only (soft shadows on the ground).
inline constexpr std::string_view kTransparentUnlit = "Transparent/Unlit";
/// Things hanging in the sky (the sun and moon discs, clouds): every shader name starting with
/// this but the sky material's own (RenderSettings' kSkyShader). They are drawn in their own
/// colour over the sky and behind the scene, seen from the sky dome's centre, so a dome of any
/// size is never cut by the far plane.
inline constexpr std::string_view kInSky = "Sky/";
/// In the sky, own colour only (sun and moon discs).
inline constexpr std::string_view kSkyDisc = "Sky/Disc";
/// In the sky, lit by the sun, the moon and the ambient light like the scene (clouds).
inline constexpr std::string_view kSkyClouds = "Sky/Clouds";
/// The forest floor: grass, earth, litter and rock blended in the shader. Vertex colours are
/// the blend's weights (r litter under trees, g trodden path, b moisture), "_MainTex" a tiling
/// detail picture (each channel a pattern of its own).
inline constexpr std::string_view kGround = "Nature/Ground";
/// Leaves and needles on cards: lit from either side, cut out where "_MainTex" is below 0.4
/// alpha; sways by "_Sway" metres times the square of the model's own height (so a unit-tall
/// tree's top moves "_Sway" metres).
inline constexpr std::string_view kFoliage = "Nature/Foliage";
/// Grass blades: as foliage, lit more like the ground they stand on.
inline constexpr std::string_view kGrass = "Nature/Grass";
}  // namespace shaders

class Material {
  public:
    /// Starts with "_Color" white.
    explicit Material(std::string shader = "Standard");

    std::string name;
    std::string shader;

    void SetColor(std::string_view property, const Color& c);
    /// Clear (0, 0, 0, 0) when the material has no such colour.
    Color GetColor(std::string_view property) const;
    void SetFloat(std::string_view property, float f);
    /// 0 when the material has no such float.
    float GetFloat(std::string_view property) const;
    /// nullptr clears the slot (the property stays, empty).
    void SetTexture(std::string_view property, std::shared_ptr<const Texture> texture);
    /// nullptr when the slot is empty or missing.
    const std::shared_ptr<const Texture>& GetTexture(std::string_view property) const;
    /// Any property of any kind by this name.
    bool HasProperty(std::string_view property) const;

    /// The main tint, "_Color".
    Color color() const { return GetColor("_Color"); }
    void SetMainColor(const Color& c) { SetColor("_Color", c); }

    /// Changes with every write, so a GPU copy knows when to upload again.
    uint64_t version() const { return version_; }

  private:
    template <class T>
    using Table = std::map<std::string, T, std::less<>>;
    Table<Color> colors_;
    Table<float> floats_;
    Table<std::shared_ptr<const Texture>> textures_;
    uint64_t version_ = 1;
};

}  // namespace vz::render
