/*
 * Remembers which pointer pressed the button and clicks when that same pointer lifts over it;
 * Click checks IsInteractable again, so a button locked during the press runs nothing.
 */
#include "platform/ui/Button.h"

#include "platform/engine/GameObject.h"
#include "platform/ui/UiQueries.h"

namespace vz::ui {

bool Button::IsInteractable() const {
    return interactable && isActiveAndEnabled() && ShownOnCanvas(gameObject()) &&
           GroupsAllowInteraction(gameObject());
}

bool Button::Click() {
    if (!IsInteractable()) return false;
    onClick.Invoke();
    return true;
}

void Button::OnPointerDown(const PointerEvent& e) {
    if (IsInteractable()) pressedBy_ = e.pointerId;
}

void Button::OnPointerUp(const PointerEvent& e) {
    const bool mine = pressedBy_ == e.pointerId;
    // Cleared before Click, so handlers already see pressed() as false.
    if (mine) pressedBy_ = kNoPointer;
    if (mine && e.overTarget && !e.cancelled) Click();
}

}  // namespace vz::ui
