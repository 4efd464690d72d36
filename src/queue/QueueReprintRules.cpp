/*
 * Works out the reprint dialog's numbers, texts and answer from plain values, keeping no state
 * between calls.
 */
#include "queue/QueueReprintRules.h"

#include <algorithm>

#include "core/base/TextForms.h"

namespace daduz {

ReprintCounts ReprintAsk::Counts(int64_t pieces, int64_t upperLimit) {
    ReprintCounts counts;
    counts.start = std::clamp<int64_t>(pieces, 1, 10);
    counts.maximum = upperLimit > 0 ? upperLimit : std::max<int64_t>(pieces, 1);
    // A lower limit wins: 25 pieces with a limit of 4 start at 4, not 10.
    counts.start = std::min(counts.start, counts.maximum);
    return counts;
}

std::string ReprintAsk::AllText(int64_t pieces) {
    return "Все (" + std::to_string(pieces) + " шт.)";
}

std::string ReprintAsk::Name(const std::string& name) {
    return TextForms::PlainLine(name, kNameLimit);
}

ReprintAnswer ReprintAsk::Answer(bool confirmed, int64_t count, bool all) {
    // Limited is still true and Limit 0 for this answer, so chosen must be checked first.
    if (!confirmed)
        return {};
    return {true, count, all};
}

}  // namespace daduz
