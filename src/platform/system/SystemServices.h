// The few things the game asks of the operating system: the clipboard (the room name), opening
// a URL (the store page), the app's version and the preference folder. SdlSystem is the
// client's; RecordingSystem keeps everything in memory and records it for tests and headless.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/SceneSystem.h"

namespace vz {
class Device;
class Log;
}  // namespace vz

namespace vz::sys {

/// Why `url` is not something to hand to the system ("scheme:rest", no spaces or control
/// characters), or empty when it is fine.
std::string CheckUrl(std::string_view url);

class SystemServices : public DeviceService {
  public:
    explicit SystemServices(Log& log) : log_(log) {}

    static SystemServices* Of(Device& device);

    /// Puts `text` on the system clipboard. False when the system refused.
    virtual bool SetClipboardText(std::string_view text) = 0;
    virtual std::string ClipboardText() const = 0;
    /// Opens `url` with the system (the store app, a browser). A malformed url is an error line
    /// and is not passed on. True only says the request was handed over.
    bool OpenURL(std::string_view url);
    /// The game's page in the store: in the store app where the system has one (a phone), else
    /// in the browser (a desktop, where the store's own link opens nothing).
    bool OpenStorePage();
    /// The system follows the store app's links (StoreLink()).
    virtual bool HasStoreApp() const = 0;
    /// Where stored settings live; created if missing.
    virtual std::filesystem::path PreferenceFolder() const = 0;
    /// The app's version string (BuildInfo.h).
    std::string_view AppVersion() const;

  protected:
    virtual bool Open(const std::string& url) = 0;
    Log& log() const { return log_; }

  private:
    Log& log_;
};

/// Headless: a clipboard in memory, URLs recorded instead of opened.
class RecordingSystem : public SystemServices {
  public:
    RecordingSystem(Log& log, std::filesystem::path preferenceFolder)
        : SystemServices(log), preferenceFolder_(std::move(preferenceFolder)) {}
    /// The device's own preference folder (where its stored settings are).
    explicit RecordingSystem(Device& device);

    bool SetClipboardText(std::string_view text) override;
    std::string ClipboardText() const override { return clipboard_; }
    std::filesystem::path PreferenceFolder() const override { return preferenceFolder_; }
    /// Stands in for a phone unless told otherwise.
    bool HasStoreApp() const override { return storeApp; }
    bool storeApp = true;

    /// Every text put on the clipboard, oldest first.
    const std::vector<std::string>& clipboardSets() const { return clipboardSets_; }
    /// Every URL opened, oldest first.
    const std::vector<std::string>& openedUrls() const { return openedUrls_; }

  protected:
    bool Open(const std::string& url) override;

  private:
    std::filesystem::path preferenceFolder_;
    std::string clipboard_;
    std::vector<std::string> clipboardSets_;
    std::vector<std::string> openedUrls_;
};

struct SdlSystemConfig {
    std::string organisation = "Vedivoz";  ///< preference path parts, as SDL_GetPrefPath takes them
    std::string application = "Vedivoz";
};

/// The client's: SDL's clipboard (it brings up SDL's video part), SDL_OpenURL, SDL's
/// preference path — or $VEDIVOZ_PREF_DIR when set, as the stored settings honour it.
class SdlSystem : public SystemServices {
  public:
    SdlSystem(Log& log, SdlSystemConfig config = {});
    ~SdlSystem() override;
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

    bool SetClipboardText(std::string_view text) override;
    std::string ClipboardText() const override;
    std::filesystem::path PreferenceFolder() const override;
    /// Only on Android: a desktop has no store app.
    bool HasStoreApp() const override;

  protected:
    bool Open(const std::string& url) override;

  private:
    SdlSystemConfig config_;
    bool video_ = false;
};

}  // namespace vz::sys
