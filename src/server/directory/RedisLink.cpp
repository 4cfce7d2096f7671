/*
 * Turns argument lists into Redis round trips over one hiredis connection and returns the replies
 * as values the caller owns. Apart from AUTH, commands end up in Pipeline, which has Ensure
 * connect if needed, queues them, then reads the replies in order; a failed read goes to Drop,
 * which frees the connection and sets the time of the next attempt. ScriptMany adds a digest cache
 * on top, valid for one connection and emptied by Ensure on a new one. Only the failure counter is
 * atomic, so the calls that use the connection must come from one thread at a time.
 */
#include "server/directory/RedisLink.h"

#include <hiredis.h>
#include <netinet/in.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vz::server::directory {

namespace {

constexpr auto kRetryInterval = std::chrono::milliseconds(500);

// Strings are taken by length, so zero bytes inside them survive. Arrays recurse, which keeps
// nested replies whole after hiredis frees its own tree. A type without a case of its own becomes
// Nil.
RedisReply Copy(const redisReply* r) {
    RedisReply out;
    switch (r->type) {
        case REDIS_REPLY_STRING:
            out.kind = RedisReply::Kind::String;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_STATUS:
            out.kind = RedisReply::Kind::Status;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_ERROR:
            out.kind = RedisReply::Kind::Error;
            out.text.assign(r->str, r->len);
            break;
        case REDIS_REPLY_INTEGER:
            out.kind = RedisReply::Kind::Integer;
            out.integer = r->integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.kind = RedisReply::Kind::Array;
            out.elements.reserve(r->elements);
            for (std::size_t i = 0; i < r->elements; ++i)
                out.elements.push_back(Copy(r->element[i]));
            break;
        default:
            out.kind = RedisReply::Kind::Nil;
            break;
    }
    return out;
}

// This only queues the command in hiredis's output buffer. The pointers into argv need to live
// just for the call, since hiredis formats its own copy.
void Append(redisContext* c, const std::vector<std::string>& argv) {
    std::vector<const char*> ptrs;
    std::vector<std::size_t> lens;
    ptrs.reserve(argv.size());
    lens.reserve(argv.size());
    for (const std::string& a : argv) {
        ptrs.push_back(a.data());
        lens.push_back(a.size());
    }
    // Binary-safe: every argument goes with its length, never through a format string.
    redisAppendCommandArgv(c, static_cast<int>(argv.size()), ptrs.data(), lens.data());
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test: an
// error that mentions the word later does not count.
bool IsNoScript(const RedisReply& r) { return r.IsError() && r.text.rfind("NOSCRIPT", 0) == 0; }

}  // namespace

std::optional<RedisEndpoint> ParseRedisUrl(const std::string& url) {
    RedisEndpoint e;
    std::string rest;
    if (url.rfind("redis://", 0) == 0) {
        rest = url.substr(8);
    } else if (url.rfind("rediss://", 0) == 0) {
        rest = url.substr(9);
        e.tls = true;
    } else {
        return std::nullopt;
    }
    // The password may hold any character but '@' (the last '@' ends it); no user name.
    if (const auto at = rest.rfind('@'); at != std::string::npos) {
        // With ":pw@cache:7000" the '@' is at 3, so the password is the 2 characters from 1 and
        // "cache:7000" remains. An '@' at 1 would mean an empty password, which is refused.
        if (rest.empty() || rest.front() != ':' || at < 2) return std::nullopt;
        e.password = rest.substr(1, at - 1);
        rest = rest.substr(at + 1);
    }
    // One closing slash is tolerated; a second one, or a path, still holds a '/' and fails the
    // next test.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.empty() || rest.find_first_of("/@?#") != std::string::npos) return std::nullopt;
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos) {
        e.host = rest;
        return e;
    }
    e.host = rest.substr(0, colon);
    const std::string port = rest.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The number must use up the whole text: "63x" stops early, an empty port gives an error, and
    // 0 and 65536 are out of range.
    if (e.host.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 ||
        value > 65535)
        return std::nullopt;
    e.port = static_cast<std::uint16_t>(value);
    return e;
}

