// The few settings a device keeps between runs (the nickname, the first-launch flag), in a
// small JSON file in the user's preference folder, written atomically.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vz {

class Log;

class Settings {
  public:
    /// Reads `file` if it exists. A missing file gives empty settings; an unreadable or corrupt
    /// one gives empty settings and a warning, and stays on disk untouched until a value is
    /// stored (then it is kept beside the new file as "<name>.corrupt").
    Settings(std::filesystem::path file, Log& log);

    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    int GetInt(const std::string& key, int fallback = 0) const;
    bool HasKey(const std::string& key) const { return values_.count(key) > 0; }

    /// Store a value and write the file at once. Returns false (and logs) if the write failed;
    /// the value is still held in memory for this run.
    bool SetString(const std::string& key, const std::string& value);
    bool SetInt(const std::string& key, int value);
    bool DeleteKey(const std::string& key);

    const std::filesystem::path& file() const { return file_; }

    /// The preference folder: $VEDIVOZ_PREF_DIR when set, else $XDG_DATA_HOME/Vedivoz/Vedivoz,
    /// else ~/.local/share/Vedivoz/Vedivoz.
    static std::filesystem::path DefaultFolder();

    /// The folder of a named local profile inside `base`: two players on one machine keep
    /// apart settings. A name is 1 to 32 letters, digits, '-' or '_' (it becomes a folder
    /// name, so nothing that could lead out of `base`); nullopt for any other.
    static std::optional<std::filesystem::path> ProfileFolder(const std::filesystem::path& base,
                                                              std::string_view name);

  private:
    [[nodiscard]] bool Save();

    std::filesystem::path file_;
    Log& log_;
    std::map<std::string, std::variant<std::string, int>> values_;
    bool keepCorruptCopy_ = false;
};

}  // namespace vz
