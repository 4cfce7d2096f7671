// The "Menu" scene: the four screens, the loading overlay, the toast and the labels, wired to
// MenuController.
#include "lobby/MenuController.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiBuild.h"
#include "player/LookPreference.h"
#include "protocol/TextLimits.h"
#include "scenes/GameContent.h"
#include "scenes/GameData.h"
#include "scenes/Quality.h"
#include "scenes/Sounds.h"
#include "scenes/UiKit.h"

namespace vz::scenes {

namespace {
const Color kScreen{0.05f, 0.08f, 0.06f, 0.0f};
const Vector2 kButton{360, 80};
// Characters, the same number the room service accepts.
constexpr int kNameLimit = static_cast<int>(protocol::kMaxNameChars);
// The screen the menu is laid out on; a wider or narrower one keeps the height.
const Vector2 kLayout{1280, 720};

/// Hangs an element placed on the layout screen from the point `anchor` of the screen, so it
/// keeps its distance from that corner or edge on screens of any width.
void Hang(Component& c, const Vector2& anchor) {
    auto& rect = *c.gameObject().GetComponent<ui::RectTransform>();
    const Vector2 at = rect.anchoredPosition() - (anchor - Vector2(0.5f, 0.5f)) * kLayout;
    rect.SetAnchors(anchor, anchor);
    rect.SetAnchoredPosition(at);
}

/// Makes an element cover the whole screen, whatever its shape.
void Cover(Component& c) {
    auto& rect = *c.gameObject().GetComponent<ui::RectTransform>();
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetSizeDelta({0, 0});
    rect.SetAnchoredPosition({0, 0});
}
}  // namespace

void BuildMenuScene(Scene& scene, const GameData& data) {
    GameObject& controllerObject = scene.CreateObject("MenuController");
    auto& menu = controllerObject.AddComponent<MenuController>();
    menu.needToStart = data.needToStart;
    menu.dataFingerprint = data.Fingerprint();
    // A quiet wind through far trees while the players find each other.
    GameObject& ambience = scene.CreateObject("MenuAmbience");
    ambience.AddComponent<audio::AudioSource>(sounds::MenuAmbience(), 0.35f, true).playOnAwake =
        true;

    GameObject& canvas = ui::CreateCanvas(scene, "MenuCanvas");
    Cover(AddImage(canvas, "Background", {0, 0}, kLayout, Color(0.04f, 0.07f, 0.05f, 1)));
    AddText(canvas, "Title", {0, 280}, {800, 90}, "VEDIVOZ", 64);

    // Screen 0: nickname and the two ways to play.
    auto& start = AddPanel(canvas, "Layer0", {0, -20}, {1280, 500}, kScreen);
    AddText(start.gameObject(), "NickLabel", {0, 170}, {400, 40}, "nickname");
    menu.nicknameField =
        &AddInputField(start.gameObject(), "NicknameField", {0, 120}, {400, 60}, kNameLimit);
    menu.playButtons = {
        &AddButton(start.gameObject(), "RandomButton", {0, 10}, kButton, "random partner", menu,
                   [&menu] { menu.OnChangeLayer(0); }),
        &AddButton(start.gameObject(), "FriendButton", {0, -90}, kButton, "play with a friend",
                   menu, [&menu] { menu.OnChangeLayer(1); }),
    };
    // Hidden until the program says it can run a bot beside this device.
    menu.botButton = &AddButton(start.gameObject(), "BotButton", {0, -190}, kButton,
                                "play with a bot", menu, [&menu] { menu.OnPlayWithBot(); });
    menu.botButton->gameObject().SetActive(false);
    // Shown while the service keeps this player's seat in a match its last run was lost from.
    menu.rejoinButton = &AddButton(start.gameObject(), "RejoinButton", {430, 10}, kButton,
                                   "back to your match", menu, [&menu] { menu.OnRejoin(); });
    menu.rejoinButton->gameObject().SetActive(false);
    menu.rejoinText = &AddText(start.gameObject(), "RejoinText", {0, -250}, {1000, 36}, "", 22);

    // Screen 1: create or join.
    auto& choice = AddPanel(canvas, "Layer1", {0, -20}, {1280, 500}, kScreen);
    AddButton(choice.gameObject(), "CreateButton", {0, 60}, kButton, "create room", menu,
              [&menu] { menu.OnChangeLayer(2); });
    AddButton(choice.gameObject(), "JoinButton", {0, -40}, kButton, "join room", menu,
              [&menu] { menu.OnChangeLayer(3); });

    // Screen 2: the room name and the confirm button.
    auto& naming = AddPanel(canvas, "Layer2", {0, -20}, {1280, 500}, kScreen);
    AddText(naming.gameObject(), "RoomLabel", {0, 150}, {400, 40}, "room name");
    menu.roomField =
        &AddInputField(naming.gameObject(), "RoomField", {0, 100}, {400, 60}, kNameLimit);
    menu.createOrConnectButton =
        &AddButton(naming.gameObject(), "CreateOrConnectButton", {0, -10}, kButton, "create room",
                   menu, [&menu] { menu.OnCreateOrConnectButton(); });

    // Screen 3: waiting for a room and for the partner.
    auto& waiting = AddPanel(canvas, "Layer3", {0, -20}, {1280, 500}, kScreen);
    menu.waitingText = &AddText(waiting.gameObject(), "WaitingText", {0, 150}, {800, 50}, "");
    GameObject& circle =
        ui::CreateRect(waiting.gameObject(), "WaitCircle", {0, 60}, {80, 80}).gameObject();
    circle.AddComponent<ui::Image>().color = Color(0.9f, 0.7f, 0.2f, 1);
    menu.waitCircle = &circle;
    GameObject& layerF =
        ui::CreateRect(waiting.gameObject(), "LayerF", {0, -60}, {700, 140}).gameObject();
    menu.layerF = &layerF;
    AddText(layerF, "RoomNameCaption", {0, 40}, {600, 40}, "your room:");
    menu.roomName = &AddText(layerF, "RoomName", {-80, -20}, {400, 50}, "", 32);
    AddButton(layerF, "CopyButton", {230, -20}, {160, 60}, "copy", menu,
              [&menu] { menu.OnCopyRoomName(); });

    menu.layers = {&start, &choice, &naming, &waiting};
    for (size_t i = 1; i < menu.layers.size(); ++i) {
        menu.layers[i]->alpha = 0;
        menu.layers[i]->gameObject().SetActive(false);
    }

    menu.backButton = &AddButton(canvas, "BackButton", {-560, 300}, {120, 60}, "back", menu,
                                 [&menu] { menu.OnBackButton(); });
    // How the mouse looks, for the player to set before a match.
    {
        ui::Button& toggle = AddButton(canvas, "LookButton", {520, 310}, {220, 56}, "", menu, {});
        auto& look = toggle.gameObject().AddComponent<LookPreference>();
        look.label = toggle.gameObject().GetComponentInChildren<ui::Text>();
        look.label->fontSize = 18;
        toggle.onClick.AddListener(look, [&look] { look.OnToggle(); });
        Hang(toggle, {1, 1});
    }
    // How much the forest draws (weak phones: low), for the next match.
    {
        ui::Button& toggle =
            AddButton(canvas, "QualityButton", {520, 246}, {220, 56}, "", menu, {});
        auto& quality = toggle.gameObject().AddComponent<QualityPreference>();
        quality.label = toggle.gameObject().GetComponentInChildren<ui::Text>();
        quality.label->fontSize = 18;
        toggle.onClick.AddListener(quality, [&quality] { quality.OnToggle(); });
        Hang(toggle, {1, 1});
    }
    menu.versionText = &AddText(canvas, "VersionText", {520, -330}, {240, 40}, "", 20);
    menu.onlineText = &AddText(canvas, "OnlineText", {-460, -330}, {360, 40}, "", 20);
    Hang(*menu.backButton, {0, 1});
    Hang(*menu.versionText, {1, 0});
    Hang(*menu.onlineText, {0, 0});
    menu.statusText = &AddText(canvas, "StatusText", {0, 210}, {900, 40}, "", 22);

    // The toast: faded in and out by the menu.
    auto& toast = AddPanel(canvas, "Message", {0, -250}, {640, 70}, Color(0, 0, 0, 0.8f));
    toast.alpha = 0;
    toast.blocksRaycasts = false;
    auto& words = toast.gameObject().AddComponent<ui::Text>();
    words.fontSize = 26;
    menu.message = &toast;

    // The loading overlay, on top of everything.
    GameObject& top = ui::CreateCanvas(scene, "LoadingCanvas", 10);
    auto& loading = AddPanel(top, "LoadingImage", {0, 0}, kLayout, Color(0, 0, 0, 1));
    Cover(loading);
    AddText(loading.gameObject(), "LoadingText", {0, 0}, {600, 60}, "loading...", 36);
    loading.alpha = 0;
    loading.gameObject().SetActive(false);
    menu.loadingImage = &loading;
}

}  // namespace vz::scenes
