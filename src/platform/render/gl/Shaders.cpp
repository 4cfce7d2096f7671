/*
 * Holds the GLSL bodies of the scene and sky programs and turns them into linked GL programs. Each
 * Build hands a vertex and a fragment body to Link, which has Compile put the version header in
 * front of each, then looks up uniform locations and points the samplers at fixed texture units. A
 * failed stage or link yields 0, which travels up as false with the driver's log in error. Both
 * Builds need the target context current and leave their program in use on success.
 */
#include "platform/render/gl/Shaders.h"

namespace vz::render::gl {

namespace {

// Worked normal: with scale (2, 1, 1) the squared column lengths are (4, 1, 1), so (1, 1, 0)
// becomes (0.25, 1, 0) and then (0.5, 1, 0) after m, tilted as the inverse transpose would. The
// 1e-12 floor avoids dividing by zero on an axis scaled to nothing. The result is not unit length;
// the fragment stage normalizes it.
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

// The light count here must equal kMaxLights in Shaders.h, since GLSL declares its own. Point and
// spot light falls off as the square of the range left: range 10 at distance 5 gives 0.5, so 0.25.
// A spot with outer cosine 0.8 fades in from 0.8 and is full from 0.87, 35% of the way to 1. Unlit
// draws skip all this but are still fogged. Fog from 10 to 30 leaves a point at distance 15 with
// visibility 0.75; alpha is touched by neither light nor fog.
constexpr const char* kFragmentShader = R"(
const int kMaxLights = 8;
in vec3 v_worldPosition;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
uniform vec4 u_color;
uniform sampler2D u_mainTex;
uniform int u_hasTexture;
uniform int u_mode;
uniform int u_lightCount;
// Per light: position and type (0 directional, 1 point, 2 spot); direction it shines and
// range; colour times intensity and the cosine of the cone's half angle.
uniform vec4 u_lightPosition[kMaxLights];
uniform vec4 u_lightDirection[kMaxLights];
uniform vec4 u_lightColor[kMaxLights];
uniform vec3 u_ambient;
uniform vec3 u_cameraPosition;
uniform vec4 u_fog;
uniform vec3 u_fogColor;
layout(location = 0) out vec4 o_color;
void main() {
    vec4 base = v_color * u_color;
    if (u_hasTexture != 0) base *= texture(u_mainTex, v_uv);
    vec3 light = vec3(1.0);
    if (u_mode == 0) {
        vec3 n = normalize(v_normal);
        light = u_ambient;
        for (int i = 0; i < kMaxLights; ++i) {
            if (i >= u_lightCount) break;
            vec3 toLight = -u_lightDirection[i].xyz;
            float reach = 1.0;
            if (u_lightPosition[i].w > 0.5) {
                vec3 d = u_lightPosition[i].xyz - v_worldPosition;
                float dist = length(d);
                toLight = d / max(dist, 1e-4);
                float f = clamp(1.0 - dist / u_lightDirection[i].w, 0.0, 1.0);
                reach = f * f;
                if (u_lightPosition[i].w > 1.5) {
                    float c = dot(-toLight, u_lightDirection[i].xyz);
                    float outer = u_lightColor[i].w;
                    reach *= smoothstep(outer, mix(outer, 1.0, 0.35), c);
                }
            }
            light += u_lightColor[i].rgb * max(dot(n, toLight), 0.0) * reach;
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

// The horizon sits at v = 0.5 and the zenith at v = 1, v rising evenly with the angle above the
// horizon (as on the dome mesh), so a texel near the zenith is no taller than one at the horizon;
// the sky itself is not fogged.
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

// Longitude gives u and elevation gives v: looking along +z is u = 0.5, along +x is 0.75, and 30
// degrees up is asin(0.5) / pi + 0.5, about 0.667. The clamp keeps a component rounded just past 1
// from making asin undefined.
constexpr const char* kSkyFragmentShader = R"(
in vec3 v_direction;
uniform sampler2D u_mainTex;
uniform sampler2D u_texture2;
uniform float u_blend;
layout(location = 0) out vec4 o_color;
void main() {
    vec3 d = normalize(v_direction);
    vec2 uv = vec2(atan(d.x, d.z) / 6.2831853 + 0.5, 0.5 + asin(clamp(d.y, -1.0, 1.0)) / 3.1415927);
    // One level only: mip selection would seam where the azimuth wraps.
    vec3 a = textureLod(u_mainTex, uv, 0.0).rgb;
    vec3 b = textureLod(u_texture2, uv, 0.0).rgb;
    o_color = vec4(mix(a, b, clamp(u_blend, 0.0, 1.0)), 1.0);
}
)";

// The header goes in as a separate first string because #version must precede all other code; GLSL
// ES also needs a default float precision in fragment shaders. The caller owns the returned
// shader; 0 means failure, with nothing left to delete.
GLuint Compile(const GlApi& gl, bool gles, GLenum type, const char* body, std::string* error) {
    const char* header = gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    const char* sources[] = {header, body};
    const GLuint s = gl.CreateShader(type);
    gl.ShaderSource(s, 2, sources, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zero-filled, so the message is still a valid string if the driver writes no log; longer
        // logs are cut at 1023 characters.
        char log[1024] = {};
        gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
        if (error)
            *error =
                std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

GLuint Link(const GlApi& gl, bool gles, const char* vertex, const char* fragment,
            std::string* error) {
    const GLuint vs = Compile(gl, gles, GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    const GLuint fs = Compile(gl, gles, GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        // The vertex shader already exists here, so it must be deleted before giving up.
        gl.DeleteShader(vs);
        return 0;
    }
    const GLuint id = gl.CreateProgram();
    gl.AttachShader(id, vs);
    gl.AttachShader(id, fs);
    gl.LinkProgram(id);
    // Deleting an attached shader only marks it; GL keeps it until the program goes, so one
    // deletion here covers both the good and the failed link.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.GetProgramInfoLog(id, sizeof log, nullptr, log);
        if (error) *error = std::string("shader link: ") + log;
        gl.DeleteProgram(id);
        return 0;
    }
    return id;
}

}  // namespace

bool SceneProgram::Build(const GlApi& gl, bool gles, std::string* error) {
    id = Link(gl, gles, kVertexShader, kFragmentShader, error);
    if (!id) return false;
    auto at = [&](const char* name) { return gl.GetUniformLocation(id, name); };
    // Filled by position: the order must match the fields in Shaders.h, and as all are GLint, a
    // swap would compile unnoticed. The "[0]" names give an array's first element, from which a
    // whole array can be uploaded. A uniform the linker dropped gets -1, which glUniform calls
    // ignore.
    u = {at("u_viewProjection"),
         at("u_color"),
         at("u_mainTex"),
         at("u_hasTexture"),
         at("u_mode"),
         at("u_lightCount"),
         at("u_lightPosition[0]"),
         at("u_lightDirection[0]"),
         at("u_lightColor[0]"),
         at("u_ambient"),
         at("u_cameraPosition"),
         at("u_fog"),
         at("u_fogColor")};
    gl.UseProgram(id);
    // Uniform1i writes to the program in use, hence UseProgram first. The value stays with the
    // program, so the sampler needs setting only once.
    gl.Uniform1i(u.mainTex, 0);
    return true;
}

bool SkyProgram::Build(const GlApi& gl, bool gles, std::string* error) {
    id = Link(gl, gles, kSkyVertexShader, kSkyFragmentShader, error);
    if (!id) return false;
    inverseViewProjection = gl.GetUniformLocation(id, "u_inverseViewProjection");
    blend = gl.GetUniformLocation(id, "u_blend");
    gl.UseProgram(id);
    gl.Uniform1i(gl.GetUniformLocation(id, "u_mainTex"), 0);
    // The shader reads both units at every pixel, whatever the blend, so a sky draw needs a
    // texture on unit 0 and on unit 1.
    gl.Uniform1i(gl.GetUniformLocation(id, "u_texture2"), 1);
    // It stays without attributes: the corners come from gl_VertexID, where 0, 1, 2 give (-1, -1),
    // (3, -1), (-1, 3), a triangle that covers the whole screen.
    gl.GenVertexArrays(1, &vertexArray);
    return true;
}

}  // namespace vz::render::gl
