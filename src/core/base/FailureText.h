#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace daduz {

// How a failure is named in logs and on the start-up error window: the type alone, or the
// full text with the message and causes.
class FailureText {
  public:
    // The fully qualified, demangled type of the failure ("daduz::IoError"); "none" for no
    // failure.
    static std::string TypeName(const std::exception_ptr& failure);
    // The class name without its qualifying prefix ("IoError"); template arguments stay.
    static std::string ShortName(std::string_view typeName);
    // The type and the message, then each cause the failure carries on its own line after
    // " ---> " (an I/O failure's cause, nested exceptions).
    static std::string Full(const std::exception_ptr& failure);
};

}  // namespace daduz
