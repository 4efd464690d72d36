/*
 * Keeps built scenes keyed by file path and content hash. Read chains the steps: Load reads and
 * hashes the file, Hit looks for an entry with the same path and hash, and on a miss Build decodes
 * the bytes and makes the scene, which Store then keeps. The file is read even on a hit, so the
 * cache saves decoding and building, not disk access. Hit and Store share entries_, while Load and
 * Build work only on their arguments.
 */
#include "home/HomeSceneCache.h"

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentCodec.h"
#include "core/storage/DocumentTarget.h"

namespace daduz {

namespace {

// Saturates instead of overflowing, which is undefined for signed integers. A saturated total
// still compares as over kMaxBytes.
int64_t Add(int64_t a, int64_t b) {
    int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out))
        return std::numeric_limits<int64_t>::max();
    return out;
}

// Which file stands at a path: replacing it by another file or removing it changes this.
// Only a regular file has one, so a FIFO or a device is refused before anything opens it.
struct FileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// lstat looks at a symbolic link itself, so a link gives none even when it points to a regular
// file.
std::optional<FileIdentity> Identity(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

}  // namespace

// A rough weight, not a measurement: a path with 1,000 bytes of SVG counts 1,000 * 4 + 256 =
// 4,256, and ten glyphs count 1,280. An asset used by two images counts twice.
int64_t HomeSceneCache::Estimate(const Scene& scene) {
    int64_t total = 0;
    for (const ScenePath& path : scene.Paths()) {
        int64_t part = 0;
        if (__builtin_mul_overflow(static_cast<int64_t>(path.Svg.size()), int64_t{4}, &part))
            return std::numeric_limits<int64_t>::max();
        total = Add(total, Add(part, 256));
    }
    int64_t glyphs = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(scene.Glyphs().size()), int64_t{128}, &glyphs))
        return std::numeric_limits<int64_t>::max();
    total = Add(total, glyphs);
    if (const auto* images = scene.Images())
        for (const SceneImage& image : *images)
            if (image.Asset)
                total = Add(total, image.Asset->DecodedBytes());
    return total;
}

int64_t HomeSceneCache::TotalBytes() const {
    int64_t total = 0;
    for (const Entry& e : entries_)
        total = Add(total, e.Bytes);
    return total;
}

HomeSceneCache::Loaded HomeSceneCache::Load(const Paths::Selection& selection) {
    selection.Revalidate(false);
    const std::optional<FileIdentity> before = Identity(selection.Path);
    if (!before)
        throw PraloError("FILE_CAPABILITY", "");
    Loaded loaded{selection.Path, {}, DocumentTarget::Read(selection.Path)};
    loaded.Hash = ValueRules::Hash(loaded.Bytes);
    selection.Revalidate(false);
    // None differs from any identity, so a file removed during the read fails here as well as a
    // replaced one.
    if (Identity(selection.Path) != before)
        throw PraloError("FILE_CAPABILITY", "");
    return loaded;
}

Scene HomeSceneCache::Build(const Loaded& loaded, const Builder& builder) {
    return builder(DocumentCodec::Read(loaded.Bytes));
}

// Store leaves at most one entry per path, so the first match is the only one. A hit does not move
// its entry: eviction goes by time of storing, not of last use.
std::optional<Scene> HomeSceneCache::Hit(const Loaded& loaded) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.Path == loaded.Path; });
    if (it == entries_.end())
        return std::nullopt;
    if (it->Hash == loaded.Hash)
        return it->Cached.Retain();
    entries_.erase(it);  // the handle's destructor disposes the stale scene
    return std::nullopt;
}

Scene HomeSceneCache::Store(const Loaded& loaded, Scene scene) {
    // Runs before the size check, so the path's older scene goes even when the new one is too
    // large to keep.
    std::erase_if(entries_, [&](const Entry& e) { return e.Path == loaded.Path; });
    const int64_t estimate = Estimate(scene);
    if (estimate > kMaxBytes)
        return scene;
    // With 60 MiB held and 10 MiB coming, the oldest go until at most 54 MiB remain. It ends with
    // room for the scene, whose own estimate is within the cap.
    while (!entries_.empty() &&
           (entries_.size() >= kMaxEntries || Add(TotalBytes(), estimate) > kMaxBytes))
        entries_.pop_front();
    // Taken before the move below empties `scene`; the cache and the caller then hold separate
    // handles.
    Scene returned = scene.Retain();
    entries_.push_back(Entry{loaded.Path, loaded.Hash, std::move(scene), estimate});
    return returned;
}

Scene HomeSceneCache::Read(const Paths::Selection& selection, const Builder& builder) {
    const Loaded loaded = Load(selection);
    if (std::optional<Scene> hit = Hit(loaded))
        return std::move(*hit);
    return Store(loaded, Build(loaded, builder));
}

void HomeSceneCache::RetainPaths(const std::set<std::string>& paths) {
    std::erase_if(entries_, [&](const Entry& e) { return !paths.contains(e.Path); });
}

void HomeSceneCache::Dispose() { entries_.clear(); }

}  // namespace daduz
