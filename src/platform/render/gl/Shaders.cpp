/*
 * Holds the GLSL for the scene, shadow and sky passes as text and turns it into linked programs.
 * The pieces carry no version line: Compile puts the header first, then the defines, then the
 * body, and Link joins two such stages. The lighting text travels in the defines slot, so both
 * scene stages get it, while the sway text is put before the vertex bodies of the scene and shadow
 * programs alone. Each Build then looks up uniform locations and fixes texture units; it needs the
 * context current and leaves its program in use.
 */
#include "platform/render/gl/Shaders.h"

#include <string>

namespace vz::render::gl {

namespace {

// What both stages of the scene program share: the lights and how a point is lit by them. The
// fragment stage lights most things per pixel; grass blades, a few pixels wide and tens of
// thousands of them, are lit per vertex (a software rasteriser's pixels are its dearest work).
constexpr const char* kLighting = R"(
const int kMaxLights = 8;
uniform highp int u_mode;
uniform highp int u_lightCount;
// Per light: position and type (0 directional, 1 point, 2 spot); direction it shines and
// range; colour times intensity and the cosine of the cone's half angle.
uniform highp vec4 u_lightPosition[kMaxLights];
uniform highp vec4 u_lightDirection[kMaxLights];
uniform highp vec4 u_lightColor[kMaxLights];
uniform highp vec3 u_ambient;        // from the sky (above)
uniform highp vec3 u_ambientGround;  // bounced off the forest floor (below)
uniform highp vec3 u_cameraPosition;
// x: index of the light the shadow map belongs to (-1: none), y: one texel of it, z: exposure,
// w: 1 to light in linear space and tone map, 0 for the plain display-space sum.
uniform highp vec4 u_look;
uniform highp sampler2DShadow u_shadowMap;
// The torch's own map: x the index of the spot light it belongs to (-1: none), y one texel.
uniform highp vec4 u_spot;
uniform highp sampler2DShadow u_spotShadowMap;

// The sRGB transfer both ways, exactly (the straight part near black included): colours are
// authored for the display, light adds up in linear terms.
vec3 ToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(0.04045, c));
}
vec3 ToDisplay(vec3 c) {
    c = max(c, vec3(0.0));
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(0.0031308, c));
}

