#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "codes/FieldNumbering.h"
#include "core/culture/PrintMoment.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "core/json/JsonOwnCopy.h"
#include "output/LabelTakes.h"
#include "output/PrintDelivery.h"

namespace daduz {

// The labels of one run with the numbers and codes each will carry, taken in label order
// from one numbering. Nothing is reserved until the run reserves the numbering.
class PreparedLabels {
  public:
    // A label's place in Templates when its template is not held but made again.
    static constexpr uint32_t kMadeAgain = UINT32_MAX;

    std::shared_ptr<FieldNumbering> Numbering;
    // Dates fixed at the print moment, one per distinct document: labels of one document
    // share its template, which the numbering also knows once (by its place in memory:
    // the vector never grows past what it reserved while labels are numbered).
    std::vector<JsonValue> Templates;
    std::vector<uint32_t> TemplateOf;  // a label's place in Templates, or kMadeAgain
    LabelTakes Takes;
    PrintMoment Moment;
    // The template of a label at kMadeAgain: its row's document made again, dates fixed
    // at Moment. Safe on any thread.
    std::function<JsonValue(int32_t label)> Remake;
    // Set for labels held by reference: a place's template is made when a label needs it
    // (safe on several threads at once) and Templates stays empty.
    std::function<JsonValue(uint32_t place)> Make;

    int32_t Count() const { return static_cast<int32_t>(TemplateOf.size()); }
    // A held template (never one made again).
    const JsonValue& TemplateAt(int32_t i) const { return Templates.at(TemplateOf.at(size_t(i))); }
    // A label's template, held or made again.
    JsonValue Template(int32_t i) const;
    // How many labels have a held template.
    int32_t Held() const;
    // Whether every label is held by reference (made from its place when needed).
    bool ByReference() const { return static_cast<bool>(Make); }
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
    // As Prepare, for the labels rows[order[0]], rows[order[1]], …, on the worker pool: the
    // documents are made and dated there in slices, several workers at once, and numbered
    // in label order on one worker while the next slice is made; the calling flow only
    // waits. A row that a source makes is held only when it carries marking codes (the
    // numbering keeps state under that very document); otherwise it is made again where
    // it is used, so that a long table run holds no label documents. A stop ends it with
    // OperationCancelled; work left on the pool then touches nothing of the caller.
    static Task<std::shared_ptr<PreparedLabels>> PrepareOnPool(
        std::shared_ptr<const std::vector<PrintRow>> rows, std::vector<int32_t> order,
        std::shared_ptr<FieldNumbering> numbering, PrintMoment moment, std::stop_token stop);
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

  private:
    static constexpr size_t kThreadTemplates = 16;
    // Each drawing thread's own copy of a held template, by its place: labels drawn on
    // many threads at once copy their template, and copies of one tree made that way wait
    // on each other. Templates are only ever appended, never changed.
    mutable JsonThreadCopies<uint32_t> threadTemplates_;
};

}  // namespace daduz
