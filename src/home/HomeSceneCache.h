#pragma once

#include <cstdint>
#include <functional>
#include <list>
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

    // A new handle the caller disposes. FILE_CAPABILITY when the selected file was
    // replaced or removed (the cache is left as it was); the read's and the codec's
    // failures otherwise.
    Scene Read(const Paths::Selection& selection, const Builder& builder);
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