// How much of the shadowing light reaches `p` (shadow-map coordinates). Two filtered taps a
// texel and a half apart across the diagonal, each itself a 2 x 2 compare: a soft edge about
// three texels (20 cm) wide; one tap where that is all that can show.
float Sunlit(vec3 p, bool oneTap) {
    if (p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float s;
    if (oneTap) {
        s = texture(u_shadowMap, p);
    } else {
        float t = u_look.y;
        s = 0.5 * (texture(u_shadowMap, p + vec3(-0.75 * t, -0.75 * t, 0.0)) +
                   texture(u_shadowMap, p + vec3(0.75 * t, 0.75 * t, 0.0)));
    }
    // Fades out toward the map's border, so its end is no line on the ground.
    vec2 e = abs(p.xy - 0.5) * 2.0;
    return mix(s, 1.0, smoothstep(0.8, 1.0, max(e.x, e.y)));
}

// How much of the torch's light reaches a point (`p`: its place in the spot map, before the
// divide). Two taps as the sun's; behind the lamp or past its reach nothing shadows.
float SpotLit(vec4 p, bool oneTap) {
    if (p.w <= 0.0) return 1.0;
    vec3 q = p.xyz / p.w;
    if (q.z >= 1.0) return 1.0;
    if (oneTap) return texture(u_spotShadowMap, q);
    float t = u_spot.y;
    return 0.5 * (texture(u_spotShadowMap, q + vec3(-0.75 * t, -0.75 * t, 0.0)) +
                  texture(u_spotShadowMap, q + vec3(0.75 * t, 0.75 * t, 0.0)));
}

// The light falling on a point of normal `n`: the ambient from above and below, then every
// light with its reach, cone and (for the sun or moon, and the torch) shadow. `cards`: leaves
// and blades, which also let some light through from behind.
vec3 LightAt(vec3 position, vec3 n, vec3 shadowCoord, vec4 spotCoord, bool cards, bool oneTap) {
    bool filmic = u_look.w > 0.5;
    vec3 light = filmic ? mix(u_ambientGround, u_ambient, n.y * 0.5 + 0.5) : u_ambient;
    for (int i = 0; i < kMaxLights; ++i) {
        if (i >= u_lightCount) break;
        vec3 toLight = -u_lightDirection[i].xyz;
        float reach = 1.0;
        if (u_lightPosition[i].w > 0.5) {
            vec3 d = u_lightPosition[i].xyz - position;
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
        float lambert = max(dot(n, toLight), 0.0);
        if (cards) lambert = max(lambert, 0.35 * max(dot(-n, toLight), 0.0));
        if (float(i) == u_look.x && lambert * reach > 0.0) reach *= Sunlit(shadowCoord, oneTap);
        if (float(i) == u_spot.x && lambert * reach > 0.0) reach *= SpotLit(spotCoord, oneTap);
        light += u_lightColor[i].rgb * lambert * reach;
    }
    return light;
}
)";

// Where a vertex of an instance stands in the wind, for the scene and for its shadow alike (a
// shadow that swayed otherwise would slide off its blade).
constexpr const char* kSway = R"(
// Wind: time in seconds, sway at model height 1 in metres (0: still), direction (xz).
uniform vec4 u_wind;
// Blades and trees bend from their root (model height 0) up, by the square of the height; each
// instance has its own phase, so a field sways in waves, not in step.
vec4 Swayed(mat4 placement, vec3 position) {
    vec4 world = placement * vec4(position, 1.0);
    if (u_wind.y > 0.0) {
        float up = max(position.y, 0.0);
        float bend = up * up;
        float phase = u_wind.x * 1.9 + dot(placement[3].xz, vec2(0.31, 0.17));
        float gust = 0.55 * sin(phase) + 0.3 * sin(phase * 2.7 + 1.3) + 0.3;
        world.xz += u_wind.zw * (gust * u_wind.y * bend);
    }
    return world;
}
)";

// The tint is taken out of the bottom row before Swayed runs: left in, it would make w something
// other than 1 and distort the position. The normal shortcut holds for columns at right angles:
// with a scale of 2 along x, a normal's x of 1 is divided by 4 and multiplied by 2, giving the 1/2
// an inverse transpose would. v_shadowCoord drops w, so u_shadowMatrix has to be affine, while
// v_spotCoord keeps it for the divide in SpotLit. Both matrices must map the lit area to 0 to 1,
// since the maps are sampled with no further scaling.
constexpr const char* kVertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;
layout(location = 4) in mat4 a_world;
uniform mat4 u_viewProjection;
uniform mat4 u_shadowMatrix;
uniform mat4 u_spotMatrix;
out vec3 v_worldPosition;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
out vec3 v_shadowCoord;
out vec4 v_spotCoord;
out vec3 v_light;  // grass only: the light at this vertex
void main() {
    // An instance's bottom row, (0, 0, 0, 1) in an affine matrix, may carry a tint: the
    // vertex colour is scaled by one plus it (forest instances vary so, one tree from the next).
    mat4 placement = a_world;
    vec3 tint = vec3(placement[0][3], placement[1][3], placement[2][3]);
    placement[0][3] = 0.0;
    placement[1][3] = 0.0;
    placement[2][3] = 0.0;
    vec4 world = Swayed(placement, a_position);
    // For rotation times scale, dividing by the squared column lengths gives the inverse
    // transpose without inverting a matrix per vertex.
    mat3 m = mat3(placement);
    vec3 scale2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    v_normal = m * (a_normal / max(scale2, vec3(1e-12)));
    v_worldPosition = world.xyz;
    // Pushed a little along the normal so a lit surface does not shadow itself in stripes.
    vec3 n = normalize(v_normal + vec3(0.0, 1e-6, 0.0));
    v_shadowCoord = (u_shadowMatrix * vec4(world.xyz + n * 0.04, 1.0)).xyz;
    v_spotCoord = u_spotMatrix * vec4(world.xyz + n * 0.05, 1.0);
    v_uv = a_uv;
    // Lit in linear terms, the vertex colours are made linear here, once a vertex (the ground's
    // are blend weights, not colours).
    vec3 rgb = a_color.rgb * (1.0 + tint);
    if (u_look.w > 0.5 && u_mode != 1 && u_mode != 2) rgb = ToLinear(rgb);
    v_color = vec4(rgb, a_color.a);
    v_light = vec3(0.0);
    if (u_mode == 4) {
        // Seen from either side, and lit as the ground under it is, softened toward the sky.
        if (dot(n, u_cameraPosition - world.xyz) < 0.0) n = -n;
        n = normalize(mix(n, vec3(0.0, 1.0, 0.0), 0.6));
        v_light = LightAt(world.xyz, n, v_shadowCoord, v_spotCoord, true, true);
    }
    gl_Position = u_viewProjection * world;
}
)";

