#include "server/directory/RoomDirectory.h"

#include <spdlog/spdlog.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "server/directory/Ticket.h"

namespace vz::server::directory {

namespace {

// Keys, under the region's prefix:
//   proc:<id>      hash addr, players, rooms, seen (its last heartbeat), failed (when a hand-over
//                  to it was last left unredeemed); expires unless its process refreshes it
//   procs          sorted set of process ids scored by when they expire (no KEYS scans)
//   room:<name>    hash proc, addr, max, visible, open, players, created, data (fingerprint);
//                  expires likewise
//   seats:<name>   sorted set of seat claims scored by when they lapse: players on their way in
//   open-rooms     sorted set of listed open rooms with space, oldest first
//   ticket:<hex>   a hand-over, taken once
// Every script reads the clock of Redis, so processes on several machines agree on lapses.
// A process takes new players only while it is placeable: its heartbeat is fresh (well under
// the TTL after which its entries go) and no hand-over to it failed since.

const std::string kPrelude = R"lua(
local p, fresh = ARGV[1], tonumber(ARGV[2])
local t = redis.call('TIME')
local now = tonumber(t[1]) * 1000 + math.floor(tonumber(t[2]) / 1000)
local function placeable(proc)
  local f = redis.call('HMGET', p .. 'proc:' .. proc, 'seen', 'failed')
  if not f[1] then return false end
  local seen = tonumber(f[1])
  if now - seen > fresh then return false end
  return not (f[2] and tonumber(f[2]) > seen)
end
local function try(name, claim, hold, wantMax, data)
  local key = p .. 'room:' .. name
  local f = redis.call('HMGET', key, 'proc', 'addr', 'open', 'players', 'max', 'visible', 'data')
  if not f[1] then return 'gone' end
  if not placeable(f[1]) then return 'gone' end
  if wantMax ~= '' and f[5] ~= wantMax then return 'other' end
  if (f[7] or '') ~= data then return 'data' end
  if f[3] ~= '1' then return 'closed' end
  local seats = p .. 'seats:' .. name
  redis.call('ZREMRANGEBYSCORE', seats, '-inf', now)
  local taken = tonumber(f[4]) + redis.call('ZCARD', seats)
  local max = tonumber(f[5])
  if taken >= max then return 'full' end
  redis.call('ZADD', seats, now + hold, claim)
  redis.call('PEXPIRE', seats, hold)
  if taken + 1 >= max then redis.call('ZREM', p .. 'open-rooms', name) end
  return {name, f[1], f[2], f[5], f[6], f[3], f[7] or ''}
end
local function pick(claim, hold, wantMax, data)
  local start = 0
  while true do
    local names = redis.call('ZRANGE', p .. 'open-rooms', start, start + 15)
    if #names == 0 then return nil end
    local kept = 0
    for _, name in ipairs(names) do
      local r = try(name, claim, hold, wantMax, data)
      if type(r) == 'table' then return r end
      if r == 'other' or r == 'data' then
        kept = kept + 1
      else
        redis.call('ZREM', p .. 'open-rooms', name)
      end
    end
    start = start + kept
  end
end
)lua";

// ARGV: prefix, fresh ms, name ('' for random), claim, hold ms, fingerprint
const std::string kClaim = kPrelude + R"lua(
local claim, hold = ARGV[4], tonumber(ARGV[5])
if ARGV[3] ~= '' then return try(ARGV[3], claim, hold, '', ARGV[6]) end
return pick(claim, hold, '', ARGV[6]) or 'none'
)lua";

// ARGV: prefix, fresh ms, name, proc, addr, max, visible, open, ttl ms, claim, hold ms,
//       join open first, this proc, this addr, fingerprint
const std::string kCreate = kPrelude + R"lua(
local claim, hold = ARGV[10], tonumber(ARGV[11])
if ARGV[12] == '1' then
  local r = pick(claim, hold, ARGV[6], ARGV[15])
  if r then r[8] = 'joined' return r end
end
local proc, addr = ARGV[4], ARGV[5]
if proc ~= ARGV[13] and not placeable(proc) then proc, addr = ARGV[13], ARGV[14] end
local name = ARGV[3]
local key = p .. 'room:' .. name
local seats = p .. 'seats:' .. name
local holder = redis.call('HGET', key, 'proc')
if holder then
  if placeable(holder) then return 'taken' end
  -- Its process is gone: so is the room, whatever its entry says until it lapses.
  redis.call('DEL', key, seats)
  redis.call('ZREM', p .. 'open-rooms', name)
