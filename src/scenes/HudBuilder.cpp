#include "scenes/HudBuilder.h"

#include <memory>
#include <string>

#include "hud/CanvasController.h"
#include "hud/HudKeys.h"
#include "hud/MapController.h"
#include "hud/Scaler.h"
#include "match/Banner.h"
#include "match/GameController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Scene.h"
#include "platform/input/Joystick.h"
#include "platform/input/LookPad.h"
#include "platform/render/Texture.h"
#include "platform/terrain/Forest.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectMask.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "platform/ui/VerticalLayout.h"
#include "protocol/TextLimits.h"
#include "scenes/GameContent.h"
#include "scenes/GameData.h"
#include "scenes/HudLayout.h"
#include "scenes/KitBinding.h"
#include "scenes/Pictures.h"
#include "scenes/Sounds.h"
#include "scenes/UiKit.h"

namespace vz::scenes {

namespace {

const Color kBarRed{0.8f, 0.1f, 0.1f, 1};
const Color kAlert{1, 0.25f, 0.1f, 1};

ui::SpriteRef Portrait(const char* name, int model) {
    auto s = std::make_shared<ui::Sprite>();
    s->name = name;
    s->texture = PortraitTexture(model);
    return s;
}

/// Hangs a freshly made element from its box's anchor.
ui::RectTransform& Place(ui::RectTransform& rect, const HudBox& box) {
    rect.SetAnchors(box.anchor, box.anchor);
    rect.SetSizeDelta(box.size);
    rect.SetAnchoredPosition(box.at);
    return rect;
}
ui::RectTransform& Place(GameObject& o, const HudBox& box) {
    return Place(*o.GetComponent<ui::RectTransform>(), box);
}

ui::RectTransform& Rect(GameObject& parent, std::string name, const HudBox& box) {
    return Place(ui::CreateRect(parent, std::move(name), box.at, box.size), box);
}

/// Covers the whole of its parent.
ui::RectTransform& Stretched(GameObject& parent, std::string name) {
    ui::RectTransform& r = ui::CreateRect(parent, std::move(name), {0, 0}, {0, 0});
    r.SetAnchors({0, 0}, {1, 1});
    r.SetSizeDelta({0, 0});
    r.SetAnchoredPosition({0, 0});
    return r;
}

ui::Button& Button(GameObject& parent, const std::string& name, const HudLayout& layout,
                   std::string label, const Object& owner, std::function<void()> onClick,
                   bool shown = true) {
    const HudBox& box = layout[name];
    ui::Button& b =
        AddButton(parent, name, box.at, box.size, std::move(label), owner, std::move(onClick));
    Place(b.gameObject(), box);
    b.gameObject().SetActive(shown);
    return b;
}

enum class Shows { Always, ComesAndGoes };

/// A quick grow-and-settle when pressed. A button the HUD hides and shows also pops up as it
/// appears: a pulse cut short by hiding is then reset, not left half done (which would keep
/// the pulse from ever starting again).
void PulseOnPress(ui::Button& button, Shows shows = Shows::Always) {
    auto& pulse = button.gameObject().AddComponent<Scaler>();
    pulse.firstState = {1.15f, 1.15f, 1};
    pulse.secondState = {0.92f, 0.92f, 1};
    pulse.scaleSpeed = 3;
    pulse.onStart = shows == Shows::ComesAndGoes;
    // A pulse that pops the button up plays the button's sound with it: the tick of a tap.
    if (pulse.onStart)
        if (auto* sound = button.gameObject().GetComponent<audio::AudioSource>())
            sound->clip = sounds::UiClick();
    button.onClick.AddListener(pulse, [&pulse] { pulse.Animation(); });
}

ui::Image& Bar(GameObject& parent, const std::string& name, const HudBox& box, const Color& color) {
    ui::Image& back = AddImage(parent, name + "Back", box.at, box.size, Color(0, 0, 0, 0.45f));
    Place(back.gameObject(), box);
    back.raycastTarget = false;
    ui::Image& bar = AddImage(back.gameObject(), name, {0, 0}, box.size, color);
    bar.type = ui::Image::Type::Filled;
    bar.raycastTarget = false;
    return bar;
}

/// The picture of what a hotbar slot holds; both firearms are weapons, told apart by their
/// slot (0 the rifle, 1 the flare gun).
ItemIcon SlotIcon(size_t slot, ItemType type) {
    switch (type) {
        case ItemType::Weapon:
            return slot == 1 ? ItemIcon::FlareGun : ItemIcon::Rifle;
        case ItemType::Amo:
        case ItemType::Flare:
            return ItemIcon::Ammunition;
        case ItemType::Medic:
            return ItemIcon::Medkit;
        case ItemType::Camera:
            return ItemIcon::Camera;
        case ItemType::Trap:
            return ItemIcon::Trap;
        case ItemType::Meat:
            return ItemIcon::Meat;
        case ItemType::SignalRocket:
            return ItemIcon::SignalRocket;
        case ItemType::Flashlight:
            return ItemIcon::Flashlight;
    }
    return ItemIcon::Rifle;
}

ui::SpriteRef IconSprite(ItemIcon icon) {
    auto s = std::make_shared<ui::Sprite>();
    s->name = "icon" + std::to_string(static_cast<int>(icon));
    s->texture = ItemIconTexture(icon);
    return s;
}

/// Puts the item's picture on an action button, its label shrunk to a strip along the bottom.
void AddIcon(ui::Button& button, ItemIcon icon) {
    GameObject& o = button.gameObject();
    const Vector2 size = o.GetComponent<ui::RectTransform>()->sizeDelta();
    if (Transform* label = o.transform().Find("Text")) {
        auto& rect = *label->gameObject().GetComponent<ui::RectTransform>();
        rect.SetSizeDelta({size.x, size.y * 0.3f});
        rect.SetAnchoredPosition({0, -size.y * 0.35f});
        auto& text = *label->gameObject().GetComponent<ui::Text>();
        text.fontSize = std::max(12, static_cast<int>(size.y * 0.2f));
    }
    const float side = size.y * 0.62f;
    ui::Image& image = AddImage(o, "Icon", {0, size.y * 0.12f}, {side, side}, colors::white);
    image.sprite = IconSprite(icon);
    image.raycastTarget = false;
}

/// One hotbar slot: the button; its first child holds the item's picture and, second, the
/// count; then the selection light and the self-hiding notice.
Slot BuildSlot(GameObject& hotbar, CanvasController& hud, const HudLayout& layout, size_t index,
               size_t slots, const Item& item) {
    HudBox box = layout["Slot"];
    const float first = -0.5f * static_cast<float>(slots - 1);
    box.at += layout.slotStep * (first + static_cast<float>(index));
    Slot slot;
    slot.slotType = item.type;
    slot.animationId = static_cast<int32_t>(index) + 1;  // 0 is empty hands
    const int32_t id = static_cast<int32_t>(index);
    // No label of its own: the count under the frame says what the slot holds.
    GameObject& o = Rect(hotbar, "Slot" + std::to_string(index), box).gameObject();
    o.AddComponent<ui::Image>().color = Color(0.12f, 0.16f, 0.12f, 0.85f);
    auto& button = o.AddComponent<ui::Button>();
    button.onClick.AddListener(hud, [&hud, id] { hud.OnSlot(id); });
    slot.slotButton = &button;
    PulseOnPress(button);

    GameObject& frame = Stretched(o, "Frame").gameObject();
    ui::Image& icon = AddImage(frame, "Icon", {0, 8}, box.size * 0.6f, colors::white);
    icon.sprite = IconSprite(SlotIcon(index, item.type));
    icon.raycastTarget = false;
    ui::Text& count =
        AddText(frame, "Count", {0, -box.size.y * 0.5f + 12}, {box.size.x, 22}, "", 18);
    count.alignment = ui::Text::Alignment::MiddleCenter;

    ui::Image& light =
        AddImage(o, "Backlight", {0, 0}, box.size + Vector2(8, 8), Color(1, 0.9f, 0.3f, 0.35f));
    light.raycastTarget = false;
    light.gameObject().SetActive(false);
    slot.backlight = &light;

    ui::Text& notice =
        AddText(o, "StatusLight", {0, box.size.y * 0.5f + 14}, {box.size.x + 20, 24}, "", 18);
    notice.color = Color(1, 0.85f, 0.3f, 1);
    GameObject& noticeObject = notice.gameObject();
    noticeObject.SetActive(false);  // settings first, then its first showing starts the pulse
    auto& pulse = noticeObject.AddComponent<Scaler>();
    pulse.firstState = {1.25f, 1.25f, 1};
    pulse.secondState = {0.9f, 0.9f, 1};
    pulse.scaleSpeed = 3;
    pulse.loopDelay = 1.5f;
    pulse.onStart = true;
    pulse.chik = true;
    slot.statusLight = &noticeObject;
    slot.statusText = &notice;
    return slot;
}

ui::Button& BuildCameraViewer(GameObject& clear, CanvasController& hud, const HudLayout& layout) {
    GameObject& viewer = Stretched(clear, "CameraLayer").gameObject();
    hud.cameraLayer = &viewer;
    {
        // First child, so the viewer's buttons lie over its look pad.
        GameObject& pad = Stretched(viewer, "LookpadCamera").gameObject();
        pad.AddComponent<ui::Image>().color = Color(0, 0, 0, 0);
        hud.lookpadCamera = &pad.AddComponent<input::LookPad>();
    }
    HudBox box = layout["CameraButtons"];
    for (int i = 0; i < layout.cameraButtonCount; ++i) {
        const std::string name = "CameraButton" + std::to_string(i);
        ui::Button& b = AddButton(viewer, name, box.at, box.size, "cam " + std::to_string(i + 1),
                                  hud, [&hud, i] { hud.OnCamera(i); });
        Place(b.gameObject(), box);
        // The alert check tints these white, or in the alert's colour: dark letters read on both.
        b.gameObject().GetComponent<ui::Image>()->color = colors::white;
        if (auto* label = b.gameObject().GetComponentInChildren<ui::Text>())
            label->color = Color(0.08f, 0.08f, 0.08f, 1);
        b.gameObject().SetActive(false);
        hud.cameraButtons.emplace_back(&b.gameObject());
        box.at += layout.cameraButtonStep;
    }
    ui::Button& close =
        Button(viewer, "CloseCameraButton", layout, "close", hud, [&hud] { hud.OnCloseCamera(); });
    viewer.SetActive(false);
    return close;
}

void BuildStandUp(GameObject& clear, CanvasController& hud, const HudLayout& layout) {
    GameObject& layer = Stretched(clear, "StandUpLayer").gameObject();
    hud.standUpLayer = &layer;
    hud.standUpBar = &Bar(layer, "StandUpBar", layout["StandUpBar"], Color(0.9f, 0.9f, 0.9f, 1));
    hud.standUpBar->SetFillAmount(0);
    ui::Button& tap =
        Button(layer, "StandUpButton", layout, "tap to get up", hud, [&hud] { hud.OnStandUp(); });
    PulseOnPress(tap, Shows::ComesAndGoes);
    layer.SetActive(false);
}

enum class Lock { Component, Both };

/// A full-screen end screen, faded in by the match; its button waits until the match enables it.
ui::CanvasGroup& EndScreen(GameObject& canvas, const char* name, const char* title,
                           const Color& backdrop, const HudLayout& layout, const char* buttonName,
                           GameController& game, Lock lockInteractable) {
    GameObject& o = Stretched(canvas, name).gameObject();
    o.AddComponent<ui::Image>().color = backdrop;
    auto& group = o.AddComponent<ui::CanvasGroup>();
    group.alpha = 0;
    AddText(o, std::string(name) + "Title", {0, 60}, {800, 80}, title, 56);
    ui::Button& button =
        Button(o, buttonName, layout, "to the menu", game, [&game] { game.OnEndGame(); });
    // Off until the match turns it on: the death screen sets both switches back, the win
    // screen enables the component.
    button.SetEnabled(false);
    button.interactable = lockInteractable != Lock::Both;
    o.SetActive(false);
    return group;
}

constexpr float kMapUnits = 400;  // map units from the picture's centre to its edge

/// The forest seen from above for the minimap: ground shaded by height, trees as dark dots.
/// The map scrolls with the player (it moves the way the player walks), so the picture is the
/// ground turned half a circle: its lower-left corner is the ground's far (+x, +z) corner.
ui::SpriteRef MapPicture(const terrain::Forest& forest) {
    constexpr int kSize = 256;
    const terrain::HeightField& g = forest.ground;
    const float half = 0.5f * g.size();
    const Vector2 mid{0.5f * (g.minX() + g.maxX()), 0.5f * (g.minZ() + g.maxZ())};
    const auto worldAt = [&](int i, int j) {
        const float u =
            (static_cast<float>(i) + 0.5f) / kSize * 2 - 1;  // -1 .. 1 across the picture
        const float v = (static_cast<float>(j) + 0.5f) / kSize * 2 - 1;
        return Vector2(mid.x - u * half, mid.y - v * half);
    };
    float lo = 1e9f, hi = -1e9f;
    std::vector<float> heights(static_cast<size_t>(kSize * kSize));
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            const Vector2 w = worldAt(i, j);
            const float h = g.Height(w.x, w.y);
            heights[static_cast<size_t>(j * kSize + i)] = h;
            lo = std::min(lo, h), hi = std::max(hi, h);
        }
    const Color low{0.16f, 0.27f, 0.13f, 1}, high{0.45f, 0.5f, 0.3f, 1};
    std::vector<Color> pixels(heights.size());
    const float span = hi > lo ? hi - lo : 1;
    for (size_t k = 0; k < heights.size(); ++k) {
        const float t = (heights[k] - lo) / span;
        pixels[k] = low + (high - low) * t;
    }
    const auto pixelOf = [&](float x, float z, int& i, int& j) {
        i = static_cast<int>(((mid.x - x) / half + 1) * 0.5f * kSize);
        j = static_cast<int>(((mid.y - z) / half + 1) * 0.5f * kSize);
        return i >= 0 && j >= 0 && i < kSize && j < kSize;
    };
    for (const terrain::Tree& tree : forest.trees) {
        int i = 0, j = 0;
        if (pixelOf(tree.position.x, tree.position.z, i, j))
            pixels[static_cast<size_t>(j * kSize + i)] *= 0.55f;
    }
    int i = 0, j = 0;
    if (pixelOf(forest.spawnPoint.x, forest.spawnPoint.z, i, j))  // the clearing everyone starts in
        for (int dj = -1; dj <= 1; ++dj)
            for (int di = -1; di <= 1; ++di)
                if (i + di >= 0 && i + di < kSize && j + dj >= 0 && j + dj < kSize)
                    pixels[static_cast<size_t>((j + dj) * kSize + i + di)] =
                        Color(0.75f, 0.7f, 0.45f, 1);
    for (Color& c : pixels) c.a = 1;
    auto sprite = std::make_shared<ui::Sprite>();
    sprite->name = "map";
    auto texture = std::make_shared<render::Texture>(kSize, kSize, std::move(pixels));
    texture->name = "map";
    sprite->texture = std::move(texture);
    return sprite;
}

/// A marker that shows which way a player faces: an arrow. Walking forward scrolls the map
/// up under it, so at no turn it points down the screen.
ui::SpriteRef FacingArrow() {
    static const ui::SpriteRef arrow = [] {
        constexpr int kSize = 32;
        std::vector<Color> pixels(static_cast<size_t>(kSize * kSize), colors::clear);
        for (int y = 0; y < kSize; ++y) {
            // Rows from the bottom: the tip at the bottom, the base at the top.
            const float halfWidth = 0.5f * static_cast<float>(y) + 0.5f;
            for (int x = 0; x < kSize; ++x)
                if (std::fabs(static_cast<float>(x) + 0.5f - kSize * 0.5f) <= halfWidth * 0.5f)
                    pixels[static_cast<size_t>(y * kSize + x)] = colors::white;
        }
        auto sprite = std::make_shared<ui::Sprite>();
        sprite->name = "facing";
        auto texture = std::make_shared<render::Texture>(kSize, kSize, std::move(pixels));
        texture->name = "facing";
        sprite->texture = std::move(texture);
        return sprite;
    }();
    return arrow;
}

}  // namespace

