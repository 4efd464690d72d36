#pragma once

#include <cstdint>
#include <functional>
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
    // Set for labels held by reference: a place's template is made when a label needs it
    // (safe on several threads at once) and Templates stays empty.
    std::function<JsonValue(uint32_t place)> Make;

    int32_t Count() const { return static_cast<int32_t>(TemplateOf.size()); }
    bool Held() const { return !Make; }
    // Held labels only.
    const JsonValue& TemplateAt(int32_t i) const { return Templates.at(TemplateOf.at(size_t(i))); }
    // A label's template, held or made.
    JsonValue Template(int32_t i) const;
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
    // Labels whose numbers do not depend on what their rows fill in (no marking codes, no
    // DataMatrix): each label's numbers taken from `numbered[place]`, its template made by
    // `make` (dates fixed at the moment) only when it is drawn, so that a long run holds
    // none of its documents.
    static std::shared_ptr<PreparedLabels> Referenced(
        std::vector<uint32_t> places, const std::vector<const JsonValue*>& numbered,
        std::function<JsonValue(uint32_t place)> make, std::shared_ptr<FieldNumbering> numbering,
        const PrintMoment& moment);
    // Whether a label's rows may be held by reference: its numbers and codes read nothing a
    // row fills in.
    static bool Referable(const JsonValue& document);
};

}  // namespace daduz
