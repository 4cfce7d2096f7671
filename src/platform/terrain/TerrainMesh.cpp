// Height field to triangle list.
#include "platform/terrain/TerrainMesh.h"

namespace vz::terrain {

// Adds the vertices row by row, so sample (i, j) gets index j * n + i, and the cell loop can then
// join corners by arithmetic alone.
TerrainMesh BuildTerrainMesh(const HeightField& ground) {
    TerrainMesh m;
    const int n = ground.resolution();
    m.vertices.reserve(static_cast<size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            m.vertices.push_back({ground.minX() + static_cast<float>(i) * ground.spacing(),
                                  ground.Sample(i, j),
                                  ground.minZ() + static_cast<float>(j) * ground.spacing()});
    m.indices.reserve(static_cast<size_t>(n - 1) * (n - 1) * 6);
    for (int j = 0; j + 1 < n; ++j) {
        for (int i = 0; i + 1 < n; ++i) {
            // With n = 3, cell (1, 0) has a = 1, b = 2, c = 4, d = 5, giving triangles 1, 4, 5 and
            // 1, 5, 2.
            const int32_t a = j * n + i, b = a + 1, c = a + n, d = c + 1;
            // (i,j) -> (i,j+1) -> (i+1,j+1) and (i,j) -> (i+1,j+1) -> (i+1,j): normals up.
            m.indices.insert(m.indices.end(), {a, c, d, a, d, b});
        }
    }
    return m;
}

}  // namespace vz::terrain
