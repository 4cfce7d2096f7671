// The "Menu" scene: nickname, connection, random or by-name rooms of two, waiting for the
// partner, and loading "Game" once the room holds the players a match needs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"
#include "platform/net/NetListener.h"
#include "platform/net/RoomClient.h"

namespace vz::ui {
class InputField;
class CanvasGroup;
class Button;
class Text;
}  // namespace vz::ui

namespace vz {

class MenuController final : public Component, public net::NetListener {
  public:
    MenuController();

    /// Application key of the advertising client (48 lowercase hex digits, a build setting).
    std::string adId;
    /// Players in the room at which the match starts.
    int32_t needToStart = 2;
    /// What this device's forest and rules are made from (the scene's designer data, as loaded):
    /// the service puts only devices with the same one, and the same game version, in one room.
    std::string dataFingerprint;
    Ref<ui::InputField> nicknameField;
    Ref<ui::InputField> roomField;
    /// The four screens: 0 start, 1 friend choice, 2 room name, 3 waiting.
    std::vector<Ref<ui::CanvasGroup>> layers;
    Ref<ui::Button> createOrConnectButton;
    Ref<ui::Text> versionText;
    Ref<ui::Text> onlineText;
    Ref<ui::Button> backButton;
    Ref<ui::CanvasGroup> loadingImage;
    /// The part of the waiting screen that shows a room created by name.
    Ref<GameObject> layerF;
    Ref<ui::Text> roomName;
    /// The toast panel; its text is on the same object.
    Ref<ui::CanvasGroup> message;
    Ref<GameObject> waitCircle;
    /// Where the connection stands ("connecting...", "cannot reach the service, retrying in 4 s");
    /// empty once the lobby is joined.
    Ref<ui::Text> statusText;
    /// Under "back to your match": how long the seat is still kept, or why the last match can
    /// no longer be rejoined.
    Ref<ui::Text> rejoinText;
    /// The waiting screen's headline: "waiting for a partner..." only once in a room, and why
    /// a request by name went nowhere after it failed.
    Ref<ui::Text> waitingText;
    /// The ways to play on the start screen; they wait for the lobby.
    std::vector<Ref<ui::Button>> playButtons;
    /// "play with a bot": shown only while `hostBot` is set.
    Ref<ui::Button> botButton;
    /// "back to your match": shown while the service keeps the seat this player's last match
    /// left when its connection was lost; its label counts the seconds left.
    Ref<ui::Button> rejoinButton;
    /// Set by the program where it can run a bot beside this device (a match it hosts itself):
    /// called with a hidden room's name, which the bot then joins by name like a friend.
    std::function<void(const std::string& room)> hostBot;

    // Bound to the menu's controls.
    void OnChangeLayer(int32_t id);
    void OnCreateOrConnectButton();
    void OnBackButton();
    void OnCopyRoomName();
    /// A hidden room of a fresh name for this player and a bot partner asked to join it.
    void OnPlayWithBot();
    /// Back into the match the last run was lost from, in the seat the service kept.
    void OnRejoin();

    // Read by tests and the headless driver.
    int32_t currentLayer() const { return currLayer; }
    bool creating() const { return create; }
    bool toastShowing() const { return mes; }
    /// Seconds until the next connection attempt, 0 when none is waiting.
    float retryIn() const;
    /// The service keeps this player's seat in its last match (the rejoin button is offered).
    bool seatKept() const { return rejoinPass_.has_value() && seatKeptUntil_ > 0; }
    /// The last run left a match behind and the service has not yet said whether its seat is
    /// kept.
    bool askingSeat() const { return rejoinPass_.has_value() && seatKeptUntil_ == 0; }
    /// Why the way back into the last match is closed, once the service said so; empty else.
    const std::string& rejoinNotice() const { return rejoinNotice_; }

    void OnEnable() override { net::Listen(*this, *this); }
    void Start() override;
    void Update() override;

    void OnConnectedToMaster() override;
    void OnDisconnected(net::DisconnectCause cause) override;
    void OnConnectFailed(net::DisconnectCause cause, const std::string& detail) override;
    void OnJoinedLobby() override;
    void OnJoinedRoom() override;
    void OnCreateRoomFailed(protocol::Reason reason) override;
    void OnJoinRoomFailed(protocol::Reason reason) override;
    void OnJoinRandomFailed(protocol::Reason reason) override;
    void OnPlayerEntered(int32_t actor) override;
    void OnRejoinFailed(protocol::Reason reason) override;
    void OnSeatStatus(protocol::Reason reason, uint32_t secondsLeft) override;

  private:
    /// The game version and dataFingerprint, as the rooms match them.
    std::string MatchFingerprint() const;
    Routine WaitConnect();
    Routine WaitConnectFriends();
    Routine Loader();
    Routine Changer(Ref<ui::CanvasGroup> hide, Ref<ui::CanvasGroup> show);
    Routine MessageProcess(std::string text);
    Routine w();
    void Connect();
    void RetryLater();
    Routine Retry(float delay);
    std::string ConnectionStatus() const;
    std::string RejoinStatus() const;
    void ChangeLayer(int from, int to);
    void StartMatchIfFull();
    void CreateOrJoinByName();
    /// The by-name request went nowhere: say why, and leave the player free to go back and fix it.
    void ByNameFailed(const std::string& why);
    /// The last match cannot be rejoined: say why and forget its pass.
    void RejoinClosed(protocol::Reason reason);

    bool changerProcess = false;
    bool create = false;
    int32_t currLayer = 0;
    bool mes = false;
    bool loading_ = false;
    // Reconnecting: the next wait after a failed attempt (0.5 s, doubling to 8 s, back to 0.5 s
    // once connected) and when the waiting attempt is due, in real time.
    float nextRetryDelay_ = 0.5f;
    double retryAt_ = -1;
    bool lostService_ = false;
    // Why the last by-name request went nowhere; the waiting screen says it until the player
    // goes back or asks again.
    std::string byNameFailure_;
    // The way back into the match the last run was lost from, read from the stored settings at
    // start; the real time until which the service said it keeps the seat (0: not heard yet).
    std::optional<net::RejoinPass> rejoinPass_;
    double seatKeptUntil_ = 0;
    bool seatAsked_ = false;
    bool dialledSeatKeeper_ = false;
    bool rejoining_ = false;
    std::string rejoinNotice_;
    // The newest screen change and its screens: an older change still fading gives way to it.
    uint32_t changeCount_ = 0;
    Ref<ui::CanvasGroup> newestHide_;
    Ref<ui::CanvasGroup> newestShow_;
};

}  // namespace vz
