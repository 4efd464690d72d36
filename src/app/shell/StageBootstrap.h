#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace daduz {

// Points the program's own environment at the data root, so that its temporary files and
// caches, and those of the tools it starts, lie under it.
class StageBootstrap {
  public:
    // Creates the data root (with missing parents), refuses links on it (SYMLINK_REFUSED)
    // and sets STAGE_WORK_ROOT, PRALO_ROOT, XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR, in
    // that order. The arguments are not used. Runs before any other thread exists.
    static void Initialize(const std::vector<std::string>& args);

    // The values the variables had before Initialize changed them (none: unset), for a
    // launcher of the user's own desktop programs (browser, file manager), which must not
    // read their settings from the program's profile.
    static std::map<std::string, std::optional<std::string>> OriginalEnvironment();
};

}  // namespace daduz
