/*
 * Keeps one GL texture for each picture the UI shows and turns the framebuffer into a PNG. Lookup,
 * handed to the UI drawer as a callback, finds or makes the entry for a picture and uploads its
 * pixels when the version differs. Collect drops entries whose picture is gone; the client calls
 * it once the frame's UI is rendered, so it deletes no name the draw data still needs.
 */
#include "client/GlTextures.h"

#include <GL/gl.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/render/Texture.h"

namespace vz::client {

namespace {

uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(std::isnan(v) ? 0.f : v, 0.f, 1.f) * 255));
}

void Upload(unsigned name, const render::Texture& t) {
    std::vector<uint8_t> rgba;
    rgba.reserve(t.pixels().size() * 4);
    for (const Color& c : t.pixels()) {
        rgba.push_back(Byte(c.r));
        rgba.push_back(Byte(c.g));
        rgba.push_back(Byte(c.b));
        rgba.push_back(Byte(c.a));
    }
    const GLint wrap = t.wrapMode == render::WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glBindTexture(GL_TEXTURE_2D, name);
    // Only level 0 is uploaded, while GL's default minifying filter expects mipmaps; without this
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Row 0 is the bottom of the picture and goes first, so texture v runs up as the UI's does.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 rgba.data());
}

}  // namespace

GlTextures::~GlTextures() {
    for (auto& [key, e] : entries_) glDeleteTextures(1, &e.name);
}

void* GlTextures::Lookup(const std::shared_ptr<const render::Texture>& texture) {
    if (!texture || texture->empty()) return nullptr;
    Entry& e = entries_[texture.get()];
    // A picture freed and a new one made at the same address: the old copy is not this one.
    if (e.name && e.source.lock() != texture) {
        glDeleteTextures(1, &e.name);
        e = Entry{};
    }
    if (!e.name) {
        glGenTextures(1, &e.name);
        e.source = texture;
    }
    if (e.version != texture->version()) {
        // Upload leaves its own texture bound, so the caller's binding is read first and put back
        // after.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        Upload(e.name, *texture);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        e.version = texture->version();
    }
    return reinterpret_cast<void*>(static_cast<uintptr_t>(e.name));
}

void GlTextures::Collect() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.name);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

// The client calls this before swapping buffers, since the back buffer's content is undefined
// after a swap.
bool WriteScreenshot(const std::string& path, int width, int height, std::string& error) {
    if (width < 1 || height < 1) {
        error = "empty framebuffer";
        return false;
    }
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> pixels(row * static_cast<size_t>(height));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL reads bottom row first; a PNG starts at the top. The window has no use for alpha.
    std::vector<uint8_t> flipped(pixels.size());
    // With height 3, output row 0 comes from row 2, row 1 from row 1 and row 2 from row 0.
    for (int y = 0; y < height; ++y)
        std::copy_n(&pixels[row * static_cast<size_t>(height - 1 - y)], row,
                    &flipped[row * static_cast<size_t>(y)]);
    for (size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
    if (!stbi_write_png(path.c_str(), width, height, 4, flipped.data(), static_cast<int>(row))) {
        error = "could not write " + path;
        return false;
    }
    return true;
}

}  // namespace vz::client
