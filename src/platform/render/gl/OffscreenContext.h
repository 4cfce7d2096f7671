// An OpenGL 3.3 core context with nothing on screen: EGL on Mesa's surfaceless platform (no
// display server needed), drawing into a framebuffer object of a fixed size. The tests, the
// benchmark and headless screenshots draw into it; SceneRenderer and ReadPixels then work as
// with a window.
#pragma once

#include <memory>
#include <string>

namespace vz::render {

class OffscreenContext {
  public:
    /// A current context whose bound framebuffer is width × height RGBA8 with a depth buffer.
    /// nullptr (and `error`) when no context or framebuffer can be made.
    [[nodiscard]] static std::unique_ptr<OffscreenContext> Create(int width, int height,
                                                                  std::string* error = nullptr);
    ~OffscreenContext();
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    /// Makes this context current on the calling thread with its framebuffer bound.
    [[nodiscard]] bool MakeCurrent();
    /// Waits until every command sent so far has finished (for timing).
    void Finish();

  private:
    struct Impl;
    OffscreenContext(std::unique_ptr<Impl> impl, int width, int height);
    std::unique_ptr<Impl> impl_;
    int width_;
    int height_;
};

}  // namespace vz::render
