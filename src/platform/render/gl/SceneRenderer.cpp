#include "platform/render/gl/SceneRenderer.h"

#include <EGL/egl.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"

namespace vz::render {

namespace {

void* EglLookup(const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); }

// The OpenGL entry points the renderer calls, looked up once per renderer (no process-wide
// table: a second renderer on another context may need other pointers on some platforms).
struct GlApi {
    PFNGLGETERRORPROC GetError = nullptr;
    PFNGLGETSTRINGPROC GetString = nullptr;
    PFNGLVIEWPORTPROC Viewport = nullptr;
    PFNGLCLEARCOLORPROC ClearColor = nullptr;
    PFNGLCLEARPROC Clear = nullptr;
    PFNGLENABLEPROC Enable = nullptr;
    PFNGLDISABLEPROC Disable = nullptr;
    PFNGLDEPTHFUNCPROC DepthFunc = nullptr;
    PFNGLDEPTHMASKPROC DepthMask = nullptr;
    PFNGLCOLORMASKPROC ColorMask = nullptr;
    PFNGLCREATESHADERPROC CreateShader = nullptr;
    PFNGLSHADERSOURCEPROC ShaderSource = nullptr;
    PFNGLCOMPILESHADERPROC CompileShader = nullptr;
    PFNGLGETSHADERIVPROC GetShaderiv = nullptr;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog = nullptr;
    PFNGLDELETESHADERPROC DeleteShader = nullptr;
    PFNGLCREATEPROGRAMPROC CreateProgram = nullptr;
    PFNGLATTACHSHADERPROC AttachShader = nullptr;
    PFNGLLINKPROGRAMPROC LinkProgram = nullptr;
    PFNGLGETPROGRAMIVPROC GetProgramiv = nullptr;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog = nullptr;
    PFNGLDELETEPROGRAMPROC DeleteProgram = nullptr;
    PFNGLUSEPROGRAMPROC UseProgram = nullptr;
    PFNGLGETUNIFORMLOCATIONPROC GetUniformLocation = nullptr;
    PFNGLUNIFORM1IPROC Uniform1i = nullptr;
    PFNGLUNIFORM3FVPROC Uniform3fv = nullptr;
    PFNGLUNIFORM4FVPROC Uniform4fv = nullptr;
    PFNGLUNIFORM1FPROC Uniform1f = nullptr;
    PFNGLUNIFORMMATRIX4FVPROC UniformMatrix4fv = nullptr;
    PFNGLGENVERTEXARRAYSPROC GenVertexArrays = nullptr;
    PFNGLBINDVERTEXARRAYPROC BindVertexArray = nullptr;
    PFNGLDELETEVERTEXARRAYSPROC DeleteVertexArrays = nullptr;
    PFNGLGENBUFFERSPROC GenBuffers = nullptr;
    PFNGLBINDBUFFERPROC BindBuffer = nullptr;
    PFNGLBUFFERDATAPROC BufferData = nullptr;
    PFNGLBUFFERSUBDATAPROC BufferSubData = nullptr;
    PFNGLDELETEBUFFERSPROC DeleteBuffers = nullptr;
    PFNGLENABLEVERTEXATTRIBARRAYPROC EnableVertexAttribArray = nullptr;
    PFNGLVERTEXATTRIBPOINTERPROC VertexAttribPointer = nullptr;
    PFNGLVERTEXATTRIBDIVISORPROC VertexAttribDivisor = nullptr;
    PFNGLVERTEXATTRIB2FPROC VertexAttrib2f = nullptr;
    PFNGLVERTEXATTRIB3FPROC VertexAttrib3f = nullptr;
    PFNGLVERTEXATTRIB4FPROC VertexAttrib4f = nullptr;
    PFNGLDRAWELEMENTSINSTANCEDPROC DrawElementsInstanced = nullptr;
    PFNGLDRAWARRAYSPROC DrawArrays = nullptr;
    PFNGLGENTEXTURESPROC GenTextures = nullptr;
    PFNGLBINDTEXTUREPROC BindTexture = nullptr;
    PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
    PFNGLTEXIMAGE2DPROC TexImage2D = nullptr;
    PFNGLTEXPARAMETERIPROC TexParameteri = nullptr;
    PFNGLGENERATEMIPMAPPROC GenerateMipmap = nullptr;
    PFNGLDELETETEXTURESPROC DeleteTextures = nullptr;
    PFNGLPIXELSTOREIPROC PixelStorei = nullptr;

