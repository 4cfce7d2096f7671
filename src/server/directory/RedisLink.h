// One connection to Redis, blocking with short timeouts, that reconnects by itself. Replies are
// copied out of hiredis into plain values so no library type leaks past this file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct redisContext;

namespace vz::server::directory {

/// A reply: a string, an integer, nil, an error or an array of replies.
struct RedisReply {
    enum class Kind { Nil, String, Integer, Array, Error, Status };
    Kind kind = Kind::Nil;
    std::string text;  ///< String, Error and Status
    long long integer = 0;
    std::vector<RedisReply> elements;

    bool IsError() const { return kind == Kind::Error; }
};

struct RedisEndpoint {
    std::string host;
    std::uint16_t port = 6379;
    std::string password;  ///< sent with AUTH after connecting; never logged
    bool tls = false;      ///< rediss://
};

/// "redis://[:password@]host[:port]" or the same with "rediss://" (TLS). Nothing else is
/// accepted: no user name, path or options.
[[nodiscard]] std::optional<RedisEndpoint> ParseRedisUrl(const std::string& url);

/// True when a connected TCP socket talks to itself. On loopback, a connect to a port nobody
/// listens on can pick that very port as its own source and "succeed": the link would then read
/// its own commands back as replies.
bool IsSelfConnected(int fd);

class RedisLink {
  public:
    explicit RedisLink(RedisEndpoint endpoint,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(250));
    ~RedisLink();
    RedisLink(const RedisLink&) = delete;
    RedisLink& operator=(const RedisLink&) = delete;

    /// Connects when not connected (at most one attempt per retry interval). False while Redis is
    /// unreachable.
    bool Ensure();
    bool Connected() const { return context_ != nullptr; }
    /// Counts successful connects: it changes whenever a fresh connection (maybe to a restarted
    /// Redis) is made.
    std::uint64_t Generation() const { return generation_; }

    /// One command; nullopt when the link is down or broke (the link is then dropped and retried
    /// later).
    std::optional<RedisReply> Command(const std::vector<std::string>& argv);
    /// Sends all commands in one write and reads every reply; nullopt as for Command.
    std::optional<std::vector<RedisReply>> Pipeline(
        const std::vector<std::vector<std::string>>& commands);
    /// Runs a Lua script by its digest, loading it first when Redis does not know it (e.g. after a
    /// restart).
    std::optional<RedisReply> Script(const std::string& body, const std::vector<std::string>& keys,
                                     const std::vector<std::string>& args);
    /// The same script for many argument lists (each: key count, keys, args) in one round trip.
    std::optional<std::vector<RedisReply>> ScriptMany(
        const std::string& body, const std::vector<std::vector<std::string>>& argLists);

    const std::string& LastError() const { return lastError_; }
    /// Round trips that failed (Redis unreachable, or the connection broke or timed out);
    /// readable from any thread.
    std::uint64_t Failures() const { return failures_.load(std::memory_order_relaxed); }

  private:
    void Drop(const char* what);
    [[nodiscard]] std::optional<std::string> LoadScript(const std::string& body);

    RedisEndpoint endpoint_;
    std::chrono::milliseconds timeout_;
    redisContext* context_ = nullptr;
    std::chrono::steady_clock::time_point nextAttempt_{};
    std::uint64_t generation_ = 0;
    std::atomic<std::uint64_t> failures_{0};
    std::string lastError_;
    bool loggedDown_ = false;
    std::unordered_map<const std::string*, std::string>
        digests_;  ///< script body (by address) to its digest
};

}  // namespace vz::server::directory
