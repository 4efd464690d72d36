#pragma once

#include <string>
#include <string_view>

namespace daduz {

// What the start-up error window says for a start-up code: the informational form when the
// program is open in another copy, the error form with the code otherwise.
struct StartupErrorForm {
    bool Informational = false;
    std::string WindowTitle;
    std::string Heading;
    std::string Message;
    std::string Icon;
    std::string IconToken;
    bool ShowsCode = false;

    static StartupErrorForm For(std::string_view code);
    bool operator==(const StartupErrorForm&) const = default;
};

}  // namespace daduz
