#include "platform/render/gl/SceneRenderer.h"

#include <EGL/egl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/Drawables.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/gl/Culling.h"
#include "platform/render/gl/GlApi.h"
#include "platform/render/gl/GpuCache.h"
#include "platform/render/gl/Shaders.h"

namespace vz::render {

namespace {

using namespace gl;

void* EglLookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

bool IsSkyMaterial(const Material* m) { return m && m->shader == kSkyShader; }
bool IsInSky(const Material* m) {
    return m && m->shader.compare(0, shaders::kInSky.size(), shaders::kInSky) == 0 &&
           !IsSkyMaterial(m);
}
ShadeMode ModeOf(const Material& m, bool hasNormals) {
    if (m.shader == shaders::kUnlit || m.shader == shaders::kTransparentUnlit || !hasNormals)
        return ShadeMode::Unlit;
    if (m.shader == shaders::kGround) return ShadeMode::Ground;
    if (m.shader == shaders::kFoliage) return ShadeMode::Foliage;
    if (m.shader == shaders::kGrass) return ShadeMode::Grass;
    return ShadeMode::Lit;
}
bool IsCutOut(const Material* m) {
    return m && (m->shader == shaders::kFoliage || m->shader == shaders::kGrass);
}
/// sRGB's display value to linear, exactly; the shader's ToLinear for one channel.
float SrgbToLinear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
Vector3 SrgbToLinear(const Vector3& c) {
    return {SrgbToLinear(c.x), SrgbToLinear(c.y), SrgbToLinear(c.z)};
}
bool IsTransparent(const Material* m) {
    return m && (m->color().a < 0.999f || m->shader == shaders::kTransparent ||
                 m->shader == shaders::kTransparentUnlit);
}

class GlSceneRenderer final : public SceneRenderer {
  public:
    explicit GlSceneRenderer(const GlApi& gl) : gl_(gl) {}
    ~GlSceneRenderer() override;

    bool Build(std::string* error);
    void Render(Scene& scene, int width, int height) override;
    void RenderCamera(Scene& scene, const Camera& camera, int width, int height) override;
    int lastDrawCalls() const override { return drawCalls_; }
    int lastInstances() const override { return instances_; }
    int64_t lastTriangles() const override { return triangles_; }
    double lastCullSeconds() const override { return cullSeconds_; }

  private:
    // One instanced draw: `count` matrices from `first` in this camera's instance list.
    struct Batch {
        const GpuMesh* mesh;
        const Material* material;
        size_t first;
        size_t count;
    };
    struct Single {
        const GpuMesh* mesh;
        const Material* material;
        glm::mat4 world;
        float distance;  // from the eye, for drawing see-through things back to front
    };

    // A shadow map's light and its view-projection.
    struct ShadowView {
        glm::mat4 viewProjection{1};
        const Light* light = nullptr;
    };
    // A depth texture and the framebuffer that draws into it.
    struct ShadowTarget {
        GLuint texture = 0;
        GLuint framebuffer = 0;
        int size = 0;
        bool works = false;
    };

    // What Render and RenderCamera both do first: the counters zeroed, unused GPU copies
    // dropped, what draws gathered (timed as the renderer's own work). False for an empty
    // viewport, where nothing is drawn.
    bool BeginFrame(Scene& scene, int width, int height);
    void Gather(Scene& scene);
    ShadowTarget BuildShadowMap(int size);
    ShadowView ShadowViewFor(const Camera& camera, const RenderSettings& settings) const;
    ShadowView SpotViewFor(const Camera& camera, const RenderSettings& settings) const;
    void GatherCasters(const Camera& camera, const ShadowView& view, float reach, bool wholeBox,
                       std::vector<Batch>& out);
    void DrawShadowMap(const ShadowTarget& target, const ShadowView& view,
                       const std::vector<Batch>& batches, const RenderSettings& settings,
                       float slopeOffset, float unitsOffset);
    void SetWind(GLint location, const Material& material, const RenderSettings& settings,
                 double time);
    void DrawCamera(Scene& scene, const Camera& camera, int width, int height, bool clearColor);
    void SetLights(const SceneProgram& program, const RenderSettings& settings,
                   const Light* shadowed, const Light* spotShadowed);
    void Use(const SceneProgram& program);
    void UploadMatrices();
    void Draw(const std::vector<Batch>& batches, const RenderSettings& settings, double time,
              bool forceUnlit = false);
    void DrawSky(const Material& sky, const glm::mat4& viewProjection);

    GlApi gl_;
    bool gles_ = false;
    // Each without and with the cut-out test (foliage cards); see kFragmentShader's CUT_OUT.
    std::array<SceneProgram, 2> programs_;
    SkyProgram sky_program_;
    std::array<ShadowProgram, 2> shadow_programs_;
    const SceneProgram* current_ = nullptr;   // in use while a camera draws
    static constexpr int kShadowSize = 1024;  // texels a side: 6.6 cm each over the 68 m box
    // The torch's map: its cone of about 50 degrees in 512 texels is some 2.5 cm a texel at
    // 10 m, and a software rasteriser fills a quarter of the sun's texels.
    static constexpr int kSpotShadowSize = 512;
    ShadowTarget sun_;
    ShadowTarget spot_;
    double windTime_ = 0;  // game seconds of the scene being drawn
    GLuint instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0;  // matrices the instance buffer holds
    std::unique_ptr<GpuCache> cache_;

