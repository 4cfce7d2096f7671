// Client of the room service over a Link (ENet, or a WebSocket in a browser), independent of the
// engine: it queues events for the caller to poll once a frame and never blocks (beyond resolving a
// host name in Connect).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/Link.h"
#include "platform/net/RoomEvent.h"
#include "protocol/Messages.h"
#include "protocol/RpcArg.h"

namespace vz::net {

struct RoomClientConfig {
    std::uint32_t connectTimeoutMs = 5000;  ///< until the service answers the connect
    std::string nickName = "Player";
    /// Let the transport thin out observed state (both ways) while round trips grow, as it does
    /// under congestion. Off, every state send goes out: what a reproducible test run needs.
    bool throttleState = true;
};

struct RoomOptions {
    int maxPlayers = 0;   ///< 0: the service's limit; the game uses 2
    bool visible = true;  ///< listed: random matching may put players in it
    bool open = true;
};

/// The way back into the seat of the room this client plays in, should its connection be lost:
/// what the service handed it on entering (a secret, good once).
struct RejoinPass {
    std::string room;
    std::string ticket;
    std::uint32_t keepSeconds = 0;  ///< how long the service keeps a lost player's seat
    /// "host:port" of the service process that keeps the seat; empty: the one usually dialled.
    std::string address = {};
};

struct InstantiateParams {
    std::string templateName;
    protocol::Vec3 position;
    protocol::Quat rotation;
    std::uint8_t group = 0;
    bool roomOwned = false;  ///< owner 0, controlled by whoever is master; master client only
    protocol::RpcArgs data;
};

class RoomClient {
  public:
    explicit RoomClient(RoomClientConfig config = {});
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // ---- connection ----
    /// Starts connecting; ConnectedToMaster or ConnectFailed follows. Does not join the lobby.
    /// False when already connected or connecting, or when host does not resolve. `fingerprint`
    /// says what this device's matches are made from: the rooms it creates carry it, and it only
    /// joins rooms with the same (a named one with another fails with DataMismatch).
    [[nodiscard]] bool Connect(const std::string& host, std::uint16_t port,
                               const std::string& appVersion, const std::string& fingerprint = {});
    /// Graceful: Disconnected{ClientRequest} follows once the service has confirmed (or at once if
    /// not yet connected).
    void Disconnect();
    /// Pumps the socket and queues events. Call once a frame; never stalls.
    void Service();
    /// Sends what is queued without reading the socket (after the frame's state sends).
    void Flush();
    /// Moves datagrams both ways (acknowledgements included) but leaves what arrived queued for
    /// the next Service: the session's state does not change.
    void Pump();
    std::optional<RoomEvent> PollEvent();

    // ---- lobby and rooms (false: not connected, already in a room, or a name fails the rules)
    // ----
    bool JoinLobby();
    bool JoinRandomRoom();
    /// Empty name: the service makes one up.
    bool CreateRoom(const std::string& name, const RoomOptions& options);
    bool JoinRoom(const std::string& name);
    bool LeaveRoom();
    /// Back into the seat `pass` names (RejoinFailed when it is no longer kept).
    bool RejoinRoom(const RejoinPass& pass);
    /// Whether the seat `pass` names is still kept; SeatStatus answers.
    bool AskSeat(const RejoinPass& pass);
    /// Kept for the next connect and sent now when connected. False if the name fails the rules.
    bool SetNickName(const std::string& nickName);
    bool SetRoomOpen(bool open);
    /// Asks the service for a disconnect timeout; both sides use what it grants (see Timeout()).
    void SetTimeout(std::uint32_t milliseconds);

    // ---- objects, calls and state (false / 0: not in a room, or over the wire limits) ----
    /// Picks a free view id from this actor's block and announces the creation. Returns the id, 0
    /// on failure.
    std::int32_t Instantiate(const InstantiateParams& params);
    bool Destroy(std::int32_t viewId);
    /// To every other actor; the caller runs its own handler itself.
    bool SendRpc(std::int32_t viewId, std::string_view method, const protocol::RpcArgs& args);
    /// To one actor only.
    bool SendRpcTo(std::int32_t actor, std::int32_t viewId, std::string_view method,
                   const protocol::RpcArgs& args);
    /// Unreliable, sequenced: a state overtaken by a newer one is dropped, never applied late.
    bool SendState(std::int32_t viewId, std::span<const std::uint8_t> bytes);

