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

    // `detail`: the failure's field (a PraloError's), which some forms name.
    static StartupErrorForm For(std::string_view code, std::string_view detail = {});
    bool operator==(const StartupErrorForm&) const = default;
};

}  // namespace daduz
