// The layered synthesiser: seeded layers land where they are put, the build scales the peak,
// and layers that run past the end are cut, not written past it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/Synth.h"

namespace vz::audio {
namespace {

float Peak(const AudioClip& c, size_t from = 0, size_t to = SIZE_MAX) {
    float p = 0;
    const auto s = c.samples();
    for (size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

TEST(SynthBuffer, LayersLandWhereTheyArePutAndTheBuildScalesThePeak) {
    SynthBuffer b(1.0f, 1000);
    b.Tone(0.5f, 0.2f, 50, 50, 0.3f, {}, 2);
    b.Noise(0.8f, 0.5f, 3, 20, 300, 0.3f);  // runs past the end: cut there
    b.Crackle(0.1f, 0.1f, 4, 200, 0.5f);
    const auto clip = b.Build("layers", 0.5f);
    ASSERT_EQ(clip->frames(), 1000u);
    EXPECT_NEAR(Peak(*clip), 0.5f, 1e-5);
    EXPECT_EQ(Peak(*clip, 0, 100), 0.0f);  // nothing before the first layer
    EXPECT_EQ(Peak(*clip, 260, 500),
              0.0f);  // the gap between the crackle (and its last click) and the tone
    EXPECT_GT(Peak(*clip, 500, 700), 0.05f);
    EXPECT_GT(Peak(*clip, 800, 1000), 0.01f);
}

TEST(SynthBuffer, TheSameSeedGivesTheSameSamplesAndSilenceStaysSilent) {
    const auto make = [](uint32_t seed) {
        SynthBuffer b(0.2f);
        b.Noise(0, 0.2f, seed, 100, 2000, 0.5f).Crackle(0, 0.2f, seed, 50, 0.5f).Swell(3, 0.2f);
        return b.Build("n");
    };
    const auto a = make(9), again = make(9), other = make(10);
    EXPECT_TRUE(std::equal(a->samples().begin(), a->samples().end(), again->samples().begin()));
    EXPECT_FALSE(std::equal(a->samples().begin(), a->samples().end(), other->samples().begin()));
    EXPECT_EQ(Peak(*SynthBuffer(0.1f).Build("quiet")), 0.0f);
}

}  // namespace
}  // namespace vz::audio
