#pragma once

#include <exception>
#include <string>

#include "core/culture/CatalogueRules.h"

namespace daduz {

// What the main window's error line does with one failure.
struct FailureLineChoice {
    // The text shown in "editor.error".
    std::string Text;
    // Invalid data and the program's own refusals: ask for memory back (a failed large
    // picture or render is the usual cause).
    bool ReleaseMemory = false;
    // Every other failure goes to the fault log.
    bool Remember = false;
};

// The failure-text rule of the error line. A failure's own message is shown only when it
// is a Russian text meant for the user (invalid data of exactly that kind, or an
// invalid-operation fault) — never an I/O failure's message, which names paths.
class FailureLine {
  public:
    static FailureLineChoice Choose(const std::exception& failure);
    static FailureLineChoice Choose(const std::exception& failure, const Catalogue& texts);
    // A null pointer or a failure that is not a std::exception gets the general text.
    static FailureLineChoice Choose(const std::exception_ptr& failure);
    static FailureLineChoice Choose(const std::exception_ptr& failure, const Catalogue& texts);

    // An invalid-operation fault: a std::logic_error that is not an argument error
    // (invalid_argument, domain_error, length_error, out_of_range).
    static bool IsInvalidOperation(const std::exception& failure);
};

}  // namespace daduz
