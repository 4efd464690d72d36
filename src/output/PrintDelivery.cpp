/*
 * Turns the rows of a print into label indices and words the questions asked about them. Expand
 * gives each label the index of its row, Clean drops indices outside the run, and Ordered flattens
 * the groups into the sequence of labels to print. The functions keep no state, so what they
 * return depends on their arguments alone.
 */
#include "output/PrintDelivery.h"

#include <algorithm>

#include "core/culture/CountWords.h"
#include "core/culture/RussianCulture.h"

namespace daduz {

// Copies of 2, 0 and 1 give 0, 0, 2: a row with no copies leaves a gap in the indices, and later
// rows keep their own index.
std::vector<int32_t> PrintDelivery::Expand(const std::vector<PrintRow>& rows) {
    std::vector<int32_t> labels;
    labels.reserve(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        for (int32_t c = 0; c < rows[r].Copies; ++c) labels.push_back(static_cast<int32_t>(r));
    }
    return labels;
}

std::vector<std::vector<int32_t>> PrintDelivery::Clean(std::vector<std::vector<int32_t>> groups,
                                                       int32_t count) {
    const auto kept = [count](int32_t i) { return i >= 0 && i < count; };
    // A run names only labels it has: its 100,000 groups are handed on, not copied.
    if (std::all_of(groups.begin(), groups.end(), [&](const std::vector<int32_t>& group) {
            return !group.empty() && std::all_of(group.begin(), group.end(), kept);
        }))
        return groups;
    std::vector<std::vector<int32_t>> out;
    for (const std::vector<int32_t>& group : groups) {
        // This vector hides the lambda of the same name, so the range test is written out again
        // below. With a count of 3, the groups {0, 5}, {7}, {2, 2} become {0}, {2, 2}: duplicates
        // stay.
        std::vector<int32_t> kept;
        for (const int32_t i : group) {
            if (i >= 0 && i < count) kept.push_back(i);
        }
        if (!kept.empty()) out.push_back(std::move(kept));
    }
    return out;
}

std::vector<int32_t> PrintDelivery::Ordered(const std::vector<std::vector<int32_t>>& groups) {
    std::vector<int32_t> out;
    for (const std::vector<int32_t>& group : groups) out.insert(out.end(), group.begin(), group.end());
    return out;
}

std::optional<std::string> PrintDelivery::LargeQuestion(int64_t count, bool pdf) {
    // Exactly 1,000 labels pass without a question; 1,001 is the first count that asks.
    if (count <= kLargeRun) return std::nullopt;
    return std::string(pdf ? "В PDF будет " : "Будет напечатано ") + RussianCulture::Grouped(count) +
           " " + std::string(CountWords::Word(count, "этикетка", "этикетки", "этикеток")) +
           ".\nЭто больше " + std::to_string(kLargeRun) + ". Проверьте количество. Продолжить?";
}

std::string PrintDelivery::WithLines(const std::string& text, const std::vector<std::string>& lines) {
    std::string out = text;
    for (size_t i = 0; i < lines.size() && i < kShownLines; ++i) out += "\n" + lines[i];
    if (lines.size() > kShownLines) out += "\nи ещё " + std::to_string(lines.size() - kShownLines);
    return out;
}

}  // namespace daduz