void BuildHud(Scene& scene, GameController& game, const GameData& data, const HudLayout& layout) {
    GameObject& hudObject = ui::CreateCanvas(scene, "InterfaceCanvas", 1);
    auto& hud = hudObject.AddComponent<CanvasController>();
    game.cController = &hud;
    hud.interfaceCanvas = hudObject.GetComponent<ui::Canvas>();
    // The stick and the look pad lie under the HUD: the pad covers most of the screen, and a
    // tap on any control drawn over it (chat, send, the banner) must reach that control.
    GameObject& controls = ui::CreateCanvas(scene, "ControllerCanvas", 0);
    hud.controllerCanvas = controls.GetComponent<ui::Canvas>();
    GameObject& clear = ui::CreateCanvas(scene, "ClearCanvas", 3);
    hud.clearCanvas = clear.GetComponent<ui::Canvas>();

    // Under everything else, on a canvas of their own that stays up whichever of the others
    // is: the blood of a bite, and the arrow toward where it came from.
    {
        GameObject& cues = ui::CreateCanvas(scene, "CuesCanvas", -1);
        auto& through = cues.AddComponent<ui::CanvasGroup>();
        through.blocksRaycasts = false;
        GameObject& blood = Stretched(cues, "BloodOverlay").gameObject();
        auto& image = blood.AddComponent<ui::Image>();
        image.color = Color(0.55f, 0, 0, 0.85f);
        auto vignette = std::make_shared<ui::Sprite>();
        vignette->name = "vignette";
        vignette->texture = VignetteTexture();
        image.sprite = std::move(vignette);
        image.raycastTarget = false;
        hud.bloodGroup = &blood.AddComponent<ui::CanvasGroup>();
        hud.bloodGroup->alpha = 0;
        ui::RectTransform& arrow = Rect(cues, "DamageArrow", layout["DamageArrow"]);
        hud.damageArrow = &arrow;
        arrow.gameObject().AddComponent<ui::CanvasGroup>().alpha = 0;
        // The arrow points up from the crosshair; turning its centre swings it round.
        ui::Image& tip =
            AddImage(arrow.gameObject(), "Tip", {0, 110}, {22, 56}, Color(0.9f, 0.1f, 0.05f, 0.9f));
        tip.raycastTarget = false;
    }

    // Portraits, names and health bars of both players.
    hud.charAvatars = {Portrait("hunter0", 0), Portrait("hunter1", 1), Portrait("partnerGone", 2)};
    hud.myPlayerAvatar = &AddImage(hudObject, "MyPlayerAvatar", {}, {}, colors::white);
    Place(hud.myPlayerAvatar->gameObject(), layout["MyPlayerAvatar"]);
    hud.myPlayerName = &AddText(hudObject, "MyPlayerName", {}, {}, "", 20);
    Place(hud.myPlayerName->gameObject(), layout["MyPlayerName"]);
    hud.myPlayerName->alignment = ui::Text::Alignment::MiddleLeft;
    hud.myHpBar = &Bar(hudObject, "MyHpBar", layout["MyHpBar"], kBarRed);
    hud.friendAvatar = &AddImage(hudObject, "FriendAvatar", {}, {}, colors::white);
    Place(hud.friendAvatar->gameObject(), layout["FriendAvatar"]);
    hud.friendName = &AddText(hudObject, "FriendName", {}, {}, "", 18);
    Place(hud.friendName->gameObject(), layout["FriendName"]);
    hud.friendName->alignment = ui::Text::Alignment::MiddleLeft;
    hud.friendHpBar = &Bar(hudObject, "FriendHpBar", layout["FriendHpBar"], kBarRed);

    // The creature's bar, shown once it is hurt.
    {
        const HudBox& box = layout["BigfootHpBar"];
        GameObject& creatureBar = Rect(hudObject, "BigfootHpBar", box).gameObject();
        hud.bigfootHpBar = &creatureBar;
        AddImage(creatureBar, "BigfootBarBack", {0, 0}, box.size, Color(0, 0, 0, 0.45f))
            .raycastTarget = false;
        hud.bigfootBar =
            &AddImage(creatureBar, "BigfootBar", {0, 0}, box.size, Color(0.6f, 0.0f, 0.3f, 1));
        hud.bigfootBar->type = ui::Image::Type::Filled;
        hud.bigfootBar->raycastTarget = false;
        creatureBar.SetActive(false);
    }

    // The hotbar: one slot per inventory entry, slid up while the player picks.
    {
        ui::RectTransform& bar = Rect(hudObject, "Hotbar", layout["Hotbar"]);
        hud.hotbar = &bar;
        // The tray behind the row of slots; the panel itself is taller so the notices fit.
        HudBox tray = layout["Slot"];
        tray.size = {layout.slotStep.x * static_cast<float>(data.inventory.size()) + 10,
                     tray.size.y + 12};
        Rect(bar.gameObject(), "Tray", tray).gameObject().AddComponent<ui::Image>().color =
            Color(0, 0, 0, 0.3f);
        for (size_t i = 0; i < data.inventory.size(); ++i)
            hud.inventorySlots.push_back(BuildSlot(bar.gameObject(), hud, layout, i,
                                                   data.inventory.size(), data.inventory[i]));
    }
    {
        const HudBox& box = layout["HealBar"];
        GameObject& heal = Rect(hudObject, "HealBarObject", box).gameObject();
        AddImage(heal, "HealBarBack", {0, 0}, box.size, Color(0, 0, 0, 0.45f)).raycastTarget =
            false;
        hud.healBar = &AddImage(heal, "HealBar", {0, 0}, box.size, Color(0.3f, 0.9f, 0.4f, 1));
        hud.healBar->type = ui::Image::Type::Filled;
        hud.healBar->raycastTarget = false;
        hud.healBar->SetFillAmount(0);
        hud.healBarObject = &heal;
        heal.SetActive(false);
    }

    // What the crosshair is on.
    hud.pickupText = &AddText(hudObject, "PickupText", {}, {}, "", 26);
    Place(hud.pickupText->gameObject(), layout["PickupText"]);
    {
        // A dark plate under the words: the item's name stays readable on snow-white sky or a
        // pale pickup alike. Drawn before the text on the same object, and shown with it.
        auto& plate = hud.pickupText->gameObject().AddComponent<ui::Image>();
        plate.color = Color(0, 0, 0, 0.6f);
        plate.raycastTarget = false;
    }
    hud.pickupText->gameObject().SetActive(false);
    hud.pickupButton = &Button(
                            hudObject, "PickupButton", layout, "pick up", hud,
                            [&hud] { hud.OnGetPickup(); }, false)
                            .gameObject();

    // The touch kit: a stick bottom left, a look pad over the rest of the screen.
    auto& binding = controls.AddComponent<KitBinding>();
    {
        GameObject& lookArea = Stretched(controls, "LookPad").gameObject();
        lookArea.AddComponent<ui::Image>().color = Color(0, 0, 0, 0);
        binding.lookPad = &lookArea.AddComponent<input::LookPad>();
        GameObject& stick = Rect(controls, "MoveJoystick", layout["MoveJoystick"]).gameObject();
        stick.AddComponent<ui::Image>().color = Color(1, 1, 1, 0.15f);
        auto& joystick = stick.AddComponent<input::Joystick>();
        joystick.radius = layout["MoveJoystick"].size.x * 0.45f;
        GameObject& knob =
            ui::CreateRect(stick, "Handle", {0, 0}, layout["MoveJoystick"].size * 0.42f)
                .gameObject();
        knob.AddComponent<ui::Image>().color = Color(1, 1, 1, 0.35f);
        knob.GetComponent<ui::Image>()->raycastTarget = false;
        joystick.handle = &knob;
        binding.joystick = &joystick;
    }
    // The hand's actions: only those that fit what is in hand are shown (the HUD decides).
    {
        ui::Button& fire = Button(
            controls, "FireButton", layout, "fire", hud, [&hud] { hud.OnShot(); }, false);
        ui::Button& reload = Button(
            controls, "ReloadButton", layout, "reload", hud, [&hud] { hud.OnReload(); }, false);
        ui::Button& build = Button(
            controls, "BuildButton", layout, "place", hud, [&hud] { hud.OnBuild(); }, false);
        for (ui::Button* b : {&fire, &reload, &build}) PulseOnPress(*b, Shows::ComesAndGoes);
        AddIcon(fire, ItemIcon::Rifle);
        AddIcon(reload, ItemIcon::Ammunition);
        AddIcon(build, ItemIcon::Camera);  // until a slot says what is placed
        hud.fireButton = &fire.gameObject();
        hud.reloadButton = &reload.gameObject();
        hud.buildButton = &build.gameObject();
    }
    hud.cancelBuildButton = &Button(
                                 controls, "CancelBuildButton", layout, "cancel", hud,
                                 [&hud] { hud.OnCancelBuild(); }, false)
                                 .gameObject();
    {
        ui::Button& light = Button(
            controls, "FlashlightButton", layout, "light", hud, [&hud] { hud.OnFlashlight(); },
            false);
        ui::Button& heal = Button(
            controls, "MedkitButton", layout, "heal", hud, [&hud] { hud.OnHeal(); }, false);
        AddIcon(light, ItemIcon::Flashlight);
        AddIcon(heal, ItemIcon::Medkit);
        hud.flashlightButton = &light.gameObject();
        hud.medkitButton = &heal.gameObject();
    }
    {
        // Made by hand: its child 0 must be the alert marker, whose colour also tints the
        // button of a camera that sees the creature.
        const HudBox& box = layout["CameraButton"];
        GameObject& cams = Rect(controls, "CameraButton", box).gameObject();
        cams.AddComponent<ui::Image>().color = Color(0.12f, 0.16f, 0.12f, 0.85f);
        auto& button = cams.AddComponent<ui::Button>();
        button.onClick.AddListener(hud, [&hud] { hud.OnCamera(0); });
        hud.cameraButton = &cams;
        GameObject& marker =
            ui::CreateRect(cams, "Alert", box.size * 0.38f, box.size * 0.3f).gameObject();
        AddText(cams, "Text", {0, 0}, box.size, "cams");
        auto& image = marker.AddComponent<ui::Image>();
        image.color = kAlert;
        image.raycastTarget = false;
        marker.SetActive(false);
        AddIcon(button, ItemIcon::Camera);
        auto& pulse = marker.AddComponent<Scaler>();
        pulse.firstState = {1.4f, 1.4f, 1};
        pulse.secondState = {0.8f, 0.8f, 1};
        pulse.scaleSpeed = 3;
        pulse.loop = true;
        pulse.loopDelay = 0.2f;
        pulse.onStart = true;
        cams.SetActive(false);
    }

    // Chat: the entry field, its send button and the area the lines go into.
    game.chatField =
        &AddInputField(hudObject, "ChatField", {}, {}, static_cast<int>(protocol::kMaxChatChars));
    Place(game.chatField->gameObject(), layout["ChatField"]);
    ui::Button& send =
        Button(hudObject, "SendButton", layout, "send", game, [&game] { game.OnSendMessage(); });
    game.chatArea = &Rect(hudObject, "ChatArea", layout["ChatArea"]);
    game.chatArea->gameObject().AddComponent<ui::VerticalLayout>();  // newest line at the bottom
    game.chatArea->gameObject().AddComponent<ui::RectMask>();  // the oldest scroll out of the top
    game.messagePrefab = Template{std::string(kChatLineTemplate)};

    game.adTime = &AddText(hudObject, "AdTime", {}, {}, " ", 26);
    Place(game.adTime->gameObject(), layout["AdTime"]);
    Button(hudObject, "EndGameButton", layout, "leave", game, [&game] { game.OnEndGame(); });
    {
        // The store banner says what it does: the game's page in the store.
        const HudBox& box = layout["Banner"];
        ui::Button& bannerButton =
            AddButton(hudObject, "Banner", box.at, box.size, "store page", game, {});
        Place(bannerButton.gameObject(), box);
        bannerButton.gameObject().GetComponent<ui::Image>()->color =
            Color(0.16f, 0.36f, 0.2f, 0.9f);
        auto& banner = bannerButton.gameObject().AddComponent<Banner>();
        bannerButton.onClick.AddListener(banner, [&banner] { banner.OnBanner(); });
    }

    // The clear canvas: what shows while the two above are off.
    ui::Button& closeCamera = BuildCameraViewer(clear, hud, layout);
    BuildStandUp(clear, hud, layout);

    // The desktop's keys press these same controls.
    auto& keys = hudObject.AddComponent<HudKeys>();
    keys.hud = &hud;
    keys.game = &game;
    keys.lookPad = binding.lookPad;
    keys.sendButton = &send;
    keys.closeCameraButton = &closeCamera;
    hud.clearCanvas->SetEnabled(false);

    // The end screens over everything but the loader, whichever canvas is up.
    GameObject& end = ui::CreateCanvas(scene, "EndCanvas", 5);
    hud.deadLayer = &EndScreen(end, "DeadLayer", "you are dead", Color(0.25f, 0, 0, 0.85f), layout,
                               "DeadButton", game, Lock::Both);
    hud.winLayer = &EndScreen(end, "WinLayer", "the beast is dead", Color(0, 0.15f, 0.05f, 0.85f),
                              layout, "WinButton", game, Lock::Component);

    // The loading overlay covers everything until the partner is here.
    GameObject& top = ui::CreateCanvas(scene, "LoaderCanvas", 10);
    auto& loader = AddPanel(top, "Loader", {0, 0}, {0, 0}, Color(0, 0, 0, 1));
    {
        auto& r = *loader.gameObject().GetComponent<ui::RectTransform>();
        r.SetAnchors({0, 0}, {1, 1});
        r.SetSizeDelta({0, 0});
        r.SetAnchoredPosition({0, 0});
    }
    game.loaderText = &AddText(loader.gameObject(), "LoaderText", {0, 0}, {700, 60},
                               "waiting for your partner...", 32);
    // Shown only if the partner leaves before arriving.
    game.loaderLeave = &AddButton(loader.gameObject(), "LoaderLeaveButton", {0, -100}, {320, 70},
                                  "back to the menu", game, [&game] { game.OnEndGame(); })
                            .gameObject();
    game.loaderLeave->SetActive(false);
    loader.alpha = 1;
    game.loader = &loader;
}

