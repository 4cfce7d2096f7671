// The scene's shader programs: lit and unlit models, instanced or not, with point, spot and
// directional lights and linear fog; and the sky behind them. The bodies stay inside GLSL ES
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

/// How a draw is shaded (u_mode).
enum class ShadeMode : int { Lit = 0, Unlit = 1 };

struct SceneProgram {
    GLuint id = 0;
    struct {
        GLint viewProjection, color, mainTex, hasTexture, mode, lightCount, lightPosition,
            lightDirection, lightColor, ambient, cameraPosition, fog, fogColor;
    } u{};

    /// Compiles and links for the current context (GLSL ES when `gles`). False and `error`
    /// when a stage does not build.
    bool Build(const GlApi& gl, bool gles, std::string* error);
};

/// The sky material drawn behind everything: one screen-filling triangle that looks the view
/// direction up in "_MainTex" blended toward "_Texture2" by "_Blend".
struct SkyProgram {
    GLuint id = 0;
    GLuint vertexArray = 0;  // the core profile draws nothing without one
    GLint inverseViewProjection = -1, blend = -1;

    bool Build(const GlApi& gl, bool gles, std::string* error);
};

}  // namespace vz::render::gl
