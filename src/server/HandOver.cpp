// Players whose room lives on another shard of the same process. The room's shard adopts the
// player as a stand-in slot and applies every rule to it as to its own; the player's own shard
// keeps the ENet peer and only carries packets both ways, in order, through the shards' mailboxes.
#include <enet/enet.h>
#include <spdlog/spdlog.h>

#include "protocol/Decoder.h"
#include "protocol/Encoder.h"
#include "server/RoomServer.h"

namespace vz::server {

using namespace vz::protocol;

void RoomServer::HandOver(std::size_t slot, std::size_t shard, const ClientMessage& m,
                          std::optional<RoomOp> claimed) {
    Peer& p = peers_[slot];
    ShardMail mail;
    mail.kind = ShardMail::Kind::Adopt;
    mail.claimed = claimed.has_value();
    mail.value = static_cast<std::uint32_t>(claimed.value_or(RoomOp::Join));
    mail.from = {shard_, slot, p.token};
    std::vector<std::uint8_t> bytes;
    if (!Encode(m, bytes)) return;
    mail.bytes.assign(bytes.data(), bytes.data() + bytes.size());
    mail.nickName = p.nickName;
    mail.endpoint = p.endpoint;
    mail.address = p.address;
    mail.rate = p.rate;
    mail.bad = p.bad;
    mail.roomRequests = p.roomRequests;
    --stats_.players;  // the service-wide count stays: the player moves, it does not leave
    p.phase = Phase::Piped;
    p.inLobby = false;
    p.pipeShard = shard + 1;
    ++counters_.shardHandOvers;
    spdlog::info("{} handed over to shard {}", p.endpoint, shard);
    Mail(shard, std::move(mail));
}

void RoomServer::Mail(std::size_t shard, ShardMail mail) {
    if (outbox_.empty()) outbox_.resize(hub_->Shards());
    outbox_[shard].push_back(std::move(mail));
}

void RoomServer::SendMail() {
    // One lock and at most one wake-up per sibling and ENet pass, where posting each piece as it
    // came cost both per relayed message of a room split over two shards.
    for (std::size_t shard = 0; shard < outbox_.size(); ++shard)
        if (!outbox_[shard].empty()) hub_->Post(shard, outbox_[shard]);
}

void RoomServer::HandleMail() {
    hub_->Take(shard_, mail_);
    for (ShardMail& mail : mail_) {
        switch (mail.kind) {
            case ShardMail::Kind::Adopt:
                OnAdopt(mail);
                break;
            case ShardMail::Kind::Packet:
            case ShardMail::Kind::Gone: {
                auto it = proxies_.find(OriginKey(mail.from));
                if (it == proxies_.end()) break;  // the stand-in is gone already
                if (mail.kind == ShardMail::Kind::Packet)
                    OnReceive(it->second, mail.bytes.data(), mail.bytes.size());
                else
                    OnDisconnect(it->second, mail.value);
                break;
            }
            case ShardMail::Kind::Deliver:
            case ShardMail::Kind::Timeout:
            case ShardMail::Kind::Close: {
                const std::size_t slot = mail.from.slot;
                if (slot >= peers_.size()) break;
                Peer& p = peers_[slot];
                // Only for the player it was meant for, and only while it is still handed over.
                if (p.token != mail.from.token ||
                    (p.phase != Phase::Piped && p.phase != Phase::Closing))
                    break;
                if (p.proxy) {
                    // Handed on again: pass it one shard further back.
                    mail.from = p.origin;
                    Mail(p.origin.shard, std::move(mail));
                } else if (mail.kind == ShardMail::Kind::Deliver) {
                    ENetPacket* packet =
                        enet_packet_create(mail.bytes.data(), mail.bytes.size(),
                                           mail.reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
                    if (enet_peer_send(p.enet, mail.channel, packet) != 0)
                        enet_packet_destroy(packet);
                } else if (mail.kind == ShardMail::Kind::Timeout) {
                    SetPeerTimeout(slot, mail.value);
                } else if (p.phase != Phase::Closing) {
                    p.phase = Phase::Closing;
                    p.since = now_;
                    if (mail.later)
                        enet_peer_disconnect_later(p.enet, mail.value);
                    else
                        enet_peer_disconnect(p.enet, mail.value);
                }
                break;
            }
        }
    }
    mail_.clear();
}

void RoomServer::OnAdopt(ShardMail& mail) {
    std::size_t slot = 0;
    if (!freeProxySlots_.empty()) {
        slot = freeProxySlots_.back();
        freeProxySlots_.pop_back();
    } else {
        slot = peers_.size();
        peers_.emplace_back();
    }
    Peer& p = peers_[slot];
    p = Peer{};
    p.proxy = true;
    p.origin = mail.from;
    p.phase = Phase::Ready;
    p.since = now_;
    p.nickName = std::move(mail.nickName);
    p.endpoint = std::move(mail.endpoint);
    p.address = mail.address;
    p.rate = mail.rate;
    p.bad = mail.bad;
    p.roomRequests = mail.roomRequests;
    p.token = nextToken_++;
    proxies_[OriginKey(mail.from)] = slot;
    ++stats_.players;
    auto decoded = DecodeClientMessage(mail.bytes, wire_);
    if (!decoded.Ok()) return;
    if (const auto* join = std::get_if<JoinRoom>(&decoded.Value()); join && mail.claimed)
        return SeatClaimed(slot, join->name, static_cast<RoomOp>(mail.value), join->fingerprint);
    adopting_ = true;
    Dispatch(slot, decoded.Value());
    adopting_ = false;
}

}  // namespace vz::server
