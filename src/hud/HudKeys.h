// The desktop's keys and mouse for the match: each key presses the on-screen control it stands
// for, so it does exactly what a tap there would, and nothing while that control is hidden or
// locked (knocked down, the camera viewer open, nothing in hand to fire).
//   1-6 hotbar slots · F or a left click on the open view: fire · R reload · E take or place
//   H heal · T chat, Enter sends, Esc leaves the chat field or closes the camera viewer
#pragma once

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace vz::ui {
class Button;
}
namespace vz::input {
class LookPad;
}

namespace vz {

class CanvasController;
class GameController;

class HudKeys final : public Component {
  public:
    Ref<CanvasController> hud;
    Ref<GameController> game;
    /// The look area under the HUD: a left click that lands on it, on no control, fires.
    Ref<input::LookPad> lookPad;
    Ref<ui::Button> sendButton;
    Ref<ui::Button> closeCameraButton;

    void Update() override;

  private:
    /// The chat field held the keyboard at the end of the last frame.
    bool chatHadKeys_ = false;
};

}  // namespace vz