bool IsSelfConnected(int fd) {
    sockaddr_storage mine{};
    sockaddr_storage peer{};
    socklen_t mineLen = sizeof mine;
    socklen_t peerLen = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &mineLen) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
        return false;
    // Both structs start zeroed, so bytes the system leaves unwritten compare equal. The address
    // and the port must both match.
    return mineLen == peerLen && std::memcmp(&mine, &peer, mineLen) == 0;
}

RedisLink::RedisLink(RedisEndpoint endpoint, std::chrono::milliseconds timeout)
    : endpoint_(std::move(endpoint)), timeout_(timeout) {}

RedisLink::~RedisLink() {
    if (context_ != nullptr) redisFree(context_);
}

// The error text is read before redisFree, which releases it. One warning is logged per outage:
// loggedDown_ stays set until Pipeline has read its replies again.
void RedisLink::Drop(const char* what) {
    lastError_ = what;
    if (context_ != nullptr && context_->errstr[0] != '\0')
        lastError_ += std::string(": ") + context_->errstr;
    if (!loggedDown_)
        spdlog::warn("room directory at {}:{} unreachable ({})", endpoint_.host, endpoint_.port,
                     lastError_);
    loggedDown_ = true;
    if (context_ != nullptr) redisFree(context_);
    context_ = nullptr;
    nextAttempt_ = std::chrono::steady_clock::now() + kRetryInterval;
}

// A held connection counts as up without asking Redis, so a dead one is noticed only when a read
// in Pipeline fails.
bool RedisLink::Ensure() {
    if (context_ != nullptr) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now < nextAttempt_) return false;
    // Set before the connect, so failed attempts are spaced too. Calls within the interval return
    // false at once instead of each blocking for the timeout.
    nextAttempt_ = now + kRetryInterval;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout_).count();
    // 1500 ms is 1500000 microseconds, split into 1 second and 500000 microseconds.
    timeval tv{static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000)};
    redisContext* c = redisConnectWithTimeout(endpoint_.host.c_str(), endpoint_.port, tv);
    const bool self = c != nullptr && c->err == 0 && IsSelfConnected(c->fd);
    if (c == nullptr || c->err != 0 || self) {
        lastError_ = self ? "nothing listens there" : c != nullptr ? c->errstr : "out of memory";
        if (!loggedDown_)
            spdlog::warn("room directory at {}:{} unreachable ({})", endpoint_.host, endpoint_.port,
                         lastError_);
        loggedDown_ = true;
        if (c != nullptr) redisFree(c);
        return false;
    }
    // The connect timeout covers connecting only; this one bounds later reads and writes, so a
    // Redis that accepts but never answers cannot block the caller for good.
    redisSetTimeout(c, tv);
    if (!endpoint_.password.empty()) {
        // Binary-safe, never through a format string; the password is in no message below.
        const char* argv[] = {"AUTH", endpoint_.password.data()};
        const std::size_t lens[] = {4, endpoint_.password.size()};
        auto* reply = static_cast<redisReply*>(redisCommandArgv(c, 2, argv, lens));
        const bool ok = reply != nullptr && reply->type == REDIS_REPLY_STATUS;
        if (reply != nullptr) freeReplyObject(reply);
        if (!ok) {
            lastError_ = "the password was refused";
            if (!loggedDown_)
                spdlog::warn("room directory at {}:{} unreachable ({})", endpoint_.host,
                             endpoint_.port, lastError_);
            loggedDown_ = true;
            redisFree(c);
            return false;
        }
    }
    // Stored only after AUTH has passed, so a non-null context_ is ready for commands; the
    // failures above free the local one and leave it null.
    context_ = c;
    digests_.clear();  // a restarted Redis has forgotten every script
    ++generation_;
    return true;
}

std::optional<RedisReply> RedisLink::Command(const std::vector<std::string>& argv) {
    auto replies = Pipeline({argv});
    if (!replies) return std::nullopt;
    // On success Pipeline gives one reply per command, so front() exists. An error reply from
    // Redis is still a value here, not nullopt.
    return std::move(replies->front());
}

