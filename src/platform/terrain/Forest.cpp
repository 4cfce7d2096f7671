// Canonical byte form of a forest, for determinism checks between devices.
#include "platform/terrain/Forest.h"

#include "platform/engine/MathBytes.h"

namespace vz::terrain {

// The write order is the format: changing a field, its width or its place changes Fingerprint for
// every world. desc is not written, so two forests that differ only there give equal bytes.
std::vector<uint8_t> Forest::Bytes() const {
    std::vector<uint8_t> out;
    // Only a size estimate to limit reallocations; rocks and bushes are not counted, and the
    // vector still grows if needed.
    out.reserve(ground.samples().size() * 4 + trees.size() * 40 + grass.size() * 24 + 64);
    ByteWriter w(out);
    w.I32(static_cast<int32_t>(ground.resolution()));
    w.F32(ground.size());
    w.F32(ground.minX());
    w.F32(ground.minZ());
    for (float h : ground.samples()) w.F32(h);
    WriteVector3(w, spawnPoint);
    // Each list is preceded by its count, so the bytes show where one kind ends and the next
    // begins, even when a list is empty.
    w.U32(static_cast<uint32_t>(trees.size()));
    for (const Tree& t : trees) {
        WriteVector3(w, t.position);
        w.F32(t.trunkRadius);
        w.F32(t.height);
        w.F32(t.crownRadius);
        w.F32(t.yawDegrees);
        w.U32(t.variant);
        w.I32(static_cast<int32_t>(t.layer));
    }
    w.U32(static_cast<uint32_t>(rocks.size()));
    for (const Rock& r : rocks) {
        WriteVector3(w, r.centre);
        WriteVector3(w, r.halfExtents);
        w.F32(r.yawDegrees);
        w.I32(static_cast<int32_t>(r.layer));
    }
    w.U32(static_cast<uint32_t>(bushes.size()));
    for (const Bush& b : bushes) {
        WriteVector3(w, b.position);
        w.F32(b.radius);
        w.F32(b.height);
        w.F32(b.yawDegrees);
        w.I32(static_cast<int32_t>(b.layer));
    }
    w.U32(static_cast<uint32_t>(grass.size()));
    for (const GrassPatch& g : grass) {
        WriteVector3(w, g.position);
        w.F32(g.radius);
        w.F32(g.yawDegrees);
        w.I32(static_cast<int32_t>(g.layer));
    }
    return out;
}

uint64_t Forest::Fingerprint() const {
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : Bytes()) {
        // The xor comes before the multiply, which makes the result depend on byte order as well
        // as on values.
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace vz::terrain