    /// Empty on success, else the name of the first function that is missing.
    std::string Load(GetProcAddress getProc) {
        std::string missing;
        auto get = [&](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(getProc(name));
            if (!f && missing.empty()) missing = name;
        };
        get(GetError, "glGetError");
        get(GetString, "glGetString");
        get(Viewport, "glViewport");
        get(ClearColor, "glClearColor");
        get(Clear, "glClear");
        get(Enable, "glEnable");
        get(Disable, "glDisable");
        get(DepthFunc, "glDepthFunc");
        get(DepthMask, "glDepthMask");
        get(ColorMask, "glColorMask");
        get(CreateShader, "glCreateShader");
        get(ShaderSource, "glShaderSource");
        get(CompileShader, "glCompileShader");
        get(GetShaderiv, "glGetShaderiv");
        get(GetShaderInfoLog, "glGetShaderInfoLog");
        get(DeleteShader, "glDeleteShader");
        get(CreateProgram, "glCreateProgram");
        get(AttachShader, "glAttachShader");
        get(LinkProgram, "glLinkProgram");
        get(GetProgramiv, "glGetProgramiv");
        get(GetProgramInfoLog, "glGetProgramInfoLog");
        get(DeleteProgram, "glDeleteProgram");
        get(UseProgram, "glUseProgram");
        get(GetUniformLocation, "glGetUniformLocation");
        get(Uniform1i, "glUniform1i");
        get(Uniform3fv, "glUniform3fv");
        get(Uniform4fv, "glUniform4fv");
        get(Uniform1f, "glUniform1f");
        get(UniformMatrix4fv, "glUniformMatrix4fv");
        get(GenVertexArrays, "glGenVertexArrays");
        get(BindVertexArray, "glBindVertexArray");
        get(DeleteVertexArrays, "glDeleteVertexArrays");
        get(GenBuffers, "glGenBuffers");
        get(BindBuffer, "glBindBuffer");
        get(BufferData, "glBufferData");
        get(BufferSubData, "glBufferSubData");
        get(DeleteBuffers, "glDeleteBuffers");
        get(EnableVertexAttribArray, "glEnableVertexAttribArray");
        get(VertexAttribPointer, "glVertexAttribPointer");
        get(VertexAttribDivisor, "glVertexAttribDivisor");
        get(VertexAttrib2f, "glVertexAttrib2f");
        get(VertexAttrib3f, "glVertexAttrib3f");
        get(VertexAttrib4f, "glVertexAttrib4f");
        get(DrawElementsInstanced, "glDrawElementsInstanced");
        get(DrawArrays, "glDrawArrays");
        get(GenTextures, "glGenTextures");
        get(BindTexture, "glBindTexture");
        get(ActiveTexture, "glActiveTexture");
        get(TexImage2D, "glTexImage2D");
        get(TexParameteri, "glTexParameteri");
        get(GenerateMipmap, "glGenerateMipmap");
        get(DeleteTextures, "glDeleteTextures");
        get(PixelStorei, "glPixelStorei");
        return missing;
    }
};

// Vertex streams: fixed locations so every mesh's vertex array matches the one program.
constexpr GLuint kPosition = 0;
constexpr GLuint kNormal = 1;
constexpr GLuint kUv = 2;
constexpr GLuint kColor = 3;
constexpr GLuint kWorld = 4;  // a mat4: locations 4..7, one per column, advanced per instance
constexpr int kMaxLights = 4;

// The shader bodies stay inside GLSL ES 3.00, so the phone build only swaps the header.
constexpr const char* kVertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in mat4 a_world;
uniform mat4 u_viewProjection;
out vec3 v_worldPosition;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
void main() {
    vec4 world = a_world * vec4(a_position, 1.0);
    // For rotation times scale, dividing by the squared column lengths gives the inverse
    // transpose without inverting a matrix per vertex.
    mat3 m = mat3(a_world);
    vec3 scale2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    v_normal = m * (a_normal / max(scale2, vec3(1e-12)));
    v_worldPosition = world.xyz;
    v_uv = a_uv;
    v_color = a_color;
    gl_Position = u_viewProjection * world;
}
)";

