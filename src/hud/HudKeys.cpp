#include "hud/HudKeys.h"

#include <array>

#include "hud/CanvasController.h"
#include "match/GameController.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/InputService.h"
#include "platform/input/LookPad.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "player/PlayerController.h"

namespace vz {

namespace {

using input::Key;

constexpr std::array kSlotKeys{Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5, Key::Num6};

/// A tap from the keyboard; false when the control is not there to be tapped.
bool Press(ui::Button* button) { return button && button->Click(); }
bool Press(GameObject* control) { return control && Press(control->GetComponent<ui::Button>()); }

}  // namespace

void HudKeys::Update() {
    const input::InputService* in = input::InputService::Of(device());
    CanvasController* controls = hud.get();
    if (!in || !controls) return;
    ui::EventSystem& events = ui::EventSystem::Of(scene());
    ui::InputField* chat = game ? game->chatField.get() : nullptr;
    const bool typing = chat && events.selected() == chat;
    const bool wasTyping = chatHadKeys_;
    chatHadKeys_ = typing;

    // Enter already took the keyboard from the field in the input phase; the line goes out here.
    if (wasTyping && !typing && in->GetKeyDown(Key::Enter)) {
        Press(sendButton.get());
        return;
    }
    if (typing) {
        if (in->GetKeyDown(Key::Escape)) {
            events.Select(nullptr);
            chatHadKeys_ = false;
        }
        return;  // every other key is typing
    }
    if (in->GetKeyDown(Key::Escape)) Press(closeCameraButton.get());
    if (in->GetKeyDown(Key::T) && chat && chat->IsInteractable()) {
        events.Select(chat);
        chatHadKeys_ = true;
        return;
    }

    for (size_t i = 0; i < kSlotKeys.size() && i < controls->inventorySlots.size(); ++i)
        if (in->GetKeyDown(kSlotKeys[i])) Press(controls->inventorySlots[i].slotButton.get());

    bool fire = in->GetKeyDown(Key::F);
    if (in->GetMouseButtonDown(input::MouseButton::Left) && lookPad) {
        // Only a click on the open view: one on a control is that control's.
        const ui::Graphic* under = events.Raycast(in->mouseDownPosition(input::MouseButton::Left));
        fire = fire || (under && &under->gameObject() == &lookPad->gameObject());
    }
    if (fire) Press(controls->fireButton.get());
    if (in->GetKeyDown(Key::R)) Press(controls->reloadButton.get());
    if (in->GetKeyDown(Key::E)) {
        // While placing, E puts the item down (only where the place button allows it).
        const PlayerController* me = game ? game->myPlayer.get() : nullptr;
        const bool placing = me && me->building;
        if (placing || !Press(controls->pickupButton.get())) Press(controls->buildButton.get());
    }
    if (in->GetKeyDown(Key::H)) Press(controls->medkitButton.get());
}

}  // namespace vz
