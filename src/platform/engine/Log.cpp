/*
 * Sends each line to the shared console sink and also keeps it in lines_, where Count looks for
 * exact matches. The level methods all go through Write, and only the sink filters, so the capture
 * does not depend on the console level.
 */
#include "platform/engine/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

namespace vz {
namespace {
// The one process-wide sink: every device writes to the same console, each under its name.
std::shared_ptr<spdlog::sinks::sink> ConsoleSink() {
    // Built once, on first use, so later changes to the environment variable have no effect. A
    // name spdlog does not know turns the console off.
    static auto sink = [] {
        auto s = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        const char* level = std::getenv("VEDIVOZ_LOG_LEVEL");
        s->set_level(level ? spdlog::level::from_str(level) : spdlog::level::info);
        return s;
    }();
    return sink;
}
constexpr size_t kMaxCapturedLines = 100000;
}  // namespace

Log::Log(std::string name)
    : logger_(std::make_shared<spdlog::logger>(std::move(name), ConsoleSink())) {
    // Lets everything through to the sink; spdlog's default of info would drop debug lines here.
    logger_->set_level(spdlog::level::trace);
}

Log::~Log() = default;

void Log::Debug(std::string_view text) { Write(LogLevel::Debug, text); }
void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
    switch (level) {
        case LogLevel::Debug:
            // The text is an argument, not the format, so braces in it print as they are.
            logger_->debug("{}", text);
            break;
        case LogLevel::Info:
            logger_->info("{}", text);
            break;
        case LogLevel::Warning:
            logger_->warn("{}", text);
            break;
        case LogLevel::Error:
            logger_->error("{}", text);
            break;
    }
    // At 100,000 lines the oldest 50,000 go at once, leaving 50,001 after the push; dropping one
    // per write would shift the whole list each time.
    if (lines_.size() >= kMaxCapturedLines)
        lines_.erase(lines_.begin(), lines_.begin() + kMaxCapturedLines / 2);
    lines_.push_back({level, std::string(text)});
}

int Log::Count(LogLevel level, std::string_view text) const {
    return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const LogLine& l) {
        return l.level == level && l.text == text;
    }));
}

}  // namespace vz
