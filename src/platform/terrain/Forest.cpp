// Canonical byte form of a forest, for determinism checks between devices.
#include "platform/terrain/Forest.h"

#include <cstring>

namespace vz::terrain {
namespace {

// Appends values as their raw memory, in the machine's byte order, to a vector the caller owns and
// must keep alive.
class ByteWriter {
  public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
    template <class T>
    void Put(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const size_t at = out_.size();
        out_.resize(at + sizeof(T));
        std::memcpy(out_.data() + at, &v, sizeof(T));
    }
    // Chosen over the template for a Vector3, so each component is written on its own and the
    // struct's layout cannot matter.
    void Put(const Vector3& v) {
        Put(v.x);
        Put(v.y);
        Put(v.z);
    }

  private:
    std::vector<uint8_t>& out_;
};

}  // namespace

// Fields go out one by one because copying whole structs would include padding bytes with no set
// value. Changing the order or the fields changes the fingerprints. The description itself is not
// written.
std::vector<uint8_t> Forest::Bytes() const {
    std::vector<uint8_t> out;
    // Only an estimate: rocks and bushes are not counted, and the vector grows if needed.
    out.reserve(ground.samples().size() * 4 + trees.size() * 40 + grass.size() * 24 + 64);
    ByteWriter w(out);
    w.Put(static_cast<int32_t>(ground.resolution()));
    w.Put(ground.size());
    w.Put(ground.minX());
    w.Put(ground.minZ());
    for (float h : ground.samples()) w.Put(h);
    w.Put(spawnPoint);
    // Each list is preceded by its count, so items cannot pass from one list to the next
    // unnoticed.
    w.Put(static_cast<uint32_t>(trees.size()));
    for (const Tree& t : trees) {
        w.Put(t.position);
        w.Put(t.trunkRadius);
        w.Put(t.height);
        w.Put(t.crownRadius);
        w.Put(t.yawDegrees);
        w.Put(t.variant);
        w.Put(static_cast<int32_t>(t.layer));
    }
    w.Put(static_cast<uint32_t>(rocks.size()));
    for (const Rock& r : rocks) {
        w.Put(r.centre);
        w.Put(r.halfExtents);
        w.Put(r.yawDegrees);
        w.Put(static_cast<int32_t>(r.layer));
    }
    w.Put(static_cast<uint32_t>(bushes.size()));
    for (const Bush& b : bushes) {
        w.Put(b.position);
        w.Put(b.radius);
        w.Put(b.height);
        w.Put(b.yawDegrees);
        w.Put(static_cast<int32_t>(b.layer));
    }
    w.Put(static_cast<uint32_t>(grass.size()));
    for (const GrassPatch& g : grass) {
        w.Put(g.position);
        w.Put(g.radius);
        w.Put(g.yawDegrees);
        w.Put(static_cast<int32_t>(g.layer));
    }
    return out;
}

uint64_t Forest::Fingerprint() const {
    // A non-zero start makes leading zero bytes count; the multiplication wraps at 64 bits, as the
    // hash requires.
    uint64_t h = 0xCBF29CE484222325ull;
    for (uint8_t b : Bytes()) {
        h ^= b;
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace vz::terrain
