#include "server/directory/RoomDirectory.h"

#include <spdlog/spdlog.h>

#include <charconv>

#include "server/directory/Ticket.h"

namespace vz::server::directory {

namespace {

// Keys, under the region's prefix:
//   proc:<id>      hash addr, players, rooms; expires unless its process refreshes it
//   procs          sorted set of process ids scored by when they expire (no KEYS scans)
//   room:<name>    hash proc, addr, max, visible, open, players, created; expires likewise
//   seats:<name>   sorted set of seat claims scored by when they lapse: players on their way in
//   open-rooms     sorted set of listed open rooms with space, oldest first
//   ticket:<hex>   a hand-over, taken once
// Every script reads the clock of Redis, so processes on several machines agree on lapses.

const std::string kPrelude = R"lua(
local p = ARGV[1]
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local function try(name, claim, hold, wantMax)
  local key = p .. 'room:' .. name
  local f = redis.call('HMGET', key, 'proc', 'addr', 'open', 'players', 'max')
  if not f[1] then return 'gone' end
  if redis.call('EXISTS', p .. 'proc:' .. f[1]) == 0 then return 'gone' end
  if wantMax ~= '' and f[5] ~= wantMax then return 'other' end
  if f[3] ~= '1' then return 'closed' end
  local seats = p .. 'seats:' .. name
  redis.call('ZREMRANGEBYSCORE', seats, '-inf', now)
  local taken = tonumber(f[4]) + redis.call('ZCARD', seats)
  local max = tonumber(f[5])
  if taken >= max then return 'full' end
  redis.call('ZADD', seats, now + hold, claim)
  redis.call('PEXPIRE', seats, hold)
  if taken + 1 >= max then redis.call('ZREM', p .. 'open-rooms', name) end
  return {name, f[1], f[2]}
end
local function pick(claim, hold, wantMax)
  local start = 0
  while true do
    local names = redis.call('ZRANGE', p .. 'open-rooms', start, start + 15)
    if #names == 0 then return nil end
    local kept = 0
    for _, name in ipairs(names) do
      local r = try(name, claim, hold, wantMax)
      if type(r) == 'table' then return r end
      if r == 'other' then kept = kept + 1 else redis.call('ZREM', p .. 'open-rooms', name) end
    end
    start = start + kept
  end
end
)lua";

// ARGV: prefix, name ('' for random), claim, hold ms
const std::string kClaim = kPrelude + R"lua(
local claim, hold = ARGV[3], tonumber(ARGV[4])
if ARGV[2] ~= '' then return try(ARGV[2], claim, hold, '') end
return pick(claim, hold, '') or 'none'
)lua";

// ARGV: prefix, name, proc, addr, max, visible, open, ttl ms, claim, hold ms, join open first
const std::string kCreate = kPrelude + R"lua(
local claim, hold = ARGV[9], tonumber(ARGV[10])
if ARGV[11] == '1' then
  local r = pick(claim, hold, ARGV[5])
  if r then r[4] = 'joined' return r end
end
local name = ARGV[2]
local key = p .. 'room:' .. name
if redis.call('EXISTS', key) == 1 then return 'taken' end
redis.call('HSET', key, 'proc', ARGV[3], 'addr', ARGV[4], 'max', ARGV[5], 'visible', ARGV[6], 'open', ARGV[7],
           'players', 0, 'created', now)
redis.call('PEXPIRE', key, tonumber(ARGV[8]))
local seats = p .. 'seats:' .. name
redis.call('DEL', seats)
redis.call('ZADD', seats, now + hold, claim)
redis.call('PEXPIRE', seats, hold)
if ARGV[6] == '1' and ARGV[7] == '1' and tonumber(ARGV[5]) > 1 then
  redis.call('ZADD', p .. 'open-rooms', now, name)
end
return {name, ARGV[3], ARGV[4], 'created'}
)lua";

