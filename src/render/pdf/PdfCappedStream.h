#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

namespace daduz {

class IoError;

// The write-only stream the PDF writer draws into: a buffered file descriptor that holds
// the file to 64 MiB. It never raises while the writer runs (the writer's callbacks cannot
// carry an exception); the first failure or the cap is recorded and raised by
// ThrowIfFailed between pages.
class PdfCappedStream {
  public:
    static constexpr int64_t kCap = 67'108'864;
    static constexpr size_t kBufferBytes = 4'096;

    // Writes to `fd`, which stays the caller's (never closed here).
    explicit PdfCappedStream(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }

    // Nothing once a failure is recorded or the cap was met. A write that would take the
    // total past the cap sets the capped flag and writes nothing.
    void Write(std::span<const uint8_t> bytes);
    // Hands the buffered bytes to the file (no sync to the disk).
    void Flush();
    // The file is a temporary one the user never named, so the text says why and callers
    // that know the user's file name it.
    static constexpr const char* kWriteFailed = "Не удалось записать PDF";
    // IoError kWriteFailed + ": " + the system's reason around the recorded failure, else
    // PraloError OUTPUT_LIMIT when capped, else nothing.
    void ThrowIfFailed() const;
    // Why a write failed, in Russian, for the system's error number.
    static std::string Reason(int err);
    // The system's error number a PDF write failure carries; 0 when none.
    static int SystemErrorOf(const IoError& failure);

    const std::exception_ptr& WriteFailure() const { return failure_; }
    void SetWriteFailure(std::exception_ptr failure) { failure_ = std::move(failure); }
    bool Capped() const { return capped_; }
    // Bytes accepted so far; also the stream's length and position.
    int64_t Length() const { return written_; }
    int64_t Position() const { return written_; }

  private:
    void Drain();

    int fd_;
    std::exception_ptr failure_;
    int64_t written_ = 0;
    bool capped_ = false;
    std::vector<uint8_t> buffer_;
};

}  // namespace daduz
