#include "codes/HonestImport.h"

#include <algorithm>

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
    std::vector<std::pair<std::string, std::vector<int32_t>>> groups;
    for (const auto& error : Errors) {
        const std::string& problem = error.second;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const auto& g) { return g.first == problem; });
        if (it == groups.end()) {
            groups.push_back({problem, {}});
            it = groups.end() - 1;
        }
        it->second.push_back(error.first);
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
               CountWords::Rows(n) + " (" + runs + "): " + problem + ".";
    }
    return out;
}

}  // namespace daduz
