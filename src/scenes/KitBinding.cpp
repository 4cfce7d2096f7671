#include "scenes/KitBinding.h"

#include "match/GameController.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/FirstPersonInput.h"
#include "platform/input/Joystick.h"
#include "platform/input/LookPad.h"
#include "player/PlayerController.h"

namespace vz::scenes {

void KitBinding::Start() { gController = FindGameController(scene()); }

void KitBinding::Update() {
    // Found once: looking the match up by tag every frame would walk the whole forest.
    GameController* game = gController.get();
    PlayerController* me = game ? game->myPlayer.get() : nullptr;
    if (!me) return;
    auto* kit = me->gameObject().GetComponent<input::FirstPersonInput>();
    if (!kit || (kit->moveJoystick == joystick.get() && kit->lookPad == lookPad.get())) return;
    kit->moveJoystick = joystick;
    kit->lookPad = lookPad;
}

}  // namespace vz::scenes