constexpr const char* kFragmentShader = R"(
const int kMaxLights = 4;
in vec3 v_worldPosition;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
uniform vec4 u_color;
uniform sampler2D u_mainTex;
uniform int u_hasTexture;
uniform int u_lit;
uniform int u_lightCount;
uniform vec3 u_lightDirection[kMaxLights];
uniform vec3 u_lightColor[kMaxLights];
uniform vec3 u_ambient;
uniform vec3 u_cameraPosition;
uniform vec4 u_fog;
uniform vec3 u_fogColor;
layout(location = 0) out vec4 o_color;
void main() {
    vec4 base = v_color * u_color;
    if (u_hasTexture != 0) base *= texture(u_mainTex, v_uv);
    vec3 light = vec3(1.0);
    if (u_lit != 0) {
        vec3 n = normalize(v_normal);
        light = u_ambient;
        for (int i = 0; i < kMaxLights; ++i) {
            if (i >= u_lightCount) break;
            light += u_lightColor[i] * max(dot(n, u_lightDirection[i]), 0.0);
        }
    }
    vec3 rgb = base.rgb * light;
    // u_fog: start, end, on (0/1). An end at or before the start is a wall at the end.
    float visibility = 1.0;
    if (u_fog.z > 0.5) {
        float d = distance(v_worldPosition, u_cameraPosition);
        visibility = u_fog.y <= u_fog.x ? (d < u_fog.y ? 1.0 : 0.0)
                                        : clamp((u_fog.y - d) / (u_fog.y - u_fog.x), 0.0, 1.0);
    }
    o_color = vec4(mix(u_fogColor, rgb, visibility), base.a);
}
)";

// The sky behind everything: one screen-filling triangle that looks up the view direction in
// the sky material's two images ("_MainTex" blended toward "_Texture2" by "_Blend"). The
// horizon sits at v = 0.5 and the zenith at v = 1; the sky itself is not fogged.
constexpr const char* kSkyVertexShader = R"(
uniform mat4 u_inverseViewProjection;
out vec3 v_direction;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 far = u_inverseViewProjection * vec4(p, 1.0, 1.0);
    vec4 near = u_inverseViewProjection * vec4(p, -1.0, 1.0);
    v_direction = far.xyz / far.w - near.xyz / near.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

constexpr const char* kSkyFragmentShader = R"(
in vec3 v_direction;
uniform sampler2D u_mainTex;
uniform sampler2D u_texture2;
uniform float u_blend;
layout(location = 0) out vec4 o_color;
void main() {
    vec3 d = normalize(v_direction);
    vec2 uv = vec2(atan(d.x, d.z) / 6.2831853 + 0.5, clamp(0.5 + 0.5 * d.y, 0.0, 1.0));
    // One level only: mip selection would seam where the azimuth wraps.
    vec3 a = textureLod(u_mainTex, uv, 0.0).rgb;
    vec3 b = textureLod(u_texture2, uv, 0.0).rgb;
    o_color = vec4(mix(a, b, clamp(u_blend, 0.0, 1.0)), 1.0);
}
)";

struct Plane {
    Vector3 normal;
    float d;
};
using Frustum = std::array<Plane, 6>;

Frustum FrustumOf(const glm::mat4& viewProjection) {
    const glm::mat4 t = glm::transpose(viewProjection);  // rows of the clip matrix
    const glm::vec4 rows[6] = {t[3] + t[0], t[3] - t[0], t[3] + t[1], t[3] - t[1], t[3] + t[2], t[3] - t[2]};
    Frustum f;
    for (int i = 0; i < 6; ++i) {
        const float len = glm::length(Vector3(rows[i]));
        f[static_cast<size_t>(i)] = {Vector3(rows[i]) / len, rows[i].w / len};
    }
    return f;
}

bool InFrustum(const Frustum& f, const Vector3& centre, float radius) {
    for (const Plane& p : f)
        if (glm::dot(p.normal, centre) + p.d < -radius) return false;
    return true;
}

float MaxScale(const glm::mat4& m) {
    const float s = std::max({glm::dot(Vector3(m[0]), Vector3(m[0])), glm::dot(Vector3(m[1]), Vector3(m[1])),
                              glm::dot(Vector3(m[2]), Vector3(m[2]))});
    return std::sqrt(s);
}