// Fog is worked out first, then the surface colour, the cut-out test, the light and tone map, and
// last the fog mix. With fog from 10 to 50, a point 30 away keeps (50 - 30) / 40 = 0.5 of its own
// colour. The early return is kept out of the cut-out program because it would paint a card's
// holes in fog colour before the discard. Unlit draws skip both light and tone map. With exposure
// 1, linear 1.0 maps to 2.54 / 3.16, about 0.80, and shows as about 0.91, which leaves room for
// brighter values.
constexpr const char* kFragmentShader = R"(
in vec3 v_worldPosition;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec3 v_shadowCoord;
in vec4 v_spotCoord;
in vec3 v_light;
uniform vec4 u_color;
uniform sampler2D u_mainTex;
uniform int u_hasTexture;
uniform vec4 u_fog;
uniform vec3 u_fogColor;
layout(location = 0) out vec4 o_color;

// A filmic curve (shoulder and toe), then back to display values: bright skies and flares roll
// off instead of clipping, and the dark forest keeps its detail.
vec3 ToneMap(vec3 x) {
    x *= u_look.z;
    vec3 mapped = clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
    return ToDisplay(mapped);
}

// The forest floor: grass, earth, needle and leaf litter and rock, blended by the vertex
// weights (r litter, g trodden path, b moisture) and the slope, with a detail picture at two
// scales so it holds from half a metre to the fog.
vec3 Ground(vec3 n) {
    vec4 fine = texture(u_mainTex, v_worldPosition.xz * 0.45);
    vec4 coarse = texture(u_mainTex, v_worldPosition.xz * 0.043 + vec2(0.37, 0.71));
    float moist = v_color.b;
    vec3 grass = mix(vec3(0.36, 0.40, 0.17), vec3(0.20, 0.32, 0.11), moist);
    grass *= 0.75 + 0.5 * fine.r * coarse.g;
    vec3 earth = vec3(0.33, 0.25, 0.17) * (0.7 + 0.6 * fine.g);
    vec3 litter = mix(vec3(0.40, 0.25, 0.13), vec3(0.30, 0.22, 0.12), fine.a) *
                  (0.7 + 0.6 * fine.b);
    vec3 rock = vec3(0.42, 0.41, 0.38) * (0.6 + 0.7 * fine.b * coarse.r);
    float slope = 1.0 - n.y;
    // Bare earth shows through in patches and where feet have pressed the grass down.
    float bare = clamp(smoothstep(0.55, 0.8, coarse.b) + v_color.g * (0.6 + 0.4 * fine.g), 0.0, 1.0);
    vec3 c = mix(grass, earth, bare * 0.8);
    c = mix(c, litter, smoothstep(0.2, 0.7, v_color.r + (fine.a - 0.5) * 0.4));
    c = mix(c, rock, smoothstep(0.3, 0.5, slope + (coarse.r - 0.5) * 0.2));
    return c;
}

