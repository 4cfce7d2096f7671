/*
 * Puts two devices into one match and gives the player tests their means to act on it. `SetUp` has
 * to succeed before any helper is used, because the helpers dereference each device's game,
 * players and HUD. It waits for both loaders to close, then fills the gaps in each HUD. After that
 * a test turns the camera, sends a bite through a player's network view, or syncs colliders it has
 * moved, and steps the rig to see the effect.
 */
#include "PlayerRig.h"

#include "match/NetMessages.h"
#include "platform/engine/Scene.h"
#include "platform/input/CameraLook.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace vz::test {

namespace {

/// The widgets of the HUD this test reads, where the scene does not have them.
void CompleteHud(Scene& scene, CanvasController& hud) {
    GameObject& root = hud.gameObject();
    // Each widget is made only where its pointer is null, so those the scene supplies are kept.
    if (!hud.standUpLayer) {
        hud.standUpLayer = &scene.CreateObject("StandUpLayer", &root.transform());
        hud.standUpLayer->SetActive(false);
    }
    if (!hud.standUpBar)
        hud.standUpBar =
            &scene.CreateObject("StandUpBar", &root.transform()).AddComponent<ui::Image>();
    if (!hud.bloodGroup)
        hud.bloodGroup =
            &scene.CreateObject("BloodGroup", &root.transform()).AddComponent<ui::CanvasGroup>();
    if (!hud.deadLayer) {
        GameObject& dead = scene.CreateObject("DeadLayer", &root.transform());
        hud.deadLayer = &dead.AddComponent<ui::CanvasGroup>();
        hud.deadLayer->alpha = 0;
        // The HUD gets no pointer to this button; it can be reached only as a child of the dead
        // layer.
        scene.CreateObject("RestartButton", &dead.transform())
            .AddComponent<ui::Button>()
            .interactable = false;
        dead.SetActive(false);
    }
    if (hud.inventorySlots.empty()) {
        for (int i = 0; i < 6; ++i) {
            Slot slot;
            GameObject& button = scene.CreateObject("Slot" + std::to_string(i), &root.transform());
            slot.slotButton = &button.AddComponent<ui::Button>();
            // The slot keeps no pointer to this text either. It is created before the status text,
            // which makes it the first text under the button.
            scene.CreateObject("Count", &button.transform()).AddComponent<ui::Text>();
            GameObject& status = scene.CreateObject("Status", &button.transform());
            slot.statusText =
                &scene.CreateObject("StatusText", &status.transform()).AddComponent<ui::Text>();
            // Starts hidden, so a slot shows no notice until the player code switches one on.
            status.SetActive(false);
            slot.statusLight = &status;
            hud.inventorySlots.push_back(slot);
        }
    }
    if (!hud.pickupText)
        hud.pickupText =
            &scene.CreateObject("PickupText", &root.transform()).AddComponent<ui::Text>();
    if (!hud.pickupButton)
        hud.pickupButton = &scene.CreateObject("PickupButton", &root.transform());
    if (!hud.buildButton) {
        hud.buildButton = &scene.CreateObject("BuildButton", &root.transform());
        hud.buildButton->AddComponent<ui::Button>();
    }
}

}  // namespace

void PlayerMatch::SetUp() {
    rig_.AddDevice("A");
    rig_.AddDevice("B");
    ASSERT_TRUE(rig_.MeetInMatch());
    // An active loader means that device is still loading, so both are awaited before the HUDs are
    // touched.
    ASSERT_TRUE(rig_.StepUntil([&] {
        return !Game(0).loader->gameObject().activeSelf() &&
               !Game(1).loader->gameObject().activeSelf();
    }));
    for (size_t i = 0; i < 2; ++i) CompleteHud(SceneOf(i), Hud(i));
    rig_.Step();
}

void PlayerMatch::Bite(size_t owner, float damage, bool knock, size_t from) {
    // With `owner` 1 and `from` 0 this is device 0's partner copy. The call still reaches both
    // devices, with a bite point 3 metres along +z from the player.
    PlayerController& bitten = PlayerOf(owner, from);
    bitten.gameObject().GetComponent<net::NetworkView>()->RPC(
        msg::kOnGetDamage, net::Target::All, damage, knock,
        bitten.transform().position() + Vector3(0, 0, 3));
}

void PlayerMatch::Aim(size_t i, float pitch, float yaw) {
    // The look component would put its own pitch back on the next frame.
    if (auto* look = Me(i).gameObject().GetComponent<input::CameraLook>()) look->SetEnabled(false);
    // The body takes only the yaw and stays upright, while the camera takes pitch and yaw. The
    // body goes first so that turning it cannot disturb a camera parented to it.
    Me(i).transform().SetRotation(math::Euler(0, yaw, 0));
    Me(i).playerCamera->transform().SetRotation(math::Euler(pitch, yaw, 0));
}

void PlayerMatch::SyncPhysics(size_t i) { physics::PhysicsWorld::Of(SceneOf(i)).SyncTransforms(); }

}  // namespace vz::test
