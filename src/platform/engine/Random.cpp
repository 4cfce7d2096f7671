/*
 * Shapes raw 64-bit draws into floats, integers and points. All of them advance the one core_
 * state, so adding, removing or reordering a call changes the results that follow for the same
 * seed.
 */
#include "platform/engine/Random.h"

namespace vz {

void Random::Seed(uint64_t seed) { core_.Seed(seed); }

uint64_t Random::NextU64() { return core_.Next(); }

float Random::Value() {
    // 24 bits over (2^24 - 1) reaches exactly 0 and exactly 1.
    return static_cast<float>(NextU64() >> 40) / 16777215.0f;
}

float Random::Range(float min, float max) {
    const float v = min + (max - min) * Value();
    // Rounding in the line above can land just past max.
    return v > max ? max : v;
}

int Random::Range(int min, int max) {
    // An empty range returns without using up a draw.
    if (max <= min) return min;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    // Rejection keeps the draw unbiased for spans that do not divide 2^64.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t r;
    do r = NextU64();
    while (r >= limit);
    return static_cast<int>(min + static_cast<int64_t>(r % span));
}

Vector3 Random::InsideUnitSphere() {
    for (;;) {
        const Vector3 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        // Points in the corners of the cube are redrawn, which keeps the density even; about 52%
        // pass.
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

Vector2 Random::InsideUnitCircle() {
    for (;;) {
        const Vector2 p(Range(-1.0f, 1.0f), Range(-1.0f, 1.0f));
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

}  // namespace vz
