// One frame of the match forest at 1280 x 720 into an offscreen context: the 513 x 513 ground,
// about 6,000 trees (layers 13/14), rocks, 2,500 bushes (12) and 5,000 grass patches (11), seen
// from the spawn clearing while the camera turns. Reports real time per frame (the software
// rasteriser works on its own threads), draw calls and instances drawn.
//
// Arguments: /0 the ground as one mesh, /1 cut into 8 x 8 chunks the frustum can drop; second
// argument 1 applies the cameras' per-layer cull table, 0 draws every layer to the far plane.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>

#include "BenchRepeats.h"
#include "platform/engine/Assert.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/gl/OffscreenContext.h"
#include "platform/render/gl/SceneRenderer.h"
#include "platform/terrain/ForestGenerator.h"
#include "platform/terrain/TerrainMesh.h"

namespace {
using namespace vz;
using render::Mesh;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Flat-shaded triangle: its own three vertices with the face normal.
void AddTriangle(Mesh& m, Vector3 a, Vector3 b, Vector3 c, const Color& color) {
    // The normal follows the winding: cross(b - a, c - a) turns over if two corners are swapped,
    // so callers choose the corner order that makes it point outwards. The three points must not
    // lie on one line, since normalising a zero cross product gives no usable normal.
    const Vector3 n = glm::normalize(glm::cross(b - a, c - a));
    // Taken before the pushes, so it is the index of the first of the three new vertices. The
    // second triangle of a mesh gets base 3 and indices 3, 4, 5.
    const auto base = static_cast<uint32_t>(m.positions.size());
    for (const Vector3& p : {a, b, c}) {
        m.positions.push_back(p);
        m.normals.push_back(n);
        m.colors.push_back(color);
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

/// A low-poly tree one metre tall: an eight-sided trunk and a cone crown (unit crown radius).
std::shared_ptr<Mesh> TreeMesh() {
    auto m = std::make_shared<Mesh>();
    // Each side adds two trunk and two crown triangles, so a tree is 32 triangles and, with
    // nothing shared between them, 96 vertices.
    const int sides = 8;
    const Color bark{0.35f, 0.25f, 0.15f, 1};
    const Color leaves{0.15f, 0.4f, 0.18f, 1};
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2 * math::kPi * static_cast<float>(i) / sides;
        const float a1 = 2 * math::kPi * static_cast<float>(i + 1) / sides;
        const Vector3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        const float r = 0.12f;
        // Counter-clockwise seen from outside in this left-handed frame: normals point out.
        AddTriangle(*m, d0 * r, d1 * r + Vector3(0, 0.35f, 0), d1 * r, bark);
        AddTriangle(*m, d0 * r, d0 * r + Vector3(0, 0.35f, 0), d1 * r + Vector3(0, 0.35f, 0), bark);
        // The crown starts at 0.25 while the trunk reaches 0.35, so the two overlap and no gap
        // shows between them. The top at exactly 1 lets BuildForest pass a tree's height straight
        // in as the y scale.
        const Vector3 base(0, 0.25f, 0), top(0, 1, 0);
        AddTriangle(*m, base + d0, top, base + d1, leaves);
        AddTriangle(*m, base + d1, base, base + d0, leaves);
    }
    return m;
}

/// A unit box centred on the origin.
std::shared_ptr<Mesh> BoxMesh(const Color& color) {
    auto m = std::make_shared<Mesh>();
    const Vector3 c[8] = {{-.5f, -.5f, -.5f}, {.5f, -.5f, -.5f}, {.5f, .5f, -.5f},
                          {-.5f, .5f, -.5f},  {-.5f, -.5f, .5f}, {.5f, -.5f, .5f},
                          {.5f, .5f, .5f},    {-.5f, .5f, .5f}};
    // Corners of each face are ordered so that AddTriangle's cross product points away from the
    // centre. Face {4, 5, 6, 7}, for example, gives x cross y, which is +z, the side it lies on.
    // Each quad is then split along the diagonal from its first to its third corner.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3},
                             {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
    for (const auto& f : faces) {
        AddTriangle(*m, c[f[0]], c[f[1]], c[f[2]], color);
        AddTriangle(*m, c[f[0]], c[f[2]], c[f[3]], color);
    }
    return m;
}

/// Two crossed quads one metre wide and half a metre tall.
std::shared_ptr<Mesh> GrassMesh() {
    auto m = std::make_shared<Mesh>();
    const Color blade{0.3f, 0.55f, 0.2f, 1};
    for (const Vector3 d : {Vector3(1, 0, 0), Vector3(0, 0, 1)}) {
        const Vector3 a = -d * 0.5f, b = d * 0.5f, up(0, 0.5f, 0);
        AddTriangle(*m, a, b, b + up, blade);
        AddTriangle(*m, a, b + up, a + up, blade);
    }
    return m;
}

// The scale applies first, in the mesh's own axes, then the yaw, then the move to p. Scaling after
// the turn would shear the meshes whose x and z scales differ, such as a long rock.
glm::mat4 Place(const Vector3& p, float yawDegrees, const Vector3& scale) {
    const glm::mat4 t =
        glm::translate(glm::mat4(1), p) * glm::mat4_cast(math::Euler({0, yawDegrees, 0}));
    return glm::scale(t, scale);
}

/// The ground in chunks x chunks pieces (1: one mesh), vertex normals from the height field.
void AddGround(Scene& scene, const terrain::Forest& forest, int chunks) {
    // Built once in full; the pieces below copy their vertices out of it, so both chunk settings
    // draw the same surface.
    const terrain::TerrainMesh whole = terrain::BuildTerrainMesh(forest.ground);
    const terrain::HeightField& g = forest.ground;
    const int cells = g.resolution() - 1;
    auto material = std::make_shared<render::Material>();
    material->SetMainColor({0.32f, 0.42f, 0.22f, 1});
    for (int cj = 0; cj < chunks; ++cj)
        for (int ci = 0; ci < chunks; ++ci) {
            // Multiplying before dividing lets neighbours meet exactly even when chunks does not
            // divide cells. With 512 cells and 8 chunks the first piece runs from 0 to 64 and the
            // second from 64 to 128; both hold a copy of the vertices on column 64, so no crack
            // opens.
            const int i0 = ci * cells / chunks, i1 = (ci + 1) * cells / chunks;
            const int j0 = cj * cells / chunks, j1 = (cj + 1) * cells / chunks;
            auto mesh = std::make_shared<Mesh>();
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) {
                    // Relies on the whole mesh storing its vertices row by row, resolution() to a
                    // row.
                    const Vector3 p = whole.vertices[static_cast<size_t>(j) * g.resolution() + i];
                    mesh->positions.push_back(p);
                    // Asking the height field, not the piece's own triangles, gives the copies on
                    // a shared border the same normal, so the lighting shows no seam there.
                    mesh->normals.push_back(g.Normal(p.x, p.z));
                }
            // Vertices per row of this piece, one more than its cells: 65 for 64 cells.
            const int w = i1 - i0 + 1;
            for (int j = 0; j < j1 - j0; ++j)
                for (int i = 0; i < i1 - i0; ++i) {
                    // Indices are local to the piece. With w = 65, the cell at i = 2, j = 1 has a
                    // = 67, b = 68, c = 132 and d = 133, and its two triangles share the diagonal
                    // from a to d.
                    const auto a = static_cast<uint32_t>(j * w + i), b = a + 1,
                               c = a + static_cast<uint32_t>(w), d = c + 1;
                    mesh->indices.insert(mesh->indices.end(), {a, d, b, a, c, d});
                }
            auto& r = scene.CreateObject("Ground").AddComponent<render::MeshRenderer>();
            r.mesh = mesh;
            r.sharedMaterial = material;
        }
}

// Makes an empty batch: one object, one layer and one mesh for all the instances AddInstance adds
// later. BuildForest holds pointers to the returned renderers while it creates further objects, so
// a component has to stay where it is once added.
render::InstancedRenderer& AddBatch(Scene& scene, const char* name, int layer,
                                    std::shared_ptr<Mesh> mesh, const Color& tint) {
    GameObject& o = scene.CreateObject(name);
    o.SetLayer(layer);
    auto& r = o.AddComponent<render::InstancedRenderer>();
    r.mesh = std::move(mesh);
    r.sharedMaterial = std::make_shared<render::Material>();
    r.sharedMaterial->SetMainColor(tint);
    // Starts at zero because AddInstance raises it with max; a larger starting value would stick.
    r.instanceRadius = 0;
    return r;
}

// The batch has a single radius for all its instances, so it keeps the largest one passed in.
void AddInstance(render::InstancedRenderer& r, const glm::mat4& m, float radius) {
    r.instances.push_back(m);
    r.instanceRadius = std::max(r.instanceRadius, radius);
}

void BuildForest(Scene& scene, int chunks, bool cullTable) {
    // Generated on the first call and kept for the whole process, so later runs skip that cost and
    // all settings draw the same forest.
    static const terrain::Forest forest = terrain::Generate(terrain::TerrainDesc{});
    AddGround(scene, forest, chunks);
    auto tree = TreeMesh();
    auto rock = BoxMesh({0.45f, 0.45f, 0.47f, 1});
    auto bush = BoxMesh({0.2f, 0.35f, 0.15f, 1});
    auto grass = GrassMesh();
    // The layer belongs to the object, not to an instance, so things on layers 13 and 14 need
    // separate batches to get separate cull distances. Both tree batches share one mesh.
    render::InstancedRenderer* trees[2] = {&AddBatch(scene, "SmallTrees", 13, tree, colors::white),
                                           &AddBatch(scene, "BigTrees", 14, tree, colors::white)};
    render::InstancedRenderer* rocks[2] = {&AddBatch(scene, "SmallRocks", 13, rock, colors::white),
                                           &AddBatch(scene, "BigRocks", 14, rock, colors::white)};
    auto& bushes = AddBatch(scene, "Bushes", 12, bush, colors::white);
    auto& patches = AddBatch(scene, "Grass", 11, grass, colors::white);
    for (const terrain::Tree& t : forest.trees)
        AddInstance(*trees[t.layer == 14 ? 1 : 0],
                    Place(t.position, t.yawDegrees, {t.crownRadius, t.height, t.crownRadius}),
                    std::max(t.height, t.crownRadius));
    // The box mesh is one unit wide, hence twice the half extents. Their length is the half
    // diagonal: half extents of 1, 2, 2 make a 2 x 4 x 4 rock with radius 3.
    for (const terrain::Rock& r : forest.rocks)
        AddInstance(*rocks[r.layer == 14 ? 1 : 0],
                    Place(r.centre, r.yawDegrees, r.halfExtents * 2.0f),
                    glm::length(r.halfExtents));
    for (const terrain::Bush& b : forest.bushes)
        AddInstance(bushes, Place(b.position, b.yawDegrees, {b.radius * 2, b.height, b.radius * 2}),
                    std::max(b.radius * 1.5f, b.height));
    for (const terrain::GrassPatch& g : forest.grass)
        AddInstance(patches, Place(g.position, g.yawDegrees, {g.radius * 2, 1, g.radius * 2}),
                    g.radius * 1.5f);

    // BM_ForestFrame finds the camera by this name, so the two strings must stay the same.
    GameObject& eye = scene.CreateObject("Main Camera");
    eye.transform().SetPosition(forest.spawnPoint + Vector3(0, 1.7f, 0));
    auto& camera = eye.AddComponent<render::Camera>();
    camera.farClipPlane = 1000;
    if (cullTable) {
        camera.layerCullDistances[11] = 25;
        camera.layerCullDistances[12] = 45;
        camera.layerCullDistances[13] = 65;
        camera.layerCullDistances[14] = 85;
    }
    GameObject& sun = scene.CreateObject("Sun");
    sun.transform().SetEulerAngles({50, 30, 0});
    sun.AddComponent<render::Light>().intensity = 0.9f;
    render::RenderSettings& settings = render::RenderSettings::Of(scene);
    settings.fog = true;
    settings.fogStartDistance = 20;
    settings.fogEndDistance = 300;
    settings.fogColor = {0.6f, 0.65f, 0.7f, 1};
}

void BM_ForestFrame(benchmark::State& state) {
    std::string error;
    auto context = render::OffscreenContext::Create(kWidth, kHeight, &error);
    if (!context) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto renderer = render::SceneRenderer::Create(&error);
    if (!renderer) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The first argument picks 64 ground objects or a single one.
    const int chunks = state.range(0) ? 8 : 1;
    const bool cullTable = state.range(1) != 0;
    Content content;
    // The lambda holds chunks and cullTable by reference, so both must still be alive when the
    // scene is loaded.
    content.AddScene("Forest", [&](Scene& s) { BuildForest(s, chunks, cullTable); });
    const auto prefs = std::filesystem::temp_directory_path() / "vz-bench-prefs";
    Device device(content, {.name = "bench", .seed = 1, .preferenceFolder = prefs});
    const bool loaded = device.LoadSceneNow("Forest");
    VZ_ASSERT(loaded);
    // Stepped once here and not in the loop, so the timing covers rendering without the engine's
    // own update.
    device.Step(0.016f);
    Scene& scene = *device.scene();
    Transform& eye = scene.Find("Main Camera")->transform();

    // First frame uploads every mesh; not timed.
    renderer->Render(scene, kWidth, kHeight);
    context->Finish();
    double drawCalls = 0, instances = 0;
    float yaw = 0;
    for (auto _ : state) {
        // Seven degrees a frame shares no factor with 360, so the camera passes through 360
        // different headings before one repeats, and the average does not hang on a single view.
        yaw += 7;
        eye.SetEulerAngles({5, yaw, 0});
        renderer->Render(scene, kWidth, kHeight);
        // Waits for the frame to be finished inside the timed loop; otherwise work still running
        // on the rasteriser's threads could be left out of the count.
        context->Finish();
        drawCalls += renderer->lastDrawCalls();
        instances += renderer->lastInstances();
    }
    // The counters are averages per frame, so runs with different iteration counts can be
    // compared.
    const double frames = static_cast<double>(state.iterations());
    state.counters["drawCalls"] = drawCalls / frames;
    state.counters["instances"] = instances / frames;
}
// The first two settings differ only in the chunks, the last two only in the cull table. Real time
// is used because the calling thread's CPU time would leave out the rasteriser's threads.
BENCHMARK(BM_ForestFrame)
    ->ArgNames({"chunked", "cullTable"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(vz::bench::Repeat);

}  // namespace

BENCHMARK_MAIN();
