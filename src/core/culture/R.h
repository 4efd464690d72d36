#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/culture/CatalogueRules.h"

namespace daduz {

// The interface strings (Resources/ru.json beside the executable, read once) and the
// user text of a failure.
class R {
public:
    static const Catalogue& Table();
    // The stored text; the key itself when the table is empty; else RESOURCE_KEY.
    static std::string Get(std::string_view key);
    // nullptr means "no failure". Never raises: it runs inside failure reporting, so a
    // missing text falls back to the general one, and that to the program's own.
    static std::string Error(const std::exception* error) noexcept;
    static std::string Error(const std::exception_ptr& error) noexcept;

    // The line a command-line tool prints for a failure: a refusal as its code, then its
    // Russian reason ("DPI_RANGE: Разрешение …", a field that is not already in it after
    // " · "); an error of ours as its own message; any other (a file that is not JSON among
    // them) as its Russian text with its message in brackets.
    static std::string Line(const std::exception& error) noexcept;
    // The reason a store keeps for why it could not be read, to show after its own words: a
    // refusal by its Russian text (not its code) and the member or file it names after
    // " · ", any other failure by its own message.
    static std::string Reason(const std::exception& error) noexcept;

    // The same rules over a given table.
    static std::string Get(const Catalogue& table, std::string_view key);
    static std::string Error(const Catalogue& table, const std::exception* error) noexcept;
    // An object of string members; an empty table when missing or unreadable.
    static Catalogue Load(const std::filesystem::path& file);
};

}  // namespace daduz
