/*
 * Works out who a loaded code file belongs to, from the first non-empty of three values, and how
 * many keys it lists in total.
 */
#include "codes/HonestFile.h"

#include "codes/HonestInn.h"

namespace daduz {

std::string HonestFile::Owner() const {
    if (!Inn.empty()) {
        return Inn;
    }
    if (std::string manual = HonestInn::Manual(Organisation); !manual.empty()) {
        return manual;
    }
    return Organisation;
}

size_t HonestFile::Total() const {
    size_t total = 0;
    for (const auto& [gtin, keys] : Keys) {
        total += keys.size();
    }
    return total;
}

}  // namespace daduz
