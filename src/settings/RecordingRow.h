#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/HostJsonShape.h"
#include "settings/SoftwarePrintPlan.h"

namespace daduz {

// A software print as it was handed over: the back-end, the plan, the jobs submitted.
class RecordingRow {
  public:
    RecordingRow(std::string backend, SoftwarePrintPlan plan, int32_t submittedJobs,
                 std::string meaning);

    const std::string& backend() const { return backend_; }
    const SoftwarePrintPlan& plan() const { return plan_; }
    int32_t submittedJobs() const { return submittedJobs_; }
    const std::string& meaning() const { return meaning_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const RecordingRow& a, const RecordingRow& b);
    size_t Hash() const;
    // "RecordingRow { member = value, ... }".
    std::string ToString() const;

  private:
    std::string backend_;
    SoftwarePrintPlan plan_;
    int32_t submittedJobs_;
    std::string meaning_;
};

template <>
struct HostJsonShape<RecordingRow> {
    static const HostJsonRecordEntry<RecordingRow>& Entry();
};

}  // namespace daduz
