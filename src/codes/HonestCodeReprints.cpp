// Reprint records in the code store: every printed job leaves one.
#include "codes/HonestCodeStore.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

// Thrown by the readers below when a stored record has the wrong shape. It carries no detail
// because ParseReprint, which catches it, answers every defect in the same way, with an empty
// list.
struct Defect {};

// The reference points into the given object, so it must not outlive that JSON. A field that is
// present but null gets through here and is stopped by the type test its caller makes next.
const JsonValue& Need(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    if (v == nullptr) {
        throw Defect{};
    }
    return *v;
}

int64_t Int(const JsonValue& v) {
    if (!v.IsNumber()) {
        throw Defect{};
    }
    const auto n = v.ToInt64();
    if (!n) {
        throw Defect{};
    }
    return *n;
}

// The range is tested on the 64-bit value before narrowing: 2147483648 is refused here, where a
// bare cast would turn it into -2147483648.
int32_t Int32(const JsonValue& v) {
    const int64_t n = Int(v);
    if (n < INT32_MIN || n > INT32_MAX) {
        throw Defect{};
    }
    return static_cast<int32_t>(n);
}

DateTimeOffset Date(const std::string& text) {
    const auto at = DateTimeOffset::Parse(text);
    if (!at) {
        throw Defect{};
    }
    return *at;
}

// Absent and null both mean "no value", which lets a writer choose either form. A value of another
// type is a defect, not a missing one.
std::optional<std::string> OptionalString(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    if (v == nullptr || v->IsNull()) {
        return std::nullopt;
    }
    if (!v->IsString()) {
        throw Defect{};
    }
    return v->AsString();
}

// Reads back what LabelJson writes. A defect is not handled here but passes up to ParseReprint, so
// one bad label decides the fate of the whole list.
ReprintDaduz Label(const JsonValue& node) {
    if (!node.IsObject()) {
        throw Defect{};
    }
    ReprintDaduz label;
    label.Position = Int32(Need(node, "pos"));
    label.Doc = ValueRules::S(node, "doc");
    const JsonValue& numbers = Need(node, "numbers");
    const JsonValue& codes = Need(node, "codes");
    if (!numbers.IsObject() || !codes.IsObject()) {
        throw Defect{};
    }
    for (const auto& [field, value] : numbers.Members()) {
        label.Numbers[*field] = Int(value);
    }
    for (const auto& [field, value] : codes.Members()) {
        if (!value.IsString()) {
            throw Defect{};
        }
        label.Codes[*field] = value.AsString();
    }
    label.At = Date(ValueRules::S(node, "at"));
    if (const JsonValue* sheet = node.Find("sheet"); sheet != nullptr && !sheet->IsNull()) {
        label.Sheet = *sheet;
    }
    // Unlike the sheet, a cell given as null is not taken as absent: Int32 refuses it. When the
    // field is missing, Cell keeps the value a new ReprintDaduz starts with.
    if (const JsonValue* cell = node.Find("cell"); cell != nullptr) {
        label.Cell = Int32(*cell);
    }
    label.Placement = OptionalString(node, "placement");
    label.Shipment = OptionalString(node, "shipment");
    return label;
}

// The field names must stay in step with Label. Sheet, placement and shipment are left out when
// empty, which Label reads as no value.
JsonValue LabelJson(const ReprintDaduz& label) {
    JsonValue node = JsonValue::MakeObject();
    node.Set("pos", JsonValue::Integer(label.Position));
    node.Set("doc", JsonValue::String(label.Doc));
    node.Set("at", JsonValue::String(label.At.Text()));
    JsonValue numbers = JsonValue::MakeObject();
    for (const auto& [field, number] : label.Numbers) {
        numbers.Set(field, JsonValue::Integer(number));
    }
    node.Set("numbers", std::move(numbers));
    JsonValue codes = JsonValue::MakeObject();
    for (const auto& [field, code] : label.Codes) {
        codes.Set(field, JsonValue::String(code));
    }
    node.Set("codes", std::move(codes));
    // The cell goes out only together with a sheet. For a label without a sheet the number is not
    // stored, so it does not survive a write and a read.
    if (label.Sheet) {
        node.Set("sheet", *label.Sheet);
        node.Set("cell", JsonValue::Integer(label.Cell));
    }
    if (label.Placement) {
        node.Set("placement", JsonValue::String(*label.Placement));
    }
    if (label.Shipment) {
        node.Set("shipment", JsonValue::String(*label.Shipment));
    }
    return node;
}

// The job id alone tells which rules apply: "market-17" is a market job, "17" is not. Remember and
// Reprints both ask here, so a job is judged alike when it is recorded and when it is listed.
bool MarketJob(std::string_view id) { return id.starts_with("market-"); }

}  // namespace

