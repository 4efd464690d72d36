#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "settings/HostJsonCollections.h"
#include "settings/HostJsonShape.h"
#include "settings/Shared.h"

namespace daduz {

// The state of the template form as one value; its compact JSON text is what the
// template window compares to tell unsaved changes.
class TemplateSignatureRow {
  public:
    TemplateSignatureRow(std::optional<std::string> name, Shared<DictionaryStringString> fields,
                         Shared<DictionaryStringBoolean> choices, std::optional<std::string> shape);

    const std::optional<std::string>& name() const { return name_; }
    const Shared<DictionaryStringString>& fields() const { return fields_; }
    const Shared<DictionaryStringBoolean>& choices() const { return choices_; }
    const std::optional<std::string>& shape() const { return shape_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const TemplateSignatureRow& a, const TemplateSignatureRow& b);
    size_t Hash() const;
    // "TemplateSignatureRow { member = value, ... }".
    std::string ToString() const;

  private:
    std::optional<std::string> name_;
    Shared<DictionaryStringString> fields_;
    Shared<DictionaryStringBoolean> choices_;
    std::optional<std::string> shape_;
};

template <>
struct HostJsonShape<TemplateSignatureRow> {
    static const HostJsonRecordEntry<TemplateSignatureRow>& Entry();
};

}  // namespace daduz
