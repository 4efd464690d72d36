/*
 * Gathers small writes in a buffer, passes them on to the descriptor and turns errors into stored
 * state instead of exceptions. Write and Flush do nothing more once a failure or the cap is
 * recorded; ThrowIfFailed later raises that state, and SystemErrorOf gets the error number back
 * out of what it raised. Because an error can appear as late as the last drain, a caller runs
 * Flush before its final ThrowIfFailed.
 */
#include "render/pdf/PdfCappedStream.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/base/Errors.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

// Writes everything or returns the errno of the failing write.
int WriteAll(int fd, const uint8_t* data, size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(fd, data, count);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write may take fewer bytes than it was given, so the loop goes on from the first byte
        // not taken.
        data += n;
        count -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

void PdfCappedStream::Drain() {
    if (buffer_.empty()) {
        return;
    }
    const int err = WriteAll(fd_, buffer_.data(), buffer_.size());
    // Emptied after a failure as well, so the same bytes are not sent twice.
    buffer_.clear();
    if (err != 0) {
        failure_ =
            std::make_exception_ptr(std::system_error(err, std::generic_category(), "write"));
    }
}

void PdfCappedStream::Write(std::span<const uint8_t> bytes) {
    if (failure_ || capped_) {
        return;
    }
    // Comparing with the room left avoids a sum that could overflow; a total of exactly kCap is
    // still accepted.
    if (static_cast<int64_t>(bytes.size()) > kCap - written_) {
        capped_ = true;
        return;
    }
    if (buffer_.size() + bytes.size() <= kBufferBytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    } else {
        // What is buffered goes out first to keep the byte order; a block of 4096 bytes or more
        // then skips the buffer.
        Drain();
        if (failure_) {
            return;
        }
        if (bytes.size() < kBufferBytes) {
            buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        } else if (const int err = WriteAll(fd_, bytes.data(), bytes.size()); err != 0) {
            failure_ =
                std::make_exception_ptr(std::system_error(err, std::generic_category(), "write"));
            return;
        }
    }
    // Counts bytes still in the buffer, so Position gives correct file offsets without a Flush.
    written_ += static_cast<int64_t>(bytes.size());
}

void PdfCappedStream::Flush() {
    if (failure_ || capped_) {
        return;
    }
    Drain();
}

std::string PdfCappedStream::Reason(int err) {
    // Past the size `ulimit -f` allows the program: the system's own words read as a file
    // too large for the format.
    if (err == EFBIG) {
        return "превышен предел размера файла, заданный системой для программы";
    }
    return SystemErrors::Text(err);
}

int PdfCappedStream::SystemErrorOf(const IoError& failure) {
    if (!failure.Cause()) {
        return failure.SystemError();
    }
    try {
        std::rethrow_exception(failure.Cause());
    } catch (const std::system_error& inner) {
        return inner.code().value();
    } catch (...) {
    }
    return 0;
}

void PdfCappedStream::ThrowIfFailed() const {
    if (failure_) {
        int err = 0;
        try {
            std::rethrow_exception(failure_);
        } catch (const std::system_error& inner) {
            err = inner.code().value();
        } catch (...) {
        }
        throw IoError(std::string(kWriteFailed) + (err != 0 ? ": " + Reason(err) : ""), failure_);
    }
    if (capped_) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
}

}  // namespace daduz
