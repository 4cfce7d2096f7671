// The room service's log lines: plain text for a person, or one JSON object a line
// ({"time", "level", "message", "fields"}) for a log collector. Events an operator filters on
// (connections, rooms, refusals, drains) carry their values as fields as well as in the message.
// Secrets (the Redis password, tickets) are never given to either.
#pragma once

#include <spdlog/spdlog.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace vz::server {

enum class LogFormat { Text, Json };

/// Sets how the process-wide log writes its lines (standard output either way).
void UseLogFormat(LogFormat format);
LogFormat CurrentLogFormat();

/// A value carried beside a log line's message.
struct LogField {
    std::string_view key;
    std::variant<std::string_view, std::int64_t, std::uint64_t, double, bool> value;
    LogField(std::string_view k, std::string_view v) : key(k), value(v) {}
    LogField(std::string_view k, const std::string& v) : key(k), value(std::string_view(v)) {}
    LogField(std::string_view k, const char* v) : key(k), value(std::string_view(v)) {}
    LogField(std::string_view k, bool v) : key(k), value(v) {}
    LogField(std::string_view k, double v) : key(k), value(v) {}
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) LogField(std::string_view k, T v)
        : key(k),
          value(std::is_signed_v<T> ? decltype(value)(static_cast<std::int64_t>(v))
                                    : decltype(value)(static_cast<std::uint64_t>(v))) {}
};

/// One line: `message` as it reads in text, with `fields` beside it in JSON.
void LogEvent(spdlog::level::level_enum level, std::string_view message,
              std::initializer_list<LogField> fields);

/// A line a script reads (the bound ports): plain on standard output in text, a log line of its
/// own in JSON, so that a collector reading the output sees nothing but JSON.
void Announce(std::string_view message, std::initializer_list<LogField> fields);

}  // namespace vz::server
