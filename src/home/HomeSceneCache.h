#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <string>

#include "core/json/Json.h"
#include "core/storage/Paths.h"
#include "render/scene/Scene.h"

namespace daduz {

// The scenes of the recent list's labels, reused while a file's bytes are unchanged. At
// most 12 entries and 64 MiB of estimated memory; a larger scene is returned uncached.
// Owned by one thread; no locks.
class HomeSceneCache {
  public:
    using Builder = std::function<Scene(const JsonValue& document)>;

    static constexpr size_t kMaxEntries = 12;
    static constexpr int64_t kMaxBytes = 67'108'864;

    HomeSceneCache() = default;
    HomeSceneCache(const HomeSceneCache&) = delete;
    HomeSceneCache& operator=(const HomeSceneCache&) = delete;

    // A label file's bytes and their hash, read while it stayed the same file.
    struct Loaded {
        std::string Path;
        std::string Hash;
        std::string Bytes;
    };

    // A new handle the caller disposes: Load, then Hit, else Build and Store.
    // FILE_CAPABILITY when the selected file was replaced or removed, or is not a regular
    // file (the cache is left as it was); the read's and the codec's failures otherwise.
    Scene Read(const Paths::Selection& selection, const Builder& builder);

    // The steps of Read, so that a window reads, hashes and builds on worker threads and
    // only looks up and stores on its own: Load and Build touch no cache state.
    static Loaded Load(const Paths::Selection& selection);
    static Scene Build(const Loaded& loaded, const Builder& builder);
    // A new handle on the cached scene when the content is unchanged; a stale entry for
    // the path is dropped.
    std::optional<Scene> Hit(const Loaded& loaded);
    // Keeps the scene unless its estimate is over the cap, evicting the oldest first;
    // returns the caller's handle.
    Scene Store(const Loaded& loaded, Scene scene);
    void RetainPaths(const std::set<std::string>& paths);
    void Dispose();

    size_t Count() const { return entries_.size(); }
    int64_t TotalBytes() const;
    static int64_t Estimate(const Scene& scene);

  private:
    struct Entry {
        std::string Path;
        std::string Hash;
        Scene Cached;
        int64_t Bytes = 0;
    };
    std::list<Entry> entries_;  // oldest first
};

}  // namespace daduz