    // Scratch reused from frame to frame.
    std::vector<const Camera*> cameras_;
    std::vector<const MeshRenderer*> meshRenderers_;
    std::vector<const InstancedRenderer*> instancedRenderers_;
    std::vector<const Light*> lights_;
    std::vector<Single> singles_;
    std::vector<Single> see_through_;
    std::vector<Single> sky_;
    std::vector<glm::mat4> matrices_;
    std::vector<Batch> batches_;
    std::vector<Batch> skyBatches_;
    std::vector<Batch> transparentBatches_;
    std::vector<Batch> shadowBatches_;
    std::vector<Batch> spotBatches_;
    std::vector<Single> casters_;
    ShadowView shadowView_;
    ShadowView spotView_;
    int drawCalls_ = 0;
    int instances_ = 0;
    int64_t triangles_ = 0;
    double cullSeconds_ = 0;
};

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

GlSceneRenderer::~GlSceneRenderer() {
    cache_.reset();
    if (instanceBuffer_) gl_.DeleteBuffers(1, &instanceBuffer_);
    for (const SceneProgram& p : programs_)
        if (p.id) gl_.DeleteProgram(p.id);
    if (sky_program_.id) gl_.DeleteProgram(sky_program_.id);
    if (sky_program_.vertexArray) gl_.DeleteVertexArrays(1, &sky_program_.vertexArray);
    for (const ShadowProgram& p : shadow_programs_)
        if (p.id) gl_.DeleteProgram(p.id);
    for (const ShadowTarget* t : {&sun_, &spot_}) {
        if (t->framebuffer) gl_.DeleteFramebuffers(1, &t->framebuffer);
        if (t->texture) gl_.DeleteTextures(1, &t->texture);
    }
}

bool GlSceneRenderer::Build(std::string* error) {
    const auto* version = reinterpret_cast<const char*>(gl_.GetString(GL_VERSION));
    if (!version) {
        if (error) *error = "no current OpenGL context";
        return false;
    }
    gles_ = std::strncmp(version, "OpenGL ES", 9) == 0;
    for (int cut = 0; cut < 2; ++cut) {
        if (!programs_[static_cast<size_t>(cut)].Build(gl_, gles_, cut == 1, error)) return false;
        if (!shadow_programs_[static_cast<size_t>(cut)].Build(gl_, gles_, cut == 1, error))
            return false;
    }
    if (!sky_program_.Build(gl_, gles_, error)) return false;
    sun_ = BuildShadowMap(kShadowSize);
    spot_ = BuildShadowMap(kSpotShadowSize);
    gl_.GenBuffers(1, &instanceBuffer_);
    cache_ = std::make_unique<GpuCache>(gl_, instanceBuffer_);
    if (gl_.GetError() != GL_NO_ERROR) {
        if (error) *error = "OpenGL error while building the renderer";
        return false;
    }
    return true;
}

GlSceneRenderer::ShadowTarget GlSceneRenderer::BuildShadowMap(int size) {
    ShadowTarget t;
    t.size = size;
    GLint previous = 0;
    gl_.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl_.GenTextures(1, &t.texture);
    gl_.BindTexture(GL_TEXTURE_2D, t.texture);
    gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, nullptr);
    // Linear filtering of a compared depth gives each tap a 2 x 2 soft edge for free.
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl_.GenFramebuffers(1, &t.framebuffer);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.texture, 0);
    const GLenum none = GL_NONE;
    gl_.DrawBuffers(1, &none);
    t.works = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl_.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    gl_.BindTexture(GL_TEXTURE_2D, 0);
    // A driver without depth textures still draws the scene, only without shadows.
    while (gl_.GetError() != GL_NO_ERROR) {
    }
    return t;
}

