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
    std::vector<JsonValue> Templates;  // dates fixed at the print moment
    std::vector<std::map<std::string, int64_t>> Takes;
    PrintMoment Moment;

    int32_t Count() const { return static_cast<int32_t>(Templates.size()); }
    const JsonValue& TemplateAt(int32_t i) const { return Templates.at(size_t(i)); }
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
