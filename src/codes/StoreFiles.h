#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Errors.h"

namespace daduz {

// File primitives of the stores in this library: link refusal, bounded reads and atomic
// replacement (stage in the same folder, fsync, rename, fsync the folder).
class StoreFiles {
  public:
    using Failure = std::function<std::exception_ptr()>;

    // PraloError "SYMLINK_REFUSED" when the path or any existing folder above it is a
    // symbolic link; missing entries are passed over.
    static void NoLinks(const std::filesystem::path& path);

    // The whole file, or none when it does not exist. `tooLarge` when it is longer than
    // `limit`, `changed` when it grew while being read, `folder` when a folder stands there.
    static std::optional<std::string> ReadBounded(const std::filesystem::path& path, size_t limit,
                                                  const Failure& tooLarge, const Failure& changed,
                                                  const Failure& folder);

    // PraloError "OUTPUT_LIMIT" when `bytes` exceed `limit`; otherwise the target holds either
    // its old content or `bytes` afterwards. A failure once the rename has been started is
    // PublicationUncertain and keeps the staging file.
    static void WriteAtomic(const std::filesystem::path& path, std::string_view bytes,
                            size_t limit);

    // The folder and its parents; IoError with the system's reason.
    static void CreateFolders(const std::filesystem::path& folder);

    // ".pralo-" + 32 hexadecimal digits + ".tmp".
    static bool IsStagingName(std::string_view name);
    static std::string NewStagingName();

    // Upper-case hexadecimal SHA-256 of a file of at most `limit` bytes; none when it is
    // larger. Errors of opening and reading are IoError / AccessError.
    static std::optional<std::string> Sha256(const std::filesystem::path& path, size_t limit);

    // Called after the rename of every atomic write; a throw from it counts as a failure of
    // the rename whose outcome is not known.
    static void SetAfterRenameHookForTesting(
        std::function<void(const std::filesystem::path&)> hook);
};

// The replacement of a file may or may not have happened.
class PublicationUncertain : public IoError {
  public:
    PublicationUncertain(const std::filesystem::path& stage, std::exception_ptr cause);
    const std::filesystem::path& Stage() const noexcept { return stage_; }

  private:
    std::filesystem::path stage_;
};

}  // namespace daduz