glm::mat4 WorldMatrix(const Transform& t) {
    return glm::scale(glm::translate(glm::mat4(1), t.position()) * glm::mat4_cast(t.rotation()), t.lossyScale());
}

template <class T>
bool SameObject(const std::weak_ptr<T>& a, const std::shared_ptr<T>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

uint8_t ToByte(float v) { return static_cast<uint8_t>(math::Clamp01(v) * 255.0f + 0.5f); }

class GlSceneRenderer final : public SceneRenderer {
public:
    explicit GlSceneRenderer(const GlApi& gl) : gl_(gl) {}
    ~GlSceneRenderer() override;

    bool Build(std::string* error);
    bool BuildSky(std::string* error);
    void DrawSky(const Material& sky, const glm::mat4& viewProjection);
    void Render(Scene& scene, int width, int height) override;
    void RenderCamera(Scene& scene, const Camera& camera, int width, int height) override;
    int lastDrawCalls() const override { return drawCalls_; }
    int lastInstances() const override { return instances_; }

private:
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
    struct GpuTexture {
        std::weak_ptr<const Texture> source;
        GLuint id = 0;
        uint64_t version = 0;
        WrapMode wrap = WrapMode::Clamp;
    };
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
    };

    void Gather(Scene& scene);
    void DrawCamera(Scene& scene, const Camera& camera, int width, int height, bool clearColor);
    const GpuMesh* MeshFor(const std::shared_ptr<const Mesh>& mesh);
    GLuint TextureFor(const std::shared_ptr<const Texture>& texture);
    void Release(GpuMesh& m);
    void DropExpired();
    GLuint Compile(GLenum type, const char* body, std::string* error);

    GlApi gl_;
    bool gles_ = false;
    GLuint program_ = 0;
    GLuint skyProgram_ = 0;
    GLuint skyVertexArray_ = 0;
    GLint skyInverseViewProjection_ = -1, skyBlend_ = -1;
    GLuint instanceBuffer_ = 0;
    size_t instanceCapacity_ = 0;  // matrices the instance buffer holds
    struct {
        GLint viewProjection, color, mainTex, hasTexture, lit, lightCount, lightDirection, lightColor, ambient,
            cameraPosition, fog, fogColor;
    } u_{};

    std::unordered_map<const Mesh*, GpuMesh> meshes_;
    std::unordered_map<const Texture*, GpuTexture> textures_;

    // Gathered once per Render, shared by its cameras.
    std::vector<const Camera*> cameras_;
    std::vector<const MeshRenderer*> meshRenderers_;
    std::vector<const InstancedRenderer*> instancedRenderers_;
    std::vector<const Light*> lights_;
    // Per camera, kept to reuse their memory.
    std::vector<Single> singles_;
    std::vector<glm::mat4> matrices_;
    std::vector<Batch> batches_;
    std::vector<uint8_t> pixels_;

    int drawCalls_ = 0;
    int instances_ = 0;
};

GlSceneRenderer::~GlSceneRenderer() {
    for (auto& [_, m] : meshes_) Release(m);
    for (auto& [_, t] : textures_) gl_.DeleteTextures(1, &t.id);
    if (instanceBuffer_) gl_.DeleteBuffers(1, &instanceBuffer_);
    if (program_) gl_.DeleteProgram(program_);
    if (skyProgram_) gl_.DeleteProgram(skyProgram_);
    if (skyVertexArray_) gl_.DeleteVertexArrays(1, &skyVertexArray_);
}

GLuint GlSceneRenderer::Compile(GLenum type, const char* body, std::string* error) {
    const char* header = gles_ ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    const char* sources[] = {header, body};
    const GLuint s = gl_.CreateShader(type);
    gl_.ShaderSource(s, 2, sources, nullptr);
    gl_.CompileShader(s);
    GLint ok = 0;
    gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl_.GetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        gl_.DeleteShader(s);
        return 0;
    }
    return s;
}

