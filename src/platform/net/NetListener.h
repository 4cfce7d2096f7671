// Connection and room events, delivered between frames to the active components that signed
// up for them with Listen (usually from OnEnable).
#pragma once

#include <cstdint>

#include "platform/net/RoomEvent.h"

namespace vz {
class Component;
}

namespace vz::net {

class NetListener {
  public:
    virtual ~NetListener() = default;
    virtual void OnConnectedToMaster() {}
    /// The connection ended (asked for, lost or timed out).
    virtual void OnDisconnected(DisconnectCause /*cause*/) {}
    /// The connection could not be made.
    virtual void OnConnectFailed(DisconnectCause /*cause*/, const std::string& /*detail*/) {}
    virtual void OnJoinedLobby() {}
    virtual void OnLobbyStats() {}
    virtual void OnJoinedRoom() {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(protocol::Reason /*reason*/) {}
    virtual void OnJoinRoomFailed(protocol::Reason /*reason*/) {}
    virtual void OnJoinRandomFailed(protocol::Reason /*reason*/) {}
    /// The kept seat could not be taken back (see RejoinFailed).
    virtual void OnRejoinFailed(protocol::Reason /*reason*/) {}
    /// Whether the seat asked about is still kept (None) and for how many seconds more.
    virtual void OnSeatStatus(protocol::Reason /*reason*/, uint32_t /*secondsLeft*/) {}
    virtual void OnPlayerEntered(int32_t /*actor*/) {}
    virtual void OnPlayerLeft(int32_t /*actor*/) {}
    virtual void OnMasterClientChanged(int32_t /*actor*/) {}
};

/// Signs `component` up with its device's net client; a second call changes nothing.
void Listen(Component& component, NetListener& listener);

}  // namespace vz::net
