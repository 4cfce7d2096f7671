// The room-service client as the game sees it: a device service that connects, matches, and
// carries network views, network creation and destruction, remote calls and observed state.
// Events and calls are delivered between frames (the Network phase), never inside an update,
// and they wait while a scene is loading.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Device.h"
#include "platform/engine/SceneSystem.h"
#include "platform/net/RoomClient.h"

namespace vz::net {

class NetworkView;
class NetListener;

struct NetConfig {
    /// Service address. A local match's program hosts the service itself and passes its address.
    std::string host = "127.0.0.1";
    uint16_t port = 7777;
    float sendRate = 15;               ///< observed-state sends per second
    float interpolationDelay = 0.12f;  ///< seconds the receiver stays behind, about two sends
    std::string nickName = "Player";
    uint32_t connectTimeoutMs = 5000;  ///< until the service answers a connect
    /// See RoomClientConfig::throttleState.
    bool throttleState = true;
};

/// Marks a scene that builds objects created over the network (the match). Scenes without it
/// (the menu) keep the room's creations waiting until one that has it has started.
struct NetworkScene : SceneSystem {};

class NetClient : public DeviceService {
  public:
    NetClient(Device& device, NetConfig config);
    ~NetClient() override;

    static NetClient* Of(Device& device) { return device.GetService<NetClient>(); }

    // ---- connection, lobby, rooms --------------------------------------------------------
    /// Connects with the game's version string; no lobby is joined automatically. Rooms match
    /// players by `fingerprint` (see RoomClient::Connect).
    [[nodiscard]] bool Connect(const std::string& appVersion, const std::string& fingerprint = {});
    /// The same, to the service process at `address` ("host:port") instead of the configured
    /// one: where the seat of a match this device dropped out of is kept.
    [[nodiscard]] bool ConnectTo(const std::string& address, const std::string& appVersion,
                                 const std::string& fingerprint = {});
    void Disconnect() { client_.Disconnect(); }
    bool JoinLobby() { return client_.JoinLobby(); }
    bool JoinRandomRoom() { return client_.JoinRandomRoom(); }
    bool CreateRoom(const std::string& name, const RoomOptions& options) {
        return client_.CreateRoom(name, options);
    }
    bool JoinRoom(const std::string& name) { return client_.JoinRoom(name); }
    bool LeaveRoom() { return client_.LeaveRoom(); }
    bool RejoinRoom(const RejoinPass& pass) { return client_.RejoinRoom(pass); }
    bool AskSeat(const RejoinPass& pass) { return client_.AskSeat(pass); }
    /// The way back into this room's seat should the connection be lost (empty ticket: none).
    const RejoinPass& rejoinPass() const { return client_.Rejoin(); }
    bool SetNickName(const std::string& nick) { return client_.SetNickName(nick); }
    const std::string& nickName() const { return client_.NickName(); }
    bool SetRoomOpen(bool open) { return client_.SetRoomOpen(open); }
    void SetTimeout(uint32_t ms) { client_.SetTimeout(ms); }

    bool connected() const { return client_.IsConnected(); }
    bool connecting() const { return client_.IsConnecting(); }
    bool inLobby() const { return client_.InLobby(); }
    bool inRoom() const { return client_.InRoom(); }
    bool isMasterClient() const { return client_.IsMasterClient(); }
    int32_t localActor() const { return client_.LocalActor(); }
    int32_t masterActor() const { return client_.MasterActor(); }
    const std::string& roomName() const { return client_.RoomName(); }
    size_t roomPlayerCount() const { return client_.RoomPlayerCount(); }
    bool roomOpen() const { return client_.RoomOpen(); }
    uint32_t playersOnline() const { return client_.PlayersOnline(); }
    uint32_t roomsOnline() const { return client_.RoomsOnline(); }
    const std::string& region() const { return client_.Region(); }
    uint32_t timeout() const { return client_.Timeout(); }
    /// Why the last connection ended (None before any has).
    DisconnectCause lastDisconnectCause() const { return lastDisconnect_; }
    /// Nickname of an actor in the room, empty if unknown.
    std::string NickOf(int32_t actor) const;
    RoomClient& session() { return client_; }
    const NetConfig& config() const { return config_; }

    // ---- listeners -------------------------------------------------------------------------
    /// Signs a component up for connection and room events (see NetListener); it hears them
    /// while it is active and enabled, until it is destroyed or the scene unloads.
    void AddListener(Component& component, NetListener& listener);

    // ---- objects ---------------------------------------------------------------------------
    /// Creates a template on this device at once and on the others when the message arrives.
    /// Room-owned objects (owner 0) may be created by the master client only. nullptr when not
    /// in a room or refused.
    GameObject* Instantiate(const std::string& templateName, const Vector3& position,
                            const Quaternion& rotation, uint8_t group = 0, bool roomOwned = false);
    /// Destroys an object this device controls, here and on the others.
    bool Destroy(GameObject& object);
    NetworkView* FindView(int32_t viewId) const;

    // ---- used by NetworkView ---------------------------------------------------------------
    void Register(NetworkView& view);
    void Unregister(NetworkView& view);
    bool SendRpc(NetworkView& view, std::string_view method, const protocol::RpcArgs& args,
                 int32_t toActor);
    bool IsMine(int32_t owner) const { return client_.IsMine(owner); }

    // ---- the frame -------------------------------------------------------------------------
    void OnPhase(Phase phase) override;
    void OnSceneUnloading(Scene& scene) override;
    void OnSceneStarted(Scene& scene) override;

  private:
    void PollService();
    void Handle(RoomEvent& event);
    template <class F>
    void Notify(F&& f);
    GameObject* Build(const Instantiated& ev);
    bool SceneTakesObjects() const;
    void ForgetRoom();
    /// Drops one creation (and its state) from the room's list.
    void ForgetRoomObject(int32_t viewId);

    Device& device_;
    NetConfig config_;
    RoomClient client_;
    struct Listener {
        Ref<Component> component;
        NetListener* listener = nullptr;
    };
    std::vector<Listener> listeners_;
    std::unordered_map<int32_t, Ref<NetworkView>> views_;
    // The room's creations by other devices, in arrival order, and their latest state by view
    // id (empty until one arrives): built when a scene that takes network objects starts. The
    // state is kept apart so each of the many state messages finds its entry without a walk.
    struct Cached {
        Instantiated ev;
    };
    std::vector<Cached> roomObjects_;
    std::unordered_map<int32_t, std::vector<uint8_t>> roomState_;
    double sendAccumulator_ = 0;
    // What each of this device's views last sent. An object at rest writes the same state send
    // after send: once it went out twice, it goes out only every `kRestResend` seconds, and the
    // last send held back
    // goes out just before the state that shows it moving again, so the copy starts moving when
    // the object did, not gliding over the quiet stretch.
    struct SentState {
        std::vector<uint8_t> bytes;  // the last state sent
        std::vector<uint8_t> held;   // the newest state held back since, if any
        double at = -1;              // the device's real clock when it was sent, seconds
        bool stopped = false;        // it was sent twice the same: the copy knows it is at rest
    };
    std::unordered_map<int32_t, SentState> sent_;
    DisconnectCause lastDisconnect_ = DisconnectCause::None;
};

}  // namespace vz::net
