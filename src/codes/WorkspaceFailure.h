#pragma once

#include <string>

#include "core/base/Errors.h"

namespace daduz {

// A failure of the maker's workspace service, through which the computers of one
// organisation share a pool of marking codes; the code store's pool section raises it too.
// An input/output failure, so callers that catch those catch it too. The message is always
// "Нет связи с сервером"; the code says what happened ("STATION_MOVED",
// "WORKSPACE_CHANGED", "UNAVAILABLE", or the service's own).
class WorkspaceFailure : public IoError {
  public:
    static constexpr const char* kMessage = "Нет связи с сервером";
    explicit WorkspaceFailure(std::string code) : IoError(kMessage), code_(std::move(code)) {}
    const std::string& Code() const noexcept { return code_; }

  private:
    std::string code_;
};

}  // namespace daduz
