/*
 * Keeps GPU copies of meshes and textures in maps keyed by the CPU object's address, with a weak
 * pointer beside each to tell whether that address still means the same object. Lookups upload on
 * demand and otherwise return what is stored. DropExpired runs at the start of a frame, before
 * batches collect GpuMesh pointers, since erasing an entry would leave such a pointer dangling.
 * All of it needs the renderer's context to be current.
 */
#include "platform/render/gl/GpuCache.h"

#include "platform/render/gl/Shaders.h"

namespace vz::render::gl {

namespace {

// Compares ownership, not addresses, so it works on an expired weak pointer too. A new object at a
// reused address has another control block and compares as different, as does a source never set.
template <class T>
bool SameObject(const std::weak_ptr<T>& a, const std::shared_ptr<T>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

// Adding 0.5 rounds to nearest before the cast truncates: 0.5 gives 127.5 + 0.5 = 128, and 1 gives
// 255.5, cut to 255.
uint8_t ToByte(float v) { return static_cast<uint8_t>(math::Clamp01(v) * 255.0f + 0.5f); }

}  // namespace

// The shared instance buffer belongs to the renderer, which destroys this cache before deleting
// it.
GpuCache::~GpuCache() {
    for (auto& [_, m] : meshes_) Release(m);
    for (auto& [_, t] : textures_) gl_.DeleteTextures(1, &t.id);
}

// Also fits an entry that never got buffers, since GL ignores the name 0 when deleting.
void GpuCache::Release(GpuMesh& m) {
    if (m.vertexArray) gl_.DeleteVertexArrays(1, &m.vertexArray);
    GLuint buffers[] = {m.vertexBuffer, m.indexBuffer};
    gl_.DeleteBuffers(2, buffers);
    m = GpuMesh{};
}

void GpuCache::DropExpired() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.source.expired()) {
            Release(it->second);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.source.expired()) {
            gl_.DeleteTextures(1, &it->second.id);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

const GpuMesh* GpuCache::MeshFor(const std::shared_ptr<const Mesh>& mesh) {
    if (!mesh) return nullptr;
    auto [it, added] = meshes_.try_emplace(mesh.get());
    GpuMesh& g = it->second;
    // An index count of 0 marks a mesh already found to have nothing to draw, so it is not
    // validated again each frame.
    if (!added && SameObject(g.source, mesh)) return g.indexCount > 0 ? &g : nullptr;
    // New, or a new mesh at the address of one that is gone: upload (once; meshes are
    // built before they are drawn and not edited after).
    if (!added) Release(g);
    g.source = mesh;
    const Mesh& m = *mesh;
    if (!m.Valid() || m.indices.empty()) return nullptr;  // remembered as nothing to draw

    g.hasNormals = !m.normals.empty();
    g.hasUvs = !m.uvs.empty();
    g.hasColors = !m.colors.empty();
    const Bounds b = m.bounds();
    g.centre = b.center();
    // Half the box's diagonal, so the sphere holds every corner: a 2 x 2 x 1 box has diagonal 3
    // and radius 1.5.
    g.radius = glm::length(b.size()) * 0.5f;

    // Streams lie one after another in a single buffer. Four vertices with normals and colours but
    // no uvs put positions at byte 0, normals at 48 and colours at 96, 160 bytes in all.
    const size_t n = m.positions.size();
    const size_t positionBytes = n * sizeof(Vector3);
    const size_t normalBytes = g.hasNormals ? n * sizeof(Vector3) : 0;
    const size_t uvBytes = g.hasUvs ? n * sizeof(Vector2) : 0;
    const size_t colorBytes = g.hasColors ? n * sizeof(Color) : 0;
    gl_.GenVertexArrays(1, &g.vertexArray);
    gl_.BindVertexArray(g.vertexArray);
    gl_.GenBuffers(1, &g.vertexBuffer);
    gl_.BindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer);
    gl_.BufferData(GL_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(positionBytes + normalBytes + uvBytes + colorBytes),
                   nullptr, GL_STATIC_DRAW);
    size_t offset = 0;
    auto stream = [&](GLuint location, GLint components, const void* data, size_t bytes) {
        // The array stays disabled, so the shader reads the constant set at draw time.
        if (bytes == 0) return;
        gl_.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset),
                          static_cast<GLsizeiptr>(bytes), data);
        gl_.EnableVertexAttribArray(location);
        gl_.VertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0,
                                reinterpret_cast<const void*>(offset));
        offset += bytes;
    };
    stream(kPosition, 3, m.positions.data(), positionBytes);
    stream(kNormal, 3, m.normals.data(), normalBytes);
    stream(kUv, 2, m.uvs.data(), uvBytes);
    stream(kColor, 4, m.colors.data(), colorBytes);
    gl_.GenBuffers(1, &g.indexBuffer);
    // The vertex array records this binding, so it must be made while that array is bound.
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)), m.indices.data(),
                   GL_STATIC_DRAW);
    // The world matrix comes from the shared instance buffer; its offset is set per draw.
    gl_.BindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // A mat4 attribute takes four consecutive locations, one per column.
    for (GLuint c = 0; c < 4; ++c) {
        gl_.EnableVertexAttribArray(kWorld + c);
        gl_.VertexAttribDivisor(kWorld + c, 1);
    }
    gl_.BindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(m.indices.size());
    return &g;
}

GLuint GpuCache::TextureFor(const std::shared_ptr<const Texture>& texture, bool sRGB) {
    // Returns without touching the binding, so the unit keeps its earlier texture and callers must
    // test for 0.
    if (!texture || texture->empty()) return 0;
    auto [it, added] = textures_.try_emplace(texture.get());
    GpuTexture& g = it->second;
    if (!added && !SameObject(g.source, texture)) {
        gl_.DeleteTextures(1, &g.id);
        g = GpuTexture{};
    }
    if (!g.id) gl_.GenTextures(1, &g.id);
    gl_.BindTexture(GL_TEXTURE_2D, g.id);
    // The colour space is fixed when the store is made, so a picture asked for both ways uploads
    // at every switch.
    const bool upload =
        g.version != texture->version() || !SameObject(g.source, texture) || g.sRGB != sRGB;
    if (upload) {
        g.source = texture;
        g.version = texture->version();
        g.sRGB = sRGB;
        pixels_.resize(texture->pixels().size() * 4);
        size_t i = 0;
        for (const Color& c : texture->pixels()) {
            pixels_[i++] = ToByte(c.r);
            pixels_[i++] = ToByte(c.g);
            pixels_[i++] = ToByte(c.b);
            pixels_[i++] = ToByte(c.a);
        }
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // Row 0 of a Texture is its bottom row, as GL expects.
        gl_.TexImage2D(GL_TEXTURE_2D, 0, sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8, texture->width(),
                       texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
        gl_.GenerateMipmap(GL_TEXTURE_2D);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    // The wrap mode changes without a new version, so it is compared separately. A fresh GL
    // texture starts as repeat while the entry starts as Clamp, hence the test on upload as well.
    if (upload || g.wrap != texture->wrapMode) {
        g.wrap = texture->wrapMode;
        const GLint wrap = g.wrap == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    return g.id;
}

}  // namespace vz::render::gl
