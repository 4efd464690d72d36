// Retention: seven days after a code was printed its text leaves the store and every file
// beside it; its key goes to the key archive, so the code is still never taken in again.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>

#include "codes/HonestKeyArchive.h"
#include "codes/HonestCodeStore.h"
#include "codes/PrintJobStore.h"
#include "codes/ReprintDocs.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

constexpr int64_t kRetentionTicks = HonestCodeData::kRetentionTicks;

// GS1 character set 82 and the group separator: what a code's text is made of.
bool CodeCharacter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == 0x1D || (u >= 0x21 && u <= 0x7E && c != '#' && c != '$' && c != '@' &&
                         c != '[' && c != '\\' && c != ']' && c != '^' && c != '`' &&
                         c != '{' && c != '|' && c != '}' && c != '~');
}

bool AnyExpired(const ReprintDaduz& label, const std::map<std::string, std::string>& expired) {
    return std::any_of(label.Codes.begin(), label.Codes.end(),
                       [&](const auto& c) { return expired.contains(c.second); });
}

void DropExpiredLabels(std::vector<ReprintJob>& jobs,
                       const std::map<std::string, std::string>& expired, bool keepEmpty) {
    for (size_t i = jobs.size(); i-- > 0;) {
        std::erase_if(jobs[i].Labels, [&](const ReprintDaduz& l) { return AnyExpired(l, expired); });
        if (jobs[i].Labels.empty() && !keepEmpty) {
            jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

}  // namespace

std::string HonestCodeStore::ReplaceWholeCodes(std::string_view line,
                                               const std::map<std::string, std::string>& expired) {
    // Longer texts first, so a code that begins another is not taken out of the longer one.
    std::vector<const std::pair<const std::string, std::string>*> order;
    for (const auto& item : expired) {
        if (!item.first.empty() && line.find(item.first) != std::string_view::npos) {
            order.push_back(&item);
        }
    }
    if (order.empty()) {
        return std::string(line);
    }
    std::sort(order.begin(), order.end(),
              [](const auto* a, const auto* b) { return a->first.size() > b->first.size(); });
    std::string out;
    size_t at = 0;
    while (at < line.size()) {
        bool replaced = false;
        if (at == 0 || !CodeCharacter(line[at - 1])) {
            for (const auto* item : order) {
                const std::string& text = item->first;
                const size_t end = at + text.size();
                if (line.compare(at, text.size(), text) == 0 &&
                    (end == line.size() || !CodeCharacter(line[end]))) {
                    out += item->second;
                    at = end;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += line[at++];
        }
    }
    return out;
}

bool HonestCodeStore::ApplyRetention(Data& data, bool firstTime, bool* textsExpired) const {
    const int64_t now = DateTimeOffset::Now().UtcTicks();
    std::map<std::string, std::pair<std::string, DateTimeOffset>> history;
    if (firstTime) {
        for (const ReprintJob& job : data.Reprint) {
            for (const ReprintDaduz& label : job.Labels) {
                for (const auto& [id, code] : label.Codes) {
                    auto found = history.find(code);
                    if (found == history.end() ||
                        label.At.UtcTicks() < found->second.second.UtcTicks()) {
                        history.insert_or_assign(code, std::pair{job.Id, label.At});
                    }
                }
            }
        }
    }
    std::string station;
    if (data.Pool && data.Pool->IsObject()) {
        if (const JsonValue* s = data.Pool->Find("station"); s && s->IsString()) {
            station = s->AsString();
        }
    }
    std::map<std::string, std::string> expired;
    std::vector<std::string> archived;
    bool filled = false;
    data.NextExpiry = Data::MaxTime();
    for (Product& product : data.Products) {
        product.RemoveIf([&](Entry& e) {
            if (e.State != HonestCodeState::Printed || e.Code.empty()) {
                return false;
            }
            if (!e.PrintedAt && firstTime) {
                if (auto found = history.find(e.Code); found != history.end()) {
                    e.PrintedAt = found->second.second;
                    filled = true;
                    e.PrintedJob = data.Texts.Intern(found->second.first);
                    e.Computer = data.Texts.Intern(station.empty() ? ComputerName() : station);
                }
            }
            if (e.PrintedAt && now - e.PrintedAt->UtcTicks() <= kRetentionTicks) {
                const int64_t expiry = e.PrintedAt->UtcTicks() + kRetentionTicks;
                if (expiry < data.NextExpiry.UtcTicks()) {
                    data.NextExpiry = Data::FromUtcTicks(expiry);
                }
                return false;
            }
            // The entry leaves the store: its key alone, in the archive, keeps the code out.
            expired.emplace(e.Code, e.Key);
            archived.push_back(e.Key);
            return true;
        });
    }
    if (textsExpired != nullptr) {
        *textsExpired = !expired.empty();
    }
    if (!firstTime && expired.empty()) {
        return false;
    }
    DropExpiredLabels(data.Reprint, expired, false);
    DropExpiredLabels(data.PendingPrints, expired, true);
    if (data.Pool && data.Pool->IsObject()) {
        if (JsonValue* pending = data.Pool->Find("pending"); pending && pending->IsArray()) {
            for (JsonValue& item : pending->Items()) {
                if (const JsonValue* stored = item.IsObject() ? item.Find("stored") : nullptr;
                    stored && stored->IsBool() && stored->AsBool()) {
                    item.Remove("literals");
                }
            }
        }
    }
    if (!expired.empty()) {
        for (HonestJournalLine& line : data.Journal) {
            line.Text = ReplaceWholeCodes(line.Text, expired);
        }
    }
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    PrintJobStore((folder / "print-jobs").string()).ForgetPrinted(expired);
    std::set<std::string, std::less<>> inUse;
    const auto named = [&](const std::vector<ReprintJob>& jobs) {
        for (const ReprintJob& job : jobs) {
            for (const ReprintDaduz& label : job.Labels) {
                inUse.insert(label.Doc);
                if (label.Placement) {
                    inUse.insert(*label.Placement);
                }
            }
        }
    };
    named(data.Reprint);
    named(data.PendingPrints);
    for (const auto& [id, record] : data.Exports) {
        named({record.History});
    }
    // A snapshot written within the hour may be one another copy is about to record.
    ReprintDocs::Prune(inUse, (folder / "reprint-labels").string(), true, std::chrono::hours(1));
    PruneReplays(data);
    // Before the store is written: a crash in between leaves the texts for the next read,
    // never a printed code whose key is nowhere.
    if (!archived.empty()) {
        HonestKeyArchive::Beside(path_).Add(archived);
    }
    // The first pass with nothing to change leaves the file alone: the next write records
    // it, and until then the original stays the previous generation.
    return filled || !expired.empty();
}

void HonestCodeStore::MaintainRetention() const {
    std::error_code error;
    if (!std::filesystem::exists(path_, error)) {
        return;
    }
    WithLock([&] { Read(false); });
}

}  // namespace daduz