bool GlSceneRenderer::Build(std::string* error) {
    const auto* version = reinterpret_cast<const char*>(gl_.GetString(GL_VERSION));
    if (!version) {
        if (error) *error = "no current OpenGL context";
        return false;
    }
    gles_ = std::strncmp(version, "OpenGL ES", 9) == 0;
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (!vs) return false;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (!fs) {
        gl_.DeleteShader(vs);
        return false;
    }
    program_ = gl_.CreateProgram();
    gl_.AttachShader(program_, vs);
    gl_.AttachShader(program_, fs);
    gl_.LinkProgram(program_);
    gl_.DeleteShader(vs);
    gl_.DeleteShader(fs);
    GLint ok = 0;
    gl_.GetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl_.GetProgramInfoLog(program_, sizeof log, nullptr, log);
        if (error) *error = std::string("shader link: ") + log;
        return false;
    }
    auto at = [&](const char* name) { return gl_.GetUniformLocation(program_, name); };
    u_ = {at("u_viewProjection"), at("u_color"),          at("u_mainTex"),           at("u_hasTexture"),
          at("u_lit"),            at("u_lightCount"),     at("u_lightDirection[0]"), at("u_lightColor[0]"),
          at("u_ambient"),        at("u_cameraPosition"), at("u_fog"),               at("u_fogColor")};
    gl_.UseProgram(program_);
    gl_.Uniform1i(u_.mainTex, 0);
    gl_.GenBuffers(1, &instanceBuffer_);
    if (!BuildSky(error)) return false;
    if (gl_.GetError() != GL_NO_ERROR) {
        if (error) *error = "OpenGL error while building the renderer";
        return false;
    }
    return true;
}

bool GlSceneRenderer::BuildSky(std::string* error) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, kSkyVertexShader, error);
    if (!vs) return false;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kSkyFragmentShader, error);
    if (!fs) {
        gl_.DeleteShader(vs);
        return false;
    }
    skyProgram_ = gl_.CreateProgram();
    gl_.AttachShader(skyProgram_, vs);
    gl_.AttachShader(skyProgram_, fs);
    gl_.LinkProgram(skyProgram_);
    gl_.DeleteShader(vs);
    gl_.DeleteShader(fs);
    GLint ok = 0;
    gl_.GetProgramiv(skyProgram_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl_.GetProgramInfoLog(skyProgram_, sizeof log, nullptr, log);
        if (error) *error = std::string("sky shader link: ") + log;
        return false;
    }
    skyInverseViewProjection_ = gl_.GetUniformLocation(skyProgram_, "u_inverseViewProjection");
    skyBlend_ = gl_.GetUniformLocation(skyProgram_, "u_blend");
    gl_.UseProgram(skyProgram_);
    gl_.Uniform1i(gl_.GetUniformLocation(skyProgram_, "u_mainTex"), 0);
    gl_.Uniform1i(gl_.GetUniformLocation(skyProgram_, "u_texture2"), 1);
    gl_.GenVertexArrays(1, &skyVertexArray_);  // the core profile draws nothing without one
    return true;
}

void GlSceneRenderer::DrawSky(const Material& sky, const glm::mat4& viewProjection) {
    const GLuint a = TextureFor(sky.GetTexture("_MainTex"));
    const GLuint b = TextureFor(sky.GetTexture("_Texture2"));
    if (!a && !b) return;
    gl_.UseProgram(skyProgram_);
    const glm::mat4 inverse = glm::inverse(viewProjection);
    gl_.UniformMatrix4fv(skyInverseViewProjection_, 1, GL_FALSE, glm::value_ptr(inverse));
    gl_.Uniform1f(skyBlend_, b ? (a ? sky.GetFloat("_Blend") : 1.0f) : 0.0f);
    gl_.ActiveTexture(GL_TEXTURE1);
    gl_.BindTexture(GL_TEXTURE_2D, b ? b : a);
    gl_.ActiveTexture(GL_TEXTURE0);
    gl_.BindTexture(GL_TEXTURE_2D, a ? a : b);
    gl_.Disable(GL_DEPTH_TEST);
    gl_.DepthMask(GL_FALSE);
    gl_.BindVertexArray(skyVertexArray_);
    gl_.DrawArrays(GL_TRIANGLES, 0, 3);
    gl_.BindVertexArray(0);
    gl_.DepthMask(GL_TRUE);
    gl_.Enable(GL_DEPTH_TEST);
    ++drawCalls_;
}

