/*
 * Joins the pieces into one string in a fixed order, so equal pieces give equal keys.
 */
#include "datapanel/DataPanelKey.h"

#include <fmt/format.h>

namespace daduz {

std::string DataPanelKey::Build(const Pieces& pieces, std::string* rowless) {
    std::string key;
    for (size_t at = 0; at < pieces.Library.size(); ++at) {
        const Record& r = pieces.Library[at];
        if (at > 0)
            key += '|';
        key += r.Id;
        key += r.Name;
        key += r.Sha256;
        // A missing time adds nothing while a time of 0 adds "0", so the two differ.
        if (r.LiveMs)
            key += std::to_string(*r.LiveMs);
        key += r.Problem;
    }
    const PrintMoment& d = pieces.Today;
    key += '#' + pieces.Chosen;
    key += '#' + pieces.Codes;
    key += '#' + pieces.Sources;
    key += '#' + fmt::format("{:04}-{:02}-{:02}", d.Year, d.Month, d.Day);
    // Kept apart because the row goes between: row 3 gives key + "#3" + tail.
    std::string tail = '#' + pieces.HighlightedField;
    tail += '#' + pieces.HighlightedVariable;
    tail += '#' + pieces.Document;
    // Must run before the row is appended below, or a change of row alone would alter this key
    // too.
    if (rowless)
        *rowless = key + tail;
    key += '#' + std::to_string(pieces.Row);
    key += tail;
    return key;
}

std::string DataPanelKey::Document(const std::string& id, int64_t generation, int64_t revision) {
    return id + "|" + std::to_string(generation) + "|" + std::to_string(revision);
}

}  // namespace daduz
