/*
 * Gathers the template form's values into one record and sends equality, hash and text output
 * through a static member table built on first use.
 */
#include "settings/TemplateSignatureRow.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

// An absent `name` or `shape` is kept apart from an empty text. `fields` and `choices` are always
// present, though they may be empty.
TemplateSignatureRow::TemplateSignatureRow(std::optional<std::string> name,
                                           Shared<DictionaryStringString> fields,
                                           Shared<DictionaryStringBoolean> choices,
                                           std::optional<std::string> shape)
    : name_(std::move(name)),
      fields_(std::move(fields)),
      choices_(std::move(choices)),
      shape_(std::move(shape)) {}

const HostJsonRecordEntry<TemplateSignatureRow>& HostJsonShape<TemplateSignatureRow>::Entry() {
    static const auto entry = HostJsonRecordOf<TemplateSignatureRow>(
        "TemplateSignatureRow", HostJsonMember("name", &TemplateSignatureRow::name),
        HostJsonMember("fields", &TemplateSignatureRow::fields),
        HostJsonMember("choices", &TemplateSignatureRow::choices),
        HostJsonMember("shape", &TemplateSignatureRow::shape));
    return entry;
}

// Two rows filled separately with the same fields are unequal here, because `Shared` compares by
// object. To compare contents, use the JSON text instead.
bool operator==(const TemplateSignatureRow& a, const TemplateSignatureRow& b) {
    return HostJsonShape<TemplateSignatureRow>::Entry().Same(a, b);
}

size_t TemplateSignatureRow::Hash() const {
    return HostJsonShape<TemplateSignatureRow>::Entry().Hash(*this);
}

std::string TemplateSignatureRow::ToString() const {
    std::string out;
    HostJsonShape<TemplateSignatureRow>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
