#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// Small secrets of this device (keys, tokens), one file each in the "device-secrets" folder
// of a profile folder: the folder is the owner's only (0700), every file too (0600). There
// is no system keychain to fall back on or to move items from: such an item is never there.
class DeviceSecrets {
  public:
    static constexpr std::string_view kFolder = "device-secrets";

    // The folder + name.
    static std::string PathOf(const std::string& profile, std::string_view name);

    // The bytes of the file, none when it is missing, empty or longer than `limit` (no
    // secret of that kind). A link is PraloError SYMLINK_REFUSED, something other than a
    // regular file an IoError, a file or folder another user owns an AccessError; a file or
    // folder of ours that others may read is narrowed to the owner first.
    static std::optional<std::string> Read(const std::string& profile, std::string_view name,
                                           size_t limit);

    // Writes atomically, replacing what was there. More bytes than `limit`: OUTPUT_LIMIT.
    static void Write(const std::string& profile, std::string_view name, std::string_view bytes,
                      size_t limit);

    // Writes atomically only when no file with content is there: false, writing nothing,
    // when one is (also one too long or too short to be read: a damaged secret is kept
    // for whoever can mend it). Of two processes creating one secret at once exactly one succeeds
    // and the other finds its bytes.
    static bool Create(const std::string& profile, std::string_view name, std::string_view bytes,
                       size_t limit);
};

}  // namespace daduz
