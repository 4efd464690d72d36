// Automatic layout: the wanted copies of each source in the free cells, sheet after sheet
// from the active one, on a private copy of the tree applied as one Edit at the end.
#include "sheets/Composition.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>

#include "core/base/Errors.h"
#include "core/json/JsonLength.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

constexpr int32_t kMaxQuantity = 999'999;
constexpr int64_t kMaxTarget = 1'000'000;
constexpr int32_t kPauseEvery = 64;
// Labels heavy enough to make 64 placements outlast a frame give the thread back sooner.
constexpr std::chrono::milliseconds kLongestSlice{8};

struct Wanted {
    const JsonValue* source = nullptr;  // in the work tree, which keeps its sources as they are
    int64_t target = 0;
    std::shared_ptr<const SourceRows> rows;  // data-bound: one copy per row, in row order
    int32_t rowCount = 0;
    size_t size = 0;  // its document's and preview's bytes
    // Data-bound with copies already placed: the rows still short of their copies, in the
    // order they are placed.
    std::optional<std::vector<int32_t>> order;
};

// A hash that agrees with JsonValue::DeepEquals: members in any order, numbers by value.
size_t Shape(const JsonValue& v) {
    constexpr size_t kMix = 0x9e3779b97f4a7c15ULL;
    switch (v.Kind()) {
        case JsonKind::Null:
            return 1;
        case JsonKind::Bool:
            return v.AsBool() ? 3 : 2;
        case JsonKind::Number:
            if (const std::optional<double> d = v.ToDouble()) {
                return std::hash<double>{}(*d == 0 ? 0.0 : *d);
            }
            return std::hash<std::string_view>{}(v.NumberText());
        case JsonKind::String:
            return std::hash<std::string>{}(v.AsString()) ^ 5;
        case JsonKind::Array: {
            size_t seed = 7;
            for (const JsonValue& item : v.Items()) {
                seed = (seed ^ Shape(item)) * kMix + 0x7f4a7c15;
            }
            return seed;
        }
        case JsonKind::Object: {
            size_t sum = 11;
            for (const auto& [key, value] : v.Members()) {
                sum += (std::hash<std::string>{}(*key) * kMix) ^ Shape(value);
            }
            return sum;
        }
    }
    return 0;
}

// The documents the copies of one source on the sheets show, each with its number of
// copies; rows that give an equal document share them.
class Shown {
  public:
    void Add(const JsonValue& document) {
        auto& bucket = buckets_[Shape(document)];
        for (const size_t g : bucket) {
            if (groups_[g].first == document) {
                ++groups_[g].second;
                return;
            }
        }
        bucket.push_back(groups_.size());
        groups_.emplace_back(document, 1);
    }
    // The group whose document equals `document`; −1 when no copy shows it.
    int32_t Match(const JsonValue& document) const {
        const auto it = buckets_.find(Shape(document));
        if (it != buckets_.end()) {
            for (const size_t g : it->second) {
                if (groups_[g].first == document) {
                    return static_cast<int32_t>(g);
                }
            }
        }
        return -1;
    }
    // Takes one copy of the group for a row; false when none is left.
    bool Take(int32_t group) {
        if (group < 0 || groups_[size_t(group)].second == 0) {
            return false;
        }
        --groups_[size_t(group)].second;
        return true;
    }

  private:
    std::unordered_map<size_t, std::vector<size_t>> buckets_;
    std::vector<std::pair<JsonValue, int64_t>> groups_;
};

// The source with one row's label in place of its own; nothing else of it is copied twice.
JsonValue WithRow(const JsonValue& source, JsonValue document) {
    JsonValue copy = JsonValue::MakeObject();
    for (const auto& [key, value] : source.Members()) {
        copy.Set(*key, *key == "document" ? std::move(document) : value);
    }
    return copy;
}

// The cells of the sheet that hold no placement and are not blocked, in ascending order.
std::vector<int32_t> FreeCells(const JsonValue& sheet) {
    std::vector<bool> taken(static_cast<size_t>(SheetTree::Cells(sheet)), false);
    for (const auto& [key, p] : SheetTree::Placements(sheet).Members()) {
        taken[static_cast<size_t>(*CompositionSchema::CellKey(*key))] = true;
    }
    for (const int32_t b : Composition::Blocked(sheet)) {
        taken[static_cast<size_t>(b)] = true;
    }
    std::vector<int32_t> free;
    for (size_t c = 0; c < taken.size(); ++c) {
        if (!taken[c]) {
            free.push_back(static_cast<int32_t>(c));
        }
    }
    return free;
}

void ThrowIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw OperationCancelled();
    }
}

}  // namespace

Task<void> Composition::Automatic(bool existingOnly, std::stop_token stop, Progress progress,
                                  bool allow) {
    const int64_t revision = revision_;
    const std::string context = OperationContext();
    const size_t start = static_cast<size_t>(active_);
    const JsonValue blank = SheetTree::Blank(CurrentSheet());
    std::vector<std::string> workIds = pageIds_;
    // The private copy is made on the pool: the present tree never changes in place, and
    // a composition of 10,000 sources took a frame's time to copy.
    // A unique pointer: a copyable result is copied out of its task on this thread.
    Task<std::unique_ptr<JsonValue>> copying =
        Background([base = tree_] { return std::make_unique<JsonValue>(*base); });
    JsonValue work = std::move(*co_await std::move(copying));
    ThrowIfStopped(stop);

    std::vector<Wanted> wanted;
    std::vector<const JsonValue*> sources;
    if (const JsonValue* imported = work.Find("imported"); imported && imported->IsArray()) {
        for (const JsonValue& source : imported->Items()) {
            if (source.IsObject()) {
                sources.push_back(&source);
            }
        }
    }
    for (const JsonValue* source : sources) {
        const auto q = quantities_.find(ValueRules::S(*source, "id"));
        const int32_t quantity = q == quantities_.end() ? 0 : q->second;
        if (quantity < 0 || quantity > kMaxQuantity) {
            throw InvalidDataError("Количество источника должно быть 0–999999");
        }
        if (quantity > 0) {
            Wanted w;
            w.source = source;
            w.target = quantity;
            wanted.push_back(std::move(w));
        }
    }
    int64_t total = 0;
    for (Wanted& w : wanted) {
        if (rows_) {
            w.rows = rows_(*w.source);
            w.rowCount = w.rows ? w.rows->Count() : 0;
            if (w.rowCount < 1) {
                w.rows.reset();
            }
        }
        w.target = std::min(w.target * std::max(w.rowCount, 1), kMaxTarget);
        total += w.target;
        const JsonValue* preview = w.source->Find("previewPNGBase64");
        w.size = JsonLength::Compact(*w.source->Find("document")) +
                 (preview != nullptr && preview->IsString() ? preview->AsString().size() : 0);
    }
    if (total > CompositionSchema::kMaxPlacements) {
        throw InvalidDataError(
            "В раскладке больше 100 000 размещений. Уменьшите число этикеток "
            "или разделите раскладку на части.");
    }
    std::unordered_map<std::string, int64_t> existing;
    for (const JsonValue& sheet : SheetTree::Sheets(work)) {
        for (const auto& [key, p] : SheetTree::Placements(sheet).Members()) {
            ++existing[ValueRules::S(p, "sourceDocumentID")];
        }
    }

    // A data-bound source's copies already placed count for the rows they show, not as its
    // first rows: after a sheet in the middle was cleared, the rows it held are the ones
    // placed again. A copy whose document no row gives (the table changed) counts for none.
    int32_t asked = 0;
    auto due = std::chrono::steady_clock::now() + kLongestSlice;
    for (Wanted& w : wanted) {
        const std::string id = ValueRules::S(*w.source, "id");
        if (!w.rows || existing[id] == 0) {
            continue;
        }
        Shown shown;
        for (const JsonValue& sheet : SheetTree::Sheets(work)) {
            for (const auto& [key, p] : SheetTree::Placements(sheet).Members()) {
                const JsonValue* document = p.Find("document");
                if (document != nullptr && ValueRules::S(p, "sourceDocumentID") == id) {
                    shown.Add(*document);
                }
            }
        }
        std::vector<int32_t> groupOf(static_cast<size_t>(w.rowCount));
        for (int32_t r = 0; r < w.rowCount; ++r) {
            groupOf[size_t(r)] = shown.Match(w.rows->Document(r));
            if (++asked % kPauseEvery == 0 || std::chrono::steady_clock::now() > due) {
                co_await Yield{};
                due = std::chrono::steady_clock::now() + kLongestSlice;
                ThrowIfStopped(stop);
            }
        }
        // The copies per row; within the cap the target is always a whole number of them.
        const int64_t copies = w.target / w.rowCount;
        std::vector<int32_t>& order = w.order.emplace();
        for (int64_t pass = 0; pass < copies; ++pass) {
            for (int32_t r = 0; r < w.rowCount; ++r) {
                if (!shown.Take(groupOf[size_t(r)])) {
                    order.push_back(r);
                }
            }
        }
    }

    // The tree's size is followed as it grows, never measured again.
    size_t budget = treeBytes_;
    int32_t placed = 0;
    JsonValue::Array& sheets = SheetTree::Sheets(work);
    for (const Wanted& w : wanted) {
        int64_t remaining =
            w.order ? static_cast<int64_t>(w.order->size())
                    : std::max<int64_t>(0, w.target - existing[ValueRules::S(*w.source, "id")]);
        for (size_t index = start; remaining > 0; ++index) {
            ThrowIfStopped(stop);
            if (index >= sheets.size()) {
                if (existingOnly) {
                    break;
                }
                if (sheets.size() >= size_t(CompositionSchema::kMaxSheets)) {
                    throw InvalidDataError(
                        "В раскладке больше 512 листов. Уменьшите число листов "
                        "или разделите раскладку на части.");
                }
                sheets.push_back(blank);
                workIds.push_back(SheetTree::NewId());
            }
            const std::vector<int32_t> free = FreeCells(sheets[index]);
            for (size_t k = 0; k < free.size() && remaining > 0; ++k) {
                if (budget + w.size > CompositionSchema::kMaxBytes) {
                    throw InvalidDataError("Слишком много данных. Уменьшите количество");
                }
                JsonValue& sheet = sheets[index];
                JsonValue placement;
                if (w.rows) {
                    const auto row =
                        w.order ? (*w.order)[w.order->size() - size_t(remaining)]
                                : static_cast<int32_t>((w.target - remaining) % w.rowCount);
                    placement =
                        Placement(WithRow(*w.source, w.rows->Document(row)), sheet, free[k], allow);
                } else {
                    placement = Placement(*w.source, sheet, free[k], allow);
                }
                const std::string key = SheetTree::Key(free[k]);
                budget += JsonLength::Compact(placement) + key.size() + 4;
                if (budget > CompositionSchema::kMaxBytes) {
                    throw InvalidDataError("Слишком много данных");
                }
                // A free cell has no member yet: appended without looking for one.
                SheetTree::Placements(sheet).Members().emplace_back(
                    std::make_shared<const std::string>(key), std::move(placement));
                --remaining;
                if (++placed % kPauseEvery == 0) {
                    if (progress) {
                        progress(placed, static_cast<int32_t>(total));
                    }
                    co_await Yield{};
                    due = std::chrono::steady_clock::now() + kLongestSlice;
                    ThrowIfStopped(stop);
                } else if (std::chrono::steady_clock::now() > due) {
                    co_await Yield{};
                    due = std::chrono::steady_clock::now() + kLongestSlice;
                    ThrowIfStopped(stop);
                }
            }
        }
    }

    ThrowIfStopped(stop);
    // Nothing placed: the tree is as it was, and no undo step is made.
    if (placed > 0) {
        // The whole tree's checks of the final edit run on the pool, over the run's own
        // tree (its texts are shared and never change): at 21,000 placements they took the
        // interface thread for over half a second in one piece. The result is applied only
        // to the composition they were made for.
        struct Checked {
            std::unique_ptr<JsonValue> tree;  // not copyable: nothing copies it on the way back
            std::vector<std::string> ids;
            size_t bytes = 0;
        };
        Task<Checked> checking = Background(
            [tree = std::move(work), ids = std::move(workIds), validator = validator_]() mutable {
                const size_t bytes = Check(tree, ids, validator);
                return Checked{std::make_unique<JsonValue>(std::move(tree)), std::move(ids), bytes};
            });
        Checked checked = co_await std::move(checking);
        ThrowIfStopped(stop);
        if (revision_ != revision || OperationContext() != context) {
            throw InvalidDataError("Лист изменился. Повторите действие");
        }
        Commit(std::move(*checked.tree), std::move(checked.ids), checked.bytes);
    } else if (revision_ != revision || OperationContext() != context) {
        throw InvalidDataError("Лист изменился. Повторите действие");
    }
    if (progress) {
        progress(placed, static_cast<int32_t>(total));
    }
}

}  // namespace daduz
