// The GPU copies of the meshes and textures a scene draws: uploaded on first use, a texture
// again whenever its version changes, and freed once nothing holds the CPU side any more.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"
#include "platform/render/gl/GlApi.h"

namespace vz::render::gl {

struct GpuMesh {
    std::weak_ptr<const Mesh> source;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLsizei indexCount = 0;
    bool hasNormals = false;
    bool hasUvs = false;
    bool hasColors = false;
    Vector3 centre{0, 0, 0};  // bounding sphere in mesh space
    float radius = 0;
};

class GpuCache {
  public:
    /// `instanceBuffer` feeds every mesh's world-matrix stream.
    GpuCache(const GlApi& gl, GLuint instanceBuffer) : gl_(gl), instanceBuffer_(instanceBuffer) {}
    ~GpuCache();
    GpuCache(const GpuCache&) = delete;
    GpuCache& operator=(const GpuCache&) = delete;

    /// nullptr for no mesh or one with nothing to draw.
    const GpuMesh* MeshFor(const std::shared_ptr<const Mesh>& mesh);
    /// Bound to GL_TEXTURE_2D on the active unit; 0 for no or an empty texture. `sRGB`: its
    /// pixels are display colours, which the sampler makes linear (colour pictures); false for
    /// values read as they are (blend data, pictures shown unlit). Asked the other way, the
    /// texture is uploaded again.
    GLuint TextureFor(const std::shared_ptr<const Texture>& texture, bool sRGB = true);
    /// Frees the copies whose CPU side is gone.
    void DropExpired();

  private:
    struct GpuTexture {
        std::weak_ptr<const Texture> source;
        GLuint id = 0;
        uint64_t version = 0;
        WrapMode wrap = WrapMode::Clamp;
        bool sRGB = false;
    };
    void Release(GpuMesh& m);

    const GlApi& gl_;
    GLuint instanceBuffer_;
    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const Texture*, GpuTexture> textures_;
    std::vector<uint8_t> pixels_;  // texture upload scratch
};

}  // namespace vz::render::gl
