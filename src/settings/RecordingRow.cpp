/*
 * Stores what was handed to a print back-end as a fixed record and describes its members once in a
 * static table. Comparison, hashing and text output each fetch that table, so the three cannot
 * disagree about which members count.
 */
#include "settings/RecordingRow.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

// The texts and the plan are taken by value and moved in, so a caller passing temporaries avoids a
// copy. No argument is checked, not even `submittedJobs`.
RecordingRow::RecordingRow(std::string backend, SoftwarePrintPlan plan, int32_t submittedJobs,
                           std::string meaning)
    : backend_(std::move(backend)),
      plan_(std::move(plan)),
      submittedJobs_(submittedJobs),
      meaning_(std::move(meaning)) {}

const HostJsonRecordEntry<RecordingRow>& HostJsonShape<RecordingRow>::Entry() {
    static const auto entry = HostJsonRecordOf<RecordingRow>(
        "RecordingRow", HostJsonMember("backend", &RecordingRow::backend),
        HostJsonMember("plan", &RecordingRow::plan),
        HostJsonMember("submittedJobs", &RecordingRow::submittedJobs),
        HostJsonMember("meaning", &RecordingRow::meaning));
    return entry;
}

bool operator==(const RecordingRow& a, const RecordingRow& b) {
    return HostJsonShape<RecordingRow>::Entry().Same(a, b);
}

size_t RecordingRow::Hash() const {
    return HostJsonShape<RecordingRow>::Entry().Hash(*this);
}

std::string RecordingRow::ToString() const {
    std::string out;
    HostJsonShape<RecordingRow>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
