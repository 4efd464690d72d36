/*
 * Turns the kinds of the selected elements and the print mode into a list of changes for the
 * interface. KindsOf makes the string that Apply takes and compares with the one from its last
 * call, so a refresh that alters nothing yields an empty Step.
 */
#include "queue/ModeChrome.h"

#include <algorithm>
#include <functional>

#include "core/document/ElementKinds.h"

namespace daduz {

std::string ModeChrome::KindsOf(std::vector<std::string> kinds) {
    // Sorting makes the result independent of selection order and lets unique, which drops only
    // neighbours, remove all repeats: text, barcode, text becomes "barcode,text".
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
    // Whole kinds only: "textBox" is not text. A barcode element's kind is its symbology.
    auto has = [kinds](const std::function<bool(std::string_view)>& is) {
        size_t from = 0;
        while (from <= kinds.size()) {
            const size_t comma = kinds.find(',', from);
            const size_t end = comma == std::string_view::npos ? kinds.size() : comma;
            if (is(kinds.substr(from, end - from)))
                return true;
            if (comma == std::string_view::npos)
                break;
            from = comma + 1;
        }
        return false;
    };
    if (has([](std::string_view kind) { return kind == "barcode" || ElementKinds::IsBarcodeKind(kind); }))
        return {"transform", "barcode"};
    if (has([](std::string_view kind) { return kind == "text"; }))
        return {"transform", "text"};
    return {"transform", "graphics"};
}

ModeChrome::Step ModeChrome::Apply(const std::string& kinds, bool printMode) {
    Step step;
    // The remembered kinds start empty, so a first call with nothing selected reports no change
    // and leaves `open` empty.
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
