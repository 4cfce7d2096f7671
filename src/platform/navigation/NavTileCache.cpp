// The nav-tile cache file: a fixed header (magic, format, key, payload size and checksum) and a
// payload of the build parameters and every layer with its mesh tile, in native byte order (the
// file never leaves the machine that wrote it).
#include "platform/navigation/NavTileCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

#include "common/ByteWriter.h"
#include "platform/navigation/NavMeshInternal.h"

namespace vz::nav {
namespace fs = std::filesystem;

namespace {

// Exactly eight characters with no terminating zero, so it is copied and compared with memcpy and
// memcmp, never as a C string.
constexpr char kMagic[8] = {'V', 'Z', 'N', 'A', 'V', 'T', 'L', 'S'};
/// Bump when the payload layout or anything the tiles depend on changes without showing in the
/// key (the build code, the forest generator).
constexpr uint32_t kFormat = 1;

// Written and read as raw bytes in front of the payload. LoadTiles can turn away a stale file from
// these fields alone, before it allocates or reads the payload.
struct Header {
    char magic[8];
    uint32_t format;
    // Fills the four bytes that would otherwise be padding before the 8-byte key. SaveTiles writes
    // it as zero and LoadTiles ignores it.
    uint32_t reserved;
    uint64_t key;
    uint64_t payloadBytes;
    uint64_t checksum;
};
// 8 + 4 + 4 + 8 + 8 + 8 = 40, so there is no hidden padding whose bytes would reach the file
// undefined.
static_assert(sizeof(Header) == 40);

// All three multipliers are odd, so multiplying by them modulo 2^64 loses no information. Changing
// one changes both keys and checksums, so files already stored stop matching.
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;

// Spreads each input bit over the whole word. Every step can be undone, so two different inputs
// never give the same output; zero stays zero.
uint64_t Mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// Folds one 8-byte word into a lane. For a given lane, different words always give different
// results.
uint64_t Round(uint64_t lane, uint64_t word) { return std::rotl(lane + word * kP2, 31) * kP1; }

// Goes through memcpy because p may be unaligned. The word is in native byte order, so the
// checksum depends on the machine's endianness, as the payload does.
uint64_t Word(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof(w));
    return w;
}

// Bounds-checked cursor over the payload. A read that doesn't fit returns false and moves neither
// the cursor nor the destination, and at_ never passes the end.
class Reader {
  public:
    explicit Reader(std::span<const unsigned char> b) : b_(b) {}
    template <class T>
    bool Get(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        // Subtracting cannot wrap because at_ <= size, whereas at_ + n could overflow for a huge
        // n. With 10 bytes and at_ at 8, a 4-byte read sees 2 < 4 and fails.
        if (b_.size() - at_ < sizeof(T)) return false;
        std::memcpy(&v, b_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }
    bool Get(std::vector<unsigned char>& v, size_t n) {
        // Checked before assign, so a damaged length cannot cause an allocation larger than the
        // payload itself.
        if (b_.size() - at_ < n) return false;
        v.assign(b_.begin() + static_cast<long>(at_), b_.begin() + static_cast<long>(at_ + n));
        at_ += n;
        return true;
    }
    bool done() const { return at_ == b_.size(); }

  private:
    std::span<const unsigned char> b_;
    size_t at_ = 0;
};

// The field order here is the file format: Parse reads the same fields in the same order and with
// the same widths. Change both together and bump kFormat.
std::vector<unsigned char> Payload(const NavTiles& t) {
    std::vector<unsigned char> out;
    ByteWriter w(out);
    w.Native(t.desc);
    w.Native(t.bmin);
    w.Native(t.bmax);
    w.Native(t.obstacleGrow);
    w.Native(t.obstacleReachDown);
    w.Native(t.cacheParams);
    w.Native(t.meshParams);
    w.Native(static_cast<int32_t>(t.polygons));
    w.Native(static_cast<uint32_t>(t.layers.size()));
    for (const NavTiles::Layer& l : t.layers) {
        // Both lengths come before both blobs. A length of zero for the mesh is normal and marks a
        // layer without polygons.
        w.Native(static_cast<uint32_t>(l.layer.size()));
        w.Native(static_cast<uint32_t>(l.mesh.size()));
        w.Append(l.layer);
        w.Append(l.mesh);
    }
    return out;
}

/// The tiles of a payload whose checksum already held; still checks every size and Detour's own
/// magic and version, so a file written by another build of the game is refused, not misread.
std::shared_ptr<NavTiles> Parse(std::span<const unsigned char> payload, std::string& why) {
    auto t = std::make_shared<NavTiles>();
    Reader r(payload);
    int32_t polygons = 0;
    uint32_t layers = 0;
    if (!r.Get(t->desc) || !r.Get(t->bmin) || !r.Get(t->bmax) || !r.Get(t->obstacleGrow) ||
        !r.Get(t->obstacleReachDown) || !r.Get(t->cacheParams) || !r.Get(t->meshParams) ||
        !r.Get(polygons) || !r.Get(layers)) {
        why = "truncated parameters";
        return nullptr;
    }
    // Checked before resize so that a bad count cannot allocate freely. The max with 0 matters
    // because a negative maxTiles cast to unsigned would become a huge limit.
    if (layers > static_cast<uint32_t>(std::max(t->cacheParams.maxTiles, 0))) {
        why = "more layers than the cache holds";
        return nullptr;
    }
    t->polygons = polygons;
    t->layers.resize(layers);
    for (NavTiles::Layer& l : t->layers) {
        uint32_t layerBytes = 0, meshBytes = 0;
        // The || chain stops at the first failure, so a blob is read only after both of its
        // lengths were.
        if (!r.Get(layerBytes) || !r.Get(meshBytes) || !r.Get(l.layer, layerBytes) ||
            !r.Get(l.mesh, meshBytes)) {
            why = "truncated layer";
            return nullptr;
        }
        dtTileCacheLayerHeader lh;
        if (l.layer.size() < sizeof(lh)) {
            why = "layer too small";
            return nullptr;
        }
        // Copied to a local because the byte vector holds no header object to read through
        // directly.
        std::memcpy(&lh, l.layer.data(), sizeof(lh));
        if (lh.magic != DT_TILECACHE_MAGIC || lh.version != DT_TILECACHE_VERSION) {
            why = "layer of another format";
            return nullptr;
        }
        if (!l.mesh.empty()) {
            dtMeshHeader mh;
            if (l.mesh.size() < sizeof(mh)) {
                why = "mesh tile too small";
                return nullptr;
            }
            std::memcpy(&mh, l.mesh.data(), sizeof(mh));
            if (mh.magic != DT_NAVMESH_MAGIC || mh.version != DT_NAVMESH_VERSION) {
                why = "mesh tile of another format";
                return nullptr;
            }
        }
    }
    // Leftover bytes mean the writer and the reader disagree on the layout, even if every field so
    // far looked plausible.
    if (!r.done()) {
        why = "bytes after the last layer";
        return nullptr;
    }
    return t;
}

}  // namespace

// The first variable that is set and not empty wins. The first one is used as the folder itself,
// while the other two get a subfolder. With none set the path is empty, which CachedTiles takes as
// "do not cache".
fs::path DefaultCacheFolder() {
    if (const char* dir = std::getenv("VEDIVOZ_CACHE_DIR"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return fs::path(xdg) / "vedivoz";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".cache" / "vedivoz";
    return {};
}

// Starts from a fixed seed, then packs the three struct sizes into one word, 16 bits apart, so a
// struct that grows or shrinks makes old files stale.
NavCacheKey::NavCacheKey() : h_(kP3) {
    // What the bytes of a stored file mean depends on these as much as on the inputs.
    Add(static_cast<uint64_t>(kFormat));
    Add(static_cast<int>(DT_NAVMESH_VERSION));
    Add(static_cast<int>(DT_TILECACHE_VERSION));
    // Widened before shifting: size_t is 32 bits on 32-bit targets (wasm, older phones).
    Add(static_cast<uint64_t>(sizeof(NavMeshDesc)) |
        static_cast<uint64_t>(sizeof(dtTileCacheParams)) << 16 |
        static_cast<uint64_t>(sizeof(dtNavMeshParams)) << 32);
}

// Each value is folded into the running state, so the order of calls matters: the same values
// added in another order give another key.
NavCacheKey& NavCacheKey::Add(uint64_t v) {
    h_ = Mix(h_ ^ Round(kP1, v)) * kP1 + kP2;
    return *this;
}

// Uses the exact bits, without rounding: 0.5f goes in as 0x3F000000, and 0.0f and -0.0f give
// different keys.
NavCacheKey& NavCacheKey::Add(float v) {
    return Add(static_cast<uint64_t>(std::bit_cast<uint32_t>(v)));
}

// `threads` is left out, since the number of build workers is not a property of the tiles. A new
// setting that affects the tiles must be added here, or files built with its old value would still
// be accepted.
NavCacheKey& NavCacheKey::Add(const NavMeshDesc& d) {
    return Add(d.agentRadius)
        .Add(d.agentHeight)
        .Add(d.agentMaxClimb)
        .Add(d.agentMaxSlopeDegrees)
        .Add(d.cellSize)
        .Add(d.cellHeight)
        .Add(d.tileSize)
        .Add(d.edgeMaxError)
        .Add(d.obstacleMargin)
        .Add(d.maxObstacles);
}

// Leaves the state untouched, so more values can be added afterwards.
uint64_t NavCacheKey::value() const { return Mix(h_); }

// Takes 32-byte blocks over four lanes, then whole words, then single bytes. For 45 bytes that is
// one block, one word (i reaches 40) and five bytes. Empty input skips all three loops and still
// gives a fixed value.
uint64_t Checksum(std::span<const unsigned char> bytes) {
    const unsigned char* p = bytes.data();
    const size_t n = bytes.size();
    uint64_t lanes[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k) lanes[k] = Round(lanes[k], Word(p + i + 8 * k));
    uint64_t h = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) +
                 std::rotl(lanes[3], 18);
    // Mixing in the length helps tell apart inputs that differ only in how many bytes they have.
    h += n;
    for (; i + 8 <= n; i += 8) h = std::rotl(h ^ Round(0, Word(p + i)), 27) * kP1 + kP3;
    for (; i < n; ++i) h = std::rotl(h ^ (p[i] * kP3), 11) * kP1;
    return Mix(h);
}

// Writes header and payload to a temporary file, then renames it over the target, so a reader
// finds the old file or the new one, never a half-written one. On failure it returns false, and
// `error` may be null.
bool SaveTiles(const NavTiles& tiles, uint64_t key, const fs::path& file, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    const std::vector<unsigned char> payload = Payload(tiles);
    Header h{};
    std::memcpy(h.magic, kMagic, sizeof(kMagic));
    h.format = kFormat;
    h.key = key;
    h.payloadBytes = payload.size();
    h.checksum = Checksum(payload);

    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    if (ec) return fail("cannot make " + file.parent_path().string() + ": " + ec.message());
    // Another process (the partner's device, a test running alongside) may write the same file:
    // each writes its own temporary and the last rename wins, with a whole file either way.
    static std::atomic<uint32_t> counter{0};
    // += extends the file name rather than adding a folder, so the temporary sits beside the
    // target and the rename stays within one file system. The process id separates processes, the
    // counter separates calls within one: "x.tmp4120-0", then "x.tmp4120-1".
    fs::path tmp = file;
    tmp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot write " + tmp.string());
    auto writeAll = [fd](const void* data, size_t n) {
        const auto* p = static_cast<const char*>(data);
        while (n > 0) {
            // write may accept fewer bytes than asked, hence the loop over the rest.
            const ssize_t w = ::write(fd, p, n);
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return true;
    };
    bool ok = writeAll(&h, sizeof(h)) && writeAll(payload.data(), payload.size());
    // close comes first in the && so that the descriptor is released even when writing failed. Its
    // own result counts too, as some write errors show up only then.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) {
        std::remove(tmp.c_str());
        return fail("cannot write " + file.string());
    }
    return true;
}

// Returns null with a reason on any mismatch, testing cheap things first: header, key, file size,
// then checksum, then contents.
std::shared_ptr<const NavTiles> LoadTiles(uint64_t key, const fs::path& file, std::string* error) {
    auto fail = [&](std::string why) -> std::shared_ptr<const NavTiles> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("no cached tiles");
    Header h{};
    if (!in.read(reinterpret_cast<char*>(&h), sizeof(h))) return fail("truncated header");
    if (std::memcmp(h.magic, kMagic, sizeof(kMagic)) != 0) return fail("not a tile file");
    if (h.format != kFormat) return fail("stale: format " + std::to_string(h.format));
    if (h.key != key) return fail("stale: built from other settings");
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    // Must precede the allocation below: it ties payloadBytes to the real file size, so a damaged
    // header cannot ask for an absurd buffer.
    if (ec || size != sizeof(Header) + h.payloadBytes) return fail("truncated or overlong file");
    std::vector<unsigned char> payload(h.payloadBytes);
    if (!in.read(reinterpret_cast<char*>(payload.data()),
                 static_cast<std::streamsize>(payload.size())))
        return fail("truncated payload");
    if (Checksum(payload) != h.checksum) return fail("corrupt: checksum mismatch");
    std::string why;
    std::shared_ptr<NavTiles> tiles = Parse(payload, why);
    if (!tiles) return fail("corrupt: " + why);
    return tiles;
}

// Loads the tiles stored under `key`, or builds and stores them. `geometry` is called only on a
// miss. The key must cover the geometry and `desc`, because a loaded file is not compared with
// either.
std::shared_ptr<const NavTiles> CachedTiles(const fs::path& folder, const std::string& name,
                                            uint64_t key,
                                            const std::function<NavGeometry()>& geometry,
                                            const NavMeshDesc& desc, NavBuildReport* report) {
    const auto t0 = std::chrono::steady_clock::now();
    NavBuildReport local;
    NavBuildReport& r = report ? *report : local;
    // Clears whatever the caller's report held from an earlier run.
    r = {};
    // Stays as the note when the folder is empty; otherwise a failed LoadTiles replaces it with
    // its own reason.
    std::string why = "no cache folder";
    if (!folder.empty()) {
        if (auto tiles = LoadTiles(key, folder / name, &why)) {
            r.fromCache = true;
            r.polygons = tiles->polygons;
            for (const NavTiles::Layer& l : tiles->layers) {
                r.cacheBytes += l.layer.size();
                r.meshBytes += l.mesh.size();
                // Layers without polygons have no mesh tile and are not counted.
                if (!l.mesh.empty()) ++r.tiles;
            }
            r.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            return tiles;
        }
    }
    std::shared_ptr<const NavTiles> tiles = NavMesh::BuildTiles(geometry(), desc, &r);
    r.cacheNote = why;
    // A failed build is never stored. A failed save only extends the note, and the tiles just
    // built are still returned.
    if (tiles && !folder.empty()) {
        std::string writeError;
        if (!SaveTiles(*tiles, key, folder / name, &writeError)) r.cacheNote += "; " + writeError;
    }
    // Set last, so on a miss it covers the load attempt, the geometry, the build and the save.
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return tiles;
}

}  // namespace vz::nav
