// A control that runs its bound handlers when tapped: pressed on it and released over it. A
// finger reaches it through a graphic (an image) on its object or on a child.
#pragma once

#include "platform/engine/Component.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/UiEvent.h"

namespace vz::ui {

class Button final : public Component, public PointerHandler {
  public:
    bool interactable = true;
    UiEvent onClick;

    /// Enabled on an active object, interactable, no group above forbidding it, and drawn on
    /// an enabled canvas: what a player could tap.
    bool IsInteractable() const;
    /// A tap from code (tests, bots): runs the handlers when IsInteractable(), like a finger
    /// would. Returns whether they ran.
    bool Click();
    /// A finger is holding it down.
    bool pressed() const { return pressedBy_ != kNoPointer; }

    void OnPointerDown(const PointerEvent& e) override;
    void OnPointerUp(const PointerEvent& e) override;
    void OnDisable() override { pressedBy_ = kNoPointer; }

  private:
    static constexpr int kNoPointer = -1000000;
    int pressedBy_ = kNoPointer;
};

}  // namespace vz::ui
