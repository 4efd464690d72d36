#pragma once

#include <cstddef>

#include "core/document/DocumentValues.h"
#include "core/json/Json.h"

namespace daduz {

// The complete validation of a label document: the document rules with every embedded
// picture (image elements and the background) checked by the picture gate. Document
// readers and writers, the object clipboard and the scene builders use it.
class CompleteValues {
  public:
    static constexpr const auto& BarcodeKinds = DocumentValues::BarcodeKinds;

    static void Validate(const JsonValue& document);
    // The same, with the length of the document's compact text, for a build that is then
    // not checked again.
    // With `checked`, a document that passed this check: its elements of the same text are
    // not checked one by one again; with `checkedLength`, its compact text's length, the
    // document is measured where the two differ.
    static size_t ValidateMeasured(const JsonValue& document, const JsonValue* checked = nullptr,
                                   std::optional<size_t> checkedLength = std::nullopt);
};

}  // namespace daduz
