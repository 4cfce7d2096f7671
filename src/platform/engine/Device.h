// Everything one device owns: clock, random source, log, stored settings, the current scene and
// the services (net client, input, audio, adverts …). No globals: two devices and the room
// service can live in one test process, each stepped frame by frame.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/Content.h"
#include "platform/engine/Log.h"
#include "platform/engine/Random.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneSystem.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"

namespace vz {

struct DeviceConfig {
    std::string name = "device";  ///< shown in front of every log line
    uint64_t seed = 1;            ///< seeds the device's random source
    /// Folder of the stored settings; empty: Settings::DefaultFolder().
    std::filesystem::path preferenceFolder;
    std::string settingsFile = "settings.json";
};

class Device {
  public:
    Device(const Content& content, DeviceConfig config = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& name() const { return config_.name; }
    const Content& content() const { return content_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    Log& log() { return log_; }
    Settings& settings() { return settings_; }

    /// The current scene; nullptr before the first load.
    Scene* scene() const { return scene_.get(); }
    /// Replaces the current scene at the end of this frame. Unknown names are logged and ignored.
    void LoadScene(std::string name);
    /// Replaces the current scene now; only outside a frame (start-up, tests: inside one is a
    /// programmer error). False (and an error line) for an unknown name.
    [[nodiscard]] bool LoadSceneNow(const std::string& name);
    /// From a LoadScene request until the new scene's objects have run their Start.
    bool loadingScene() const {
        return pendingScene_.has_value() || (scene_ && !scene_->started());
    }

    /// One frame of `realDelta` seconds, in the order of docs/architecture.md.
    void Step(float realDelta);
    /// `frames` frames of `dt` each.
    void Run(int frames, float dt) {
        for (int i = 0; i < frames; ++i) Step(dt);
    }

    template <class T>
    T* GetService() const {
        const auto it = serviceIndex_.find(typeid(T));
        return it == serviceIndex_.end() ? nullptr : static_cast<T*>(it->second);
    }
    /// Adds a service, owned by the device; services run in the order they were added.
    template <class T>
    T& AddService(std::unique_ptr<T> service) {
        T& ref = *service;
        serviceIndex_[typeid(T)] = service.get();
        services_.push_back(std::move(service));
        return ref;
    }
    template <class T, class Base>
    T& AddServiceAs(std::unique_ptr<T> service) {
        T& ref = *service;
        serviceIndex_[typeid(Base)] = service.get();
        serviceIndex_[typeid(T)] = service.get();
        services_.push_back(std::move(service));
        return ref;
    }

    /// A built, never-active copy of a template for reading its records (e.g. a pickup
    /// template's item); built once per device. nullptr for an unknown name.
    GameObject* Prototype(std::string_view templateName);

  private:
    void DoLoad(const std::string& name);
    void ServicesPhase(Phase phase);

    const Content& content_;
    DeviceConfig config_;
    Time time_;
    Random random_;
    Log log_;
    Settings settings_;
    std::vector<std::unique_ptr<DeviceService>> services_;
    std::unordered_map<std::type_index, DeviceService*> serviceIndex_;
    std::unique_ptr<Scene> scene_;
    std::unique_ptr<Scene> prototypes_;
    std::optional<std::string> pendingScene_;
    bool startedReported_ = false;
    bool inFrame_ = false;
    double fixedAccumulator_ = 0;
};

}  // namespace vz