std::optional<std::vector<RedisReply>> RedisLink::Pipeline(
    const std::vector<std::vector<std::string>>& commands) {
    if (!Ensure()) {
        failures_.fetch_add(1, std::memory_order_relaxed);
        return std::nullopt;
    }
    for (const auto& argv : commands) Append(context_, argv);
    std::vector<RedisReply> out;
    out.reserve(commands.size());
    for (std::size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        // Reply i belongs to command i. After a failed read that pairing is lost, so the
        // connection is dropped along with the replies already read. Redis may still have run some
        // of the commands: nullopt does not mean that nothing happened.
        if (redisGetReply(context_, &raw) != REDIS_OK || raw == nullptr) {
            failures_.fetch_add(1, std::memory_order_relaxed);
            Drop("lost the connection");
            return std::nullopt;
        }
        out.push_back(Copy(static_cast<redisReply*>(raw)));
        freeReplyObject(raw);
    }
    // Said once it answers, not when a connect succeeds: a frozen Redis still accepts those.
    if (loggedDown_)
        spdlog::info("room directory at {}:{} reachable again", endpoint_.host, endpoint_.port);
    loggedDown_ = false;
    return out;
}

std::optional<std::string> RedisLink::LoadScript(const std::string& body) {
    auto r = Command({"SCRIPT", "LOAD", body});
    // Nullopt has two causes: the link failed, or Redis refused the script. The second is logged
    // and leaves the connection open.
    if (!r || r->kind != RedisReply::Kind::String) {
        if (r) spdlog::error("room directory refused a script: {}", r->text);
        return std::nullopt;
    }
    return r->text;
}

std::optional<RedisReply> RedisLink::Script(const std::string& body,
                                            const std::vector<std::string>& keys,
                                            const std::vector<std::string>& args) {
    // Keys {"a", "b"} with args {"5"} become "2", "a", "b", "5"; the count tells Redis where the
    // keys end.
    std::vector<std::string> list{std::to_string(keys.size())};
    list.insert(list.end(), keys.begin(), keys.end());
    list.insert(list.end(), args.begin(), args.end());
    auto many = ScriptMany(body, {std::move(list)});
    if (!many) return std::nullopt;
    return std::move(many->front());
}

std::optional<std::vector<RedisReply>> RedisLink::ScriptMany(
    const std::string& body, const std::vector<std::vector<std::string>>& argLists) {
    // This must come before the lookup: a reconnect empties digests_, and a digest found earlier
    // would belong to the old connection.
    if (!Ensure()) {
        failures_.fetch_add(1, std::memory_order_relaxed);
        return std::nullopt;
    }
    // The key is the address of body, not its text, so callers must pass the same long-lived
    // string, unchanged, for the same script.
    auto known = digests_.find(&body);
    if (known == digests_.end()) {
        auto sha = LoadScript(body);
        if (!sha) return std::nullopt;
        known = digests_.emplace(&body, *sha).first;
    }
    const std::string sha = known->second;
    auto commandFor = [&](const std::vector<std::string>& args) {
        std::vector<std::string> argv{"EVALSHA", sha};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    };
    std::vector<std::vector<std::string>> commands;
    commands.reserve(argLists.size());
    for (const auto& args : argLists) commands.push_back(commandFor(args));
    auto replies = Pipeline(commands);
    if (!replies) return std::nullopt;
    // Someone flushed the scripts under us: run again, by body, only the ones that did not run.
    for (std::size_t i = 0; i < replies->size(); ++i) {
        // NOSCRIPT means this entry did not run, so repeating it cannot apply it twice. Other
        // errors go back to the caller as they are. Repeated entries run after the rest of the
        // batch, out of list order.
        if (!IsNoScript((*replies)[i])) continue;
        digests_.erase(&body);
        std::vector<std::string> argv{"EVAL", body};
        argv.insert(argv.end(), argLists[i].begin(), argLists[i].end());
        auto again = Command(argv);
        // Losing the link here gives up the whole result, although other entries have already run.
        if (!again) return std::nullopt;
        (*replies)[i] = std::move(*again);
    }
    return replies;
}

}  // namespace vz::server::directory
