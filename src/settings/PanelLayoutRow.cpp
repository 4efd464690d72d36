#include "settings/PanelLayoutRow.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

PanelLayoutRow::PanelLayoutRow(int32_t version, Shared<ListString> order,
                               Shared<StringArray> hidden, Shared<DictionaryStringDouble> widths)
    : version_(version),
      order_(std::move(order)),
      hidden_(std::move(hidden)),
      widths_(std::move(widths)) {}

const HostJsonRecordEntry<PanelLayoutRow>& HostJsonShape<PanelLayoutRow>::Entry() {
    static const auto entry = HostJsonRecordOf<PanelLayoutRow>(
        "PanelLayoutRow", HostJsonMember("version", &PanelLayoutRow::version),
        HostJsonMember("order", &PanelLayoutRow::order).Kind("ListString"),
        HostJsonMember("hidden", &PanelLayoutRow::hidden),
        HostJsonMember("widths", &PanelLayoutRow::widths));
    return entry;
}

bool operator==(const PanelLayoutRow& a, const PanelLayoutRow& b) {
    return HostJsonShape<PanelLayoutRow>::Entry().Same(a, b);
}

size_t PanelLayoutRow::Hash() const {
    return HostJsonShape<PanelLayoutRow>::Entry().Hash(*this);
}

std::string PanelLayoutRow::ToString() const {
    std::string out;
    HostJsonShape<PanelLayoutRow>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
