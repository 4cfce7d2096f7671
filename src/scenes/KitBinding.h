// Hands the HUD's movement stick and look pad to the local player's touch kit once that player
// is in the scene (the player template cannot name scene widgets).
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz::input {
class Joystick;
class LookPad;
}  // namespace vz::input

namespace vz {
class GameController;
}

namespace vz::scenes {

class KitBinding final : public Component {
  public:
    Ref<input::Joystick> joystick;
    Ref<input::LookPad> lookPad;

    void Start() override;
    void Update() override;

  private:
    Ref<GameController> gController;
};

}  // namespace vz::scenes
