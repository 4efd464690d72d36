#include "settings/ImportScopeRow.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

ImportScopeRow::ImportScopeRow(std::optional<std::string> path, std::string kind, std::string sheet,
                               Shared<StringArray> columns)
    : path_(std::move(path)),
      kind_(std::move(kind)),
      sheet_(std::move(sheet)),
      columns_(std::move(columns)) {}

const HostJsonRecordEntry<ImportScopeRow>& HostJsonShape<ImportScopeRow>::Entry() {
    static const auto entry = HostJsonRecordOf<ImportScopeRow>(
        "ImportScopeRow", HostJsonMember("path", &ImportScopeRow::path),
        HostJsonMember("kind", &ImportScopeRow::kind),
        HostJsonMember("sheet", &ImportScopeRow::sheet),
        HostJsonMember("columns", &ImportScopeRow::columns));
    return entry;
}

bool operator==(const ImportScopeRow& a, const ImportScopeRow& b) {
    return HostJsonShape<ImportScopeRow>::Entry().Same(a, b);
}

size_t ImportScopeRow::Hash() const {
    return HostJsonShape<ImportScopeRow>::Entry().Hash(*this);
}

std::string ImportScopeRow::ToString() const {
    std::string out;
    HostJsonShape<ImportScopeRow>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
