#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codes/FieldCounterStore.h"
#include "core/culture/DateTimeOffset.h"
#include "core/json/Json.h"

namespace daduz {

// One resumable run of labels of one label document on one label-printer queue, as a job
// file holds it: how many labels, how many were sent, the batch that was on its way when
// the file was last written, the first counter number of each numbering field and the
// marking code of every label. Mutable; owned by whoever loaded it.
struct PrintJob {
    static constexpr int32_t kMaxTotal = 10'000'000;
    static constexpr size_t kMaxIdLength = 64;
    static constexpr size_t kMaxQueueLength = 256;
    static constexpr size_t kMaxCodeLength = 512;

    std::string Id;  // 1 to 64 ASCII letters and digits
    std::string Title;
    DateTimeOffset Created;
    std::string Queue;
    int32_t Total = 0;
    int32_t Sent = 0;
    // 1-based numbers of the batch being sent: both or neither.
    std::optional<int32_t> InFlightFirst;
    std::optional<int32_t> InFlightLast;
    std::string State;                            // "running", "stopped", "done" or "closed"
    std::map<std::string, int64_t> FirstNumbers;  // counter field id -> number of label 1
    bool Reserved = false;
    bool CodesRemoved = false;
    JsonValue Document;
    std::map<std::string, std::vector<std::string>> Codes;  // marking-code field id -> codes

    // Reads a parsed job file and validates it. Invalid data ("неизвестный формат", a wrong
    // kind or a missing number), PraloError MISSING_STRING / INVALID_STRING for a text.
    static PrintJob FromJson(const JsonValue& node);
    JsonValue ToJson() const;
    // InvalidDataError "неверные значения: " + the first failed group, or the document's
    // own error.
    void Validate() const;

    // "running" or "stopped", and labels are left.
    bool Unfinished() const;
    // The labels differ from one another (counters or codes).
    bool Varies() const;

    // The document of the label with 0-based `index`.
    JsonValue Daduz(int32_t index) const;
    // Codes of labels from .. to (exclusive), field after field.
    std::vector<std::string> CodesOf(int32_t from, int32_t to) const;
    // For each counter: its field, its number at label index `from` and at `to`. The
    // changes refer to this job's document.
    std::vector<FieldCounterStore::Change> Move(int32_t from, int32_t to) const;
    // «name» number, ... for the label with 1-based number `row`.
    std::string Numbers(int32_t row) const;

    // The counter fields and the marking-code fields of the document, by id.
    std::map<std::string, const JsonValue*> CounterFields() const;

  private:
    int64_t NumberAt(const JsonValue& field, int64_t index) const;
};

}  // namespace daduz
