// Small synthetic grounds for the navigation tests: a flat square and a gently hilly one, with
// whatever trunks and rocks a test stands on them.
#pragma once

#include <cmath>

#include "platform/navigation/NavGeometry.h"
#include "platform/navigation/NavMeshDesc.h"
#include "platform/terrain/HeightField.h"
#include "platform/terrain/TerrainMesh.h"

namespace vz::nav::test {

/// `size` metres square centred on the origin, 1 m between samples; `hills` metres of bumps.
inline terrain::HeightField Ground(float size = 64, float hills = 0) {
    const int n = static_cast<int>(size) + 1;
    terrain::HeightField g(n, size, -size / 2, -size / 2);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = g.minX() + static_cast<float>(i), z = g.minZ() + static_cast<float>(j);
            g.SetSample(i, j, hills * std::sin(x * 0.21f) * std::cos(z * 0.17f));
        }
    return g;
}

inline NavGeometry Geometry(const terrain::HeightField& ground) {
    terrain::TerrainMesh m = terrain::BuildTerrainMesh(ground);
    NavGeometry g;
    g.vertices = std::move(m.vertices);
    g.indices = std::move(m.indices);
    return g;
}

inline NavMeshDesc TestDesc() {
    NavMeshDesc d;
    d.tileSize = 32;  // a 64 m ground is 4 x 4 tiles: seams get crossed
    d.threads = 2;
    return d;
}

}  // namespace vz::nav::test
