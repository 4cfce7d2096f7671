#include "creature/CreatureEntrance.h"

#include "creature/AnimalController.h"
#include "match/GameController.h"
#include "platform/engine/Device.h"
#include "platform/engine/Scene.h"
#include "platform/net/NetClient.h"

namespace vz {

void CreatureEntrance::Start() { StartRoutine(Enter()); }

bool CreatureEntrance::CreaturePresent() const {
    for (const auto& o : scene().objects())
        if (auto* animal = o->GetComponent<AnimalController>();
            animal && animal->bigfoot && !o->destroyPending())
            return true;
    return false;
}

Routine CreatureEntrance::Enter() {
    bool begun = false;  // the partner was seen: the hunt is on, even if the partner leaves later
    const Ref<GameController> match = FindGameController(scene());
    for (;;) {
        co_await Seconds{retrySeconds};
        GameController* game = match.get();
        auto* net = net::NetClient::Of(device());
        if (!game || !net || !net->inRoom()) continue;
        // Already here: created by this device, or by the master before it left. Asked of the
        // animals themselves, not by tag: a resting creature hides its body.
        if (CreaturePresent()) co_return;
        begun = begun || game->otherPlayer || game->st;
        if (!begun || !net->isMasterClient()) continue;
        if (const auto point = game->GetHidePoint()) {
            if (net->Instantiate(creatureTemplate, *point, math::Identity(), 0, true)) co_return;
        }
    }
}

}  // namespace vz
