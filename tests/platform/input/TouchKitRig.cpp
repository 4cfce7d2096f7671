/*
 * Registers the input service, builds the on-screen controls, then builds the player and hands its
 * input component the stick and look pad made just before. That order matters, because the wiring
 * copies the joystick, lookPad and camera pointers and would otherwise copy null.
 */
#include "TouchKitRig.h"

#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiBuild.h"

namespace vz::input::test {

TouchKitRig::TouchKitRig() {
    input = &t.device->AddService(std::make_unique<InputService>(*t.device));
    Scene& s = t.scene();

    controllerCanvas = &ui::CreateCanvas(s, "controllerCanvas");
    // Offsets count from the screen centre (640, 360): {-440, -160} lands on kStickCentre (200,
    // 200), and the button's {560, -280} on kFirePoint (1200, 80).
    ui::RectTransform& stick =
        ui::CreateRect(*controllerCanvas, "movePad", {-440, -160}, {300, 300});
    stick.gameObject().AddComponent<ui::Image>();
    joystick = &stick.gameObject().AddComponent<Joystick>();
    ui::RectTransform& pad = ui::CreateRect(*controllerCanvas, "lookPad", {320, 0}, {600, 720});
    pad.gameObject().AddComponent<ui::Image>().color = colors::clear;
    lookPad = &pad.gameObject().AddComponent<LookPad>();
    ui::RectTransform& btn =
        ui::CreateRect(*controllerCanvas, "fireButton", {560, -280}, {100, 100});
    btn.gameObject().AddComponent<ui::Image>();
    fire = &btn.gameObject().AddComponent<ui::Button>();
    // The listener captures this, so the rig must not be moved or copied.
    fire->onClick.AddListener([this] { ++fireClicks; });

    player = &s.CreateObject("Player");
    camera = &s.CreateObject("playerCamera", &player->transform());
    camera->transform().SetLocalPosition({0, 1.6f, 0});
    kitInput = &player->AddComponent<FirstPersonInput>();
    kitInput->moveJoystick = joystick;
    kitInput->lookPad = lookPad;
    movement = &player->AddComponent<MovementController>();
    look = &player->AddComponent<CameraLook>();
    look->pitchTarget = camera;
    footsteps = &player->AddComponent<Footsteps>();
}

}  // namespace vz::input::test