// The result is all or nothing for the records that are objects: the caller gets every one of them
// or an empty list, never a part.
std::vector<ReprintJob> HonestCodeStore::ParseReprint(const JsonValue& array) {
    std::vector<ReprintJob> jobs;
    try {
        for (const JsonValue& node : array.Items()) {
            // An element that is not an object is passed over, while an object with a bad field
            // ends the whole read.
            if (!node.IsObject()) {
                continue;
            }
            ReprintJob job;
            const JsonValue& labels = Need(node, "labels");
            if (!labels.IsArray()) {
                throw Defect{};
            }
            for (const JsonValue& label : labels.Items()) {
                job.Labels.push_back(Label(label));
            }
            job.Id = ValueRules::S(node, "id");
            job.Title = ValueRules::S(node, "title");
            job.At = Date(ValueRules::S(node, "at"));
            job.Printer = ValueRules::S(node, "printer");
            job.Total = Int32(Need(node, "total"));
            job.Owner = OptionalString(node, "owner");
            if (const JsonValue* a = node.Find("attempted"); a != nullptr && !a->IsNull()) {
                job.Attempted = Int32(*a);
            }
            jobs.push_back(std::move(job));
        }
    } catch (const Defect&) {
        // Jobs already read are dropped as well: with three records and an unreadable date in the
        // third, the result is empty, not two jobs.
        return {};
    }
    return jobs;
}

// Keeps the order of the jobs, which matters because Reprints takes the last one as the newest.
JsonValue HonestCodeStore::WriteReprint(const std::vector<ReprintJob>& jobs) {
    JsonValue array = JsonValue::MakeArray();
    for (const ReprintJob& job : jobs) {
        JsonValue node = JsonValue::MakeObject();
        node.Set("id", JsonValue::String(job.Id));
        node.Set("title", JsonValue::String(job.Title));
        node.Set("at", JsonValue::String(job.At.Text()));
        node.Set("printer", JsonValue::String(job.Printer));
        node.Set("total", JsonValue::Integer(job.Total));
        JsonValue labels = JsonValue::MakeArray();
        for (const ReprintDaduz& label : job.Labels) {
            labels.Push(LabelJson(label));
        }
        node.Set("labels", std::move(labels));
        // Owner and attempted are written as null when empty, and ParseReprint turns null back
        // into no value.
        node.Set("owner", job.Owner ? JsonValue::String(*job.Owner) : JsonValue::Null());
        node.Set("attempted", job.Attempted ? JsonValue::Integer(*job.Attempted) : JsonValue::Null());
        array.Push(std::move(node));
    }
    return array;
}

// Lends the store's lock to a caller, so that several actions, such as saving a snapshot and
// recording its print, can run with no other holder of the lock in between.
void HonestCodeStore::RunLocked(const std::function<void()>& step) {
    WithLock([&] { step(); });
}

// Records the labels of a print, merging them into the job's earlier record if the id is known.
// Labels that could not be reprinted are left out: a market label needs a snapshot that loads, any
// other label needs codes that are all printed in the store.
void HonestCodeStore::Remember(const std::string& jobId, const std::string& title,
                               const std::string& printer, int32_t total,
                               const std::vector<ReprintDaduz>& labels,
                               const std::optional<std::string>& owner) {
    if (labels.empty()) {
        return;
    }
    WithLock([&] {
        DataPtr data = Read(true);
        // The set holds views of the texts owned by data, so the products must not change while it
        // is in use.
        std::unordered_set<std::string_view> printed;
        for (const Product& p : data->Products) {
            for (const Entry& e : p.Entries()) {
                if (e.State == HonestCodeState::Printed) {
                    printed.insert(e.Code);
                }
            }
        }
        const bool market = MarketJob(jobId);
        // A page printed many times is one snapshot: it is read once.
        std::unordered_map<std::string, bool> loads;
        std::vector<ReprintDaduz> selected;
        for (const ReprintDaduz& label : labels) {
            bool keep;
            if (market) {
                // emplace leaves a known page alone and reports added as false, so the load runs
                // once per Doc: 100 labels on one page cost one load, and a failed load is
                // remembered too.
                const auto [known, added] = loads.emplace(label.Doc, false);
                if (added)
                    known->second = ReprintDocs::Load(label.Doc).has_value();
                keep = known->second;
            } else {
                // all_of is true for an empty list, so without the first test a label with no
                // codes would count as printed.
                keep = !label.Codes.empty() &&
                       std::all_of(label.Codes.begin(), label.Codes.end(),
                                   [&](const auto& c) { return printed.contains(c.second); });
            }
            if (keep) {
                selected.push_back(label);
            }
        }
        // Leaves before Write: neither the store nor an earlier record of this job is touched.
        if (selected.empty()) {
            return;
        }
        auto existing = std::find_if(data->Reprint.begin(), data->Reprint.end(),
                                     [&](const ReprintJob& j) { return j.Id == jobId; });
        ReprintJob job;
        job.Id = jobId;
        job.Title = title;
        job.Printer = printer;
        job.Total = total;
        // A job recorded in several steps keeps the time of its first record.
        job.At = existing != data->Reprint.end() ? existing->At : DateTimeOffset::Now();
        std::set<int32_t> positions;
        if (existing != data->Reprint.end()) {
            for (const ReprintDaduz& label : existing->Labels) {
                positions.insert(label.Position);
                job.Labels.push_back(label);
            }
        }
        // The first label at a position wins. With positions 1 and 2 on record and 2 and 3 coming
        // in, the job ends with 1, 2 and 3, and 2 is the old label.
        for (ReprintDaduz& label : selected) {
            if (positions.insert(label.Position).second) {
                job.Labels.push_back(std::move(label));
            }
        }
        std::stable_sort(job.Labels.begin(), job.Labels.end(),
                         [](const ReprintDaduz& a, const ReprintDaduz& b) {
                             return a.Position < b.Position;
                         });
        // Other jobs get no owner. Reprints compares this value with the current organisation, so
        // a market job recorded under one is not listed under another.
        if (market) {
            job.Owner = owner ? *owner : data->Organisation;
        }
        // Only now may the old record go: its time and labels have been copied, and erase makes
        // the iterator invalid. The merged job is added at the end, so recording again moves it to
        // the newest place.
        if (existing != data->Reprint.end()) {
            data->Reprint.erase(existing);
        }
        data->Reprint.push_back(std::move(job));
        Write(data, false);
    });
}

