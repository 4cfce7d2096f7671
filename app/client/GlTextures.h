// The GPU side of the client's UI pictures, and the framebuffer read back for screenshots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace vz::render {
class Texture;
}

namespace vz::client {

/// GPU copies of the pictures UI sprites show, uploaded on first use and again after a write.
/// Needs the window's OpenGL context current for its whole life.
class GlTextures {
  public:
    GlTextures() = default;
    ~GlTextures();
    GlTextures(const GlTextures&) = delete;
    GlTextures& operator=(const GlTextures&) = delete;

    /// The texture's GL name as an ImTextureID; null for an empty picture.
    void* Lookup(const std::shared_ptr<const render::Texture>& texture);
    /// Frees the copies of pictures nobody holds any more.
    void Collect();
    size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        std::weak_ptr<const render::Texture> source;
        unsigned name = 0;
        uint64_t version = 0;
    };
    std::unordered_map<const render::Texture*, Entry> entries_;
};

/// Writes the current framebuffer (width × height pixels) as a PNG. False and `error` when
/// the file cannot be written.
bool WriteScreenshot(const std::string& path, int width, int height, std::string& error);

}  // namespace vz::client
