// A device's log: debug, information, warning and error lines through spdlog, plus a capture of
// every line so tests can assert the exact words. Debug lines reach the console only with
// VEDIVOZ_LOG_LEVEL=debug; they are captured either way.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace spdlog {
class logger;
}

namespace vz {

enum class LogLevel { Debug, Info, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    /// `name` prefixes every console line (e.g. the device name "A").
    explicit Log(std::string name);
    ~Log();

    /// Chatter that helps while working on the game but means nothing to a player or an
    /// operator (an animal going to sleep, an advert shown).
    void Debug(std::string_view text);
    void Info(std::string_view text);
    void Warning(std::string_view text);
    void Error(std::string_view text);

    /// Every line written so far, oldest first (bounded: the oldest are dropped past 100,000).
    const std::vector<LogLine>& lines() const { return lines_; }
    /// How many lines at `level` read exactly `text`.
    int Count(LogLevel level, std::string_view text) const;
    bool Contains(LogLevel level, std::string_view text) const { return Count(level, text) > 0; }
    void ClearCapture() { lines_.clear(); }

  private:
    void Write(LogLevel level, std::string_view text);

    std::shared_ptr<spdlog::logger> logger_;
    std::vector<LogLine> lines_;
};

}  // namespace vz
