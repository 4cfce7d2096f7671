// vedivoz-sim --dump-navmesh: a top-down picture of the match forest's nav mesh. Ground shaded
// by height and slope, walkable polygons tinted blue with their edges, trunks and rocks on top.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/navigation/ForestNavGeometry.h"
#include "platform/terrain/ForestGenerator.h"

namespace {

using namespace vz;

// Generates the forest for a seed, builds its nav mesh and paints both into one square RGB
// picture, saved as a PNG. The passes go from the ground up (terrain, walkable polygons, rocks,
// trunks, spawn cross) and each blends over what is already there, so their order decides what
// hides what. FillConvex and Line take pixel coordinates and write through Image::Blend, which
// drops pixels outside the picture, so shapes may hang over the border. The result serves as an
// exit code: 0 once the PNG is written, 1 when the mesh or the file fails.
struct Image {
    int size;
    std::vector<unsigned char> rgb;
    explicit Image(int n) : size(n), rgb(static_cast<size_t>(n) * n * 3, 0) {}
    void Blend(int x, int y, float r, float g, float b, float a) {
        if (x < 0 || y < 0 || x >= size || y >= size) return;
        unsigned char* p = &rgb[(static_cast<size_t>(y) * size + x) * 3];
        const float c[3] = {r, g, b};
        for (int k = 0; k < 3; ++k)
            p[k] = static_cast<unsigned char>(
                std::clamp(p[k] * (1 - a) + c[k] * 255.0f * a, 0.0f, 255.0f));
    }
};

/// Fills a convex polygon given in pixel coordinates, sampling at pixel centres.
void FillConvex(Image& img, const std::vector<Vector2>& pts, float r, float g, float b, float a) {
    // The bounds start from the first point, so pts must not be empty.
    float y0 = pts[0].y, y1 = pts[0].y;
    for (const Vector2& p : pts) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    // Rows are clamped to the picture here; columns are left to Blend.
    for (int y = std::max(0, static_cast<int>(std::floor(y0)));
         y <= std::min(img.size - 1, static_cast<int>(y1)); ++y) {
        const float cy = static_cast<float>(y) + 0.5f;
        // A row that no edge crosses keeps xl far right of xr, so the pixel loop below runs zero
        // times.
        float xl = 1e9f, xr = -1e9f;
        for (size_t i = 0; i < pts.size(); ++i) {
            const Vector2 p = pts[i], q = pts[(i + 1) % pts.size()];
            // Only edges with ends on different sides of the row's centre count. That skips level
            // edges too, so q.y - p.y below is never zero.
            if ((p.y <= cy) == (q.y <= cy)) continue;
            const float x = p.x + (cy - p.y) / (q.y - p.y) * (q.x - p.x);
            xl = std::min(xl, x), xr = std::max(xr, x);
        }
        // Starts at the first pixel whose centre is not left of xl: with xl = 2.3 and xr = 5.6 it
        // paints columns 2 to 5 (centres 2.5 to 5.5).
        for (int x = static_cast<int>(std::ceil(xl - 0.5f)); static_cast<float>(x) + 0.5f <= xr;
             ++x)
            img.Blend(x, y, r, g, b, a);
    }
}

void Line(Image& img, Vector2 p, Vector2 q, float r, float g, float b, float a) {
    // One step more than the longer side in pixels, so samples lie less than a pixel apart and
    // leave no gaps, and a line of zero length still divides by 1.
    const int steps = static_cast<int>(std::max(std::abs(q.x - p.x), std::abs(q.y - p.y))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const Vector2 s = p + (q - p) * (static_cast<float>(i) / static_cast<float>(steps));
        img.Blend(static_cast<int>(s.x), static_cast<int>(s.y), r, g, b, a);
    }
}

}  // namespace

