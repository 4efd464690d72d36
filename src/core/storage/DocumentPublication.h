#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/storage/DocumentTarget.h"
#include "core/storage/FileLock.h"
#include "core/storage/Paths.h"
#include "core/storage/Publication.h"

namespace daduz {

// The cause of a refused save when another program changed the label file.
class ChangedElsewhereError : public std::runtime_error {
  public:
    ChangedElsewhereError(std::string path, int64_t lastWriteNanoseconds)
        : std::runtime_error("file changed elsewhere"),
          path_(std::move(path)),
          lastWrite_(lastWriteNanoseconds) {}
    const std::string& Path() const { return path_; }
    // Nanoseconds since 1970-01-01 UTC.
    int64_t LastWriteTime() const { return lastWrite_; }

  private:
    std::string path_;
    int64_t lastWrite_;
};

// Saving label files under a lease, so that two saves of one file never overlap, a file
// changed behind the program's back is never overwritten, and an unconfirmed move is
// reported as such.
class DocumentPublication {
  public:
    static constexpr size_t kLimit = 67'108'864;

    // The markers of one save; the lock marker is released before the shared one.
    class Lease {
      public:
        FileLock shared;
        FileLock lock;
        Lease() = default;
        Lease(Lease&&) noexcept = default;
        Lease& operator=(Lease&&) noexcept = default;
        ~Lease() { Release(); }
        void Release() noexcept {
            lock.Release();
            shared.Release();
        }
        bool Held() const { return shared.Held() || lock.Held(); }
    };

    using Check = std::function<void()>;
    using BeforeReplace = std::function<void()>;
    using UncertainOutcome = std::function<void(const std::optional<std::string>& documentId)>;

    static PublicationResult Publish(const Paths::Selection& selection,
                                     const DocumentTarget& target, std::string_view bytes,
                                     const Check& check, const BeforeReplace& beforeReplace = {},
                                     const UncertainOutcome& uncertain = {});

    static Lease Acquire(const Paths::Selection& selection);
    // At start: removes the staging files of label saves killed mid-way (saves still under
    // way elsewhere hold their lease and keep theirs). Never fails.
    static void RemoveAbandonedStaging() noexcept;
    // Opens (creating) and locks a marker in the folder; it is removed when released.
    static FileLock OpenMarker(int dirFd, const std::string& name, const std::string& path,
                               mode_t bits);
    static bool AllowSharedReplacement(mode_t fileMode, mode_t folderMode);
    static bool MissingOrInaccessibleMarker(const std::string& path);
    // SHA-256 of the NFC, upper-cased file name: names differing in case share one lease.
    static std::string NameHash(std::string_view fileName);
};

}  // namespace daduz