void BuildMinimap(Scene& scene, GameController& game, const HudLayout& layout,
                  const terrain::Forest& forest) {
    // Part of the HUD proper: it goes with the interface canvas while the viewer or the
    // knocked-down layer is up.
    CanvasController* hud = game.cController.get();
    GameObject& canvas = hud && hud->interfaceCanvas
                             ? Stretched(hud->interfaceCanvas->gameObject(), "Minimap").gameObject()
                             : ui::CreateCanvas(scene, "MapCanvas", 1);
    // The minimap is only looked at: touches pass through it to the buttons it lies over.
    canvas.AddComponent<ui::CanvasGroup>().blocksRaycasts = false;
    auto& map = canvas.AddComponent<MapController>();
    game.mapController = &map;
    // The picture spans the whole ground, kMapUnits each way from its centre.
    map.maxXOnTerra = 0.5f * forest.ground.size();
    map.maxZOnTerra = 0.5f * forest.ground.size();
    map.maxXOnMap = kMapUnits;
    map.maxZOnMap = kMapUnits;
    GameObject& frame = Rect(canvas, "MapFrame", layout["MapFrame"]).gameObject();
    frame.AddComponent<ui::Image>().color = Color(0, 0, 0, 0.5f);
    frame.AddComponent<ui::RectMask>();  // only the frame's window of the big map shows
    map.mapIcon = &ui::CreateRect(frame, "MapIcon", {0, 0}, {2 * kMapUnits, 2 * kMapUnits});
    // The markers sit kMarkerShift to the left of where the scroll puts their ground; the
    // picture and the local player's marker shift with them, so all of them line up.
    constexpr float kMarkerShift = 25;
    auto& picture = AddImage(map.mapIcon->gameObject(), "MapPicture", {-kMarkerShift, 0},
                             {2 * kMapUnits, 2 * kMapUnits}, Color(1, 1, 1, 0.9f));
    picture.sprite = MapPicture(forest);
    picture.raycastTarget = false;
    map.myPlayerIcon = &ui::CreateRect(frame, "MyPlayerIcon", {-kMarkerShift, 0}, {18, 18});
    auto& me = map.myPlayerIcon->gameObject().AddComponent<ui::Image>();
    me.sprite = FacingArrow();
    me.color = colors::white;
    map.friendPlayerIcon =
        &ui::CreateRect(map.mapIcon->gameObject(), "FriendPlayerIcon", {0, 0}, {16, 16});
    auto& partner = map.friendPlayerIcon->gameObject().AddComponent<ui::Image>();
    partner.sprite = FacingArrow();
    partner.color = Color(0.3f, 0.8f, 1, 1);
    map.friendPlayerIcon->gameObject().SetActive(false);
    map.trapIcon = Template{std::string(kTrapIconTemplate)};
    map.camIcon = Template{std::string(kCamIconTemplate)};
    map.playerDot = &scene.CreateObject("PlayerDot");
    map.friendDot = &scene.CreateObject("FriendDot");
}

}  // namespace vz::scenes
