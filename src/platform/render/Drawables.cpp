#include "platform/render/Drawables.h"

#include <algorithm>

#include "platform/engine/Assert.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/Camera.h"
#include "platform/render/InstancedRenderer.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"

namespace vz::render {

Drawables& Drawables::Of(Scene& scene) { return scene.AddSystem<Drawables>(); }

Drawables* Drawables::Find(const Scene& scene) { return scene.GetSystem<Drawables>(); }

Drawables::Key Drawables::KeyOf(const Component& c) {
    return {c.gameObject().serial(), c.serial()};
}

template <class T>
void Drawables::List<T>::Add(const T& item) {
    const Key key = KeyOf(item);
    // Mostly the newest component of the scene: the end of the list.
    const auto at = std::upper_bound(keys_.begin(), keys_.end(), key);
    const auto i = at - keys_.begin();
    if (at != keys_.begin() && !(*(at - 1) < key)) {
        // Its own key is there already: a hole it left, or itself (never twice).
        const T*& slot = slots_[static_cast<size_t>(i - 1)];
        VZ_ASSERT(slot == nullptr || slot == &item);
        if (slot == nullptr) --holes_;
        slot = &item;
    } else {
        keys_.insert(at, key);
        slots_.insert(slots_.begin() + i, &item);
    }
}

template <class T>
void Drawables::List<T>::Remove(const T& item) {
    const Key key = KeyOf(item);
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    if (at == keys_.end() || key < *at) return;
    const auto i = static_cast<size_t>(at - keys_.begin());
    if (slots_[i] != &item) return;
    slots_[i] = nullptr;
    // Swept when read; a scene nobody draws (a headless device) sweeps here once holes are
    // half the list, so they cannot pile up over a long match.
    if (++holes_ * 2 > slots_.size()) Items();
}

template <class T>
const std::vector<const T*>& Drawables::List<T>::Items() {
    if (holes_ == 0) return slots_;
    size_t kept = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) continue;
        keys_[kept] = keys_[i];
        slots_[kept] = slots_[i];
        ++kept;
    }
    keys_.resize(kept);
    slots_.resize(kept);
    holes_ = 0;
    return slots_;
}

void Drawables::Add(const Camera& camera) { cameras_.Add(camera); }
void Drawables::Remove(const Camera& camera) { cameras_.Remove(camera); }
void Drawables::Add(const Light& light) { lights_.Add(light); }
void Drawables::Remove(const Light& light) { lights_.Remove(light); }
void Drawables::Add(const MeshRenderer& renderer) { meshes_.Add(renderer); }
void Drawables::Remove(const MeshRenderer& renderer) { meshes_.Remove(renderer); }
void Drawables::Add(const InstancedRenderer& renderer) { instanced_.Add(renderer); }
void Drawables::Remove(const InstancedRenderer& renderer) { instanced_.Remove(renderer); }

namespace {

template <class T>
void File(const T& c) {
    Drawables::Of(c.scene()).Add(c);
}
// Find, not Of: a scene being torn down must not make its lists again.
template <class T>
void Unfile(const T& c) {
    if (Drawables* d = Drawables::Find(c.scene())) d->Remove(c);
}

}  // namespace

void Camera::OnEnable() { File(*this); }
void Camera::OnDisable() { Unfile(*this); }
void Light::OnEnable() { File(*this); }
void Light::OnDisable() { Unfile(*this); }
void MeshRenderer::OnEnable() { File(*this); }
void MeshRenderer::OnDisable() { Unfile(*this); }
void InstancedRenderer::OnEnable() { File(*this); }
void InstancedRenderer::OnDisable() { Unfile(*this); }

const std::vector<const Camera*>& Drawables::cameras() { return cameras_.Items(); }
const std::vector<const Light*>& Drawables::lights() { return lights_.Items(); }
const std::vector<const MeshRenderer*>& Drawables::meshRenderers() { return meshes_.Items(); }
const std::vector<const InstancedRenderer*>& Drawables::instancedRenderers() {
    return instanced_.Items();
}

}  // namespace vz::render
