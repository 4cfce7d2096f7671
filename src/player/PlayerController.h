// The player character, on the object the match creates from "Player". Each device owns one
// (myPlayer) and holds a copy of the partner's (otherPlayer); the same component runs on both
// and first asks whether its object is owned here.
#pragma once

#include <memory>
#include <vector>

#include "match/Item.h"
#include "platform/engine/Component.h"
#include "platform/engine/Content.h"
#include "platform/engine/Math.h"
#include "platform/engine/Ref.h"
#include "platform/physics/RaycastHit.h"

namespace vz::anim {
class Animator;
}
namespace vz::render {
class Camera;
}
namespace vz::physics {
class Collider;
}
namespace vz::audio {
class AudioClip;
class AudioSource;
}  // namespace vz::audio

namespace vz {

class GameController;
class PickupController;

class PlayerController : public Component {
public:
    Ref<anim::Animator> anim;
    /// The first-person camera; its object also carries the flashlight, a box collider and a
    /// nav obstacle (both normally off).
    Ref<render::Camera> playerCamera;
    /// 0: pick-up sound, 1: fall sound, 2: the creature waking.
    std::vector<std::shared_ptr<const audio::AudioClip>> fxs;
    /// Hurt sounds; one at random per hit.
    std::vector<std::shared_ptr<const audio::AudioClip>> hits;
    Ref<audio::AudioSource> audioSourceForHands;
    Ref<audio::AudioSource> audioSource;
    Template muzzleRifle;
    Template muzzleRifleForFriend;
    /// The camera's normal parent.
    Ref<GameObject> playerHead;
    Ref<GameObject> flareBarrel;
    Ref<GameObject> rifleBarrel;
    /// Third-person body models, by model id.
    std::vector<Ref<GameObject>> characters;
    /// First-person hand rigs, by model id.
    std::vector<Ref<GameObject>> hands;
    Ref<anim::Animator> handsAnimator;
    /// 0 the rifle, 1 the flare gun, 2 and up placeable items; parallel to the HUD's slots.
    std::vector<Item> inventory;
    int32_t medicCount = 0;
    bool flashlight = false;
    /// On the ground (knocked down or dead); only set on the owning device's copy.
    bool knocked = false;
    /// 100 at start and at most; may go below 0.
    float currHp = 100;
    /// Stands in for the character capsule while the player lies on the ground.
    Ref<physics::Collider> ccSimulator;
    /// Character model: 0 for the master client's player, 1 for the other.
    int32_t modelId = 0;
    Ref<GameObject> _bp;
    bool building = false;
    /// Per-axis factors for the surface normal when a placement preview is aligned.
    Vector3 m{1, 1, 1};

    /// This device owns the object (it is myPlayer here).
    bool IsMine() const;

    void Start() override;

private:
    void SetUpLocal();
    void SetUpPartnerCopy();

    Ref<GameController> gController;
    physics::RaycastHit interactiveHit;
    Ref<PickupController> currPickup;
};

}  // namespace vz