// Lists what can be printed again now, newest record first. The stored jobs are not changed:
// labels that fail the test are missing from the returned copies only, and may appear again when
// the codes or the organisation change.
std::vector<ReprintJob> HonestCodeStore::Reprints() const {
    return WithLock([&] {
        DataPtr data = Read(false);
        std::unordered_set<std::string_view> printed;
        for (const Product& p : data->Products) {
            for (const Entry& e : p.Entries()) {
                // Stricter than the test in Remember: the entry must also be neither a test nor a
                // conflict, and must belong to the current organisation.
                if (e.State == HonestCodeState::Printed && !e.Test && !e.Conflict &&
                    data->Text(e.Owner) == data->Organisation) {
                    printed.insert(e.Code);
                }
            }
        }
        // True for a label without codes. A market label may pass that way, while for other jobs
        // the test below asks for at least one code.
        const auto allPrinted = [&](const ReprintDaduz& l) {
            return std::all_of(l.Codes.begin(), l.Codes.end(),
                               [&](const auto& c) { return printed.contains(c.second); });
        };
        std::vector<ReprintJob> out;
        for (auto it = data->Reprint.rbegin(); it != data->Reprint.rend(); ++it) {
            ReprintJob copy = *it;
            copy.Labels.clear();
            const bool market = MarketJob(it->Id);
            for (const ReprintDaduz& label : it->Labels) {
                const bool keep =
                    market ? it->Owner.value_or("") == data->Organisation && allPrinted(label)
                           : !label.Codes.empty() && allPrinted(label);
                if (keep) {
                    copy.Labels.push_back(label);
                }
            }
            // A job left with no labels is not listed at all.
            if (!copy.Labels.empty()) {
                out.push_back(std::move(copy));
            }
        }
        return out;
    });
}

// Deletes page snapshots that no record names. Each place that can hold a reference has to be
// collected first, because a key missing from the set marks its snapshot as unused.
void HonestCodeStore::PruneReprintDocs(const std::optional<std::string>& folder) const {
    WithLock([&] {
        DataPtr data = Read(false);
        std::set<std::string, std::less<>> keys;
        // A label can name two snapshots, its page and its placement, and both must be kept.
        const auto collect = [&](const std::vector<ReprintJob>& jobs) {
            for (const ReprintJob& job : jobs) {
                for (const ReprintDaduz& label : job.Labels) {
                    keys.insert(label.Doc);
                    if (label.Placement) {
                        keys.insert(*label.Placement);
                    }
                }
            }
        };
        collect(data->Reprint);
        collect(data->PendingPrints);
        // Each export carries its own job record, which may name snapshots that are no longer in
        // the reprint list.
        for (const auto& [id, record] : data->Exports) {
            collect({record.History});
        }
        // A snapshot is saved under this lock just before its record; one of the last hour
        // may belong to a print that has not recorded yet in a copy of an older version.
        ReprintDocs::Prune(keys, folder, false, std::chrono::hours(1));
    });
}

}  // namespace daduz
