// Widget shorthands for the scene builders: a labelled button, a text, an input field, a
// faded group. Each returns the component so the builder can wire it into a field.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/GameObject.h"
#include "platform/engine/Math.h"

namespace vz::ui {
class Button;
class CanvasGroup;
class Image;
class InputField;
class Text;
}  // namespace vz::ui

namespace vz::scenes {

ui::Text& AddText(GameObject& parent, std::string name, const Vector2& at, const Vector2& size,
                  std::string text, int fontSize = 24);
/// A button with a label (its child "Text") that calls `onClick` while `owner` lives.
ui::Button& AddButton(GameObject& parent, std::string name, const Vector2& at, const Vector2& size,
                      std::string label, const Object& owner, std::function<void()> onClick);
ui::InputField& AddInputField(GameObject& parent, std::string name, const Vector2& at,
                              const Vector2& size, int characterLimit);
/// A panel with a group (for fading) and a backdrop image.
ui::CanvasGroup& AddPanel(GameObject& parent, std::string name, const Vector2& at,
                          const Vector2& size, const Color& backdrop);
ui::Image& AddImage(GameObject& parent, std::string name, const Vector2& at, const Vector2& size,
                    const Color& color);

}  // namespace vz::scenes
