#pragma once

#include <string>

#include "core/base/Errors.h"

namespace daduz {

// The client of the maker's workspace service, through which the computers of one
// organisation share a pool of marking codes. Here: its failure, which the code store's
// pool section raises too.
class WorkspaceClient {
  public:
    // An input/output failure, so callers that catch those catch it too. The message is
    // always "Нет связи с сервером"; the code says what happened ("STATION_MOVED",
    // "WORKSPACE_CHANGED", …).
    class Failure : public IoError {
      public:
        static constexpr const char* kMessage = "Нет связи с сервером";
        explicit Failure(std::string code) : IoError(kMessage), code_(std::move(code)) {}
        const std::string& Code() const noexcept { return code_; }

      private:
        std::string code_;
    };
};

}  // namespace daduz
