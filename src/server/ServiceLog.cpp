/*
 * Writes each logged event as a text line or as one JSON object, depending on a process-wide
 * format. UseLogFormat replaces spdlog's default logger with one whose formatter builds the
 * object, and LogEvent passes that formatter its fields through a thread-local pointer, because
 * spdlog's own message carries only text. Announce writes straight to standard output in text mode
 * and goes through LogEvent in JSON mode.
 */
#include "server/ServiceLog.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

namespace vz::server {

namespace {

using Json = nlohmann::ordered_json;

std::atomic<LogFormat> gFormat{LogFormat::Text};
/// The fields of the line being logged on this thread; the formatter runs on the logging thread.
thread_local const Json* tFields = nullptr;

// UTC with milliseconds, both parts taken from one count so they agree: 1500 ms after the epoch
// gives 1970-01-01T00:00:01.500Z.
std::string Iso8601(std::chrono::system_clock::time_point t) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

std::string Dump(const Json& j) {
    // Names come from clients: whatever they hold, the line stays one valid JSON object.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

class JsonFormatter final : public spdlog::formatter {
  public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        Json line;
        line["time"] = Iso8601(msg.time);
        const auto level = spdlog::level::to_string_view(msg.level);
        line["level"] = std::string(level.data(), level.size());
        line["message"] = std::string(msg.payload.data(), msg.payload.size());
        // Lines logged through spdlog directly set no fields; they get an empty object, so the key
        // is present either way.
        line["fields"] = tFields != nullptr ? *tFields : Json::object();
        const std::string text = Dump(line);
        dest.append(text.data(), text.data() + text.size());
        // This formatter replaces the pattern formatter, which would have ended the line itself.
        dest.push_back('\n');
    }
    std::unique_ptr<spdlog::formatter> clone() const override {
        return std::make_unique<JsonFormatter>();
    }
};

// Keys keep the order of the list; a repeated key keeps its first place and takes the last value.
Json FieldsOf(std::initializer_list<LogField> fields) {
    Json j = Json::object();
    for (const LogField& f : fields)
        std::visit(
            [&](const auto& v) {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string_view>)
                    j[std::string(f.key)] = std::string(v);
                else
                    j[std::string(f.key)] = v;
            },
            f.value);
    return j;
}

}  // namespace

void UseLogFormat(LogFormat format) {
    gFormat.store(format);
    if (format != LogFormat::Json) return;
    // A plain sink: no colour codes around the level, whatever the output is.
    auto logger = spdlog::stdout_logger_mt("vedivoz-json");
    logger->set_formatter(std::make_unique<JsonFormatter>());
    // Read while the old logger is still the default, so a level set on it carries over to the new
    // one.
    logger->set_level(spdlog::default_logger_raw()->level());
    spdlog::set_default_logger(std::move(logger));
}

LogFormat CurrentLogFormat() { return gFormat.load(); }

void LogEvent(spdlog::level::level_enum level, std::string_view message,
              std::initializer_list<LogField> fields) {
    spdlog::logger* logger = spdlog::default_logger_raw();
    // Checked first so that a line below the level costs no JSON building.
    if (!logger->should_log(level)) return;
    if (gFormat.load() != LogFormat::Json) {
        logger->log(level, spdlog::string_view_t(message.data(), message.size()));
        return;
    }
    const Json j = FieldsOf(fields);
    tFields = &j;
    logger->log(level, spdlog::string_view_t(message.data(), message.size()));
    // The pointer refers to a local; left set, the next plain line on this thread would read a
    // destroyed object.
    tFields = nullptr;
}

void Announce(std::string_view message, std::initializer_list<LogField> fields) {
    if (gFormat.load() == LogFormat::Json) {
        LogEvent(spdlog::level::info, message, fields);
        spdlog::default_logger_raw()->flush();
        return;
    }
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered in blocks, so a waiting script would not see the line without
    // this.
    std::fflush(stdout);
}

}  // namespace vz::server
