#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ui/model/icons/VectorIconArtwork.h"

namespace daduz {

// The icons of one folder (a subfolder per theme, one "<name>.svg" per icon), compiled on
// first use and kept for the life of the store: a changed file is seen only by a new store.
class VectorIconStore {
  public:
    explicit VectorIconStore(std::filesystem::path folder);

    // The artwork of that theme and name. A file that cannot be read (missing, no access,
    // not a regular file) and a theme or name that is not an icon name (so cannot be
    // allowed near a path) give the empty artwork, which is kept, so the fault is written
    // to the fault log once per key. A file that is read but does not compile throws the
    // compiler's error to the caller and is tried again next time.
    const VectorIconArtwork& Get(std::string_view theme, std::string_view name);

    const std::filesystem::path& Folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::mutex mutex_;
    // Keyed by theme + "/" + name; entries are never removed, so references stay valid.
    std::map<std::string, std::unique_ptr<const VectorIconArtwork>, std::less<>> cache_;
};

}  // namespace daduz
