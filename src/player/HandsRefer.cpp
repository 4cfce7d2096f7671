/*
 * Two messages bound at construction end in the player's Shot and Reload, through a reference
 * looked up once in Start.
 */
#include "player/HandsRefer.h"

#include "match/AnimatorNames.h"
#include "platform/engine/GameObject.h"
#include "player/PlayerController.h"

namespace vz {

HandsRefer::HandsRefer() {
    BindMessage(animator::kShotEvent.str(), [this] { Shot(); });
    BindMessage(animator::kReloadEvent.str(), [this] { Reload(); });
}

void HandsRefer::Start() {
    playerController = gameObject().GetComponentInParent<PlayerController>();
}

void HandsRefer::Shot() {
    // Before Start, or with no player found, the message is dropped.
    if (PlayerController* p = playerController.get()) p->Shot();
}

void HandsRefer::Reload() {
    if (PlayerController* p = playerController.get()) p->Reload();
}

}  // namespace vz
