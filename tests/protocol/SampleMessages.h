// One filled-in example of every message, shared by the codec tests and the fuzzer's seed tool.
#pragma once

#include <vector>

#include "protocol/Messages.h"

namespace vz::protocol::samples {

// Two functions each build a fresh list of message values, one for the client's side and one for
// the server's. Both return by value and read nothing outside themselves, so repeated calls give
// equal lists and a caller may alter its copy. Some types appear more than once, with different
// fields filled in or a different reason.
inline std::vector<ClientMessage> ClientMessages() {
    // Five kinds of argument in one call, with negative numbers among them, so an encoder that
    // mixes up types or loses a sign shows.
    RpcArgs args{std::int32_t{-7}, 3.4f, true, Vec3{1.5f, -2.0f, 3.25f},
                 std::string("hello there")};
    // Hello stands here without and with its third field, so both the default and a filled value
    // get used.
    return {
        Hello{"1", "Player"},
        Hello{"1", "Player", "0123456789abcdef0123456789abcdef"},
        JoinLobby{},
        CreateRoom{"forest", 2, false, true},
        JoinRoom{"forest"},
        JoinRandomRoom{},
        LeaveRoom{},
        SetNickName{"Hunter"},
        SetRoomOpen{false},
        SetTimeout{40000},
        Instantiate{
            10001, "Player", {1, 2, 3}, {0, 0.7071f, 0, 0.7071f}, 0, false, {std::int32_t{4}}},
        Destroy{10001},
        RpcCall{
            1, "OnGetMessage", RpcTarget::Others, 0, {std::string("hi"), std::string("Player")}},
        RpcCall{20002, "ShowItems", RpcTarget::Actor, 2, args},
        StateUpdate{10001, {1, 2, 3, 4, 5, 250}},
        RejoinRoom{"room-abcdefgh", "0123456789abcdef0123456789abcdef", "1:data"},
        AskSeat{"room-abcdefgh", "0123456789abcdef0123456789abcdef"},
    };
}

// Empty lists and defaulted fields are part of the samples: Instantiated leaves two braces empty,
// while RoomJoined carries two nested entries.
inline std::vector<ServerMessage> ServerMessages() {
    return {
        Welcome{"eu", 10000},
        ConnectRefused{Reason::VersionMismatch, "service runs app version 1"},
        LobbyJoined{},
        LobbyStats{12, 5},
        RoomJoined{"forest", 2, 1, 2, false, true, false, {{1, "Player"}, {2, "Hunter"}}},
        RoomOpFailed{RoomOp::JoinRandom, Reason::NoRandomRoom},
        ActorJoined{{2, "Hunter"}},
        ActorLeft{2},
        MasterChanged{2},
        ActorNick{{1, "Renamed"}},
        RoomOpenChanged{false},
        RoomLeft{},
        TimeoutSet{30000},
        Instantiated{10005, 0, 1, "Deer", {5, 0, -5}, {}, 0, true, {}},
        Destroyed{10005},
        RpcRelay{10001, 1, "GetDamage", {3.4f, std::int32_t{1}}},
        StateRelay{10001, 1, {9, 8, 7}},
        Refused{MessageType::Instantiate, 10001, Reason::ViewIdOutOfRange},
        RoomElsewhere{"10.0.0.2:7778", "0123456789abcdef0123456789abcdef"},
        RejoinTicket{"room-abcdefgh", "0123456789abcdef0123456789abcdef", 60, "10.0.0.2:7778"},
        SeatStatus{"room-abcdefgh", Reason::SeatLapsed, 0},
        RoomOpFailed{RoomOp::Rejoin, Reason::InvalidTicket},
    };
}

}  // namespace vz::protocol::samples
