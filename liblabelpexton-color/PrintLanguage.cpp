/*
 * Overrides the process's language list through one table guarded by a mutex. The constructor
 * saves the table's content and replaces it, Restore puts the saved content back once, and
 * Resolved reads the table before the environment. Nested overrides must be restored in reverse
 * order, or an older list comes back.
 */
#include "PrintLanguage.h"

#include <mutex>

#include "PreferredLanguages.h"

namespace labelpexton {

namespace {

struct OverrideTable {
    std::mutex lock;
    std::optional<std::vector<std::string>> languages;
};

OverrideTable& Table() {
    static OverrideTable* table = new OverrideTable();  // lives for the process
    return *table;
}

}  // namespace

PrintLanguage::PrintLanguage(const std::string& language) {
    OverrideTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    previous_ = t.languages;
    t.languages = std::vector<std::string>{language};
}

void PrintLanguage::Restore() {
    // A second call must not write previous_ over an override set since.
    if (restored_) {
        return;
    }
    restored_ = true;
    OverrideTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    t.languages = previous_;
}

std::optional<std::vector<std::string>> PrintLanguage::Resolved() {
    {
        OverrideTable& t = Table();
        std::lock_guard<std::mutex> guard(t.lock);
        if (t.languages) {
            return t.languages;
        }
    }
    std::vector<std::string> list = PreferredLanguages::FromEnvironment();
    if (list.empty()) {
        return std::nullopt;
    }
    return list;
}

bool PrintLanguage::Check(const std::string& language) {
    const auto before = Resolved();
    // No destructor undoes this, so each return below calls Restore first.
    PrintLanguage applied(language);
    const auto during = Resolved();
    if (!during || during->empty() || during->front() != language) {
        applied.Restore();
        return false;
    }
    applied.Restore();
    return Resolved() == before;
}

}  // namespace labelpexton