void GlSceneRenderer::Release(GpuMesh& m) {
    if (m.vertexArray) gl_.DeleteVertexArrays(1, &m.vertexArray);
    GLuint buffers[] = {m.vertexBuffer, m.indexBuffer};
    gl_.DeleteBuffers(2, buffers);
    m = GpuMesh{};
}

void GlSceneRenderer::DropExpired() {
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

const GlSceneRenderer::GpuMesh* GlSceneRenderer::MeshFor(const std::shared_ptr<const Mesh>& mesh) {
    if (!mesh) return nullptr;
    auto [it, added] = meshes_.try_emplace(mesh.get());
    GpuMesh& g = it->second;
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
    g.radius = glm::length(b.size()) * 0.5f;

    const size_t n = m.positions.size();
    const size_t positionBytes = n * sizeof(Vector3);
    const size_t normalBytes = g.hasNormals ? n * sizeof(Vector3) : 0;
    const size_t uvBytes = g.hasUvs ? n * sizeof(Vector2) : 0;
    const size_t colorBytes = g.hasColors ? n * sizeof(Color) : 0;
    gl_.GenVertexArrays(1, &g.vertexArray);
    gl_.BindVertexArray(g.vertexArray);
    gl_.GenBuffers(1, &g.vertexBuffer);
    gl_.BindBuffer(GL_ARRAY_BUFFER, g.vertexBuffer);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positionBytes + normalBytes + uvBytes + colorBytes),
                   nullptr, GL_STATIC_DRAW);
    size_t offset = 0;
    auto stream = [&](GLuint location, GLint components, const void* data, size_t bytes) {
        if (bytes == 0) return;
        gl_.BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
        gl_.EnableVertexAttribArray(location);
        gl_.VertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(offset));
        offset += bytes;
    };
    stream(kPosition, 3, m.positions.data(), positionBytes);
    stream(kNormal, 3, m.normals.data(), normalBytes);
    stream(kUv, 2, m.uvs.data(), uvBytes);
    stream(kColor, 4, m.colors.data(), colorBytes);
    gl_.GenBuffers(1, &g.indexBuffer);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indexBuffer);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)),
                   m.indices.data(), GL_STATIC_DRAW);
    // The world matrix comes from the shared instance buffer; its offset is set per draw.
    gl_.BindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    for (GLuint c = 0; c < 4; ++c) {
        gl_.EnableVertexAttribArray(kWorld + c);
        gl_.VertexAttribDivisor(kWorld + c, 1);
    }
    gl_.BindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(m.indices.size());
    return &g;
}