end
redis.call('HSET', key, 'proc', proc, 'addr', addr, 'max', ARGV[6], 'visible', ARGV[7], 'open', ARGV[8],
           'players', 0, 'created', now, 'data', ARGV[15])
redis.call('PEXPIRE', key, tonumber(ARGV[9]))
redis.call('DEL', seats)
redis.call('ZADD', seats, now + hold, claim)
redis.call('PEXPIRE', seats, hold)
if ARGV[7] == '1' and ARGV[8] == '1' and tonumber(ARGV[6]) > 1 then
  redis.call('ZADD', p .. 'open-rooms', now, name)
end
return {name, proc, addr, ARGV[6], ARGV[7], ARGV[8], ARGV[15], 'created'}
)lua";

// ARGV: prefix, proc, addr, ttl ms, name, max, visible, open, players, settled claim, fingerprint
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
           'players', ARGV[9], 'created', created, 'data', ARGV[11])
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
local key = p .. 'room:' .. name
local f = redis.call('HMGET', key, 'visible', 'open', 'players', 'max', 'created')
if not f[3] then return 1 end
redis.call('ZREMRANGEBYSCORE', seats, '-inf', now)
local taken = tonumber(f[3]) + redis.call('ZCARD', seats)
if taken == 0 then
  -- Made for this seat, and nobody is in it or on the way: it was never a room.
  redis.call('DEL', key, seats)
  redis.call('ZREM', p .. 'open-rooms', name)
elseif f[1] == '1' and f[2] == '1' and taken < tonumber(f[4]) then
  redis.call('ZADD', p .. 'open-rooms', 'NX', f[5], name)
end
return 1
)lua";

// ARGV: prefix, fresh ms, proc, addr, players, rooms, ttl ms
const std::string kHeartbeat = kPrelude + R"lua(
local id, ttl = ARGV[3], tonumber(ARGV[7])
local key = p .. 'proc:' .. id
redis.call('HSET', key, 'addr', ARGV[4], 'players', ARGV[5], 'rooms', ARGV[6], 'seen', now)
redis.call('PEXPIRE', key, ttl)
redis.call('ZADD', p .. 'procs', now + ttl, id)
redis.call('ZREMRANGEBYSCORE', p .. 'procs', '-inf', now)
local out = {}
for _, other in ipairs(redis.call('ZRANGE', p .. 'procs', 0, -1)) do
  local f = redis.call('HMGET', p .. 'proc:' .. other, 'addr', 'players', 'rooms', 'seen')
  if not f[1] then
    redis.call('ZREM', p .. 'procs', other)
  elseif f[4] and now - tonumber(f[4]) <= fresh then
    out[#out + 1] = {other, f[1], f[2] or '0', f[3] or '0', placeable(other) and '1' or '0'}
  end
end
return out
)lua";

// ARGV: prefix, fresh ms, ticket, proc. A ticket still there a while after it was issued was
// never redeemed: its player did not reach that process.
const std::string kCheckTicket = kPrelude + R"lua(
if redis.call('EXISTS', p .. 'ticket:' .. ARGV[3]) == 0 then return 0 end
local key = p .. 'proc:' .. ARGV[4]
if redis.call('EXISTS', key) == 1 then redis.call('HSET', key, 'failed', now) end
return 1
)lua";

// ARGV: prefix, proc. The process's rooms stay until they lapse, but with their process gone
// from here no claim is taken in them and random matching drops them as it meets them.
const std::string kLeave = R"lua(
local p, id = ARGV[1], ARGV[2]
redis.call('DEL', p .. 'proc:' .. id)
redis.call('ZREM', p .. 'procs', id)
return 1
)lua";

