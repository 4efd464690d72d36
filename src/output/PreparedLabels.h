#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codes/FieldNumbering.h"
#include "core/culture/PrintMoment.h"
#include "core/json/Json.h"

namespace daduz {

// The labels of one run with the numbers and codes each will carry, taken in label order
// from one numbering. Nothing is reserved until the run reserves the numbering.
class PreparedLabels {
  public:
    std::shared_ptr<FieldNumbering> Numbering;
    // Dates fixed at the print moment, one per distinct document: labels of one document
    // share its template, which the numbering also knows once.
    std::vector<JsonValue> Templates;
    std::vector<uint32_t> TemplateOf;  // a label's place in Templates
    std::vector<std::map<std::string, int64_t>> Takes;
    PrintMoment Moment;

    int32_t Count() const { return static_cast<int32_t>(TemplateOf.size()); }
    const JsonValue& TemplateAt(int32_t i) const { return Templates.at(TemplateOf.at(size_t(i))); }
    // Every label's template, in label order.
    std::vector<JsonValue> EveryTemplate() const;
    // The template with its take applied; the template itself when it takes nothing.
    JsonValue Daduz(int32_t i) const;
    // How many of the first `n` labels hold numbers of the variable.
    int64_t Handed(int64_t n, const std::string& id) const;

    // Dates fixed once per distinct document (by identity), then numbers and codes taken
    // label by label.
    static std::shared_ptr<PreparedLabels> Prepare(const std::vector<const JsonValue*>& documents,
                                                   std::shared_ptr<FieldNumbering> numbering,
                                                   const PrintMoment& moment);
};

}  // namespace daduz