// ARGV: prefix, proc, addr, ttl ms, name, max, visible, open, players, settled claim
const std::string kPublish = R"lua(
local p, proc, name = ARGV[1], ARGV[2], ARGV[5]
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local key = p .. 'room:' .. name
local owner = redis.call('HGET', key, 'proc')
if owner and owner ~= proc then return 0 end
local seats = p .. 'seats:' .. name
if ARGV[10] ~= '' then redis.call('ZREM', seats, ARGV[10]) end
local created = redis.call('HGET', key, 'created') or tostring(now)
redis.call('HSET', key, 'proc', proc, 'addr', ARGV[3], 'max', ARGV[6], 'visible', ARGV[7], 'open', ARGV[8],
           'players', ARGV[9], 'created', created)
redis.call('PEXPIRE', key, tonumber(ARGV[4]))
redis.call('ZREMRANGEBYSCORE', seats, '-inf', now)
local taken = tonumber(ARGV[9]) + redis.call('ZCARD', seats)
if ARGV[7] == '1' and ARGV[8] == '1' and taken < tonumber(ARGV[6]) then
  redis.call('ZADD', p .. 'open-rooms', 'NX', created, name)
else
  redis.call('ZREM', p .. 'open-rooms', name)
end
return 1
)lua";

// ARGV: prefix, proc, name
const std::string kRemove = R"lua(
local p, proc, name = ARGV[1], ARGV[2], ARGV[3]
local key = p .. 'room:' .. name
if redis.call('HGET', key, 'proc') ~= proc then return 0 end
redis.call('DEL', key, p .. 'seats:' .. name)
redis.call('ZREM', p .. 'open-rooms', name)
return 1
)lua";

// ARGV: prefix, name, claim, ticket ('' for none), keep ms (0: give the seat back now)
const std::string kRelease = R"lua(
local p, name, claim, ticket, keep = ARGV[1], ARGV[2], ARGV[3], ARGV[4], tonumber(ARGV[5])
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local seats = p .. 'seats:' .. name
local tkey = p .. 'ticket:' .. ticket
if keep > 0 then
  local score = redis.call('ZSCORE', seats, claim)
  if score and tonumber(score) > now + keep then redis.call('ZADD', seats, now + keep, claim) end
  if ticket ~= '' and redis.call('PTTL', tkey) > keep then redis.call('PEXPIRE', tkey, keep) end
  return 1
end
if ticket ~= '' then redis.call('DEL', tkey) end
if redis.call('ZREM', seats, claim) == 0 then return 0 end
local f = redis.call('HMGET', p .. 'room:' .. name, 'visible', 'open', 'players', 'max', 'created')
if f[1] == '1' and f[2] == '1' then
  redis.call('ZREMRANGEBYSCORE', seats, '-inf', now)
  if tonumber(f[3]) + redis.call('ZCARD', seats) < tonumber(f[4]) then
    redis.call('ZADD', p .. 'open-rooms', 'NX', f[5], name)
  end
end
return 1
)lua";

// ARGV: prefix, proc, addr, players, rooms, ttl ms
const std::string kHeartbeat = R"lua(
local p, id, ttl = ARGV[1], ARGV[2], tonumber(ARGV[6])
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local key = p .. 'proc:' .. id
redis.call('HSET', key, 'addr', ARGV[3], 'players', ARGV[4], 'rooms', ARGV[5])
redis.call('PEXPIRE', key, ttl)
redis.call('ZADD', p .. 'procs', now + ttl, id)
redis.call('ZREMRANGEBYSCORE', p .. 'procs', '-inf', now)
local out = {}
for _, other in ipairs(redis.call('ZRANGE', p .. 'procs', 0, -1)) do
  local f = redis.call('HMGET', p .. 'proc:' .. other, 'addr', 'players', 'rooms')
  if f[1] then
    out[#out + 1] = {other, f[1], f[2] or '0', f[3] or '0'}
  else
    redis.call('ZREM', p .. 'procs', other)
  end
end
return out
)lua";