// Reads leading digits and ignores what follows; text with no digits, an empty string or a value
// too large for 32 bits gives 0.
std::uint32_t ToU32(const std::string& s) {
    std::uint32_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// The scripts compare flags with the string '1', so these two spellings must stay as they are.
std::string Flag(bool b) { return b ? "1" : "0"; }

/// A script's answer {name, proc, addr, max, visible, open, fingerprint, ...} as a seat; false
/// for anything else.
bool ReadSeat(const RedisReply& r, Seat& seat) {
    if (r.kind != RedisReply::Kind::Array || r.elements.size() < 7) return false;
    seat.room = r.elements[0].text;
    seat.processId = r.elements[1].text;
    seat.address = r.elements[2].text;
    seat.params = {static_cast<std::uint8_t>(ToU32(r.elements[3].text)), r.elements[4].text == "1",
                   r.elements[5].text == "1", r.elements[6].text};
    seat.created = r.elements.size() > 7 && r.elements[7].text == "created";
    return true;
}

Outcome Status(const RedisReply& r) {
    if (r.text == "gone") return Outcome::NoSuchRoom;
    if (r.text == "closed") return Outcome::RoomClosed;
    if (r.text == "full") return Outcome::RoomFull;
    if (r.text == "none") return Outcome::NoRandomRoom;
    if (r.text == "taken") return Outcome::NameInUse;
    if (r.text == "data") return Outcome::DataMismatch;
    spdlog::error("room directory answered {}", r.text);
    return Outcome::Unavailable;
}

std::chrono::milliseconds::rep Ms(std::chrono::milliseconds d) { return d.count(); }

/// A lobby request that waited this long behind a slow Redis is answered "unavailable": the
/// player would rather try again than wait on a hung directory.
constexpr auto kStale = std::chrono::milliseconds(750);
/// Jobs waiting for Redis at most; past it new ones are refused at once.
constexpr std::size_t kMaxJobs = 20000;
/// A hand-over takes a connect and a hello; a ticket still there after this never arrived.
constexpr auto kHandOverCheck = std::chrono::milliseconds(1000);

}  // namespace

RoomDirectory::RoomDirectory(RedisEndpoint endpoint, DirectoryOptions options)
    : options_(std::move(options)), link_(std::move(endpoint)) {
    if (options_.processId.empty()) options_.processId = NewTicket().value_or("p").substr(0, 16);
    worker_ = std::thread([this] { Work(); });
}

RoomDirectory::~RoomDirectory() {
    {
        std::lock_guard lock(jobsMutex_);
        stopping_ = true;
    }
    jobsChanged_.notify_one();
    worker_.join();
    for (Inbox& inbox : inboxes_) close(inbox.fd);
}

std::chrono::milliseconds RoomDirectory::HeartbeatInterval() const {
    return std::min(std::chrono::milliseconds(500), options_.ttl / 5);
}

std::chrono::milliseconds RoomDirectory::FreshFor() const {
    return std::max(3 * HeartbeatInterval(), std::chrono::milliseconds(1000));
}

std::optional<std::size_t> RoomDirectory::AddInbox() {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::lock_guard lock(inboxesMutex_);
    inboxes_.emplace_back().fd = fd;
    return inboxes_.size() - 1;
}

int RoomDirectory::InboxFd(std::size_t inbox) const {
    std::lock_guard lock(inboxesMutex_);
    return inboxes_[inbox].fd;
}

