/*
 * Tests whether a sphere could show this frame by comparing its distance from gathered positions
 * with the fog's reach. The first MaySee call of a frame runs Refresh, and later calls reuse its
 * result. Movement after that first call therefore goes unnoticed until the next frame.
 */
#include "scenes/Viewpoints.h"

#include <cmath>

#include "match/GameController.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/render/RenderSettings.h"
#include "player/PlayerController.h"

namespace vz::scenes {

Viewpoints& Viewpoints::Of(Scene& scene) { return scene.AddSystem<Viewpoints>(scene); }

void Viewpoints::Refresh() {
    frame_ = scene_.device().time().frameCount;
    // Set before the early return below, so that without fog or a local player MaySee answers
    // true.
    anywhere_ = true;
    points_.clear();
    if (!game_) game_ = FindGameController(scene_);
    const GameController* game = game_.get();
    const render::RenderSettings& settings = render::RenderSettings::Of(scene_);
    // The sky moves the fog every frame; gathered once a frame, after the updates.
    if (!game || !game->myPlayer || !settings.fog || !std::isfinite(settings.fogEndDistance))
        return;
    anywhere_ = false;
    reach_ = settings.fogEndDistance + kEyeMargin;
    for (const PlayerController* p : {game->myPlayer.get(), game->otherPlayer.get()})
        if (p) points_.push_back(p->transform().position());
    if (const GameObject* c = game->loadCamera.get()) points_.push_back(c->transform().position());
    for (const Ref<GameObject>& placed : game->cams)
        if (const GameObject* c = placed.get()) points_.push_back(c->transform().position());
}

bool Viewpoints::MaySee(const Vector3& point, float radius) {
    if (frame_ != scene_.device().time().frameCount) Refresh();
    if (anywhere_) return true;
    const float reach = reach_ + radius;
    // Squaring would lose the sign: a fog end of -20 with radius 1 gives -20 + 5 + 1 = -14, and
    // 196 would accept points within 14 metres.
    if (reach <= 0) return false;  // a fog that ends before the eye hides everything
    for (const Vector3& p : points_) {
        const Vector3 d = point - p;
        if (glm::dot(d, d) < reach * reach) return true;
    }
    return false;
}

}  // namespace vz::scenes
