// The scene's one shader program: lit and unlit models, instanced or not, point, spot and
// directional lights, linear fog, and the sky's two-picture blend. The bodies stay inside
// GLSL ES 3.00, so the phone build only swaps the header.
#pragma once

#include <string>

#include "platform/render/gl/GlApi.h"

namespace vz::render::gl {

// Vertex streams: fixed locations so every mesh's vertex array matches the one program.
inline constexpr GLuint kPosition = 0;
inline constexpr GLuint kNormal = 1;
inline constexpr GLuint kUv = 2;
inline constexpr GLuint kColor = 3;
inline constexpr GLuint kWorld = 4;  // a mat4: locations 4..7, one per column, advanced per instance
inline constexpr int kMaxLights = 8;

/// How a draw is shaded (u_mode).
enum class ShadeMode : int { Lit = 0, Unlit = 1, Sky = 2 };

struct SceneProgram {
    GLuint id = 0;
    struct {
        GLint viewProjection, color, mainTex, secondTex, blend, hasTexture, mode, lightCount, lightPosition,
            lightDirection, lightColor, ambient, cameraPosition, fog, fogColor;
    } u{};

    /// Compiles and links for the current context (GLSL ES when `gles`). False and `error`
    /// when a stage does not build.
    bool Build(const GlApi& gl, bool gles, std::string* error);
};

}  // namespace vz::render::gl
