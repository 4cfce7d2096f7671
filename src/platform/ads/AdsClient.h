// The advertising seam: initialise with the application key and the kinds of advert the game
// shows, ask whether one of a kind is loaded, show it. Lives on the device (it outlasts scene
// loads, so an advert shown as a match ends stays up over the menu).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/SceneSystem.h"

namespace vz {
class Device;
class Log;
}  // namespace vz

namespace vz::ads {

enum class AdKind { Interstitial, RewardedVideo };

const char* KindName(AdKind kind);

/// How an advert on screen ended.
struct AdResult {
    AdKind kind = AdKind::Interstitial;
    /// Watched to its end (a rewarded video has earned its reward).
    bool completed = false;
};

using ClosedCallback = std::function<void(const AdResult&)>;

/// Why `key` is no application key (48 lowercase hexadecimal characters), or empty when it is one.
std::string CheckAppKey(std::string_view key);

class AdsClient : public DeviceService {
  public:
    explicit AdsClient(Log& log) : log_(log) {}

    static AdsClient* Of(Device& device);

    /// Checks the key and remembers the kinds. A malformed key is an error line and leaves the
    /// client uninitialised: nothing ever loads. A second call replaces the first.
    bool Initialize(std::string_view appKey, const std::vector<AdKind>& kinds);
    bool initialized() const { return initialized_; }
    /// Initialised for this kind.
    bool enabled(AdKind kind) const;
    const std::string& appKey() const { return appKey_; }

    virtual bool IsLoaded(AdKind kind) const = 0;
    /// Puts a loaded advert of the kind on screen; `onClosed` runs when it goes away. False
    /// (and no callback) when none is loaded or another advert is on screen.
    virtual bool Show(AdKind kind, ClosedCallback onClosed = {}) = 0;
    /// An advert is on screen.
    virtual bool showing() const = 0;

  protected:
    /// The key was accepted; `kinds` are enabled now.
    virtual void OnInitialized() {}
    Log& log() const { return log_; }

  private:
    Log& log_;
    bool initialized_ = false;
    std::string appKey_;
    std::vector<AdKind> kinds_;
};

}  // namespace vz::ads