void GlSceneRenderer::Gather(Scene& scene) {
    // The scene's Drawables lists what is enabled; an object destroyed this frame is still
    // there until the frame ends, and is not drawn.
    Drawables& drawables = Drawables::Of(scene);
    const auto keep = [](const auto& from, auto& to) {
        to.clear();
        for (const auto* c : from)
            if (!c->gameObject().destroyPending()) to.push_back(c);
    };
    keep(drawables.meshRenderers(), meshRenderers_);
    keep(drawables.instancedRenderers(), instancedRenderers_);
    keep(drawables.lights(), lights_);
    keep(drawables.cameras(), cameras_);
    std::stable_sort(cameras_.begin(), cameras_.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

bool GlSceneRenderer::BeginFrame(Scene& scene, int width, int height) {
    drawCalls_ = 0;
    instances_ = 0;
    triangles_ = 0;
    cullSeconds_ = 0;
    if (width < 1 || height < 1) return false;
    cache_->DropExpired();
    const auto t0 = Clock::now();
    Gather(scene);
    cullSeconds_ = Since(t0);
    return true;
}

void GlSceneRenderer::Render(Scene& scene, int width, int height) {
    if (!BeginFrame(scene, width, height)) return;
    if (cameras_.empty()) {
        const RenderSettings& settings = RenderSettings::Of(scene);
        const Color c = settings.fog ? settings.fogColor : colors::black;
        gl_.Viewport(0, 0, width, height);
        gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl_.DepthMask(GL_TRUE);
        gl_.ClearColor(c.r, c.g, c.b, c.a);
        gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    // The first camera clears the picture; later ones (a hands or overlay camera) only clear
    // depth and draw over it.
    for (size_t i = 0; i < cameras_.size(); ++i)
        DrawCamera(scene, *cameras_[i], width, height, i == 0);
}

void GlSceneRenderer::RenderCamera(Scene& scene, const Camera& camera, int width, int height) {
    if (!BeginFrame(scene, width, height)) return;
    DrawCamera(scene, camera, width, height, true);
}

void GlSceneRenderer::Use(const SceneProgram& program) {
    if (current_ == &program) return;
    gl_.UseProgram(program.id);
    current_ = &program;
}

void GlSceneRenderer::SetLights(const SceneProgram& program, const RenderSettings& settings,
                                const Light* shadowed, const Light* spotShadowed) {
    const bool filmic = settings.features.filmic;
    // Light adds up in linear terms; colours are authored as sRGB display values.
    auto linear = [&](const Vector3& c) { return filmic ? SrgbToLinear(c) : c; };
    const Vector3 ambient = linear(Vector3(settings.ambientLight));
    // The floor sends back a darker, earthier share of the sky's light.
    const Vector3 bounce = ambient * Vector3(0.42f, 0.40f, 0.30f);
    gl_.Uniform3fv(program.u.ambient, 1, glm::value_ptr(ambient));
    gl_.Uniform3fv(program.u.ambientGround, 1, glm::value_ptr(bounce));
    std::array<glm::vec4, kMaxLights> position{}, direction{}, color{};
    int n = 0;
    int shadowSlot = -1, spotSlot = -1;
    // Directional lights first: with more lights than slots, the sun and moon are kept.
    for (int pass = 0; pass < 2; ++pass)
        for (const Light* l : lights_) {
            if ((l->type == LightType::Directional) != (pass == 0) || n == kMaxLights) continue;
            const Transform& t = l->transform();
            const float type = l->type == LightType::Directional ? 0.0f
                               : l->type == LightType::Point     ? 1.0f
                                                                 : 2.0f;
            if (l == shadowed) shadowSlot = n;
            if (l == spotShadowed) spotSlot = n;
            const size_t i = static_cast<size_t>(n++);
            position[i] = glm::vec4(l->LampPosition(), type);
            // The light shines along its object's forward.
            direction[i] = glm::vec4(t.forward(), std::max(l->range, 0.01f));
            const float halfAngle = glm::radians(std::clamp(l->spotAngle, 1.0f, 179.0f) * 0.5f);
            color[i] = glm::vec4(linear(Vector3(l->color)) * l->intensity, std::cos(halfAngle));
        }
    gl_.Uniform1i(program.u.lightCount, n);
    gl_.Uniform4fv(program.u.lightPosition, kMaxLights, glm::value_ptr(position[0]));
    gl_.Uniform4fv(program.u.lightDirection, kMaxLights, glm::value_ptr(direction[0]));
    gl_.Uniform4fv(program.u.lightColor, kMaxLights, glm::value_ptr(color[0]));
    const glm::vec4 look(static_cast<float>(shadowSlot), 1.0f / kShadowSize,
                         std::max(settings.exposure, 0.0f), filmic ? 1.0f : 0.0f);
    gl_.Uniform4fv(program.u.look, 1, glm::value_ptr(look));
    const glm::vec4 spot(static_cast<float>(spotSlot), 1.0f / kSpotShadowSize, 0, 0);
    gl_.Uniform4fv(program.u.spot, 1, glm::value_ptr(spot));
}

GlSceneRenderer::ShadowView GlSceneRenderer::ShadowViewFor(const Camera& camera,
                                                           const RenderSettings& settings) const {
    ShadowView v;
    if (!settings.features.shadows || !sun_.works || settings.shadowDistance <= 0) return v;
    // The brightest directional light that casts: the sun by day, the moon by night.
    for (const Light* l : lights_)
        if (l->type == LightType::Directional && l->shadows && l->intensity > 0 &&
            (!v.light || l->intensity * glm::length(Vector3(l->color)) >
                             v.light->intensity * glm::length(Vector3(v.light->color))))
            v.light = l;
    if (!v.light) return v;
    const Vector3 dir = glm::normalize(v.light->transform().forward());
    const Transform& eye = camera.transform();
    Vector3 ahead = eye.forward();
    ahead.y = 0;
    ahead = glm::length(ahead) > 1e-3f ? glm::normalize(ahead) : Vector3(0, 0, 1);
    // Most of the box lies ahead, where the eye looks; a quarter of it behind and beside.
    const float reach = settings.shadowDistance;
    const float half = reach * 0.85f;
    const Vector3 centre = eye.position() + ahead * (reach * 0.25f);
    const Vector3 up = std::abs(dir.y) > 0.95f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
    glm::mat4 view = glm::lookAt(Vector3(0), dir, up);
    // Snapped to whole texels, so shadow edges stand still while the eye moves.
    const float texel = 2 * half / kShadowSize;
    glm::vec4 c = view * glm::vec4(centre, 1);
    c.x = std::floor(c.x / texel) * texel;
    c.y = std::floor(c.y / texel) * texel;
    // Trees up to 40 m tall and slopes on both sides of the eye fit in the depth range.
    constexpr float kDepth = 150;
    const glm::mat4 projection =
        glm::ortho(c.x - half, c.x + half, c.y - half, c.y + half, -c.z - kDepth, -c.z + kDepth);
    v.viewProjection = projection * view;
    return v;
}

GlSceneRenderer::ShadowView GlSceneRenderer::SpotViewFor(const Camera& camera,
                                                         const RenderSettings& settings) const {
    ShadowView v;
    if (!settings.features.spotShadow || !spot_.works) return v;
    const Vector3 eye = camera.transform().position();
    float nearest = std::numeric_limits<float>::infinity();
    for (const Light* l : lights_) {
        if (l->type != LightType::Spot || !l->shadows || l->intensity <= 0 || l->range <= 0)
            continue;
        const float d = glm::length(l->LampPosition() - eye);
        if (d < nearest) nearest = d, v.light = l;
    }
    if (!v.light) return v;
    const Transform& t = v.light->transform();
    const Vector3 at = v.light->LampPosition();
    const Vector3 dir = glm::normalize(t.forward());
    const Vector3 up = std::abs(dir.y) > 0.95f ? t.up() : Vector3(0, 1, 0);
    // The cone and a little more, so its filtered edge is still inside the map.
    const float angle = std::clamp(v.light->spotAngle, 1.0f, 170.0f) + 4.0f;
    const float reach = v.light->range;
    const glm::mat4 projection =
        glm::perspective(glm::radians(angle), 1.0f, std::clamp(reach * 0.005f, 0.05f, 0.3f), reach);
    v.viewProjection = projection * glm::lookAt(at, at + dir, up);
    return v;
}

void GlSceneRenderer::GatherCasters(const Camera& camera, const ShadowView& view, float reach,
                                    bool wholeBox, std::vector<Batch>& out) {
    out.clear();
    casters_.clear();
    const Frustum box = FrustumOf(view.viewProjection);
    // The sun's box by its sides only: a caster above or below the depth range still belongs in
    // it. The torch's cone by all six.
    const size_t planes = wholeBox ? box.size() : 4;
    auto inBox = [&](const Vector3& centre, float radius) {
        for (size_t i = 0; i < planes; ++i)
            if (glm::dot(box[i].normal, centre) + box[i].d < -radius) return false;
        return true;
    };
    const Vector3 eyePosition = camera.transform().position();
    auto inMask = [&](int layer) { return (camera.cullingMask & (1u << layer)) != 0; };
    // What the camera's cull table hides casts no shadow either (a shadow with no tree), and
    // nothing past the shadow's reach does.
    // A lamp carried on an object (the torch on the eye) is not shadowed by what that object
    // carries besides: the hands and what they hold sit round it.
    const Transform* carrier = wholeBox && view.light ? &view.light->transform() : nullptr;
    auto carried = [carrier](const Transform& t) {
        for (const Transform* p = &t; carrier && p; p = p->parent())
            if (p == carrier) return true;
        return false;
    };
    for (const MeshRenderer* r : meshRenderers_) {
        const Material* material = r->sharedMaterial.get();
        const int layer = r->gameObject().layer();
        if (!r->castShadows || !inMask(layer) || IsSkyMaterial(material) || IsInSky(material) ||
            IsTransparent(material) || carried(r->transform()))
            continue;
        const GpuMesh* mesh = cache_->MeshFor(r->mesh);
        if (!mesh) continue;
        const glm::mat4 world = WorldMatrix(r->transform());
        const Vector3 centre(world * glm::vec4(mesh->centre, 1));
        const float radius = mesh->radius * MaxScale(world);
        if (glm::length(centre - eyePosition) - radius >
                std::min(camera.CullDistance(layer), reach) ||
            !inBox(centre, radius))
            continue;
        casters_.push_back({mesh, material, world, 0});
    }
    std::stable_sort(casters_.begin(), casters_.end(), [](const Single& a, const Single& b) {
        return a.mesh != b.mesh ? std::less<>()(a.mesh, b.mesh)
                                : std::less<>()(a.material, b.material);
    });
    for (const Single& s : casters_) {
        if (out.empty() || out.back().mesh != s.mesh || out.back().material != s.material)
            out.push_back({s.mesh, s.material, matrices_.size(), 0});
        matrices_.push_back(s.world);
        ++out.back().count;
    }
    for (const InstancedRenderer* r : instancedRenderers_) {
        const int layer = r->gameObject().layer();
        if (!r->castShadows || !inMask(layer) || r->instances.empty()) continue;
        const GpuMesh* mesh = cache_->MeshFor(r->mesh);
        if (!mesh) continue;
        const float cull = std::min(camera.CullDistance(layer), reach);
        const size_t first = matrices_.size();
        for (const glm::mat4& m : r->instances) {
            const Vector3 p(m[3]);
            if (glm::length(p - eyePosition) - r->instanceRadius > cull ||
                !inBox(p, r->instanceRadius))
                continue;
            matrices_.push_back(m);
        }
        if (matrices_.size() > first)
            out.push_back({mesh, r->sharedMaterial.get(), first, matrices_.size() - first});
    }
}

void GlSceneRenderer::SetWind(GLint location, const Material& material,
                              const RenderSettings& settings, double time) {
    const float sway = settings.features.wind ? material.GetFloat("_Sway") : 0.0f;
    Vector3 d = settings.windDirection;
    d.y = 0;
    d = glm::length(d) > 1e-4f ? glm::normalize(d) : Vector3(1, 0, 0);
    // Wrapped so a long match keeps the sine's argument precise in single floats.
    const float t = static_cast<float>(std::fmod(time, 3600.0));
    gl_.Uniform4f(location, t, std::max(sway, 0.0f), d.x, d.z);
}

void GlSceneRenderer::DrawShadowMap(const ShadowTarget& target, const ShadowView& view,
                                    const std::vector<Batch>& batches,
                                    const RenderSettings& settings, float slopeOffset,
                                    float unitsOffset) {
    GLint previous = 0;
    gl_.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    gl_.Viewport(0, 0, target.size, target.size);
    gl_.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    gl_.DepthMask(GL_TRUE);
    gl_.Enable(GL_DEPTH_TEST);
    gl_.DepthFunc(GL_LEQUAL);
    gl_.Disable(GL_BLEND);
    gl_.Clear(GL_DEPTH_BUFFER_BIT);
    // Depth pushed back a little: a sunlit face must not shadow itself.
    gl_.Enable(GL_POLYGON_OFFSET_FILL);
    gl_.PolygonOffset(slopeOffset, unitsOffset);
    for (const ShadowProgram& p : shadow_programs_) {
        gl_.UseProgram(p.id);
        gl_.UniformMatrix4fv(p.viewProjection, 1, GL_FALSE, glm::value_ptr(view.viewProjection));
    }
    const ShadowProgram* using_ = nullptr;
    gl_.ActiveTexture(GL_TEXTURE0);
    const Material defaultMaterial;
    for (const Batch& b : batches) {
        const GpuMesh& mesh = *b.mesh;
        const Material& material = b.material ? *b.material : defaultMaterial;
        const ShadowProgram& program = shadow_programs_[IsCutOut(&material) && mesh.hasUvs ? 1 : 0];
        if (using_ != &program) {
            gl_.UseProgram(program.id);
            using_ = &program;
        }
        gl_.BindVertexArray(mesh.vertexArray);
        for (GLuint c = 0; c < 4; ++c)
            gl_.VertexAttribPointer(
                kWorld + c, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                reinterpret_cast<const void*>(b.first * sizeof(glm::mat4) + c * sizeof(glm::vec4)));
        if (!mesh.hasUvs) gl_.VertexAttrib2f(kUv, 0, 0);
        GLuint texture = 0;
        if (IsCutOut(&material) && mesh.hasUvs)
            texture = cache_->TextureFor(material.GetTexture("_MainTex"));
        gl_.Uniform1i(program.cutOutOn, texture ? 1 : 0);
        SetWind(program.wind, material, settings, windTime_);
        gl_.DrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                                  static_cast<GLsizei>(b.count));
        ++drawCalls_;
    }
    gl_.Disable(GL_POLYGON_OFFSET_FILL);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.BindVertexArray(0);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

void GlSceneRenderer::UploadMatrices() {
    // Stays bound after the call, because Draw's VertexAttribPointer calls take whichever buffer
    // is bound here.
    gl_.BindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // A fresh store each time (orphaning): the driver need not wait for draws still reading
    // the last camera's matrices.
    instanceCapacity_ = std::max(matrices_.size(), instanceCapacity_);
    // The store does not shrink: after 500 matrices, a camera with 200 still gets 500 x 64 = 32000
    // bytes and fills the first 12800.
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(glm::mat4)),
                   nullptr, GL_STREAM_DRAW);
    gl_.BufferSubData(GL_ARRAY_BUFFER, 0,
                      static_cast<GLsizeiptr>(matrices_.size() * sizeof(glm::mat4)),
                      matrices_.data());
}

void GlSceneRenderer::DrawSky(const Material& sky, const glm::mat4& viewProjection) {
    // Shown as they are: the fog takes its colour from the same display values.
    const GLuint a = cache_->TextureFor(sky.GetTexture("_MainTex"), false);
    const GLuint b = cache_->TextureFor(sky.GetTexture("_Texture2"), false);
    if (!a && !b) return;
    gl_.UseProgram(sky_program_.id);
    const glm::mat4 inverse = glm::inverse(viewProjection);
    gl_.UniformMatrix4fv(sky_program_.inverseViewProjection, 1, GL_FALSE, glm::value_ptr(inverse));
    // A slot left empty shows the other picture.
    gl_.Uniform1f(sky_program_.blend, b ? (a ? sky.GetFloat("_Blend") : 1.0f) : 0.0f);
    gl_.ActiveTexture(GL_TEXTURE1);
    gl_.BindTexture(GL_TEXTURE_2D, b ? b : a);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, a ? a : b);
    gl_.Disable(GL_DEPTH_TEST);
    gl_.DepthMask(GL_FALSE);
    gl_.BindVertexArray(sky_program_.vertexArray);
    gl_.DrawArrays(GL_TRIANGLES, 0, 3);
    gl_.BindVertexArray(0);
    gl_.DepthMask(GL_TRUE);
    gl_.Enable(GL_DEPTH_TEST);
    ++drawCalls_;
    ++triangles_;
}