GLuint GlSceneRenderer::TextureFor(const std::shared_ptr<const Texture>& texture) {
    if (!texture || texture->empty()) return 0;
    auto [it, added] = textures_.try_emplace(texture.get());
    GpuTexture& g = it->second;
    if (!added && !SameObject(g.source, texture)) {
        gl_.DeleteTextures(1, &g.id);
        g = GpuTexture{};
    }
    if (!g.id) gl_.GenTextures(1, &g.id);
    gl_.BindTexture(GL_TEXTURE_2D, g.id);
    const bool upload = g.version != texture->version() || !SameObject(g.source, texture);
    if (upload) {
        g.source = texture;
        g.version = texture->version();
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
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA,
                       GL_UNSIGNED_BYTE, pixels_.data());
        gl_.GenerateMipmap(GL_TEXTURE_2D);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    if (upload || g.wrap != texture->wrapMode) {
        g.wrap = texture->wrapMode;
        const GLint wrap = g.wrap == WrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    return g.id;
}

void GlSceneRenderer::Gather(Scene& scene) {
    cameras_.clear();
    meshRenderers_.clear();
    instancedRenderers_.clear();
    lights_.clear();
    for (const auto& o : scene.objects()) {
        if (o->destroyPending() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->components()) {
            if (!c->isActiveAndEnabled()) continue;
            if (const auto* r = dynamic_cast<const MeshRenderer*>(c.get()))
                meshRenderers_.push_back(r);
            else if (const auto* i = dynamic_cast<const InstancedRenderer*>(c.get()))
                instancedRenderers_.push_back(i);
            else if (const auto* l = dynamic_cast<const Light*>(c.get()))
                lights_.push_back(l);
            else if (const auto* cam = dynamic_cast<const Camera*>(c.get()))
                cameras_.push_back(cam);
        }
    }
    std::stable_sort(cameras_.begin(), cameras_.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
}

void GlSceneRenderer::Render(Scene& scene, int width, int height) {
    drawCalls_ = 0;
    instances_ = 0;
    if (width < 1 || height < 1) return;
    DropExpired();
    Gather(scene);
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
    for (size_t i = 0; i < cameras_.size(); ++i) DrawCamera(scene, *cameras_[i], width, height, i == 0);
}

void GlSceneRenderer::RenderCamera(Scene& scene, const Camera& camera, int width, int height) {
    drawCalls_ = 0;
    instances_ = 0;
    if (width < 1 || height < 1) return;
    DropExpired();
    Gather(scene);
    DrawCamera(scene, camera, width, height, true);
}

void GlSceneRenderer::DrawCamera(Scene& scene, const Camera& camera, int width, int height, bool clearColor) {
    const RenderSettings& settings = RenderSettings::Of(scene);
    const Transform& eye = camera.transform();
    const Vector3 eyePosition = eye.position();
    const Vector3 eyeForward = eye.forward();
    const bool spherical = camera.layerCullSpherical;
    const glm::mat4 viewProjection =
        camera.ProjectionMatrix(static_cast<float>(width) / static_cast<float>(height)) *
        camera.ViewMatrix();
    const Frustum frustum = FrustumOf(viewProjection);
    // Camera::CullMeasure, inlined: it is asked once per instance, tens of thousands a frame.
    auto measure = [&](const Vector3& p) {
        const Vector3 d = p - eyePosition;
        return spherical ? glm::length(d) : glm::dot(d, eyeForward);
    };
    auto inMask = [&](int layer) { return (camera.cullingMask & (1u << layer)) != 0; };
    // Past the fog end a sphere would be drawn in the fog colour the first camera cleared to:
    // skipping it changes no pixel. A later camera draws over another picture, so not there.
    const float fogCull =
        clearColor && settings.fog ? settings.fogEndDistance : std::numeric_limits<float>::infinity();
    auto fogged = [&](const Vector3& centre, float radius) {
        return glm::length(centre - eyePosition) - radius >= fogCull;
    };

    // ---- cull: single renderers grouped by mesh and material, then instanced batches ----
    singles_.clear();
    matrices_.clear();
    batches_.clear();
    for (const MeshRenderer* r : meshRenderers_) {
        const int layer = r->gameObject().layer();
        if (!inMask(layer)) continue;
        // The sky dome's material is drawn behind everything, not as a mesh in the fog.
        if (r->sharedMaterial && r->sharedMaterial->shader == kSkyShader) continue;
        const GpuMesh* mesh = MeshFor(r->mesh);
        if (!mesh) continue;
        const glm::mat4 world = WorldMatrix(r->transform());
        if (measure(Vector3(world[3])) > camera.CullDistance(layer)) continue;
        const Vector3 centre(world * glm::vec4(mesh->centre, 1));
        const float radius = mesh->radius * MaxScale(world);
        if (!InFrustum(frustum, centre, radius) || fogged(centre, radius)) continue;
        singles_.push_back({mesh, r->sharedMaterial.get(), world});
    }
    std::stable_sort(singles_.begin(), singles_.end(), [](const Single& a, const Single& b) {
        return a.mesh != b.mesh ? std::less<>()(a.mesh, b.mesh) : std::less<>()(a.material, b.material);
    });
    for (const Single& s : singles_) {
        if (batches_.empty() || batches_.back().mesh != s.mesh || batches_.back().material != s.material)
            batches_.push_back({s.mesh, s.material, matrices_.size(), 0});
        matrices_.push_back(s.world);
        ++batches_.back().count;
    }
    for (const InstancedRenderer* r : instancedRenderers_) {
        const int layer = r->gameObject().layer();
        if (!inMask(layer) || r->instances.empty()) continue;
        const GpuMesh* mesh = MeshFor(r->mesh);
        if (!mesh) continue;
        const float cull = camera.CullDistance(layer);
        const size_t first = matrices_.size();
        for (const glm::mat4& m : r->instances) {
            const Vector3 p(m[3]);
            if (measure(p) > cull || !InFrustum(frustum, p, r->instanceRadius) || fogged(p, r->instanceRadius))
                continue;
            matrices_.push_back(m);
        }
        if (matrices_.size() > first)
            batches_.push_back({mesh, r->sharedMaterial.get(), first, matrices_.size() - first});
    }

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
        if (settings.skybox) DrawSky(*settings.skybox, viewProjection);
    } else {
        gl_.Clear(GL_DEPTH_BUFFER_BIT);
    }
    if (batches_.empty()) return;

    gl_.UseProgram(program_);
    gl_.UniformMatrix4fv(u_.viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    gl_.Uniform3fv(u_.cameraPosition, 1, glm::value_ptr(eyePosition));
    const Vector3 ambient(settings.ambientLight);
    gl_.Uniform3fv(u_.ambient, 1, glm::value_ptr(ambient));
    const glm::vec4 fog(settings.fogStartDistance, settings.fogEndDistance, settings.fog ? 1.0f : 0.0f, 0.0f);
    gl_.Uniform4fv(u_.fog, 1, glm::value_ptr(fog));
    const Vector3 fogColor(settings.fogColor);
    gl_.Uniform3fv(u_.fogColor, 1, glm::value_ptr(fogColor));
    std::array<Vector3, kMaxLights> lightDirection{};
    std::array<Vector3, kMaxLights> lightColor{};
    int lightCount = 0;
    for (const Light* l : lights_) {
        if (l->type != LightType::Directional || lightCount == kMaxLights) continue;
        // Towards the light: the light shines along its object's forward.
        lightDirection[static_cast<size_t>(lightCount)] = -l->transform().forward();
        lightColor[static_cast<size_t>(lightCount)] = Vector3(l->color) * l->intensity;
        ++lightCount;
    }
    gl_.Uniform1i(u_.lightCount, lightCount);
    gl_.Uniform3fv(u_.lightDirection, kMaxLights, glm::value_ptr(lightDirection[0]));
    gl_.Uniform3fv(u_.lightColor, kMaxLights, glm::value_ptr(lightColor[0]));

    gl_.BindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // A fresh store each time (orphaning): the driver need not wait for draws still reading
    // the last camera's matrices.
    instanceCapacity_ = std::max(matrices_.size(), instanceCapacity_);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCapacity_ * sizeof(glm::mat4)), nullptr,
                   GL_STREAM_DRAW);
    gl_.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(matrices_.size() * sizeof(glm::mat4)),
                      matrices_.data());
    gl_.ActiveTexture(GL_TEXTURE0);

    // ---- draw ----
    const Material defaultMaterial;
    for (const Batch& b : batches_) {
        const GpuMesh& mesh = *b.mesh;
        const Material& material = b.material ? *b.material : defaultMaterial;
        gl_.BindVertexArray(mesh.vertexArray);
        for (GLuint c = 0; c < 4; ++c)
            gl_.VertexAttribPointer(kWorld + c, 4, GL_FLOAT, GL_FALSE, sizeof(glm::mat4),
                                    reinterpret_cast<const void*>(b.first * sizeof(glm::mat4) + c * sizeof(glm::vec4)));
        // Streams a mesh lacks read these constants.
        if (!mesh.hasNormals) gl_.VertexAttrib3f(kNormal, 0, 0, 0);
        if (!mesh.hasUvs) gl_.VertexAttrib2f(kUv, 0, 0);
        if (!mesh.hasColors) gl_.VertexAttrib4f(kColor, 1, 1, 1, 1);
        gl_.Uniform1i(u_.lit, mesh.hasNormals ? 1 : 0);
        const Color color = material.color();
        gl_.Uniform4fv(u_.color, 1, glm::value_ptr(color));
        const GLuint texture = TextureFor(material.GetTexture("_MainTex"));
        gl_.Uniform1i(u_.hasTexture, texture ? 1 : 0);
        if (texture) gl_.BindTexture(GL_TEXTURE_2D, texture);
        gl_.DrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr,
                                  static_cast<GLsizei>(b.count));
        ++drawCalls_;
        instances_ += static_cast<int>(b.count);
    }
    gl_.BindVertexArray(0);
}

}  // namespace

std::unique_ptr<SceneRenderer> SceneRenderer::Create(std::string* error) { return Create(&EglLookup, error); }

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

std::vector<uint8_t> ReadPixels(int width, int height) { return ReadPixels(width, height, &EglLookup); }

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
