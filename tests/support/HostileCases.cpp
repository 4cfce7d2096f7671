#include "HostileCases.h"

#include <string>

#include "SampleMessages.h"
#include "protocol/Encoder.h"
#include "protocol/Version.h"

namespace vz::testing {

using namespace protocol;
using Bytes = std::vector<std::uint8_t>;

namespace {

/// Limits loose enough to write what no honest encoder would: the service's decoder judges it.
WireLimits Loose() {
    WireLimits l;
    l.maxMessageBytes = 1 << 20;
    l.maxNameBytes = 1 << 12;
    l.maxTextBytes = 1 << 16;
    l.maxArgs = 255;
    l.maxStateBytes = 1 << 16;
    return l;
}

template <class Message>
Bytes Encoded(const Message& m, const WireLimits& limits = {}) {
    Bytes out;
    Encode(m, out, limits);
    return out;
}

std::string KindName(const ClientMessage& m) { return "client kind " + std::to_string(m.index()); }

}  // namespace

std::vector<BadPacket> MalformedPackets() {
    std::vector<BadPacket> out;
    for (const ClientMessage& m : samples::ClientMessages()) {
        const Bytes full = Encoded(m);
        const std::uint8_t channel =
            std::holds_alternative<StateUpdate>(m) ? kStateChannel : kReliableChannel;
        for (const std::size_t cut : {std::size_t{1}, full.size() / 2, full.size() - 1}) {
            if (cut == 0 || cut >= full.size()) continue;
            out.push_back({KindName(m) + " cut to " + std::to_string(cut) + " bytes",
                           Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)),
                           channel});
        }
        Bytes longer = full;
        longer.push_back(0x5A);
        out.push_back({KindName(m) + " with a byte too many", longer, channel});
    }
    for (const ServerMessage& m : samples::ServerMessages())
        out.push_back({"service kind " + std::to_string(m.index()) + " sent to the service",
                       Encoded(m), kReliableChannel});
    for (const std::uint8_t type : {0, 14, 63, 83, 200, 255})
        out.push_back({"type byte " + std::to_string(type), Bytes{type, 0, 0, 0, 0}, 0});
    return out;
}

std::vector<BadPacket> OverLimitPackets() {
    const WireLimits loose = Loose();
    const std::string longName(kMaxNameBytes + 1, 'n');  // past the wire's name bound
    const std::string template65(65, 't');               // past the service's 64
    const std::string longLine(kMaxCallTextBytes + 1, 'c');
    RpcArgs seventeen;
    for (int i = 0; i < 17; ++i) seventeen.emplace_back(std::in_place_type<std::int32_t>, i);
    std::vector<BadPacket> out;
    const auto add = [&](const char* what, const ClientMessage& m,
                         std::uint8_t channel = kReliableChannel) {
        out.push_back({what, Encoded(m, loose), channel});
    };
    add("a nickname past the name bound", SetNickName{longName});
    add("a room name past the name bound", CreateRoom{longName, 2, true, true});
    add("a join by a name past the name bound", JoinRoom{longName});
    add("a template name past the service's bound",
        Instantiate{2 * kViewBlock + 50, template65, {}, {}, 0, false, {}});
    add("a method name past the service's bound", RpcCall{1, template65, RpcTarget::Others, 0, {}});
    add("a chat line past the text bound", ChatLine(longLine, "Mallory"));
    add("a call with 17 arguments", RpcCall{1, "OnGetMessage", RpcTarget::Others, 0, seventeen});
    add("a creation with 17 arguments",
        Instantiate{2 * kViewBlock + 51, "Player", {}, {}, 0, false, seventeen});
    add("a state past the service's 1024 bytes", StateUpdate{2 * kViewBlock + 52, Bytes(2000, 7)},
        kStateChannel);
    return out;
}

std::vector<BadPacket> OversizedPackets() {
    std::vector<BadPacket> out;
    for (const ClientMessage& m : samples::ClientMessages()) {
        Bytes grown = Encoded(m);
        grown.resize(5000, 0x33);
        out.push_back({KindName(m) + " grown to 5000 bytes", std::move(grown),
                       std::holds_alternative<StateUpdate>(m) ? kStateChannel : kReliableChannel});
    }
    return out;
}