void main() {
    // u_fog: start, end, on (0/1). An end at or before the start is a wall at the end. Fog
    // is mixed after the tone map, so what lies in it takes exactly the sky's fog colour.
    float visibility = 1.0;
    if (u_fog.z > 0.5) {
        float d = distance(v_worldPosition, u_cameraPosition);
        visibility = u_fog.y <= u_fog.x ? (d < u_fog.y ? 1.0 : 0.0)
                                        : clamp((u_fog.y - d) / (u_fog.y - u_fog.x), 0.0, 1.0);
    }
    vec4 base = v_color * u_color;
#ifndef CUT_OUT
    // Wholly in the fog (the ground toward the horizon): nothing of the light would show.
    if (visibility <= 0.0) {
        o_color = vec4(u_fogColor, base.a);
        return;
    }
#endif
    bool filmic = u_look.w > 0.5;
    if (u_mode == 2) {
        base = vec4(Ground(normalize(v_normal)), 1.0);
        if (filmic) base.rgb = ToLinear(base.rgb);
    } else if (u_hasTexture != 0) {
        // Colour pictures are sampled as sRGB (made linear by the sampler): shown as they are
        // (unlit, or without the filmic light) they go back to display values.
        vec4 picture = texture(u_mainTex, v_uv);
        if (u_mode == 1 || !filmic) picture.rgb = ToDisplay(picture.rgb);
        base *= picture;
    }
    // Foliage and blades: cut out by the picture's alpha, not blended.
    // (0.4 rather than a half: the coarser mip levels of a card average its holes in.) Only
    // the cut-out program has it: a shader that may discard keeps a software rasteriser from
    // testing depth before shading, for every pixel it draws.
#ifdef CUT_OUT
    if (base.a < 0.4) discard;
#endif
    vec3 rgb = base.rgb;
    if (u_mode != 1) {
        // Already linear with the filmic light: vertex colours (vertex stage), the material's
        // colour (set so), pictures (the sampler) and the ground (above).
        vec3 albedo = base.rgb;
        vec3 light;
        if (u_mode == 4) {
            light = v_light;
        } else {
            vec3 n = normalize(v_normal);
            // Cards are seen from both sides: light the side that faces the eye.
            if (u_mode == 3 && dot(n, u_cameraPosition - v_worldPosition) < 0.0) n = -n;
            light = LightAt(v_worldPosition, n, v_shadowCoord, v_spotCoord, u_mode == 3, false);
        }
        rgb = albedo * light;
        if (filmic) rgb = ToneMap(rgb);
    }
    o_color = vec4(mix(u_fogColor, rgb, visibility), base.a);
}
)";

// Depth only, for the shadow map: the same world matrices and sway, cut-out cards honoured.
constexpr const char* kShadowVertexShader = R"(
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec2 a_uv;
layout(location = 4) in mat4 a_world;
uniform mat4 u_viewProjection;
out vec2 v_uv;
void main() {
    mat4 placement = a_world;
    placement[0][3] = 0.0;
    placement[1][3] = 0.0;
    placement[2][3] = 0.0;
    vec4 world = Swayed(placement, a_position);
    v_uv = a_uv;
    gl_Position = u_viewProjection * world;
}
)";