void GlSceneRenderer::Draw(const std::vector<Batch>& batches, const RenderSettings& settings,
                           double time, bool forceUnlit) {
    const Material defaultMaterial;
    for (const Batch& b : batches) {
        const GpuMesh& mesh = *b.mesh;
        const Material& material = b.material ? *b.material : defaultMaterial;
        gl_.BindVertexArray(mesh.vertexArray);
        for (GLuint c = 0; c < 4; ++c)
            gl_.VertexAttribPointer(
                kWorld + c, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                reinterpret_cast<const void*>(b.first * sizeof(glm::mat4) + c * sizeof(glm::vec4)));
        // Streams a mesh lacks read these constants.
        if (!mesh.hasNormals) gl_.VertexAttrib3f(kNormal, 0, 0, 0);
        if (!mesh.hasUvs) gl_.VertexAttrib2f(kUv, 0, 0);
        if (!mesh.hasColors) gl_.VertexAttrib4f(kColor, 1, 1, 1, 1);
        ShadeMode mode = ModeOf(material, mesh.hasNormals);
        if (forceUnlit && material.shader != shaders::kSkyClouds) mode = ShadeMode::Unlit;
        // The ground's picture is blend data; every other one a colour picture in sRGB.
        const GLuint texture =
            cache_->TextureFor(material.GetTexture("_MainTex"), mode != ShadeMode::Ground);
        const SceneProgram& program = programs_[IsCutOut(&material) && texture ? 1 : 0];
        Use(program);
        gl_.Uniform1i(program.u.mode, static_cast<int>(mode));
        Color color = material.color();
        if (settings.features.filmic && mode != ShadeMode::Unlit)
            color = Color(SrgbToLinear(Vector3(color)), color.a);
        gl_.Uniform4fv(program.u.color, 1, glm::value_ptr(color));
        gl_.Uniform1i(program.u.hasTexture, texture ? 1 : 0);
        SetWind(program.u.wind, material, settings, time);
        gl_.DrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                                  static_cast<GLsizei>(b.count));
        ++drawCalls_;
        instances_ += static_cast<int>(b.count);
        triangles_ += static_cast<int64_t>(mesh.indexCount / 3) * static_cast<int64_t>(b.count);
    }
}

