#pragma once

#include <string>

#include "core/base/Errors.h"

namespace daduz {

// Free marking codes (or counter numbers) run short for a print: an input/output failure
// of its own kind, so windows can offer what helps (loading or ordering codes) instead of a
// plain message. The message is the shortage text, possibly with the product's name.
class CodeShortageError : public IoError {
  public:
    explicit CodeShortageError(const std::string& message) : IoError(message) {}
};

}  // namespace daduz
