// Designer values from data/*.json. A missing key keeps the builder's default; a key of the
// wrong type is a clear error naming the file and the key, and the default is kept too.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Math.h"

namespace vz {

class DataFile {
  public:
    /// Opens `data/<name>` under DataFolder(). A missing or malformed file gives an invalid
    /// DataFile whose error() says why; reads from it keep every default.
    static DataFile Open(const std::string& name);
    static DataFile Parse(const std::string& text, const std::string& fileName);
    /// $VEDIVOZ_DATA_DIR when set, else the data folder of the source tree this was built from.
    static std::filesystem::path DataFolder();

    DataFile();
    ~DataFile();
    DataFile(const DataFile&);
    DataFile& operator=(const DataFile&);

    bool ok() const { return errors_->empty(); }
    /// Every problem met so far, one line each: "<file>: <key path>: <what>".
    const std::vector<std::string>& errors() const { return *errors_; }
    bool Has(const std::string& key) const;

    /// Reads `key` into `out` when present and of the right type.
    void Read(const std::string& key, float& out) const;
    void Read(const std::string& key, int& out) const;
    void Read(const std::string& key, bool& out) const;
    void Read(const std::string& key, std::string& out) const;
    void Read(const std::string& key, Vector3& out) const;
    void Read(const std::string& key, Color& out) const;
    void Read(const std::string& key, std::vector<float>& out) const;

    // Ranged reads: as above, and a value outside [lo, hi] (a number that is not finite
    // included) is refused with "<file>: <key>: <value> is out of range (<lo> to <hi>)",
    // `out` keeping what it had. Vectors and colours check every component.
    void Read(const std::string& key, float& out, float lo, float hi) const;
    void Read(const std::string& key, int& out, int lo, int hi) const;
    void Read(const std::string& key, Vector3& out, float lo, float hi) const;
    void Read(const std::string& key, Color& out, float lo, float hi) const;
    /// A string of `minChars` to `maxChars` characters (UTF-8 code points).
    void Read(const std::string& key, std::string& out, size_t minChars, size_t maxChars) const;

    /// A nested object (invalid, with an error, if present and not an object).
    DataFile Child(const std::string& key) const;
    /// The entries of an array of objects.
    std::vector<DataFile> Children(const std::string& key) const;

    /// Records a problem with `key` that the reader found itself (a value of the right type
    /// that means nothing, e.g. an unknown template name), in the same "file: key: what" form.
    void Fail(const std::string& key, const std::string& what) const;

  private:
    struct Node;
    DataFile(std::shared_ptr<const void> root, const void* node, std::string file, std::string path,
             std::shared_ptr<std::vector<std::string>> errors);
    const void* Find(const std::string& key) const;

    std::shared_ptr<const void> root_;  // keeps the parsed document alive
    const void* node_ = nullptr;        // a json object inside root_, or nullptr
    std::string file_;
    std::string path_;
    std::shared_ptr<std::vector<std::string>> errors_;
};

}  // namespace vz