void GlSceneRenderer::DrawCamera(Scene& scene, const Camera& camera, int width, int height,
                                 bool clearColor) {
    const auto t0 = Clock::now();
    const RenderSettings& settings = RenderSettings::Of(scene);
    windTime_ = camera.time().time;
    const Transform& eye = camera.transform();
    const Vector3 eyePosition = eye.position();
    const Vector3 eyeForward = eye.forward();
    const bool spherical = camera.layerCullSpherical;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const glm::mat4 viewProjection = camera.ProjectionMatrix(aspect) * camera.ViewMatrix();
    const Frustum frustum = FrustumOf(viewProjection);
    // Camera::CullMeasure, inlined: it is asked once per instance, tens of thousands a frame.
    auto measure = [&](const Vector3& p) {
        const Vector3 d = p - eyePosition;
        return spherical ? glm::length(d) : glm::dot(d, eyeForward);
    };
    auto inMask = [&](int layer) { return (camera.cullingMask & (1u << layer)) != 0; };
    // Past the fog end a sphere would be drawn in the fog colour the first camera cleared to:
    // skipping it changes no pixel. A later camera draws over another picture, so not there.
    const float fogCull = clearColor && settings.fog ? settings.fogEndDistance
                                                     : std::numeric_limits<float>::infinity();
    auto fogged = [&](const Vector3& centre, float radius) {
        return glm::length(centre - eyePosition) - radius >= fogCull;
    };

    Vector3 skyCentre = eyePosition;

    // ---- cull: single renderers grouped by mesh and material, then instanced batches ----
    singles_.clear();
    see_through_.clear();
    sky_.clear();
    matrices_.clear();
    batches_.clear();
    skyBatches_.clear();
    transparentBatches_.clear();
    for (const MeshRenderer* r : meshRenderers_) {
        const int layer = r->gameObject().layer();
        if (!inMask(layer)) continue;
        const GpuMesh* mesh = cache_->MeshFor(r->mesh);
        if (!mesh) continue;
        const Material* material = r->sharedMaterial.get();
        const glm::mat4 world = WorldMatrix(r->transform());
        // The sky dome's material is drawn behind everything, not as a mesh in the fog; its
        // centre is where the things in the sky are seen from.
        if (IsSkyMaterial(material)) {
            skyCentre = Vector3(world[3]);
            continue;
        }
        if (IsInSky(material)) {
            // Far away in every direction: no distance, frustum or fog culling.
            sky_.push_back({mesh, material, world, 0});
            continue;
        }
        if (measure(Vector3(world[3])) > camera.CullDistance(layer)) continue;
        const Vector3 centre(world * glm::vec4(mesh->centre, 1));
        const float radius = mesh->radius * MaxScale(world);
        if (!InFrustum(frustum, centre, radius) || fogged(centre, radius)) continue;
        if (IsTransparent(material))
            see_through_.push_back({mesh, material, world, glm::length(centre - eyePosition)});
        else
            singles_.push_back({mesh, material, world, 0});
    }
    // The forest's instances first: trunks, crowns and blades cover much of the ground, and
    // the ground drawn after them is then not shaded where they hide it.
    for (const InstancedRenderer* r : instancedRenderers_) {
        const int layer = r->gameObject().layer();
        if (!inMask(layer) || r->instances.empty()) continue;
        const GpuMesh* mesh = cache_->MeshFor(r->mesh);
        if (!mesh) continue;
        const float cull = camera.CullDistance(layer);
        const size_t first = matrices_.size();
        for (const glm::mat4& m : r->instances) {
            const Vector3 p(m[3]);
            if (measure(p) > cull || !InFrustum(frustum, p, r->instanceRadius) ||
                fogged(p, r->instanceRadius))
                continue;
            matrices_.push_back(m);
        }
        if (matrices_.size() > first)
            batches_.push_back({mesh, r->sharedMaterial.get(), first, matrices_.size() - first});
    }
    std::stable_sort(singles_.begin(), singles_.end(), [](const Single& a, const Single& b) {
        return a.mesh != b.mesh ? std::less<>()(a.mesh, b.mesh)
                                : std::less<>()(a.material, b.material);
    });
    for (const Single& s : singles_) {
        if (batches_.empty() || batches_.back().mesh != s.mesh ||
            batches_.back().material != s.material)
            batches_.push_back({s.mesh, s.material, matrices_.size(), 0});
        matrices_.push_back(s.world);
        ++batches_.back().count;
    }
    // See-through things one by one, farthest first, so nearer ones blend over them.
    std::stable_sort(see_through_.begin(), see_through_.end(),
                     [](const Single& a, const Single& b) { return a.distance > b.distance; });
    for (const Single& s : see_through_) {
        transparentBatches_.push_back({s.mesh, s.material, matrices_.size(), 1});
        matrices_.push_back(s.world);
    }
    for (const Single& s : sky_) {
        skyBatches_.push_back({s.mesh, s.material, matrices_.size(), 1});
        matrices_.push_back(s.world);
    }

    // ---- the shadow map's casters: the first camera's, within its reach ----
    // A later camera (hands, an overlay) reuses the map the first one drew.
    const ShadowView shadow = clearColor ? ShadowViewFor(camera, settings) : shadowView_;
    const ShadowView spot = clearColor ? SpotViewFor(camera, settings) : spotView_;
    if (clearColor) {
        shadowView_ = shadow;
        spotView_ = spot;
        shadowBatches_.clear();
        spotBatches_.clear();
        if (shadow.light)
            GatherCasters(camera, shadow, std::min(settings.shadowDistance + 10, fogCull), false,
                          shadowBatches_);
        // The torch shines from the eye, so what it lights past the fog end is not seen, nor
        // is a shadow thrown from there.
        if (spot.light) GatherCasters(camera, spot, fogCull, true, spotBatches_);
    }

    cullSeconds_ += Since(t0);

    UploadMatrices();
    if (clearColor && shadow.light)
        DrawShadowMap(sun_, shadow, shadowBatches_, settings, 1.5f, 3.0f);
    // Perspective depth crowds its precision near the lamp: a larger push per slope.
    if (clearColor && spot.light) DrawShadowMap(spot_, spot, spotBatches_, settings, 2.0f, 6.0f);

    // ---- frame state ----
    gl_.Viewport(0, 0, width, height);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.DepthMask(GL_TRUE);
    gl_.Enable(GL_DEPTH_TEST);
    gl_.DepthFunc(GL_LEQUAL);
    // Procedural meshes do not promise a winding, and the view mirrors z: draw both faces.
    gl_.Disable(GL_CULL_FACE);
    gl_.Disable(GL_BLEND);
    if (clearColor) {
        const Color c = settings.fog ? settings.fogColor : camera.backgroundColor;
        gl_.ClearColor(c.r, c.g, c.b, c.a);
        gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        gl_.Clear(GL_DEPTH_BUFFER_BIT);
    }
    if (clearColor && settings.skybox) DrawSky(*settings.skybox, viewProjection);
    if (batches_.empty() && skyBatches_.empty() && transparentBatches_.empty()) return;

    const glm::vec4 fog(settings.fogStartDistance, settings.fogEndDistance,
                        settings.fog ? 1.0f : 0.0f, 0.0f);
    const Vector3 fogColor(settings.fogColor);
    // Receivers find themselves in the map through this: clip space to 0..1 texture space.
    const glm::mat4 toTexture =
        glm::translate(glm::mat4(1), Vector3(0.5f)) * glm::scale(glm::mat4(1), Vector3(0.5f));
    const glm::mat4 shadowMatrix = toTexture * shadow.viewProjection;
    const glm::mat4 spotMatrix = toTexture * spot.viewProjection;
    current_ = nullptr;
    for (const SceneProgram& p : programs_) {
        Use(p);
        gl_.Uniform4fv(p.u.fog, 1, glm::value_ptr(fog));
        gl_.Uniform3fv(p.u.fogColor, 1, glm::value_ptr(fogColor));
        SetLights(p, settings, shadow.light, spot.light);
        gl_.UniformMatrix4fv(p.u.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMatrix));
        gl_.UniformMatrix4fv(p.u.spotMatrix, 1, GL_FALSE, glm::value_ptr(spotMatrix));
    }
    gl_.ActiveTexture(GL_TEXTURE0 + kShadowUnit);
    gl_.BindTexture(GL_TEXTURE_2D, sun_.texture);
    gl_.ActiveTexture(GL_TEXTURE0 + kSpotShadowUnit);
    gl_.BindTexture(GL_TEXTURE_2D, spot_.texture);
    gl_.ActiveTexture(GL_TEXTURE0);

    // ---- things in the sky: seen from its centre, so they are as far as they are big ----
    if (!skyBatches_.empty() && clearColor) {
        const Vector3 centre = skyCentre;
        glm::mat4 view = camera.ViewMatrix();
        view = view * glm::translate(glm::mat4(1), eyePosition - centre);
        // The same lens with room for the whole dome.
        const glm::mat4 projection = glm::perspective(glm::radians(camera.fieldOfView), aspect,
                                                      std::max(camera.nearClipPlane, 1.0f), 1e6f);
        const glm::mat4 skyViewProjection = projection * view;
        for (const SceneProgram& p : programs_) {
            Use(p);
            gl_.UniformMatrix4fv(p.u.viewProjection, 1, GL_FALSE,
                                 glm::value_ptr(skyViewProjection));
            gl_.Uniform3fv(p.u.cameraPosition, 1, glm::value_ptr(centre));
        }
        gl_.Disable(GL_DEPTH_TEST);
        gl_.DepthMask(GL_FALSE);
        gl_.Enable(GL_BLEND);
        // Colour blends; the picture's own alpha stays opaque.
        gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        Draw(skyBatches_, settings, windTime_, true);
        gl_.Disable(GL_BLEND);
        gl_.DepthMask(GL_TRUE);
        gl_.Enable(GL_DEPTH_TEST);
    }

    for (const SceneProgram& p : programs_) {
        Use(p);
        gl_.UniformMatrix4fv(p.u.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
        gl_.Uniform3fv(p.u.cameraPosition, 1, glm::value_ptr(eyePosition));
    }
    Draw(batches_, settings, windTime_);
    if (!transparentBatches_.empty()) {
        gl_.Enable(GL_BLEND);
        // Colour blends; the picture's own alpha stays opaque.
        gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        gl_.DepthMask(GL_FALSE);
        Draw(transparentBatches_, settings, windTime_);
        gl_.DepthMask(GL_TRUE);
        gl_.Disable(GL_BLEND);
    }
    gl_.BindVertexArray(0);
}

}  // namespace

