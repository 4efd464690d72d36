#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/culture/PrintMoment.h"

namespace daduz {

// The state key of the data panel: short texts of everything the panel shows, compared
// before anything is built, so a refresh after an edit that changed nothing the panel
// shows costs the key alone. The empty key forces a rebuild.
class DataPanelKey {
  public:
    struct Record {
        std::string Id;
        std::string Name;
        std::string Sha256;
        // The last live update in Unix milliseconds; none when never updated.
        std::optional<int64_t> LiveMs;
        // Its table-problem text, else its missing-file text, else empty.
        std::string Problem;
    };
    struct Pieces {
        std::vector<Record> Library;
        std::string Chosen;
        // The label's code rows as DaduzCodes::KeyText gives them.
        std::string Codes;
        // The whole label sources file as JSON text.
        std::string Sources;
        PrintMoment Today;
        int32_t Row = 0;
        std::string HighlightedField;
        std::string HighlightedVariable;
        // The label's "id" and the document's two change counters; empty without a label.
        std::string Document;
    };
    // The pieces in order, parted by "#"; the records among them parted by "|". With
    // `rowless`, also the same key without the row.
    static std::string Build(const Pieces& pieces, std::string* rowless = nullptr);
    // The document part: id "|" generation "|" revision.
    static std::string Document(const std::string& id, int64_t generation, int64_t revision);
};

}  // namespace daduz