int DumpNavMesh(const std::string& path, uint64_t seed) {
    terrain::TerrainDesc desc;
    desc.seed = seed;
    const terrain::Forest forest = terrain::Generate(desc);
    nav::NavBuildReport report;
    const std::unique_ptr<nav::NavMesh> mesh = nav::BuildForestNavMesh(forest, {}, &report);
    if (!mesh) {
        std::fprintf(stderr, "nav mesh build failed: %s\n", report.error.c_str());
        return 1;
    }
    const terrain::HeightField& ground = forest.ground;
    const int n = 2048;
    const float scale = static_cast<float>(n) / ground.size();  // pixels per metre
    auto toPixel = [&](float x, float z) {
        // Image rows grow downwards, so z is flipped: maxZ lands on row 0 and the PNG needs no
        // flip when written.
        return Vector2((x - ground.minX()) * scale, (ground.maxZ() - z) * scale);  // north up
    };
    Image img(n);

    // Ground: green low to brown high, lit from the north-west.
    const float lo = ground.MinHeight(), hi = std::max(ground.MaxHeight(), lo + 1e-3f);
    const Vector3 light = glm::normalize(Vector3(-1, 1.5f, 1));
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // The inverse of toPixel, taken at the pixel's centre.
            const float wx = ground.minX() + (static_cast<float>(x) + 0.5f) / scale;
            const float wz = ground.maxZ() - (static_cast<float>(y) + 0.5f) / scale;
            // hi is kept at least 0.001 above lo, so level ground gives 0 here, not a division by
            // zero.
            const float t = (ground.Height(wx, wz) - lo) / (hi - lo);
            const float shade =
                0.55f + 0.45f * std::max(0.0f, glm::dot(ground.Normal(wx, wz), light));
            img.Blend(x, y, (0.25f + 0.45f * t) * shade, (0.45f + 0.15f * t) * shade,
                      (0.2f + 0.1f * t) * shade, 1);
        }
    }
    // Nav-mesh polygons and their edges.
    for (const nav::NavPolygon& p : mesh->Polygons()) {
        std::vector<Vector2> pts;
        for (const Vector3& v : p.vertices) pts.push_back(toPixel(v.x, v.z));
        // At 0.35 the tint lets the shaded ground show through.
        FillConvex(img, pts, 0.2f, 0.45f, 1.0f, 0.35f);
        for (size_t i = 0; i < pts.size(); ++i)
            Line(img, pts[i], pts[(i + 1) % pts.size()], 0.05f, 0.15f, 0.5f, 0.6f);
    }
    // Rocks and trunks (at least a pixel across), then the spawn point.
    for (const terrain::Rock& r : forest.rocks) {
        const float a = r.yawDegrees * math::kDeg2Rad, c = std::cos(a), s = std::sin(a);
        std::vector<Vector2> pts;
        for (int k = 0; k < 4; ++k) {
            // k = 0 to 3 walks the corners in order round the rectangle, as FillConvex joins
            // neighbours. The turn below follows yaw: at 90 degrees a corner offset of lx along x
            // ends up at -lx along z.
            const float lx = (k == 1 || k == 2) ? r.halfExtents.x : -r.halfExtents.x;
            const float lz = (k >= 2) ? r.halfExtents.z : -r.halfExtents.z;
            pts.push_back(toPixel(r.centre.x + lx * c + lz * s, r.centre.z - lx * s + lz * c));
        }
        FillConvex(img, pts, 0.55f, 0.55f, 0.55f, 1);
    }
    for (const terrain::Tree& t : forest.trees) {
        const Vector2 c = toPixel(t.position.x, t.position.z);
        // At 4 pixels per metre a trunk of radius 0.1 would be 0.4 pixels; the floor of 0.75, with
        // the half pixel added in the distance test, makes sure it still marks a pixel.
        const float rp = std::max(t.trunkRadius * scale, 0.75f);
        for (int y = static_cast<int>(c.y - rp); y <= static_cast<int>(c.y + rp); ++y)
            for (int x = static_cast<int>(c.x - rp); x <= static_cast<int>(c.x + rp); ++x)
                if (glm::distance(
                        Vector2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f), c) <=
                    rp + 0.5f)
                    img.Blend(x, y, 0.2f, 0.1f, 0.02f, 1);
    }
    const Vector2 sp = toPixel(forest.spawnPoint.x, forest.spawnPoint.z);
    // Two diagonals, each reaching 8 pixels either way, make the red cross.
    Line(img, sp - Vector2(8, 8), sp + Vector2(8, 8), 1, 0, 0, 1);
    Line(img, sp - Vector2(-8, 8), sp + Vector2(-8, 8), 1, 0, 0, 1);

    if (!stbi_write_png(path.c_str(), n, n, 3, img.rgb.data(), n * 3)) {
        std::fprintf(stderr, "could not write %s\n", path.c_str());
        return 1;
    }
    std::printf(
        "nav mesh: %d polygons in %d tiles, built in %.2f s on %d threads; wrote %s (%d x %d, %.2f "
        "px/m)\n",
        report.polygons, report.tiles, report.seconds, report.threads, path.c_str(), n, n,
        static_cast<double>(scale));
    return 0;
}