std::unique_ptr<SceneRenderer> SceneRenderer::Create(std::string* error) {
    return Create(&EglLookup, error);
}

// Loads the functions into a local table that the renderer then copies. If Build fails, the
// unique_ptr destroys the half-built renderer, which frees what it had made.
std::unique_ptr<SceneRenderer> SceneRenderer::Create(GetProcAddress getProc, std::string* error) {
    if (!getProc) {
        if (error) *error = "no OpenGL function lookup";
        return nullptr;
    }
    GlApi gl;
    if (const std::string missing = gl.Load(getProc); !missing.empty()) {
        if (error) *error = "OpenGL function missing: " + missing;
        return nullptr;
    }
    auto r = std::make_unique<GlSceneRenderer>(gl);
    if (!r->Build(error)) return nullptr;
    return r;
}

std::vector<uint8_t> ReadPixels(int width, int height) {
    return ReadPixels(width, height, &EglLookup);
}

// Reads from the framebuffer bound for reading, bottom row first, four bytes a pixel. An empty
// vector means a bad size or a missing function, so callers can tell it from a picture.
std::vector<uint8_t> ReadPixels(int width, int height, GetProcAddress getProc) {
    if (width < 1 || height < 1 || !getProc) return {};
    const auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(getProc("glReadPixels"));
    const auto pixelStore = reinterpret_cast<PFNGLPIXELSTOREIPROC>(getProc("glPixelStorei"));
    if (!readPixels || !pixelStore) return {};
    std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    pixelStore(GL_PACK_ALIGNMENT, 1);
    readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

}  // namespace vz::render
