#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "app/updates/Ed25519Verifier.h"

namespace daduz {

// The downloaded release archive: copied with its length held exactly, then read back
// once and verified, so the bytes that are used are the bytes that were checked.
class UpdateArchive {
  public:
    static constexpr int64_t kMaxLength = 536'870'912;  // 512 MiB
    static constexpr size_t kCopyStep = 81'920;
    static constexpr int64_t kProgressStep = 1'048'576;

    using Writer = std::function<void(const char* data, size_t size)>;
    // Bytes read into the buffer; 0 at the end.
    using Reader = std::function<size_t(char* data, size_t size)>;
    using Progress = std::function<void(int64_t written)>;

    // Takes the body as it arrives: a byte past the expected length fails before it is
    // written, an early end fails at Finish; progress each MiB and at the full length.
    // InvalidDataError when the length is outside 1 byte to 512 MiB.
    class Copy {
      public:
        Copy(int64_t expected, Writer target, Progress progress);
        void Take(const char* data, size_t size);
        void Finish() const;
        int64_t Written() const { return written_; }

      private:
        int64_t expected_;
        Writer target_;
        Progress progress_;
        int64_t written_ = 0;
        int64_t reported_ = 0;
    };

    // The source copied to the target in 80 KiB steps; OperationCancelled when `stop` fires.
    static void CopyArchive(const Reader& source, const Writer& target, int64_t expected,
                            const Progress& progress, std::stop_token stop);

    // The file's bytes when it is a regular file of exactly `expected` bytes whose
    // signature verifies; none otherwise.
    static std::optional<std::string> SignedSnapshot(const std::string& path, int64_t expected,
                                                     const std::string& signature,
                                                     const Ed25519Verifier& checker);
};

}  // namespace daduz
