// Draws a scene's 3D content with OpenGL 3.3 core: every enabled MeshRenderer and
// InstancedRenderer on an active object, seen from the scene's enabled cameras, lit by its
// enabled lights and ambient colour, in its linear fog, each camera's per-layer cull distances
// applied. No OpenGL header here: the context is the caller's (a window, or an offscreen one).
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

class SceneRenderer {
public:
    /// Needs a current OpenGL 3.3 core context. nullptr (and `error`) when shaders do not build.
    static std::unique_ptr<SceneRenderer> Create(std::string* error = nullptr);
    virtual ~SceneRenderer() = default;

    /// Clears the viewport (width × height pixels) and draws the scene from each enabled camera
    /// in depth order; nothing but the clear when no camera is enabled.
    virtual void Render(Scene& scene, int width, int height) = 0;
    /// The same from one camera.
    virtual void RenderCamera(Scene& scene, const Camera& camera, int width, int height) = 0;
    /// Draw calls and instances of the last Render, for the benchmark and the debug overlay.
    virtual int lastDrawCalls() const = 0;
    virtual int lastInstances() const = 0;
};

/// The framebuffer's pixels, bottom row first, RGBA8 (tests and screenshots).
std::vector<uint8_t> ReadPixels(int width, int height);

}  // namespace vz::render
