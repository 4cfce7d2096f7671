#include "lobby/MenuController.h"

#include <algorithm>
#include <cmath>

#include "match/SceneNames.h"
#include "platform/ads/AdsBuildSettings.h"
#include "platform/ads/AdsClient.h"
#include "platform/engine/Device.h"
#include "platform/engine/GameObject.h"
#include "platform/engine/Log.h"
#include "platform/engine/Math.h"
#include "platform/engine/Settings.h"
#include "platform/engine/Time.h"
#include "platform/net/NetClient.h"
#include "platform/net/RejoinPass.h"
#include "platform/system/BuildInfo.h"
#include "platform/system/SystemServices.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "protocol/TextLimits.h"

namespace vz {

namespace {
// The game version the room service matches players by; both devices must send the same.
constexpr const char* kGameVersion = "1";
constexpr int kLobbyWaits = 10;
constexpr float kFirstRetryDelay = 0.5f;  // seconds; doubles after every failed attempt
constexpr float kLongestRetryDelay = 8;
constexpr uint32_t kLoadTimeoutMs = 20000;
constexpr const char* kDefaultNick = "Player";

std::string NameRule(const char* what) {
    return std::string(what) + " can have up to " + std::to_string(protocol::kMaxNameChars) +
           " characters, without tabs or line breaks!";
}

net::RoomOptions TwoPlayerRoom(bool listed) {
    net::RoomOptions o;
    o.maxPlayers = 2;
    o.visible = listed;
    o.open = true;
    return o;
}
}  // namespace

MenuController::MenuController() : adId(ads::BuildAppKey()) {}

// ---- start and connection ---------------------------------------------------------------------

void MenuController::Start() {
    if (auto* ads = ads::AdsClient::Of(device()))
        ads->Initialize(adId, {ads::AdKind::Interstitial, ads::AdKind::RewardedVideo});
    device().settings().SetInt("FL", 1);
    // Through the field's own limit: a stored name may be longer than the field takes.
    if (nicknameField) nicknameField->SetText(device().settings().GetString("Nick", "Player"));
    if (versionText) versionText->text = "version " + std::string(sys::AppVersion());
    // The last run left a match without saying goodbye (a crash, a dead battery, a lost link):
    // the service may still keep the seat. It is asked once the lobby is joined.
    rejoinPass_ = net::StoredRejoinPass(device().settings());
    // Back from a match whose service went away: say so while dialling again.
    if (auto* net = net::NetClient::Of(device())) {
        const net::DisconnectCause last = net->lastDisconnectCause();
        lostService_ =
            last != net::DisconnectCause::None && last != net::DisconnectCause::ClientRequest;
    }
    Connect();
}

void MenuController::Connect() {
    retryAt_ = -1;
    auto* net = net::NetClient::Of(device());
    // A goodbye still under way ends in OnDisconnected, which dials again.
    if (!net || net->connected() || net->connecting() || net->session().IsDisconnecting()) return;
    // The client never joins the lobby by itself; OnConnectedToMaster does it. An address that
    // does not even resolve fails here, at once, and is tried again like any failed attempt.
    // Once, first: the process that keeps the seat of the match the last run dropped out of,
    // when the lobby spans several. It serves the lobby too; unreachable, the usual one does.
    if (rejoinPass_ && !rejoinPass_->address.empty() && !dialledSeatKeeper_) {
        dialledSeatKeeper_ = true;
        if (net->ConnectTo(rejoinPass_->address, kGameVersion, MatchFingerprint())) return;
    }
    if (!net->Connect(kGameVersion, MatchFingerprint())) {
        log().Info("Failed to connect to the room service: cannot dial " + net->config().host +
                   ":" + std::to_string(net->config().port));
        RetryLater();
    }
}

std::string MenuController::MatchFingerprint() const {
    return std::string(kGameVersion) + ":" + dataFingerprint;
}

void MenuController::RetryLater() {
    if (retryAt_ >= 0) return;  // one attempt waits at a time
    const float delay = nextRetryDelay_;
    nextRetryDelay_ = std::min(nextRetryDelay_ * 2, kLongestRetryDelay);
    retryAt_ = time().unscaledTime + delay;
    StartRoutine(Retry(delay));
}

Routine MenuController::Retry(float delay) {
    co_await RealSeconds{delay};
    Connect();
}

float MenuController::retryIn() const {
    return retryAt_ < 0 ? 0.0f : std::max(0.0f, static_cast<float>(retryAt_ - time().unscaledTime));
}

std::string MenuController::ConnectionStatus() const {
    auto* net = net::NetClient::Of(device());
    if (!net) return "";
    if (net->inLobby() || net->inRoom()) return "";
    if (retryAt_ >= 0) {
        const int seconds = std::max(1, static_cast<int>(std::ceil(retryIn())));
        return "cannot reach the service, retrying in " + std::to_string(seconds) + " s";
    }
    if (lostService_) return "connection to the service lost, reconnecting...";
    return "connecting...";
}

void MenuController::OnConnectedToMaster() {
    nextRetryDelay_ = kFirstRetryDelay;
    lostService_ = false;
    auto* net = net::NetClient::Of(device());
    log().Info("Connected to master  online: " + std::to_string(net->playersOnline()) +
               "  rooms: " + std::to_string(net->roomsOnline()));
    StartRoutine(w());
    net->JoinLobby();
}

Routine MenuController::w() {
    co_await Seconds{1};
    auto* net = net::NetClient::Of(device());
    if (onlineText && net)
        onlineText->text =
            "online: " + std::to_string(net->playersOnline()) + " region: " + net->region();
}

void MenuController::OnDisconnected(net::DisconnectCause cause) {
    log().Info(std::string("Disconnected from the room service (") +
               net::DisconnectCauseText(cause) + "), connecting again");
    lostService_ = cause != net::DisconnectCause::ClientRequest;
    // A question the connection took with it is asked again on the next one.
    if (seatKeptUntil_ == 0) seatAsked_ = false;
    rejoining_ = false;
    // The room went with the connection: nobody is coming to the waiting screen any more.
    if (lostService_ && currLayer == 3) {
        ChangeLayer(3, 0);
        currLayer = 0;
    }
    Connect();
}

void MenuController::OnConnectFailed(net::DisconnectCause cause, const std::string& detail) {
    log().Info(std::string("Failed to connect to the room service: ") +
               net::DisconnectCauseText(cause) + (detail.empty() ? "" : " (" + detail + ")"));
    if (cause != net::DisconnectCause::InvalidName) {
        RetryLater();
        return;
    }
    // The service would refuse the same name on every attempt: connect under the default one,
    // and let the player fix the field; it is offered again when they join a room.
    if (!mes) StartRoutine(MessageProcess(NameRule("nicknames")));
    if (auto* net = net::NetClient::Of(device())) net->SetNickName(kDefaultNick);
    Connect();
}

void MenuController::OnJoinedLobby() {
    log().Info("Joined lobby");
    if (rejoinPass_ && !seatAsked_)
        if (auto* net = net::NetClient::Of(device())) {
            // The seat is bound to the name played under, which the stored one is.
            net->SetNickName(device().settings().GetString("Nick", kDefaultNick));
            seatAsked_ = net->AskSeat(*rejoinPass_);
        }
}

// ---- back into a running match ----------------------------------------------------------------

void MenuController::OnSeatStatus(protocol::Reason reason, uint32_t secondsLeft) {
    if (!rejoinPass_) return;
    if (reason != protocol::Reason::None) return RejoinClosed(reason);
    seatKeptUntil_ = time().unscaledTime + secondsLeft;
    log().Info("Our seat in the last match is kept for " + std::to_string(secondsLeft) + " s");
}

std::string MenuController::RejoinStatus() const {
    if (seatKept()) {
        const int seconds =
            std::max(1, static_cast<int>(std::ceil(seatKeptUntil_ - time().unscaledTime)));
        return "your match goes on: your seat is kept for " + std::to_string(seconds) + " s";
    }
    if (askingSeat()) return "asking whether your match goes on...";
    return rejoinNotice_;
}

void MenuController::OnRejoin() {
    auto* net = net::NetClient::Of(device());
    if (!seatKept() || currLayer != 0 || rejoining_ || !net || !net->inLobby()) return;
    byNameFailure_.clear();
    if (layerF) layerF->SetActive(false);
    net->SetNickName(device().settings().GetString("Nick", kDefaultNick));
    if (!net->RejoinRoom(*rejoinPass_)) return;
    rejoining_ = true;
    ChangeLayer(0, 3);
    currLayer = 3;
}

void MenuController::OnRejoinFailed(protocol::Reason reason) {
    log().Info(std::string("Back to the match failed (") + protocol::ReasonText(reason) + ")");
    RejoinClosed(reason);
}

void MenuController::RejoinClosed(protocol::Reason reason) {
    switch (reason) {
        case protocol::Reason::NoSuchRoom:
            rejoinNotice_ = "your match has ended";
            break;
        case protocol::Reason::SeatLapsed:
            rejoinNotice_ = "you were away too long: your seat in the match was given up";
            break;
        case protocol::Reason::DataMismatch:
            rejoinNotice_ = "your game data differs from your partner's";
            break;
        case protocol::Reason::InvalidTicket:
            rejoinNotice_ = "your match can no longer be rejoined";
            break;
        default:
            rejoinNotice_ =
                std::string("your match could not be rejoined: ") + protocol::ReasonText(reason);
            break;
    }
    if (!mes) StartRoutine(MessageProcess(rejoinNotice_));
    net::ForgetRejoinPass(device().settings());
    rejoinPass_.reset();
    seatKeptUntil_ = 0;
    if (rejoining_) {
        rejoining_ = false;
        ChangeLayer(currLayer, 0);
        currLayer = 0;
    }
}

// ---- screens ----------------------------------------------------------------------------------

void MenuController::ChangeLayer(int from, int to) {
    auto at = [&](int i) -> Ref<ui::CanvasGroup> {
        return i >= 0 && i < static_cast<int>(layers.size()) ? layers[i] : Ref<ui::CanvasGroup>();
    };
    StartRoutine(Changer(at(from), at(to)));
}

void MenuController::OnChangeLayer(int32_t id) {
    switch (id) {
        case 0:
            ChangeLayer(0, 3);
            currLayer = 3;
            StartRoutine(WaitConnect());
            break;
        case 1:
            ChangeLayer(0, 1);
            currLayer = 1;
            break;
        case 2:
        case 3:
            ChangeLayer(1, 2);
            currLayer = 2;
            create = id == 2;
            if (createOrConnectButton)
                if (auto* label =
                        createOrConnectButton->gameObject().GetComponentInChildren<ui::Text>(true))
                    label->text = create ? "create room" : "connect room";
            break;
        default:
            break;
    }
}

void MenuController::Update() {
    auto* net = net::NetClient::Of(device());
    const bool lobby = net && net->inLobby();
    // The service gives the seat up at the same moment, give or take a round trip.
    if (seatKept() && time().unscaledTime >= seatKeptUntil_ && !rejoining_)
        RejoinClosed(protocol::Reason::SeatLapsed);
    if (rejoinButton) {
        rejoinButton->gameObject().SetActive(seatKept() && currLayer == 0);
        rejoinButton->interactable = lobby;
    }
    if (statusText) statusText->text = ConnectionStatus();
    if (rejoinText) rejoinText->text = currLayer == 0 ? RejoinStatus() : std::string();
    if (waitingText) {
        if (net && net->inRoom())
            waitingText->text = "waiting for a partner...";
        else if (rejoining_)
            waitingText->text = "going back to your match...";
        else if (!byNameFailure_.empty())
            waitingText->text = byNameFailure_;  // nothing is looked for until the player goes back
        else if (lobby)
            waitingText->text = "looking for a room...";
        else
            waitingText->text = ConnectionStatus();
    }
    for (auto& b : playButtons)
        if (b) b->interactable = lobby;
    if (botButton) {
        botButton->gameObject().SetActive(static_cast<bool>(hostBot));
        botButton->interactable = lobby;
    }
    if (currLayer != 2 || !createOrConnectButton) return;
    createOrConnectButton->interactable = roomField && !roomField->text.empty() && lobby;
}

void MenuController::OnCreateOrConnectButton() {
    ChangeLayer(2, 3);
    currLayer = 3;
    StartRoutine(WaitConnectFriends());
}

void MenuController::OnPlayWithBot() {
    if (!hostBot || currLayer != 0) return;
    // A name nobody types by chance; the room is hidden, so random matching never finds it.
    static constexpr char kLetters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::string room = "bot-";
    for (int i = 0; i < 8; ++i)
        room += kLetters[static_cast<size_t>(
            random().Range(0, static_cast<int>(sizeof(kLetters) - 1)))];
    if (roomField) roomField->text = room;
    create = true;
    ChangeLayer(0, 3);
    currLayer = 3;
    StartRoutine(WaitConnectFriends());
    hostBot(room);
}

void MenuController::OnBackButton() {
    byNameFailure_.clear();
    if (waitCircle) waitCircle->SetActive(true);
    auto* net = net::NetClient::Of(device());
    if (net && net->connected()) net->Disconnect();
    ChangeLayer(currLayer, 0);
    currLayer = 0;
}

Routine MenuController::Changer(Ref<ui::CanvasGroup> hide, Ref<ui::CanvasGroup> show) {
    // Changes are not queued: a second one started during a first runs alongside it. But two
    // fades pulling one screen's alpha opposite ways never finish, and an older change would
    // switch off the screen a newer one just showed, leaving the player on no screen or on two.
    // So an older change gives way: it stops at its next step and puts away whatever screen of
    // its own the newest change does not use.
    const uint32_t change = ++changeCount_;
    newestHide_ = hide;
    newestShow_ = show;
    changerProcess = true;
    auto givesWay = [&] {
        if (change == changeCount_) return false;
        for (ui::CanvasGroup* mine : {hide.get(), show.get()}) {
            if (!mine || mine == newestHide_.get() || mine == newestShow_.get()) continue;
            mine->alpha = 0;
            mine->gameObject().SetActive(false);
        }
        return true;
    };
    if (hide) {
        while (hide && hide->alpha > 0) {
            hide->alpha = math::MoveTowards(hide->alpha, 0.0f, 10 * time().deltaTime);
            co_await NextFrame{};
            if (givesWay()) co_return;
        }
        if (hide) hide->gameObject().SetActive(false);
    }
    if (!show) {
        changerProcess = false;
        co_return;
    }
    show->alpha = 0;
    show->gameObject().SetActive(true);
    while (show && show->alpha < 1) {
        show->alpha = math::MoveTowards(show->alpha, 1.0f, 10 * time().deltaTime);
        co_await NextFrame{};
        if (givesWay()) co_return;
    }
    changerProcess = false;
}

// ---- rooms ------------------------------------------------------------------------------------

Routine MenuController::WaitConnect() {
    byNameFailure_.clear();
    if (layerF) layerF->SetActive(false);
    auto* net = net::NetClient::Of(device());
    for (int i = 0; i < kLobbyWaits; ++i) {
        if (net->inLobby()) {
            net->JoinRandomRoom();
            co_return;
        }
        co_await Seconds{1};
    }
    if (net->inLobby()) net->JoinRandomRoom();
}

void MenuController::OnJoinRandomFailed(protocol::Reason reason) {
    log().Info(std::string("Join random room failed (") + protocol::ReasonText(reason) +
               "), creating a room");
    // A listed room the service names: the next random player finds it.
    net::NetClient::Of(device())->CreateRoom("", TwoPlayerRoom(true));
}

void MenuController::CreateOrJoinByName() {
    auto* net = net::NetClient::Of(device());
    const std::string name = roomField ? roomField->text : std::string();
    // Rooms for a friend are hidden, so random matching never walks into one.
    const bool sent = create ? net->CreateRoom(name, TwoPlayerRoom(false)) : net->JoinRoom(name);
    // Refused before it left: the name breaks the service's rules.
    if (!sent && net->inLobby()) ByNameFailed(NameRule("room names"));
}

void MenuController::ByNameFailed(const std::string& why) {
    byNameFailure_ = why;
    if (!mes) StartRoutine(MessageProcess(why));
    if (waitCircle) waitCircle->SetActive(false);
}

void MenuController::OnCreateRoomFailed(protocol::Reason reason) {
    log().Info(std::string("Create room failed (") + protocol::ReasonText(reason) + ")");
    // A random player's room has no name of theirs to fix; only the by-name screen says why.
    if (currLayer != 3 || !create) return;
    switch (reason) {
        case protocol::Reason::NameInUse:
            ByNameFailed("a room with that name already exists!");
            break;
        case protocol::Reason::InvalidName:
            ByNameFailed(NameRule("room names"));
            break;
        default:
            ByNameFailed(std::string("the room could not be created: ") +
                         protocol::ReasonText(reason));
            break;
    }
}

Routine MenuController::WaitConnectFriends() {
    byNameFailure_.clear();
    if (create) {
        if (roomName && roomField) roomName->text = roomField->text;
        if (layerF) layerF->SetActive(true);
    } else if (layerF) {
        layerF->SetActive(false);
    }
    auto* net = net::NetClient::Of(device());
    for (int i = 0; i < kLobbyWaits; ++i) {
        if (net->inLobby()) {
            CreateOrJoinByName();
            co_return;
        }
        co_await Seconds{1};
    }
    if (net->inLobby()) CreateOrJoinByName();
}

void MenuController::OnJoinRoomFailed(protocol::Reason reason) {
    // The partner's device would build another forest or play by other rules.
    ByNameFailed(reason == protocol::Reason::DataMismatch
                     ? "your game data differs from your partner's"
                     : "there is no room with that name!");
    log().Info(std::string("Join room by name failed (") + protocol::ReasonText(reason) + ")");
}

void MenuController::OnJoinedRoom() {
    log().Info("Joined room");
    auto* net = net::NetClient::Of(device());
    // A name the service would refuse is not sent; the partner sees the one in use, and the
    // player is told why theirs was not taken.
    if (!net->SetNickName(nicknameField ? nicknameField->text : std::string(kDefaultNick)) && !mes)
        StartRoutine(MessageProcess(NameRule("nicknames")));
    StartMatchIfFull();
}

void MenuController::OnPlayerEntered(int32_t actor) {
    auto* net = net::NetClient::Of(device());
    log().Info(net->NickOf(actor) + " player connected");
    StartMatchIfFull();
}

void MenuController::StartMatchIfFull() {
    auto* net = net::NetClient::Of(device());
    if (static_cast<int32_t>(net->roomPlayerCount()) != needToStart) return;
    StartRoutine(Loader());
    net->SetRoomOpen(false);
}

Routine MenuController::Loader() {
    if (loading_) co_return;  // one load of "Game" per menu
    loading_ = true;
    // Loading "Game" holds the frame for a while (seconds on a slow phone): the link must not
    // be taken for dead meanwhile. The match sets its own short timeout once it runs.
    if (auto* net = net::NetClient::Of(device())) net->SetTimeout(kLoadTimeoutMs);
    device().settings().SetString("Nick",
                                  nicknameField ? nicknameField->text : std::string("Player"));
    if (loadingImage) {
        loadingImage->gameObject().SetActive(true);
        while (loadingImage && loadingImage->alpha < 1) {
            loadingImage->alpha =
                math::MoveTowards(loadingImage->alpha, 1.0f, 2 * time().deltaTime);
            co_await NextFrame{};
        }
    }
    device().LoadScene(std::string(scene::kGame));
}

// ---- clipboard and toast ----------------------------------------------------------------------

void MenuController::OnCopyRoomName() {
    if (!mes) StartRoutine(MessageProcess("copy to clipboard"));
    if (auto* system = sys::SystemServices::Of(device()))
        system->SetClipboardText(roomField ? roomField->text : std::string());
}

Routine MenuController::MessageProcess(std::string text) {
    mes = true;
    if (!message) {
        mes = false;
        co_return;
    }
    if (auto* words = message->gameObject().GetComponent<ui::Text>()) words->text = text;
    while (message && message->alpha < 1) {
        message->alpha = math::MoveTowards(message->alpha, 1.0f, 2 * time().deltaTime);
        co_await NextFrame{};
    }
    co_await Seconds{1};
    while (message && message->alpha > 0) {
        message->alpha = math::MoveTowards(message->alpha, 0.0f, 2 * time().deltaTime);
        co_await NextFrame{};
    }
    mes = false;
}

}  // namespace vz
