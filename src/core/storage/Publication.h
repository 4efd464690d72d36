#pragma once

#include <exception>
#include <optional>
#include <string>

#include "core/base/Errors.h"

namespace daduz {

// The outcome of an atomic write or a label save.
enum class PublicationState { NotPublished = 0, Published = 1, Uncertain = 2 };

struct PublicationResult {
    PublicationState State = PublicationState::NotPublished;
    // For the user when the file was saved but a follow-up step failed.
    std::optional<std::string> Warning;
    bool operator==(const PublicationResult&) const = default;
};

// The final move was started and its outcome is not confirmed: either the old or the new
// content is in place.
class PublicationException : public IoError {
  public:
    PublicationException(const std::string& message, std::exception_ptr cause,
                         PublicationState state)
        : IoError(message, std::move(cause)), state_(state) {}
    PublicationState State() const noexcept { return state_; }

  private:
    PublicationState state_;
};

}  // namespace daduz
