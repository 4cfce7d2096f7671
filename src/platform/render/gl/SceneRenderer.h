// Draws a scene's 3D content with OpenGL 3.3 core (GLES 3.0 shaders): every enabled
// MeshRenderer and InstancedRenderer on an active object, seen from the scene's enabled cameras,
// lit by its enabled lights (the brightest casting directional one through a shadow map over
// the 40 m round the eye, the nearest casting spot through its own) and its ambient colour, in
// linear terms, tone-mapped to exact sRGB, in its linear fog, each camera's
// per-layer cull distances applied; RenderSettings::features switches the costly parts off. No
// OpenGL header here: the context is the caller's (a window, or an offscreen one).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vz {
class Scene;
}

namespace vz::render {

class Camera;

/// Looks up an OpenGL function by name for the current context (SDL_GL_GetProcAddress,
/// eglGetProcAddress, ...).
using GetProcAddress = void* (*)(const char* name);

class SceneRenderer {
  public:
    /// Needs a current OpenGL 3.3 core context. nullptr (and `error`) when shaders do not build.
    /// Functions are looked up through EGL, which on a vendor-neutral GL desktop (Mesa, the
    /// usual Linux drivers) serves any current context, a window's included.
    [[nodiscard]] static std::unique_ptr<SceneRenderer> Create(std::string* error = nullptr);
    /// The same with the window library's own function lookup. The renderer's GL objects
    /// belong to that context: destroy the renderer while it is still current.
    [[nodiscard]] static std::unique_ptr<SceneRenderer> Create(GetProcAddress getProc,
                                                               std::string* error = nullptr);
    virtual ~SceneRenderer() = default;

    /// Clears the viewport (width × height pixels) and draws the scene from each enabled camera
    /// in depth order; nothing but the clear when no camera is enabled. The first camera clears
    /// to the fog colour (fog on) or its background colour; later ones clear only depth and
    /// draw on top (hands, overlays). With no camera the clear is the fog colour or black.
    /// Meshes and textures are uploaded on first use; a mesh is not read again while it lives,
    /// a texture again whenever its version() changes.
    virtual void Render(Scene& scene, int width, int height) = 0;
    /// The same from one camera.
    virtual void RenderCamera(Scene& scene, const Camera& camera, int width, int height) = 0;
    /// Draw calls (the shadow pass's included) and instances of the last Render, for the
    /// benchmark and the debug overlay.
    virtual int lastDrawCalls() const = 0;
    virtual int lastInstances() const = 0;
    /// Triangles sent by the last Render (instances times their mesh's triangles).
    virtual int64_t lastTriangles() const = 0;
    /// Seconds the last Render spent on its own work before talking to OpenGL: finding what
    /// to draw, culling and batching (the rest is the driver's).
    virtual double lastCullSeconds() const = 0;
};

/// The framebuffer's pixels, bottom row first, RGBA8 (tests and screenshots); empty for a
/// size below 1 × 1 or when glReadPixels cannot be found.
std::vector<uint8_t> ReadPixels(int width, int height);
std::vector<uint8_t> ReadPixels(int width, int height, GetProcAddress getProc);

}  // namespace vz::render