// There is no colour output: the depth the rasteriser writes is the result. The 0.4 matches the
// scene's fragment stage, so a card and its shadow are cut at the same alpha. u_cutOut lets the
// cut-out program draw solid meshes too, whatever their picture's alpha; without CUT_OUT, main is
// empty and depth can be tested before shading.
constexpr const char* kShadowFragmentShader = R"(
in vec2 v_uv;
uniform sampler2D u_mainTex;
uniform int u_cutOut;
void main() {
#ifdef CUT_OUT
    if (u_cutOut != 0 && texture(u_mainTex, v_uv).a < 0.4) discard;
#endif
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

// v_direction is interpolated across the triangle, so its length varies and it is normalised
// before the angles are taken. Looking along +z gives u = 0.5, along +x 0.75, and straight up v =
// 1. In a picture 256 rows high v is held between 0.5 / 256 and 1 - 0.5 / 256, about 0.002 and
// 0.998. The row count is read per picture, so the two may differ in height.
constexpr const char* kSkyFragmentShader = R"(
in vec3 v_direction;
uniform sampler2D u_mainTex;
uniform sampler2D u_texture2;
uniform float u_blend;
layout(location = 0) out vec4 o_color;
void main() {
    vec3 d = normalize(v_direction);
    vec2 uv = vec2(atan(d.x, d.z) / 6.2831853 + 0.5, 0.5 + asin(clamp(d.y, -1.0, 1.0)) / 3.1415927);
    // One level only: mip selection would seam where the azimuth wraps. The pictures repeat
    // round the azimuth; up and down they stop at their first and last rows' centres, or the
    // zenith would blend in the ground row across the wrap.
    vec2 rows = vec2(textureSize(u_mainTex, 0).y, textureSize(u_texture2, 0).y);
    vec3 a = textureLod(u_mainTex, vec2(uv.x, clamp(uv.y, 0.5 / rows.x, 1.0 - 0.5 / rows.x)), 0.0).rgb;
    vec3 b = textureLod(u_texture2, vec2(uv.x, clamp(uv.y, 0.5 / rows.y, 1.0 - 0.5 / rows.y)), 0.0).rgb;
    o_color = vec4(mix(a, b, clamp(u_blend, 0.0, 1.0)), 1.0);
}
)";

