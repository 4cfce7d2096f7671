// Nav-mesh tiles kept on disk between runs, in the user's cache folder. A file is found by its
// key (everything the tiles were built from) and trusted only when its checksum holds; anything
// else is rebuilt and written again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/navigation/NavMesh.h"

namespace vz::nav {

/// $VEDIVOZ_CACHE_DIR, else $XDG_CACHE_HOME/vedivoz, else $HOME/.cache/vedivoz.
std::filesystem::path DefaultCacheFolder();

/// Folds build inputs into a cache key. Floats count by their bits, so 0.5 and 0.50001 differ.
class NavCacheKey {
  public:
    NavCacheKey();
    NavCacheKey& Add(uint64_t v);
    NavCacheKey& Add(int v) { return Add(static_cast<uint64_t>(static_cast<int64_t>(v))); }
    NavCacheKey& Add(float v);
    /// Every field of the description except `threads`, which does not change the tiles.
    NavCacheKey& Add(const NavMeshDesc& d);
    uint64_t value() const;

  private:
    uint64_t h_;
};

/// 64-bit checksum of a byte run; any change to a single 8-byte word changes it.
uint64_t Checksum(std::span<const unsigned char> bytes);

/// Writes `tiles` to `file` under `key`: into a temporary file next to it, then renamed over it,
/// so a reader never sees half a file. False, with the reason in `error`, when it cannot.
[[nodiscard]] bool SaveTiles(const NavTiles& tiles, uint64_t key, const std::filesystem::path& file,
                             std::string* error = nullptr);

/// The tiles in `file`, or nullptr (the reason in `error`) when it is missing, truncated,
/// corrupt, or written for another key or format.
[[nodiscard]] std::shared_ptr<const NavTiles> LoadTiles(uint64_t key,
                                                        const std::filesystem::path& file,
                                                        std::string* error = nullptr);

/// The tiles stored as `folder`/`name` under `key`, or, when they are not there or not sound,
/// built from `geometry()` and stored there for next time. An empty `folder` keeps nothing.
/// `report` says which it was (fromCache, cacheNote) and, after a build, the build figures.
std::shared_ptr<const NavTiles> CachedTiles(const std::filesystem::path& folder,
                                            const std::string& name, uint64_t key,
                                            const std::function<NavGeometry()>& geometry,
                                            const NavMeshDesc& desc,
                                            NavBuildReport* report = nullptr);

}  // namespace vz::nav