std::uint32_t ToU32(const std::string& s) {
    std::uint32_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

std::string Flag(bool b) { return b ? "1" : "0"; }

/// A script's answer {name, proc, addr, ...} as a seat; false for anything else.
bool ReadSeat(const RedisReply& r, Seat& seat) {
    if (r.kind != RedisReply::Kind::Array || r.elements.size() < 3) return false;
    seat.room = r.elements[0].text;
    seat.processId = r.elements[1].text;
    seat.address = r.elements[2].text;
    seat.created = r.elements.size() > 3 && r.elements[3].text == "created";
    return true;
}

Outcome Status(const RedisReply& r) {
    if (r.text == "gone") return Outcome::NoSuchRoom;
    if (r.text == "closed") return Outcome::RoomClosed;
    if (r.text == "full") return Outcome::RoomFull;
    if (r.text == "none") return Outcome::NoRandomRoom;
    if (r.text == "taken") return Outcome::NameInUse;
    spdlog::error("room directory answered {}", r.text);
    return Outcome::Unavailable;
}

std::chrono::milliseconds::rep Ms(std::chrono::milliseconds d) { return d.count(); }

}  // namespace

RoomDirectory::RoomDirectory(RedisEndpoint endpoint, DirectoryOptions options)
    : link_(std::move(endpoint)), options_(std::move(options)) {
    if (options_.processId.empty()) options_.processId = NewTicket().value_or("p").substr(0, 16);
}

std::uint64_t RoomDirectory::Generation() {
    std::lock_guard lock(mutex_);
    link_.Ensure();
    return link_.Generation();
}

std::optional<std::vector<ProcessLoad>> RoomDirectory::Heartbeat(std::uint32_t players,
                                                                 std::uint32_t rooms) {
    std::lock_guard lock(mutex_);
    auto r = link_.Script(kHeartbeat, {},
                          {Key(""), options_.processId, options_.address, std::to_string(players),
                           std::to_string(rooms), std::to_string(Ms(options_.ttl))});
    if (!r || r->kind != RedisReply::Kind::Array) return std::nullopt;
    std::vector<ProcessLoad> live;
    for (const RedisReply& e : r->elements) {
        if (e.elements.size() != 4) continue;
        live.push_back({e.elements[0].text, e.elements[1].text, ToU32(e.elements[2].text),
                        ToU32(e.elements[3].text)});
    }
    return live;
}

Outcome RoomDirectory::Create(const std::string& name, const ProcessLoad& owner,
                              const RoomParams& params, bool joinOpenFirst, Seat& seat) {
    auto claim = NewTicket();
    if (!claim) return Outcome::Unavailable;
    std::lock_guard lock(mutex_);
    auto r = link_.Script(
        kCreate, {},
        {Key(""), name, owner.id, owner.address, std::to_string(params.maxPlayers),
         Flag(params.visible), Flag(params.open), std::to_string(Ms(options_.ttl)), *claim,
         std::to_string(Ms(options_.ticketTtl + options_.ttl / 5)), Flag(joinOpenFirst)});
    if (!r) return Outcome::Unavailable;
    if (!ReadSeat(*r, seat)) return Status(*r);
    seat.claim = *claim;
    return Outcome::Ok;
}

Outcome RoomDirectory::Claim(const std::string& name, Seat& seat) {
    auto claim = NewTicket();
    if (!claim) return Outcome::Unavailable;
    std::lock_guard lock(mutex_);
    auto r = link_.Script(
        kClaim, {},
        {Key(""), name, *claim, std::to_string(Ms(options_.ticketTtl + options_.ttl / 5))});
    if (!r) return Outcome::Unavailable;
    if (!ReadSeat(*r, seat)) return Status(*r);
    seat.claim = *claim;
    return Outcome::Ok;
}

