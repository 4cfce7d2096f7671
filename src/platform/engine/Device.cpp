/*
 * Runs one device: its scene, the services around it and the frame that drives both. A scene
 * change asked for by name waits for the end of Step, so a frame finishes on the scene it began
 * with. Services get the input and network phases before the scene, and the render and send phases
 * after it. Templates are built once into a separate scene of inactive objects and looked up there
 * by name.
 */
#include "platform/engine/Device.h"

#include "platform/engine/Assert.h"

namespace vz {
namespace {
std::filesystem::path SettingsPath(const DeviceConfig& c) {
    const auto folder = c.preferenceFolder.empty() ? Settings::DefaultFolder() : c.preferenceFolder;
    return folder / c.settingsFile;
}
}  // namespace

Device::Device(const Content& content, DeviceConfig config)
    : content_(content),
      config_(std::move(config)),
      random_(config_.seed),
      log_(config_.name),
      settings_(SettingsPath(config_), log_) {}

Device::~Device() {
    // Services hear of the unloading while the scene still exists, and they outlive both scenes,
    // whose objects may call them while being destroyed.
    if (scene_) {
        for (auto& s : services_) s->OnSceneUnloading(*scene_);
    }
    scene_.reset();
    prototypes_.reset();
    services_.clear();
}

void Device::LoadScene(std::string name) {
    if (!content_.FindScene(name)) {
        log_.Error("scene '" + name + "' does not exist");
        return;
    }
    // A later request in the same frame replaces this one.
    pendingScene_ = std::move(name);
}

bool Device::LoadSceneNow(const std::string& name) {
    if (!content_.FindScene(name)) {
        log_.Error("scene '" + name + "' does not exist");
        return false;
    }
    // A programmer error: the frame's objects would be destroyed under it.
    if (!VZ_VERIFY(!inFrame_)) return false;
    // An immediate load also drops any request still waiting, which would otherwise replace this
    // scene after the next frame.
    pendingScene_.reset();
    DoLoad(name);
    return true;
}

// Callers have already checked that the name exists; the builder look-up is dereferenced
// unchecked.
void Device::DoLoad(const std::string& name) {
    if (scene_) {
        for (auto& s : services_) s->OnSceneUnloading(*scene_);
        scene_.reset();  // destroys every object (OnDisable, OnDestroy) and the systems
    }
    scene_ = std::make_unique<Scene>(*this, name);
    startedReported_ = false;
    {
        Scene::BuildScope build(*scene_);
        (*content_.FindScene(name))(*scene_);
    }
    for (auto& s : services_) s->OnSceneLoaded(*scene_);
}

void Device::ServicesPhase(Phase phase) {
    for (auto& s : services_) s->OnPhase(phase);
}

void Device::Step(float realDelta) {
    inFrame_ = true;
    time_.BeginFrame(realDelta);
    Scene* scene = scene_.get();

    ServicesPhase(Phase::Input);
    if (scene) scene->RunPhase(Phase::Input);
    ServicesPhase(Phase::Network);
    if (scene) scene->RunPhase(Phase::Network);

    if (scene) {
        scene->RunStarts();
        if (!startedReported_ && scene->started()) {
            startedReported_ = true;
            for (auto& s : services_) s->OnSceneStarted(*scene);
        }

        // Fixed-step physics: as many 50 Hz steps as this frame's game time needs.
        const float fixed = time_.fixedDeltaTime;
        fixedAccumulator_ += time_.deltaTime;
        // The remainder carries over: with steps of 0.02 s, a 0.05 s frame runs two and keeps
        // 0.01, so the next such frame runs three. The small tolerance stops rounding from
        // delaying a step that is due, and a zero step would never end the loop.
        while (fixed > 0 && fixedAccumulator_ + 1e-7 >= fixed) {
            fixedAccumulator_ -= fixed;
            scene->FixedStep(fixed);
        }

        scene->RunUpdates();
        scene->routines().ResumeTimed();
        scene->RunPhase(Phase::Navigation);
        scene->RunPhase(Phase::Animation);
        scene->RunLateUpdates();
        scene->RunPhase(Phase::Render);
    }
    ServicesPhase(Phase::Render);
    if (scene) {
        scene->routines().ResumeEndOfFrame();
        scene->FlushDestroyed();
        scene->RunPhase(Phase::Send);
    }
    ServicesPhase(Phase::Send);
    inFrame_ = false;

    if (pendingScene_) {
        const std::string name = std::move(*pendingScene_);
        // Cleared before loading, so a LoadScene made by the new scene's builder survives until
        // the next frame ends.
        pendingScene_.reset();
        DoLoad(name);
    }
}

GameObject* Device::Prototype(std::string_view templateName) {
    if (!prototypes_) prototypes_ = std::make_unique<Scene>(*this, "prototypes");
    // Only roots match, since a template's child may share another template's name.
    for (const auto& o : prototypes_->objects())
        if (o->name == templateName && o->transform().parent() == nullptr) return o.get();
    const auto* builder = content_.FindTemplate(templateName);
    if (!builder) return nullptr;
    GameObject* root = nullptr;
    {
        Scene::BuildScope build(*prototypes_);
        root = &prototypes_->CreateObject(std::string(templateName));
        (*builder)(*root);
        root->SetActive(false);  // never enabled, never started
    }
    return root;
}

}  // namespace vz
