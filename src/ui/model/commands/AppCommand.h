#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "ui/model/commands/CommandKey.h"

namespace daduz {

// One named action of the program: a row of the command table. New rows are made as
// changed copies.
struct AppCommand {
    std::string Id;
    std::string Title;
    std::string Group;
    std::string Context;
    KeyList Mac;
    KeyList Win;
    bool Repeat = false;  // follows key auto-repeat and may overlap an earlier run
    bool Object = false;  // acts on label objects: its keys are left to a focused field
    bool Plain = false;   // may be bound without Ctrl/Alt/Meta and matches by physical key
    std::string Category;
    std::string ReferenceID;

    // The shown form of the first binding of the chosen list; empty when it has none.
    static std::string Display(const AppCommand& command, bool mac);
    // Whether a press matches one of the command's bindings: modifiers exactly equal, the
    // physical key for plain commands, letters and the layout-dependent punctuation.
    static bool Matches(const AppCommand& command, Key key, Key physical, int modifiers,
                        bool mac);
    static bool PhysicalPunctuation(Key key);
};

// The action has already shown its failure to the user.
class CommandReportedException : public std::runtime_error {
  public:
    explicit CommandReportedException(const std::exception& inner)
        : std::runtime_error(inner.what()) {}
};

// The action declines to run now.
class CommandRefusedException : public std::exception {
  public:
    const char* what() const noexcept override { return "command refused"; }
};

}  // namespace daduz