    // ---- what the client knows ----
    bool IsConnecting() const { return phase_ == Phase::Connecting || phase_ == Phase::Handshake; }
    bool IsConnected() const { return phase_ == Phase::Connected; }
    /// Disconnect() was called and the service has not confirmed yet.
    bool IsDisconnecting() const { return phase_ == Phase::Disconnecting; }
    bool InLobby() const { return inLobby_; }
    bool InRoom() const { return inRoom_; }
    const std::string& RoomName() const { return roomName_; }
    std::int32_t LocalActor() const { return localActor_; }
    std::int32_t MasterActor() const { return masterActor_; }
    bool IsMasterClient() const { return inRoom_ && localActor_ == masterActor_; }
    /// A view is mine when I own it or, for room-owned views (owner 0), when I am master.
    bool IsMine(std::int32_t owner) const {
        return owner == 0 ? IsMasterClient() : inRoom_ && owner == localActor_;
    }
    /// Actor number to nickname, this client included.
    const std::map<std::int32_t, std::string>& Actors() const { return actors_; }
    std::size_t RoomPlayerCount() const { return actors_.size(); }
    int RoomMaxPlayers() const { return roomMaxPlayers_; }
    bool RoomOpen() const { return roomOpen_; }
    bool RoomVisible() const { return roomVisible_; }
    std::uint32_t PlayersOnline() const { return playersOnline_; }
    std::uint32_t RoomsOnline() const { return roomsOnline_; }
    const std::string& Region() const { return region_; }
    const std::string& NickName() const { return nickName_; }
    /// The rejoin pass for the room this client is in; empty ticket when the service keeps no
    /// seats (or before it sent one).
    const RejoinPass& Rejoin() const { return rejoin_; }
    /// Disconnect timeout in force, as granted by the service.
    std::uint32_t Timeout() const { return timeoutMs_; }
    /// Service packets that failed to decode, or carried a number out of its range, and were
    /// dropped.
    std::uint64_t MalformedCount() const { return malformed_; }
    /// Something this client sent is not yet acknowledged, or something is queued to go out.
    bool InFlight() const;
    /// UDP payload bytes (ENet's headers included) this client has sent and received since it
    /// was made, over every connection it has had.
    std::uint64_t BytesSent() const;
    std::uint64_t BytesReceived() const;

  private:
    enum class Phase { Disconnected, Connecting, Handshake, Connected, Disconnecting };

    void HandleEvent(LinkEvent& event);
    /// The silence limit of a granted (or about to be granted) timeout, handed to the link.
    void ApplyTimeout(std::uint32_t milliseconds);
    /// The room lives on another service process: move there, transparently for the game.
    void HandOver(const protocol::RoomElsewhere& m);
    /// The event a failed room operation of this kind raises.
    void RoomOpFailedEvent(protocol::RoomOp op, protocol::Reason reason);
    void HandleMessage(protocol::ServerMessage& message);
    void OnTransportClosed(std::uint32_t data);
    void ResetSession();
    void DestroyHost();
    bool Send(const protocol::ClientMessage& message, std::uint8_t channel, bool reliable);
    bool CanSend() const { return phase_ == Phase::Connected; }
    bool CanAct() const { return phase_ == Phase::Connected && inRoom_; }
    std::int32_t AllocateViewId();

    RoomClientConfig config_;
    std::unique_ptr<Link> link_;                         ///< null while disconnected
    std::uint64_t sentBefore_ = 0, receivedBefore_ = 0;  // by links already closed
    Phase phase_ = Phase::Disconnected;
    std::string appVersion_;
    std::string fingerprint_;
    std::string nickName_;
    bool disconnectRequested_ = false;
    std::optional<protocol::ConnectRefused> refusal_;
    protocol::RoomOp lastRoomOp_ = protocol::RoomOp::JoinRandom;  ///< the room operation last sent
    std::string handoverTicket_;        ///< set from a hand-over until the new process welcomes us
    std::uint32_t askedTimeoutMs_ = 0;  ///< the last SetTimeout, asked again after a hand-over

    bool inLobby_ = false;
    bool inRoom_ = false;
    std::string roomName_;
    std::int32_t localActor_ = 0;
    std::int32_t masterActor_ = 0;
    std::map<std::int32_t, std::string> actors_;
    int roomMaxPlayers_ = 0;
    bool roomOpen_ = false;
    bool roomVisible_ = false;
    RejoinPass rejoin_;
    std::set<std::int32_t> myViews_;  ///< live ids of this actor's block
    std::int32_t nextViewIndex_ = 1;

    std::uint32_t playersOnline_ = 0;
    std::uint32_t roomsOnline_ = 0;
    std::string region_;
    std::uint32_t timeoutMs_ = 0;
    /// What the silence check uses: the grant, or a longer timeout asked and not yet answered.
    std::uint32_t silenceLimitMs_ = 0;
    std::uint64_t malformed_ = 0;

    std::deque<RoomEvent> events_;
    std::vector<std::uint8_t> scratch_;
    protocol::ClientMessage stateMessage_{protocol::StateUpdate{}};  ///< see SendState
};

}  // namespace vz::net
