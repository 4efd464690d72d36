#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/json/Json.h"

namespace daduz {

class PreparedLabels;
struct PrintTarget;

// Every setting of one print as the print window shows it. Copies are member-wise; the
// prepared labels are shared by the copies and never written.
struct PrintWindowJob {
    std::string Printer;
    std::string Media = "daduz";
    int32_t Copies = 1;
    std::string Pages = "all";
    int32_t From = 1;
    int32_t To = 1;
    int32_t Speed = 0;
    int32_t Density = -1;
    int32_t PerSheet = 1;
    int32_t Order = 0;
    int32_t Border = 0;
    bool Rotate = false;
    bool Mirror = false;
    bool Collate = true;
    std::string Which = "all";
    std::string SheetOrder = "auto";
    bool Fit = false;
    std::string Paper = "media";
    bool DownOnly = false;
    std::shared_ptr<PreparedLabels> Prepared;

    // A job from a stored object: values of the wrong kind count as missing, the layout's
    // numbers are brought into their ranges, anything not an object gives the defaults.
    static PrintWindowJob Read(const JsonValue* node);
    // The 19 keys in their fixed order.
    static JsonValue ToJson(const PrintWindowJob& job);
    static PrintWindowJob WithoutLayout(const PrintWindowJob& job);
    // For a label printer a copy with every sheet printed and no fitting (a roll has
    // neither); otherwise the job itself.
    static const PrintWindowJob& For(const PrintWindowJob& job, const PrintTarget* target,
                                     PrintWindowJob& adjusted);
    static PrintWindowJob ForCopy(const PrintWindowJob& job, const PrintTarget* target);
};

}  // namespace daduz
