// The scene's shader programs: lit and unlit models, instanced or not, with point, spot and
// directional lights, the sun's and the torch's shadow maps, a filmic tone map to exact sRGB
// and linear fog; the shadow pass; and the sky behind them. The bodies stay inside GLSL ES
// 3.00, so the phone build only swaps the header.
#pragma once

#include <string>

#include "platform/render/gl/GlApi.h"

namespace vz::render::gl {

// Vertex streams: fixed locations so every mesh's vertex array matches the one program.
inline constexpr GLuint kPosition = 0;
inline constexpr GLuint kNormal = 1;
inline constexpr GLuint kUv = 2;
inline constexpr GLuint kColor = 3;
inline constexpr GLuint kWorld =
    4;  // a mat4: locations 4..7, one per column, advanced per instance
inline constexpr int kMaxLights = 8;

/// The texture units the sun's (or moon's) and the torch's shadow maps are bound to while the
/// scene draws.
inline constexpr int kShadowUnit = 1;
inline constexpr int kSpotShadowUnit = 2;

/// How a draw is shaded (u_mode).
enum class ShadeMode : int {
    Lit = 0,
    Unlit = 1,
    Ground = 2,   ///< the forest floor's blended materials; vertex colour holds their weights
    Foliage = 3,  ///< lit from either side, cut out by the texture's alpha
    Grass = 4,    ///< as foliage, its normal bent toward the sky
};

struct SceneProgram {
    GLuint id = 0;
    bool cutOut = false;  ///< discards where a foliage card's alpha is low
    struct {
        GLint viewProjection, color, mainTex, hasTexture, mode, lightCount, lightPosition,
            lightDirection, lightColor, ambient, ambientGround, cameraPosition, fog, fogColor,
            shadowMatrix, shadowMap, wind, look, spotMatrix, spotShadowMap, spot;
    } u{};

    /// Compiles and links for the current context (GLSL ES when `gles`), with the cut-out
    /// test or without. False and `error` when a stage does not build.
    [[nodiscard]] bool Build(const GlApi& gl, bool gles, bool withCutOut, std::string* error);
};

/// Depth only from the sun or moon (or the torch), for a shadow map; cut-out cards discard their
/// holes.
struct ShadowProgram {
    GLuint id = 0;
    bool cutOut = false;
    GLint viewProjection = -1, wind = -1, cutOutOn = -1;

    [[nodiscard]] bool Build(const GlApi& gl, bool gles, bool withCutOut, std::string* error);
};

/// The sky material drawn behind everything: one screen-filling triangle that looks the view
/// direction up in "_MainTex" blended toward "_Texture2" by "_Blend".
struct SkyProgram {
    GLuint id = 0;
    GLuint vertexArray = 0;  // the core profile draws nothing without one
    GLint inverseViewProjection = -1, blend = -1;

    [[nodiscard]] bool Build(const GlApi& gl, bool gles, std::string* error);
};

}  // namespace vz::render::gl
