#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace daduz {

// The program's one error type for expected failures (bad input, limits, refused
// operations). Its text is "CODE: field"; it is complete when made and never changes.
class PraloError : public std::exception {
public:
    PraloError(std::string code, std::string field, std::optional<int32_t> encoderStatus = {});

    const std::string& Code() const noexcept { return code_; }
    const std::string& Field() const noexcept { return field_; }
    const std::optional<int32_t>& EncoderStatus() const noexcept { return encoderStatus_; }
    const char* what() const noexcept override { return message_.c_str(); }

    // The short reason shown next to a field: the Russian detail when the field holds
    // one, else a fixed text; any other error's own message.
    static std::string PlainReason(const std::exception& error);
    static bool HasBasicCyrillic(std::string_view text);

    bool operator==(const PraloError& other) const {
        return code_ == other.code_ && field_ == other.field_ &&
               encoderStatus_ == other.encoderStatus_;
    }

private:
    std::string code_;
    std::string field_;
    std::optional<int32_t> encoderStatus_;
    std::string message_;
};

// A failure without a code whose Russian message is shown to the user as it stands.
class InvalidDataError : public std::runtime_error {
public:
    explicit InvalidDataError(const std::string& message) : std::runtime_error(message) {}
};

// A file-system failure with a Russian message and an optional cause.
class IoError : public std::runtime_error {
public:
    explicit IoError(const std::string& message, std::exception_ptr cause = nullptr)
        : std::runtime_error(message), cause_(std::move(cause)) {}
    // With the system's error number, which the user may be told without the path.
    IoError(const std::string& message, int systemError)
        : std::runtime_error(message), systemError_(systemError) {}
    const std::exception_ptr& Cause() const noexcept { return cause_; }
    // The system's error number, 0 when none was given.
    int SystemError() const noexcept { return systemError_; }

private:
    std::exception_ptr cause_;
    int systemError_ = 0;
};

// Access to a file or folder was refused by the system.
class AccessError : public IoError {
public:
    using IoError::IoError;
};

// Text that is not well-formed JSON (syntax, depth, trailing data, bad encoding).
class JsonFormatError : public std::runtime_error {
public:
    JsonFormatError(const std::string& message, size_t offset)
        : std::runtime_error(message), offset_(offset) {}
    size_t Offset() const noexcept { return offset_; }

private:
    size_t offset_;
};

}  // namespace daduz
