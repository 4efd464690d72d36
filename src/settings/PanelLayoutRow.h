#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/HostJsonCollections.h"
#include "settings/HostJsonShape.h"
#include "settings/Shared.h"

namespace daduz {

// The record of the sheet window's panel layout: the panel order, the hidden panels
// and their widths.
class PanelLayoutRow {
  public:
    PanelLayoutRow(int32_t version, Shared<ListString> order, Shared<StringArray> hidden,
                   Shared<DictionaryStringDouble> widths);

    int32_t version() const { return version_; }
    const Shared<ListString>& order() const { return order_; }
    const Shared<StringArray>& hidden() const { return hidden_; }
    const Shared<DictionaryStringDouble>& widths() const { return widths_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const PanelLayoutRow& a, const PanelLayoutRow& b);
    size_t Hash() const;
    // "PanelLayoutRow { member = value, ... }".
    std::string ToString() const;

  private:
    int32_t version_;
    Shared<ListString> order_;
    Shared<StringArray> hidden_;
    Shared<DictionaryStringDouble> widths_;
};

template <>
struct HostJsonShape<PanelLayoutRow> {
    static const HostJsonRecordEntry<PanelLayoutRow>& Entry();
};

}  // namespace daduz