BadPacket OversizePacket() {
    return {"a 20000-byte call", Encoded(ChatLine(std::string(20000, 'o'), "Mallory"), Loose())};
}

std::vector<Forgery> Forgeries(std::int32_t self, std::int32_t victim, std::int32_t victimView,
                               std::int32_t roomView) {
    const std::int32_t theirs = victim * kViewBlock + 77;
    const std::int32_t unknown = self * kViewBlock + 9999;
    const RpcArgs chat{std::string("forged"), std::string("Mallory")};
    return {
        {"a creation in the victim's block", Instantiate{theirs, "Player", {}, {}, 0, false, {}},
         kReliableChannel, Reason::ViewIdOutOfRange, Reason::ViewIdOutOfRange},
        {"a creation with a scene view id", Instantiate{5, "Deer", {}, {}, 0, false, {}},
         kReliableChannel, Reason::SceneView, Reason::SceneView},
        {"a room object made by one who is not master",
         Instantiate{self * kViewBlock + 60, "Deer", {}, {}, 0, true, {}}, kReliableChannel,
         Reason::NotMaster, Reason::NotMaster},
        {"destroying the victim's player", Destroy{victimView}, kReliableChannel, Reason::NotOwner,
         Reason::NotOwner},
        {"destroying a room object", Destroy{roomView}, kReliableChannel, Reason::NotMaster,
         Reason::NotMaster},
        {"destroying a scene view", Destroy{3}, kReliableChannel, Reason::SceneView,
         Reason::SceneView},
        {"destroying what does not exist", Destroy{unknown}, kReliableChannel, Reason::UnknownView,
         Reason::UnknownView},
        {"a call on a view that does not exist",
         RpcCall{unknown, "GetDamage", RpcTarget::Others, 0, {3.0f, std::int32_t{1}}},
         kReliableChannel, Reason::UnknownView, Reason::UnknownView},
        {"a call to an actor not in the room",
         RpcCall{1, "OnGetMessage", RpcTarget::Actor, 200, chat}, kReliableChannel,
         Reason::TargetNotInRoom, Reason::TargetNotInRoom},
        {"state for the victim's player", StateUpdate{victimView, {1, 2, 3}}, kStateChannel,
         std::nullopt, Reason::NotOwner},
        {"state for a room object", StateUpdate{roomView, {1, 2, 3}}, kStateChannel, std::nullopt,
         Reason::NotMaster},
        {"state for a scene view from one who is not master", StateUpdate{4, {1, 2, 3}},
         kStateChannel, std::nullopt, Reason::NotMaster},
        {"state for a view that does not exist", StateUpdate{unknown, {1, 2, 3}}, kStateChannel,
         std::nullopt, Reason::UnknownView},
        {"joining the lobby from a room", JoinLobby{}, kReliableChannel, Reason::AlreadyInRoom,
         Reason::AlreadyInRoom},
    };
}

std::vector<BadPacket> ForgedSenders(std::int32_t victim, std::int32_t victimView) {
    return {
        {"a relay claiming the victim sent a chat line",
         Encoded(ServerMessage{
             RpcRelay{1, victim, "OnGetMessage", {std::string("hi"), std::string("Ann")}}})},
        {"a state relay claiming to be the victim's",
         Encoded(ServerMessage{StateRelay{victimView, victim, {9, 9, 9}}}), kStateChannel},
        {"the victim's player destroyed, as the service would say it",
         Encoded(ServerMessage{Destroyed{victimView}})},
        {"the victim said to have left", Encoded(ServerMessage{ActorLeft{victim}})},
        {"the sender made master", Encoded(ServerMessage{MasterChanged{victim + 1}})},
    };
}

ClientMessage ChatLine(const std::string& text, const std::string& nick) {
    return RpcCall{1, "OnGetMessage", RpcTarget::Others, 0, {text, nick}};
}

}  // namespace vz::testing