bool RoomDirectory::Publish(const std::vector<RoomState>& rooms) {
    if (rooms.empty()) return true;
    std::vector<std::vector<std::string>> lists;
    lists.reserve(rooms.size());
    for (const RoomState& room : rooms)
        lists.push_back({"0", Key(""), options_.processId, options_.address,
                         std::to_string(Ms(options_.ttl)), room.name,
                         std::to_string(room.params.maxPlayers), Flag(room.params.visible),
                         Flag(room.params.open), std::to_string(room.players), room.settledClaim});
    std::lock_guard lock(mutex_);
    auto replies = link_.ScriptMany(kPublish, lists);
    if (!replies) return false;
    for (std::size_t i = 0; i < replies->size(); ++i) {
        const RedisReply& r = (*replies)[i];
        if (r.IsError())
            spdlog::error("room directory refused room '{}': {}", rooms[i].name, r.text);
        else if (r.integer == 0)
            spdlog::warn("room '{}' is listed for another process; not refreshed", rooms[i].name);
    }
    return true;
}

void RoomDirectory::Remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    // Unreachable: the room's entry lapses by itself within the TTL.
    link_.Script(kRemove, {}, {Key(""), options_.processId, name});
}

void RoomDirectory::Release(const HeldSeat& seat, std::chrono::milliseconds keep) {
    if (seat.Empty()) return;
    std::lock_guard lock(mutex_);
    // Unreachable: the claim lapses by itself, and so does the ticket.
    link_.Script(kRelease, {},
                 {Key(""), seat.room, seat.claim, seat.ticket, std::to_string(Ms(keep))});
}

std::optional<RoomParams> RoomDirectory::OwnedHere(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto r = link_.Command({"HMGET", Key("room:" + name), "proc", "max", "visible", "open"});
    if (!r || r->kind != RedisReply::Kind::Array || r->elements.size() != 4) return std::nullopt;
    if (r->elements[0].text != options_.processId) return std::nullopt;
    RoomParams params;
    params.maxPlayers = static_cast<std::uint8_t>(ToU32(r->elements[1].text));
    params.visible = r->elements[2].text == "1";
    params.open = r->elements[3].text == "1";
    return params;
}

void RoomDirectory::HoldClaim(std::uint64_t key, TicketData claim) {
    std::lock_guard lock(mutex_);
    heldClaims_[key] = std::move(claim);
}

std::optional<TicketData> RoomDirectory::TakeClaim(std::uint64_t key) {
    std::lock_guard lock(mutex_);
    auto it = heldClaims_.find(key);
    if (it == heldClaims_.end()) return std::nullopt;
    TicketData claim = std::move(it->second);
    heldClaims_.erase(it);
    return claim;
}

std::optional<std::string> RoomDirectory::IssueTicket(const TicketData& data) {
    auto ticket = NewTicket();
    if (!ticket) return std::nullopt;
    const std::string value =
        PackFields({data.room, data.nickName, data.processId, data.claim, std::to_string(data.op)});
    std::lock_guard lock(mutex_);
    auto r = link_.Command({"SET", Key("ticket:" + *ticket), value, "PX",
                            std::to_string(Ms(options_.ticketTtl)), "NX"});
    if (!r || r->kind != RedisReply::Kind::Status) return std::nullopt;
    return ticket;
}

Outcome RoomDirectory::Redeem(const std::string& ticket, TicketData& data) {
    if (!IsTicketShaped(ticket)) return Outcome::BadTicket;
    std::optional<RedisReply> r;
    {
        std::lock_guard lock(mutex_);
        r = link_.Command({"GETDEL", Key("ticket:" + ticket)});
    }
    if (!r) return Outcome::Unavailable;
    if (r->kind != RedisReply::Kind::String) return Outcome::BadTicket;
    auto fields = UnpackFields(r->text);
    if (!fields || fields->size() != 5) return Outcome::BadTicket;
    data = {(*fields)[0], (*fields)[1], (*fields)[2], (*fields)[3],
            static_cast<std::uint8_t>(ToU32((*fields)[4]))};
    if (data.processId != options_.processId) return Outcome::BadTicket;
    return Outcome::Ok;
}

}  // namespace vz::server::directory
