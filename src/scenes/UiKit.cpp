/*
 * Builds widgets under a parent object: each function has ui::CreateRect make a named rect, adds
 * components to that rect's GameObject and returns a reference to one of them for further setup.
 * AddButton also calls AddText, so its label is a separate child object. Nothing is kept here
 * between calls.
 */
#include "scenes/UiKit.h"

#include "platform/audio/AudioSource.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "scenes/Sounds.h"

namespace vz::scenes {

ui::Text& AddText(GameObject& parent, std::string name, const Vector2& at, const Vector2& size,
                  std::string text, int fontSize) {
    ui::RectTransform& rect = ui::CreateRect(parent, std::move(name), at, size);
    auto& t = rect.gameObject().AddComponent<ui::Text>();
    t.text = std::move(text);
    t.fontSize = fontSize;
    return t;
}

ui::Button& AddButton(GameObject& parent, std::string name, const Vector2& at, const Vector2& size,
                      std::string label, const Object& owner, std::function<void()> onClick) {
    ui::RectTransform& rect = ui::CreateRect(parent, std::move(name), at, size);
    GameObject& o = rect.gameObject();
    auto& backdrop = o.AddComponent<ui::Image>();
    backdrop.color = Color(0.12f, 0.16f, 0.12f, 0.85f);
    auto& button = o.AddComponent<ui::Button>();
    // A tick under the finger for every tap that lands.
    auto& click = o.AddComponent<audio::AudioSource>();
    // The lambda holds a reference to the AudioSource on this same object, so the listener is tied
    // to the button's object and not to the caller's owner.
    button.onClick.AddListener(o, [&click] { click.PlayOneShot(sounds::UiClick()); });
    // Invoking an empty std::function throws, so a null handler is never registered; such a button
    // still makes its tick.
    if (onClick) button.onClick.AddListener(owner, std::move(onClick));
    // The label's rect has the button's own size and takes AddText's default font size of 24.
    AddText(o, "Text", {0, 0}, size, std::move(label));
    return button;
}

ui::InputField& AddInputField(GameObject& parent, std::string name, const Vector2& at,
                              const Vector2& size, int characterLimit) {
    ui::RectTransform& rect = ui::CreateRect(parent, std::move(name), at, size);
    GameObject& o = rect.gameObject();
    auto& backdrop = o.AddComponent<ui::Image>();
    backdrop.color = Color(1, 1, 1, 0.9f);
    auto& field = o.AddComponent<ui::InputField>();
    field.characterLimit = characterLimit;
    return field;
}

// The image and the group share one object, and the group is what comes back, so the backdrop
// colour has to be right at the call.
ui::CanvasGroup& AddPanel(GameObject& parent, std::string name, const Vector2& at,
                          const Vector2& size, const Color& backdrop) {
    ui::RectTransform& rect = ui::CreateRect(parent, std::move(name), at, size);
    GameObject& o = rect.gameObject();
    auto& image = o.AddComponent<ui::Image>();
    image.color = backdrop;
    return o.AddComponent<ui::CanvasGroup>();
}

ui::Image& AddImage(GameObject& parent, std::string name, const Vector2& at, const Vector2& size,
                    const Color& color) {
    ui::RectTransform& rect = ui::CreateRect(parent, std::move(name), at, size);
    auto& image = rect.gameObject().AddComponent<ui::Image>();
    image.color = color;
    return image;
}

}  // namespace vz::scenes
