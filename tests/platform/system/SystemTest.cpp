// The system seam: build information, URL checks, the recording implementation and SDL's
// clipboard and preference path on the dummy video driver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "EngineTestSupport.h"
#include "platform/system/BuildInfo.h"
#include "platform/system/SystemServices.h"

namespace vz::sys {
namespace {

using test::TestDevice;

TEST(BuildInfo, VersionAndStoreLinkComeFromTheBuildSettings) {
    EXPECT_EQ(AppVersion(), VZ_EXPECTED_VERSION);
    EXPECT_EQ(ApplicationId(), VZ_EXPECTED_APPLICATION_ID);
    EXPECT_EQ(StoreLink(), std::string("market://details?id=") + VZ_EXPECTED_APPLICATION_ID);
    EXPECT_EQ(StoreWebPage(), VZ_EXPECTED_STORE_WEB_PAGE);
}

TEST(CheckUrl, AcceptsSchemeAndRestOnly) {
    struct Case {
        const char* url;
        const char* error;
    };
    const Case cases[] = {
        {"market://details?id=com.vedivoz.hunt", ""},
        {"https://example.org/a?b=c", ""},
        {"mailto:hunt@example.org", ""},
        {"", "not a URL (no scheme)"},
        {"details?id=x", "not a URL (no scheme)"},
        {":rest", "not a URL (no scheme)"},
        {"1http://x", "not a URL (the scheme must start with a letter)"},
        {"ht_tp://x", "not a URL (bad character in the scheme)"},
        {"market:", "not a URL (nothing after the scheme)"},
        {"https://exa mple.org", "not a URL (space or control character)"},
        {"https://x\n", "not a URL (space or control character)"},
    };
    // Whole messages are compared, not just acceptance. The error lines that RecordingSystem and
    // SdlSystem log below end in the same text, so rewording a message means changing those
    // expectations too.
    for (const auto& c : cases) EXPECT_EQ(CheckUrl(c.url), c.error) << c.url;
}

TEST(RecordingSystem, RecordsClipboardAndUrlsAndRefusesMalformedUrls) {
    TestDevice t;
    // Registered under the SystemServices type, which is what lets SystemServices::Of find the
    // recording object through the device.
    auto& sys = t.device->AddServiceAs<RecordingSystem, SystemServices>(
        std::make_unique<RecordingSystem>(*t.device));
    ASSERT_EQ(SystemServices::Of(*t.device), &sys);
    EXPECT_EQ(sys.PreferenceFolder(), t.prefs.path());
    EXPECT_EQ(sys.AppVersion(), AppVersion());

    // Setting the same text again is still recorded: clipboardSets keeps both calls, while
    // ClipboardText returns the current text.
    EXPECT_TRUE(sys.SetClipboardText("wolfpack"));
    EXPECT_TRUE(sys.SetClipboardText("wolfpack"));
    EXPECT_EQ(sys.ClipboardText(), "wolfpack");
    EXPECT_EQ(sys.clipboardSets(), (std::vector<std::string>{"wolfpack", "wolfpack"}));

    EXPECT_TRUE(sys.OpenURL(StoreLink()));
    // A refused URL leaves openedUrls untouched and logs one error, made of the quoted URL and
    // CheckUrl's message.
    EXPECT_FALSE(sys.OpenURL("details?id=com.vedivoz.hunt"));
    EXPECT_EQ(sys.openedUrls(), std::vector<std::string>{StoreLink()});
    EXPECT_EQ(
        t.device->log().Count(LogLevel::Error,
                              "cannot open \"details?id=com.vedivoz.hunt\": not a URL (no scheme)"),
        1);
}

struct SdlEnv : ::testing::Test {
    void SetUp() override {
        // The final 0 keeps a video driver already chosen in the environment. The 1 on the next
        // call replaces any existing value, so SDL's preference folder lands in the temporary
        // directory and not in the user's home.
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
        // Environment changes last for the whole process, so an override set by one test has to be
        // cleared before the next one starts.
        unsetenv("VEDIVOZ_PREF_DIR");
    }
    test::TempDir dir;
    Log log{"T"};
};

TEST_F(SdlEnv, ClipboardRoundTripsAndBadUrlsNeverReachTheSystem) {
    SdlSystem sys(log);
    EXPECT_TRUE(sys.SetClipboardText("room 42"));
    EXPECT_EQ(sys.ClipboardText(), "room 42");
    EXPECT_TRUE(sys.SetClipboardText(""));
    EXPECT_EQ(sys.ClipboardText(), "");
    EXPECT_FALSE(sys.OpenURL("no scheme here"));
    EXPECT_EQ(log.Count(LogLevel::Error, "cannot open \"no scheme here\": not a URL (no scheme)"),
              1);
    EXPECT_FALSE(sys.HasStoreApp()) << "a desktop opens the store page in its browser";
}

TEST_F(SdlEnv, PreferenceFolderIsSdlsOrTheOverride) {
    SdlSystem sys(log);
    const auto folder = sys.PreferenceFolder();
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    // Both sides are canonicalised, so a symlink inside the temporary path does not make equal
    // folders look different.
    EXPECT_EQ(std::filesystem::weakly_canonical(folder),
              std::filesystem::weakly_canonical(dir.path() / "Vedivoz" / "Vedivoz"));

    // The same SdlSystem has to return the new folder, so the variable must be read on each call
    // and not cached at construction.
    setenv("VEDIVOZ_PREF_DIR", (dir.path() / "override").c_str(), 1);
    EXPECT_EQ(sys.PreferenceFolder(), dir.path() / "override");
}

}  // namespace
}  // namespace vz::sys
