/*
 * Keeps string and integer settings in a map that mirrors a JSON file. The constructor fills the
 * map once, the getters read only from memory, and every change to it rewrites the whole file
 * through Save. A failed write leaves the new value in the map, so the next successful Save
 * includes it. Two static helpers choose the folders such a file can live in.
 */
#include "platform/engine/Settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/Log.h"

namespace vz {
namespace fs = std::filesystem;

Settings::Settings(fs::path file, Log& log) : file_(std::move(file)), log_(log) {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    if (!in.good() && !in.eof()) {
        log_.Warning("settings: cannot read " + file_.string() + "; using defaults");
        keepCorruptCopy_ = true;
        return;
    }
    // With exceptions off, a parse error gives a discarded value, which is not an object either.
    // The one check below therefore covers both broken text and valid JSON of another shape, such
    // as [1, 2].
    const auto doc = nlohmann::json::parse(buf.str(), nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) {
        log_.Warning("settings: " + file_.string() + " is corrupt; using defaults");
        keepCorruptCopy_ = true;
        return;
    }
    for (const auto& [key, value] : doc.items()) {
        if (value.is_string()) {
            values_[key] = value.get<std::string>();
        } else if (value.is_number_integer() && value.get<int64_t>() >= INT32_MIN &&
                   value.get<int64_t>() <= INT32_MAX) {
            values_[key] = static_cast<int>(value.get<int64_t>());
        } else {
            // Values such as true, 2.5 or 3000000000 (beyond 32 bits) end up here. They never
            // enter the map, so the next Save writes the file without them.
            log_.Warning("settings: ignoring key '" + key + "' of unexpected type");
        }
    }
}

std::string Settings::GetString(const std::string& key, const std::string& fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return fallback;
}

// No conversion takes place: a key stored as the string "5" gives the fallback, just as GetString
// does for a stored integer.
int Settings::GetInt(const std::string& key, int fallback) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const auto* i = std::get_if<int>(&it->second)) return *i;
    return fallback;
}

bool Settings::SetString(const std::string& key, const std::string& value) {
    values_[key] = value;
    return Save();
}

bool Settings::SetInt(const std::string& key, int value) {
    values_[key] = value;
    return Save();
}

bool Settings::DeleteKey(const std::string& key) {
    // An absent key counts as success and causes no write.
    if (values_.erase(key) == 0) return true;
    return Save();
}

bool Settings::Save() {
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& entry : values_) {
        // (Named, not a structured binding: clang before 16 cannot capture those.)
        const std::string& key = entry.first;
        std::visit([&](const auto& v) { doc[key] = v; }, entry.second);
    }
    // Invalid UTF-8 in a stored string is replaced rather than failing the whole write.
    const std::string text =
        doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";

    std::error_code ec;
    // The error code is not checked here because a folder that could not be made shows up when the
    // open below fails.
    fs::create_directories(file_.parent_path(), ec);
    // Moves the bad file aside before the rename below would replace it. The flag is then cleared,
    // so a later Save does not move a good file over the kept copy.
    if (keepCorruptCopy_) {
        fs::rename(file_, fs::path(file_.string() + ".corrupt"), ec);
        keepCorruptCopy_ = false;
    }
    // Temporary file, flush to disk, rename: a crash leaves either the old or the new file.
    // Every write has its own temporary file: two windows (or two devices in one test) storing
    // into the same folder never write into each other's half-done file.
    static std::atomic<uint64_t> writes{0};
    const fs::path tmp =
        file_.string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++writes);
    // O_EXCL refuses a name that already exists, and mode 0600 keeps the file private to its user.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_.Error("settings: cannot write " + tmp.string());
        return false;
    }
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The call stands left of "&& ok" so that it runs even after a failed write; the other way
    // round, a failure would skip the close and leak the descriptor. A short write counts as a
    // failure too.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        std::remove(tmp.c_str());
        log_.Error("settings: cannot write " + file_.string());
    }
    return ok;
}

// Accepts plain ASCII only: "player_2" gives base/profiles/player_2, while "../x" fails at its
// first dot.
std::optional<fs::path> Settings::ProfileFolder(const fs::path& base, std::string_view name) {
    if (name.empty() || name.size() > 32) return std::nullopt;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return std::nullopt;
    }
    return base / "profiles" / std::string(name);
}

// A variable that is set but empty counts as unset. The first one is used exactly as given, with
// no subfolder added, and the current folder serves only when none of the three is usable.
fs::path Settings::DefaultFolder() {
    if (const char* dir = std::getenv("VEDIVOZ_PREF_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return fs::path(xdg) / "Vedivoz" / "Vedivoz";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "Vedivoz" / "Vedivoz";
    return fs::current_path() / "vedivoz-prefs";
}

}  // namespace vz
