#pragma once

#include <cstdint>
#include <string>

namespace daduz {

// The reprint dialog's numbers: the count it starts with and the stepper's bounds.
struct ReprintCounts {
    int64_t start = 1;
    int64_t minimum = 1;
    int64_t maximum = 1;
    bool operator==(const ReprintCounts&) const = default;
};

// What the reprint dialog answered.
struct ReprintAnswer {
    bool chosen = false;
    int64_t count = 0;
    bool all = false;
    bool operator==(const ReprintAnswer&) const = default;
};

class ReprintAsk {
  public:
    static constexpr size_t kNameLimit = 60;

    // The pieces clamped to 1 … 10; the stepper up to the upper limit when above 0, else the
    // pieces (at least 1).
    static ReprintCounts Counts(int64_t pieces, int64_t upperLimit);
    // "Все (N шт.)".
    static std::string AllText(int64_t pieces);
    // The entry's name as one plain line.
    static std::string Name(const std::string& name);
    // The dialog closed with go: the choice; otherwise nothing chosen.
    static ReprintAnswer Answer(bool confirmed, int64_t count, bool all);
    // What the send is asked for: limited to the count unless all was chosen.
    static bool Limited(const ReprintAnswer& answer) { return !answer.all; }
    static int64_t Limit(const ReprintAnswer& answer) { return answer.all ? 0 : answer.count; }
};

}  // namespace daduz