// Returns a shader the caller must delete, or 0 after writing the driver's log to error. The
// defines go in front of the body, so they can hold whole declarations as well as macros.
GLuint Compile(const GlApi& gl, bool gles, GLenum type, const char* body, std::string* error,
               const char* defines = "") {
    // The version directive has to come before any other code, so it is the first of the three
    // strings. GLSL ES gives fragment shaders no default float precision, hence the extra line
    // there. Both headers end in a newline, so a #define that follows starts its own line.
    const char* header = gles ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    const char* sources[] = {header, defines, body};
    const GLuint s = gl.CreateShader(type);
    gl.ShaderSource(s, 3, sources, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zero-filled, so it reads as an empty string if the driver writes nothing; a longer log
        // is cut to 1023 characters and a terminator.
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

// Builds both stages with the same defines and returns a program the caller owns, or 0. The vertex
// stage goes first and a failure there ends the work, so error holds the log of the first step
// that failed. On each way out the shaders made so far are released.
GLuint Link(const GlApi& gl, bool gles, const char* vertex, const char* fragment,
            std::string* error, const char* defines = "") {
    const GLuint vs = Compile(gl, gles, GL_VERTEX_SHADER, vertex, error, defines);
    if (!vs) return 0;
    const GLuint fs = Compile(gl, gles, GL_FRAGMENT_SHADER, fragment, error, defines);
    if (!fs) {
        gl.DeleteShader(vs);
        return 0;
    }
    const GLuint id = gl.CreateProgram();
    gl.AttachShader(id, vs);
    gl.AttachShader(id, fs);
    gl.LinkProgram(id);
    // An attached shader is only marked for deletion and goes when its program is deleted, so from
    // here on id is the one name left to look after.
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

// On failure id is 0 and u keeps what it held. On success the program belongs to the holder: the
// struct has no destructor, so id must be deleted while its context is current.
bool SceneProgram::Build(const GlApi& gl, bool gles, bool withCutOut, std::string* error) {
    cutOut = withCutOut;
    // The lighting text defines its own kMaxLights, which has to stay equal to the constant in
    // Shaders.h. Its int uniforms are marked highp because GLSL ES defaults ints to mediump in the
    // fragment stage, and a uniform shared by both stages must have one precision.
    const std::string prelude = std::string(cutOut ? "#define CUT_OUT 1\n" : "") + kLighting;
    const std::string vertex = std::string(kSway) + kVertexShader;
    id = Link(gl, gles, vertex.c_str(), kFragmentShader, error, prelude.c_str());
    if (!id) return false;
    // A uniform the linker dropped as unused gives -1, and glUniform calls ignore that location,
    // so both variants can be set up the same way.
    auto at = [&](const char* name) { return gl.GetUniformLocation(id, name); };
    // The order has to follow the members of u in Shaders.h one for one. They are all GLint, so
    // two swapped entries would compile and send values to the wrong uniforms. The [0] names give
    // the start of an array, from which one call with a count can fill several lights.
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
         at("u_ambientGround"),
         at("u_cameraPosition"),
         at("u_fog"),
         at("u_fogColor"),
         at("u_shadowMatrix"),
         at("u_shadowMap"),
         at("u_wind"),
         at("u_look"),
         at("u_spotMatrix"),
         at("u_spotShadowMap"),
         at("u_spot")};
    // glUniform1i acts on the program in use, so this has to precede the sampler settings, which
    // the program then keeps.
    gl.UseProgram(id);
    gl.Uniform1i(u.mainTex, 0);
    // Samplers start at unit 0. Left there, the shadow samplers would share a unit with u_mainTex,
    // and OpenGL refuses to draw with two sampler types on one unit.
    gl.Uniform1i(u.shadowMap, kShadowUnit);
    gl.Uniform1i(u.spotShadowMap, kSpotShadowUnit);
    return true;
}

// Takes only the sway text and, if asked, the one define: depth needs no lighting. Without the
// define u_cutOut and u_mainTex are unused, their locations are -1 and setting them does nothing.
bool ShadowProgram::Build(const GlApi& gl, bool gles, bool withCutOut, std::string* error) {
    cutOut = withCutOut;
    // The same Swayed as in the scene program, so a shadow moves with its caster as long as both
    // are given the same u_wind.
    const std::string vertex = std::string(kSway) + kShadowVertexShader;
    id = Link(gl, gles, vertex.c_str(), kShadowFragmentShader, error,
              cutOut ? "#define CUT_OUT 1\n" : "");
    if (!id) return false;
    viewProjection = gl.GetUniformLocation(id, "u_viewProjection");
    wind = gl.GetUniformLocation(id, "u_wind");
    cutOutOn = gl.GetUniformLocation(id, "u_cutOut");
    gl.UseProgram(id);
    gl.Uniform1i(gl.GetUniformLocation(id, "u_mainTex"), 0);
    return true;
}

// The vertex stage makes its corners from gl_VertexID: 0, 1 and 2 give (-1, -1), (3, -1) and (-1,
// 3), one triangle that covers the screen. Its depth is 1.0, the far plane, so over a depth buffer
// cleared to 1 it passes a less-or-equal test but not a plain less.
bool SkyProgram::Build(const GlApi& gl, bool gles, std::string* error) {
    id = Link(gl, gles, kSkyVertexShader, kSkyFragmentShader, error);
    if (!id) return false;
    inverseViewProjection = gl.GetUniformLocation(id, "u_inverseViewProjection");
    blend = gl.GetUniformLocation(id, "u_blend");
    gl.UseProgram(id);
    gl.Uniform1i(gl.GetUniformLocation(id, "u_mainTex"), 0);
    // Unit 1 is also kShadowUnit, so the sky's second picture and the sun's shadow map take turns
    // there, and whichever a pass needs has to be bound before it draws.
    gl.Uniform1i(gl.GetUniformLocation(id, "u_texture2"), 1);
    // Stays empty, as no attribute is read. Made after the link succeeds, so a failed build leaves
    // no vertex array to delete.
    gl.GenVertexArrays(1, &vertexArray);
    return true;
}

}  // namespace vz::render::gl
