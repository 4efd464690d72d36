#include "queue/ModeChrome.h"

#include <algorithm>

namespace daduz {

std::string ModeChrome::KindsOf(std::vector<std::string> kinds) {
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    std::string joined;
    for (const std::string& kind : kinds) {
        if (!joined.empty())
            joined += ",";
        joined += kind;
    }
    return joined;
}

std::vector<std::string> ModeChrome::SectionsFor(std::string_view kinds) {
    if (kinds.empty())
        return {"label"};
    // Whole kinds only: "barcodeText" is not a barcode.
    auto has = [kinds](std::string_view kind) {
        size_t from = 0;
        while (from <= kinds.size()) {
            const size_t comma = kinds.find(',', from);
            const size_t end = comma == std::string_view::npos ? kinds.size() : comma;
            if (kinds.substr(from, end - from) == kind)
                return true;
            if (comma == std::string_view::npos)
                break;
            from = comma + 1;
        }
        return false;
    };
    if (has("barcode"))
        return {"transform", "barcode"};
    if (has("text"))
        return {"transform", "text"};
    return {"transform", "graphics"};
}

ModeChrome::Step ModeChrome::Apply(const std::string& kinds, bool printMode) {
    Step step;
    if (kinds != kinds_) {
        kinds_ = kinds;
        step.kindsChanged = true;
        step.releaseDataSelection = !kinds.empty();
        step.open = SectionsFor(kinds);
    }
    if (!printMode_ || *printMode_ != printMode) {
        printMode_ = printMode;
        step.rearrange = true;
    }
    return step;
}

}  // namespace daduz