void RoomDirectory::Post(std::size_t index, Answer answer) {
    Inbox* inbox = nullptr;
    {
        std::lock_guard lock(inboxesMutex_);
        inbox = &inboxes_[index];
    }
    {
        std::lock_guard lock(inbox->mutex);
        inbox->answers.push_back(std::move(answer));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(inbox->fd, &one, sizeof one);
}

void RoomDirectory::Deliver(std::size_t index) {
    Inbox* inbox = nullptr;
    {
        std::lock_guard lock(inboxesMutex_);
        inbox = &inboxes_[index];
    }
    std::vector<Answer> answers;
    {
        std::lock_guard lock(inbox->mutex);
        if (inbox->answers.empty()) return;
        answers.swap(inbox->answers);
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = read(inbox->fd, &count, sizeof count);
    }
    for (Answer& a : answers) a();
}

void RoomDirectory::SetLoad(std::uint32_t players, std::uint32_t rooms) {
    players_.store(players, std::memory_order_relaxed);
    rooms_.store(rooms, std::memory_order_relaxed);
    loadTold_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
}

std::vector<ProcessLoad> RoomDirectory::LiveProcesses() const {
    std::lock_guard lock(liveMutex_);
    return live_;
}

void RoomDirectory::NotePlaced(const std::string& processId) {
    std::lock_guard lock(liveMutex_);
    for (ProcessLoad& proc : live_)
        if (proc.id == processId) ++proc.players;
}

void RoomDirectory::Enqueue(Job job) {
    job.queued = Clock::now();
    bool refused = true;
    {
        std::lock_guard lock(jobsMutex_);
        if (jobs_.size() < kMaxJobs) {
            jobs_.push_back(std::move(job));
            refused = false;
        }
    }
    if (refused) Fail(job);  // Redis is that far behind
    jobsChanged_.notify_one();
}

void RoomDirectory::Fail(Job& job) {
    refusedJobs_.fetch_add(1, std::memory_order_relaxed);
    if (job.fail) job.fail();
}

void RoomDirectory::Leave() {
    if (left_.exchange(true, std::memory_order_acq_rel)) return;
    {
        // First in line: a player placed here in the meantime would be refused by the drain.
        std::lock_guard lock(jobsMutex_);
        jobs_.push_front({Clock::now(), [this] { DoLeave(); }, nullptr});
    }
    jobsChanged_.notify_one();
}

void RoomDirectory::DoLeave() {
    if (leaveDone_) return;
    leaveDone_ = true;
    auto r = link_.Script(kLeave, {}, {Key(""), options_.processId});
    if (r && !r->IsError())
        spdlog::info("left the room directory: no more players are placed on process {}",
                     options_.processId);
    else
        spdlog::warn(
            "could not leave the room directory now; process {} lapses from it within {} ms",
            options_.processId, Ms(options_.ttl));
}

bool RoomDirectory::Reachable() const {
    const Clock::time_point beat{Clock::duration(lastBeat_.load(std::memory_order_relaxed))};
    return lastBeat_.load(std::memory_order_relaxed) != 0 && Clock::now() - beat <= FreshFor();
}

std::uint64_t RoomDirectory::Errors() const {
    return link_.Failures() + refusedJobs_.load(std::memory_order_relaxed);
}

void RoomDirectory::Work() {
    auto nextBeat = Clock::now();
    for (;;) {
        std::optional<Job> job;
        {
            std::unique_lock lock(jobsMutex_);
            auto wake = nextBeat;
            if (!pendingTickets_.empty()) wake = std::min(wake, pendingTickets_.front().checkAt);
            jobsChanged_.wait_until(lock, wake, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
        }
        auto now = Clock::now();
        if (now >= nextBeat) {
            const Clock::time_point told{
                Clock::duration(loadTold_.load(std::memory_order_relaxed))};
            const bool serving = now - told <= 2 * HeartbeatInterval();
            if (serving) Heartbeat();
            now = Clock::now();
            // Not serving (yet, or any more): look again soon, so that the first heartbeat
            // after the shards start, or come back, is not a whole interval late.
            nextBeat = now + (serving ? HeartbeatInterval() : std::chrono::milliseconds(50));
        }
        if (!pendingTickets_.empty() && pendingTickets_.front().checkAt <= now) CheckTickets();
        if (job) {
            if (now - job->queued > kStale || !link_.Ensure()) {
                Fail(*job);
            } else {
                // A fresh connection, maybe to a Redis that lost everything: this process is
                // placeable there only once it has heard a heartbeat.
                if (link_.Generation() != beatGeneration_) Heartbeat();
                job->run();
            }
        }
        generation_.store(link_.Generation(), std::memory_order_release);
    }
    // A process that stops leaves at once rather than staying listed, and placed on, until its
    // entry lapses.
    if (!leaveDone_) {
        left_.store(true, std::memory_order_release);
        DoLeave();
    }
}

void RoomDirectory::Heartbeat() {
    // Gone from the directory for good: a heartbeat would list this process again.
    if (left_.load(std::memory_order_acquire)) return;
    auto r = link_.Script(kHeartbeat, {},
                          {Key(""), std::to_string(Ms(FreshFor())), options_.processId,
                           options_.address, std::to_string(players_.load()),
                           std::to_string(rooms_.load()), std::to_string(Ms(options_.ttl))});
    if (!r || r->kind != RedisReply::Kind::Array) return;
    beatGeneration_ = link_.Generation();
    lastBeat_.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    std::vector<ProcessLoad> live;
    for (const RedisReply& e : r->elements) {
        if (e.elements.size() != 5) continue;
        live.push_back({e.elements[0].text, e.elements[1].text, ToU32(e.elements[2].text),
                        ToU32(e.elements[3].text), e.elements[4].text == "1"});
    }
    std::lock_guard lock(liveMutex_);
    live_ = std::move(live);
}

void RoomDirectory::CheckTickets() {
    const auto now = Clock::now();
    std::vector<std::vector<std::string>> lists;
    std::vector<std::string> processes;
    while (!pendingTickets_.empty() && pendingTickets_.front().checkAt <= now) {
        const PendingTicket& t = pendingTickets_.front();
        lists.push_back({"0", Key(""), std::to_string(Ms(FreshFor())), t.ticket, t.processId});
        processes.push_back(t.processId);
        pendingTickets_.erase(pendingTickets_.begin());
    }
    auto replies = link_.ScriptMany(kCheckTicket, lists);
    if (!replies) return;
    for (std::size_t i = 0; i < replies->size(); ++i)
        if ((*replies)[i].integer == 1)
            spdlog::warn(
                "a player handed over to process {} never arrived; placing no more "
                "there until it is heard from again",
                processes[i]);
}

void RoomDirectory::Create(std::size_t inbox, const std::string& name, const ProcessLoad& owner,
                           const RoomParams& params, bool joinOpenFirst,
                           std::function<void(Outcome, const Seat&)> done) {
    auto shared = std::make_shared<std::function<void(Outcome, const Seat&)>>(std::move(done));
    Enqueue({{},
             [=, this] {
                 Seat seat;
                 const Outcome o = DoCreate(name, owner, params, joinOpenFirst, seat);
                 Post(inbox, [=] { (*shared)(o, seat); });
             },
             [=, this] { Post(inbox, [=] { (*shared)(Outcome::Unavailable, Seat{}); }); }});
}

void RoomDirectory::Claim(std::size_t inbox, const std::string& name,
                          const std::string& fingerprint,
                          std::function<void(Outcome, const Seat&)> done) {
    auto shared = std::make_shared<std::function<void(Outcome, const Seat&)>>(std::move(done));
    Enqueue({{},
             [=, this] {
                 Seat seat;
                 const Outcome o = DoClaim(name, fingerprint, seat);
                 Post(inbox, [=] { (*shared)(o, seat); });
             },
             [=, this] { Post(inbox, [=] { (*shared)(Outcome::Unavailable, Seat{}); }); }});
}

void RoomDirectory::IssueTicket(std::size_t inbox, const TicketData& data,
                                std::function<void(std::optional<std::string>)> done) {
    auto shared =
        std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(done));
    Enqueue({{},
             [=, this] {
                 auto ticket = DoIssueTicket(data);
                 if (ticket)
                     pendingTickets_.push_back(
                         {*ticket, data.processId, Clock::now() + kHandOverCheck});
                 Post(inbox, [=] { (*shared)(ticket); });
             },
             [=, this] { Post(inbox, [=] { (*shared)(std::nullopt); }); }});
}

void RoomDirectory::Redeem(std::size_t inbox, const std::string& ticket,
                           std::function<void(Outcome, const TicketData&)> done) {
    auto shared =
        std::make_shared<std::function<void(Outcome, const TicketData&)>>(std::move(done));
    if (!IsTicketShaped(ticket)) {
        Post(inbox, [=] { (*shared)(Outcome::BadTicket, TicketData{}); });
        return;
    }
    Enqueue({{},
             [=, this] {
                 TicketData data;
                 const Outcome o = DoRedeem(ticket, data);
                 Post(inbox, [=] { (*shared)(o, data); });
             },
             [=, this] { Post(inbox, [=] { (*shared)(Outcome::Unavailable, TicketData{}); }); }});
}

void RoomDirectory::Publish(std::vector<RoomState> rooms) {
    if (rooms.empty()) return;
    auto shared = std::make_shared<std::vector<RoomState>>(std::move(rooms));
    Enqueue({{}, [=, this] { DoPublish(*shared); }, nullptr});
}

void RoomDirectory::Remove(const std::string& name) {
    // Lost while Redis is away: the room's entry lapses by itself within the TTL.
    Enqueue({{},
             [=, this] {
                 link_.Script(kRemove, {}, {Key(""), options_.processId, name});
             },
             nullptr});
}

void RoomDirectory::Release(const HeldSeat& seat, std::chrono::milliseconds keep) {
    if (seat.Empty()) return;
    // Lost while Redis is away: the claim lapses by itself, and so does the ticket.
    Enqueue({{},
             [=, this] {
                 link_.Script(
                     kRelease, {},
                     {Key(""), seat.room, seat.claim, seat.ticket, std::to_string(Ms(keep))});
             },
             nullptr});
}

Outcome RoomDirectory::DoCreate(const std::string& name, const ProcessLoad& owner,
                                const RoomParams& params, bool joinOpenFirst, Seat& seat) {
    auto claim = NewTicket();
    if (!claim) return Outcome::Unavailable;
    auto r = link_.Script(
        kCreate, {},
        {Key(""), std::to_string(Ms(FreshFor())), name, owner.id, owner.address,
         std::to_string(params.maxPlayers), Flag(params.visible), Flag(params.open),
         std::to_string(Ms(options_.ttl)), *claim,
         std::to_string(Ms(options_.ticketTtl + options_.ttl / 5)), Flag(joinOpenFirst),
         options_.processId, options_.address, params.fingerprint});
    if (!r) return Outcome::Unavailable;
    if (!ReadSeat(*r, seat)) return Status(*r);
    seat.claim = *claim;
    return Outcome::Ok;
}

Outcome RoomDirectory::DoClaim(const std::string& name, const std::string& fingerprint,
                               Seat& seat) {
    auto claim = NewTicket();
    if (!claim) return Outcome::Unavailable;
    auto r = link_.Script(kClaim, {},
                          {Key(""), std::to_string(Ms(FreshFor())), name, *claim,
                           std::to_string(Ms(options_.ticketTtl + options_.ttl / 5)), fingerprint});
    if (!r) return Outcome::Unavailable;
    if (!ReadSeat(*r, seat)) return Status(*r);
    seat.claim = *claim;
    return Outcome::Ok;
}

void RoomDirectory::DoPublish(const std::vector<RoomState>& rooms) {
    // After leaving, a refresh would offer this process's rooms to players again.
    if (left_.load(std::memory_order_acquire)) return;
    std::vector<std::vector<std::string>> lists;
    lists.reserve(rooms.size());
    for (const RoomState& room : rooms)
        lists.push_back({"0", Key(""), options_.processId, options_.address,
                         std::to_string(Ms(options_.ttl)), room.name,
                         std::to_string(room.params.maxPlayers), Flag(room.params.visible),
                         Flag(room.params.open), std::to_string(room.players), room.settledClaim,
                         room.params.fingerprint});
    auto replies = link_.ScriptMany(kPublish, lists);
    if (!replies) return;
    for (std::size_t i = 0; i < replies->size(); ++i) {
        const RedisReply& r = (*replies)[i];
        if (r.IsError())
            spdlog::error("room directory refused room '{}': {}", rooms[i].name, r.text);
        else if (r.integer == 0)
            spdlog::warn("room '{}' is listed for another process; not refreshed", rooms[i].name);
    }
}

void RoomDirectory::HoldClaim(std::uint64_t key, TicketData claim) {
    std::lock_guard lock(liveMutex_);
    heldClaims_[key] = std::move(claim);
}

std::optional<TicketData> RoomDirectory::TakeClaim(std::uint64_t key) {
    std::lock_guard lock(liveMutex_);
    auto it = heldClaims_.find(key);
    if (it == heldClaims_.end()) return std::nullopt;
    TicketData claim = std::move(it->second);
    heldClaims_.erase(it);
    return claim;
}

std::optional<std::string> RoomDirectory::DoIssueTicket(const TicketData& data) {
    auto ticket = NewTicket();
    if (!ticket) return std::nullopt;
    const std::string value =
        PackFields({data.room, data.nickName, data.processId, data.claim, std::to_string(data.op),
                    std::to_string(data.params.maxPlayers), Flag(data.params.visible),
                    Flag(data.params.open), data.params.fingerprint});
    auto r = link_.Command({"SET", Key("ticket:" + *ticket), value, "PX",
                            std::to_string(Ms(options_.ticketTtl)), "NX"});
    if (!r || r->kind != RedisReply::Kind::Status) return std::nullopt;
    return ticket;
}

Outcome RoomDirectory::DoRedeem(const std::string& ticket, TicketData& data) {
    auto r = link_.Command({"GETDEL", Key("ticket:" + ticket)});
    if (!r) return Outcome::Unavailable;
    if (r->kind != RedisReply::Kind::String) return Outcome::BadTicket;
    auto fields = UnpackFields(r->text);
    if (!fields || fields->size() != 9) return Outcome::BadTicket;
    const auto& f = *fields;
    data = {f[0],
            f[1],
            f[2],
            f[3],
            static_cast<std::uint8_t>(ToU32(f[4])),
            {static_cast<std::uint8_t>(ToU32(f[5])), f[6] == "1", f[7] == "1", f[8]}};
    if (data.processId != options_.processId) return Outcome::BadTicket;
    return Outcome::Ok;
}

}  // namespace vz::server::directory
