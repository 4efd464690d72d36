/*
 * Sums up one import for the user: how many codes were accepted over all GTINs, and a Russian text
 * naming the skipped lines, grouped by problem.
 */
#include "codes/HonestImport.h"

#include <string_view>
#include <unordered_map>

#include "core/culture/CountWords.h"

namespace daduz {

int32_t HonestImport::AcceptedTotal() const {
    int32_t total = 0;
    for (const auto& [gtin, count] : Accepted) {
        total += count;
    }
    return total;
}

std::string HonestImport::SkippedLines() const {
    // Groups in the order their problems first appear, found by their text: every repeat
    // names its own first line, so a file of repeats has as many groups as lines.
    std::vector<std::pair<std::string_view, std::vector<int32_t>>> groups;
    // The keys are views of the strings in Errors, which must stay unchanged while the map lives.
    // The values are indexes, not pointers, because groups may move its elements as it grows.
    std::unordered_map<std::string_view, size_t> at;
    for (const auto& error : Errors) {
        const std::string& problem = error.second;
        const auto [found, added] = at.try_emplace(problem, groups.size());
        if (added)
            groups.push_back({problem, {}});
        groups[found->second].second.push_back(error.first);
    }
    std::string out;
    for (const auto& [problem, lines] : groups) {
        const auto n = static_cast<int64_t>(lines.size());
        std::string runs;
        for (size_t i = 0; i < lines.size();) {
            size_t j = i;
            while (j + 1 < lines.size() && lines[j + 1] == lines[j] + 1) {
                ++j;
            }
            if (!runs.empty()) {
                runs += ", ";
            }
            runs += std::to_string(lines[i]);
            if (j > i) {
                runs += "–" + std::to_string(lines[j]);
            }
            i = j + 1;
        }
        if (!out.empty()) {
            out += " ";
        }
        out += std::string(CountWords::Word(n, "Пропущена", "Пропущены", "Пропущено")) + " " +
               CountWords::Rows(n) + " (" + runs + "): " + std::string(problem) + ".";
    }
    return out;
}

}  // namespace daduz
