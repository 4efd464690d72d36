// Hostile stored values and format codes into the spreadsheet number formats: rendering
// never fails, whatever the code asks for.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/SpreadsheetFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    // The first byte picks the id and the date system, the text splits at a NUL into the
    // stored value and the custom code.
    const int32_t id = data[0] % 60;
    const bool date1904 = (data[1] & 1) != 0;
    const size_t cut = text.find('\0');
    const std::string stored(text.substr(0, cut));
    const std::optional<std::string> code =
        cut == std::string_view::npos ? std::nullopt
                                      : std::optional<std::string>(std::string(text.substr(cut + 1)));
    (void)daduz::SpreadsheetFormat::Show(std::string_view(stored), id, code, date1904);
    (void)daduz::SpreadsheetFormat::Pattern(stored);
    return 0;
}
