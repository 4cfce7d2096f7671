// The drawing quality kept in the stored settings: what each stored value gives.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "platform/engine/Device.h"
#include "platform/engine/Settings.h"
#include "scenes/Quality.h"

namespace vz::scenes {
namespace {

// Writes one value after another under the quality key and reads each back as a quality, then
// checks the grass share each quality gives. The unset case has to come first, since every later
// write leaves the key filled.
TEST(Quality, OnlyLowIsLowAndNothingStoredIsTheFullLook) {
    test::TestDevice t;
    Settings& s = t.device->settings();
    EXPECT_EQ(StoredQuality(s), Quality::High);
    const struct {
        const char* stored;
        Quality quality;
    } cases[] = {{"low", Quality::Low},
                 {"high", Quality::High},
                 {"LOW", Quality::High},
                 {"", Quality::High},
                 {"medium", Quality::High}};
    for (const auto& c : cases) {
        ASSERT_TRUE(s.SetString(std::string(kQualitySetting), c.stored));
        EXPECT_EQ(StoredQuality(s), c.quality) << c.stored;
    }
    EXPECT_FLOAT_EQ(GrassDensity(Quality::Low), 0.5f);
    EXPECT_FLOAT_EQ(GrassDensity(Quality::High), 1.0f);
}

}  // namespace
}  // namespace vz::scenes
