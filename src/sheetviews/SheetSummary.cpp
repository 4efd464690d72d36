/*
 * Builds the summary of a composition: one row per group of like placements with its count, and
 * the caption texts for the active sheet. Placements are listed from the tree, grouped by a key
 * that includes the identity read from their label, then merged and sorted by name in Russian
 * order. Rows does this on the calling thread, while RowsOnPool splits the list into parts and
 * joins them in whichever finishes last. Rows and groups point into the tree instead of copying
 * it, so the shared tree must outlive them, and each row holds a share of it.
 */
#include "sheetviews/SheetSummary.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <regex>
#include <unordered_map>

#include "core/base/Executor.h"
#include "core/culture/RussianCulture.h"
#include "core/document/DocumentValues.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

// Returns a reference, to the string inside the object or to one static empty string, so callers
// may keep its address as long as the object lives.
const std::string& Text(const JsonValue& object, std::string_view key) {
    static const std::string empty;
    const JsonValue* v = object.Find(key);
    return v != nullptr && v->IsString() ? v->AsString() : empty;
}

// Strips only the four ASCII characters listed; a no-break space stays.
std::string Trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// "Артикул" in any case: its Cyrillic letters compared through ICU's case folding.
bool IsArticle(std::string_view text) {
    const icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
            .foldCase();
    return folded == icu::UnicodeString::fromUTF8("Артикул").foldCase();
}

void AddOnce(std::vector<std::string>& list, std::string value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(std::move(value));
    }
}

std::string Joined(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        out += (out.empty() ? "" : "; ") + v;
    }
    return out;
}

}  // namespace

// Refuses blank text and text that still has a placeholder in closed braces, even an empty one:
// "{}" and "No {x}" fail, while "{x" passes because its brace is never closed. The pattern is
// compiled once, on first use.
bool SheetSummary::Valid(std::string_view text) {
    if (Trim(text).empty()) {
        return false;
    }
    static const std::regex placeholder(R"(\{[^{}]*\})");
    return !std::regex_search(text.begin(), text.end(), placeholder);
}

// The path wins over the name when there is one: "a/b.png" gives "b.png". A placement keeps its
// name under another key than a source does.
std::string SheetSummary::FileTitle(const JsonValue& object, bool isPlacement) {
    const std::string& name = Text(object, isPlacement ? "sourceName" : "name");
    const std::string& path = Text(object, "sourceFilePath");
    if (path.empty()) {
        return name;
    }
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Looks for article texts first, then barcode values, then falls back to the file title. Both
// lists are filled in one walk over the elements, and the choice is made after it, so an article
// found last still beats a barcode found first. Any field newly read here must also be added to
// Fingerprint, or placements that differ in it would share one identity.
std::string SheetSummary::Identity(const JsonValue& object, bool isPlacement) {
    std::vector<std::string> articles, barcodes;
    const JsonValue* doc = object.Find("document");
    if (doc != nullptr && doc->IsObject()) {
        // The ids of elements bound to an article column are gathered before the elements are
        // walked, since an element does not itself name its column.
        std::vector<std::string> articleElements;
        if (const JsonValue* bindings = doc->Find("dataColumnBindings"); bindings && bindings->IsArray()) {
            for (const JsonValue& b : bindings->Items()) {
                if (b.IsObject() && IsArticle(Trim(Text(b, "columnName")))) {
                    articleElements.push_back(Text(b, "elementID"));
                }
            }
        }
        if (const JsonValue* elements = doc->Find("elements"); elements && elements->IsArray()) {
            for (const JsonValue& e : elements->Items()) {
                if (!e.IsObject()) {
                    continue;
                }
                const std::string& kind = Text(e, "kind");
                const std::string& text = Text(e, "text");
                if (kind == "text") {
                    std::optional<std::string> candidate;
                    const size_t colon = text.find(':');
                    // Text that carries the caption is cut at its first colon: "Артикул: 12:5"
                    // gives "12:5". This form is tried before the element's name and binding,
                    // which take the whole text.
                    if (colon != std::string::npos && IsArticle(Trim(std::string_view(text).substr(0, colon)))) {
                        std::string_view rest = std::string_view(text).substr(colon + 1);
                        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' ||
                                                 rest.front() == '\n' || rest.front() == '\r')) {
                            rest.remove_prefix(1);
                        }
                        candidate = std::string(rest);
                    } else if (IsArticle(Trim(Text(e, "name"))) ||
                               std::find(articleElements.begin(), articleElements.end(),
                                         Text(e, "id")) != articleElements.end()) {
                        candidate = text;
                    }
                    // A candidate with an unfilled placeholder is dropped, so a label with only
                    // "Артикул: {x}" goes on to its barcodes.
                    if (candidate && Valid(*candidate)) {
                        AddOnce(articles, *candidate);
                    }
                }
                const std::string& value = Text(e, "barcodeValue");
                if (DocumentValues::IsBarcodeKind(kind) && Valid(value)) {
                    AddOnce(barcodes, value);
                }
            }
        }
    }
    if (!articles.empty()) {
        // Distinct values are kept in the order met: "Артикул: 12; 15".
        return "Артикул: " + Joined(articles);
    }
    if (!barcodes.empty()) {
        return "Штрихкод: " + Joined(barcodes);
    }
    return FileTitle(object, isPlacement);
}

namespace {

// The texts a placement's identity is read from, by the string objects that hold them:
// copies of one label share those objects, so placements with equal fingerprints have
// equal identities and the texts are read once for all of them.
std::string Fingerprint(const JsonValue& placement) {
    std::string f;
    // Adds the address of the string object, not its text, and a null address when the value is
    // missing or not a string. Equal texts held by different objects give different fingerprints,
    // which costs one more reading but no wrong result. The addresses mean something only while
    // the tree is held, so fingerprints must not be kept longer.
    const auto add = [&f](const JsonValue* v) {
        const void* p = v != nullptr && v->IsString() ? v->SharedString().get() : nullptr;
        f.append(reinterpret_cast<const char*>(&p), sizeof p);
    };
    add(placement.Find("sourceName"));
    add(placement.Find("sourceFilePath"));
    const JsonValue* doc = placement.Find("document");
    if (doc == nullptr || !doc->IsObject()) {
        return f;
    }
    if (const JsonValue* bindings = doc->Find("dataColumnBindings"); bindings && bindings->IsArray()) {
        for (const JsonValue& b : bindings->Items()) {
            f += b.IsObject() ? 'b' : '-';
            if (b.IsObject()) {
                add(b.Find("columnName"));
                add(b.Find("elementID"));
            }
        }
    }
    // Marks where the bindings end. Together with the letter before each item it keeps lists of
    // different shape apart.
    f += '|';
    if (const JsonValue* elements = doc->Find("elements"); elements && elements->IsArray()) {
        for (const JsonValue& e : elements->Items()) {
            f += e.IsObject() ? 'e' : '-';
            if (e.IsObject()) {
                for (std::string_view key : {"kind", "text", "name", "id", "barcodeValue"}) {
                    add(e.Find(key));
                }
            }
        }
    }
    return f;
}

}  // namespace

namespace {

// A group of a run of placements: its key, its first placement and how many it has.
struct Group {
    std::string Key, ID;
    const JsonValue* Placement = nullptr;
    int32_t Count = 0;
};

// The pointers lead into the given tree, so it must stay alive and unchanged while they are used.
// Cells whose value is not an object are left out.
std::vector<const JsonValue*> PlacementsOf(const JsonValue& tree) {
    std::vector<const JsonValue*> all;
    for (const JsonValue& sheet : SheetTree::Sheets(tree)) {
        for (const auto& [cell, placement] : SheetTree::Placements(sheet).Members()) {
            if (placement.IsObject()) {
                all.push_back(&placement);
            }
        }
    }
    return all;
}

// The groups of placements [from, to) in the order they are first met.
std::vector<Group> Grouped(const std::vector<const JsonValue*>& placements, size_t from,
                           size_t to) {
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> index;
    std::unordered_map<std::string, std::string> identities;
    for (size_t i = from; i < to; ++i) {
        const JsonValue& placement = *placements[i];
        // The identity is worked out only for a fingerprint not met before in this range; later
        // copies of the label reuse it.
        auto [known, unseen] = identities.try_emplace(Fingerprint(placement));
        if (unseen) {
            known->second = SheetSummary::Identity(placement, true);
        }
        // All four parts must agree for placements to be counted together. The same article from
        // two source documents gives two rows.
        std::string key = Text(placement, "sourceDocumentID") + "|" + known->second + "|" +
                          Text(placement, "sourceCategory") + "|" + Text(placement, "sourceName");
        // The index stores its own copy of the key, so the key can be moved into the group below.
        // The size passed here is the position the new group is about to take.
        auto [at, fresh] = index.try_emplace(key, groups.size());
        if (fresh) {
            std::string id = ValueRules::Hash(key);
            groups.push_back({std::move(key), std::move(id), &placement, 0});
        }
        ++groups[at->second].Count;
    }
    return groups;
}

// The parts' groups joined in placement order, then ordered by name as Russian readers
// sort; equal names keep their order. Each distinct name's sort key is made once: a
// comparison that converted both names was most of the ordering's time.
std::vector<SheetSummary::Row> Joined(const std::shared_ptr<const JsonValue>& held,
                                      std::vector<std::vector<Group>>& parts) {
    std::vector<SheetSummary::Row> rows;
    // The views point at the Key strings inside the parts, which is why only the ID is moved out
    // of a group and the key is left alone.
    std::unordered_map<std::string_view, size_t> index;
    for (std::vector<Group>& part : parts) {
        for (Group& g : part) {
            auto [at, fresh] = index.try_emplace(g.Key, rows.size());
            if (fresh) {
                // A new row starts at 0 because the line after the branch adds the count in both
                // cases. A group with 3 placements in one part and 2 in another ends at 5.
                rows.push_back({std::move(g.ID), held, g.Placement, 0});
            }
            rows[at->second].Count += g.Count;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale("ru", "RU"), status));
    // Without a collator the names themselves are compared, byte by byte, and the list is still
    // ordered.
    const bool collated = collator && U_SUCCESS(status);
    std::unordered_map<std::string_view, std::string> keys;
    // Holds pointers to the compared strings, one per row. They stay good while the key map grows,
    // because an unordered_map does not move its elements when it rehashes.
    std::vector<const std::string*> order;
    order.reserve(rows.size());
    for (const SheetSummary::Row& r : rows) {
        const std::string& name = Text(*r.Placement, "sourceName");
        if (!collated) {
            order.push_back(&name);
            continue;
        }
        auto [at, fresh] = keys.try_emplace(name);
        if (fresh) {
            const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
                icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
            // Most of the work is one call: 64 bytes are tried first, and ICU returns the length
            // it needs when that is too little. A key of 90 bytes makes the buffer grow to 90 and
            // is then fetched again.
            std::string bytes(64, '\0');
            int32_t length = collator->getSortKey(u, reinterpret_cast<uint8_t*>(bytes.data()),
                                                  static_cast<int32_t>(bytes.size()));
            if (length > static_cast<int32_t>(bytes.size())) {
                bytes.resize(static_cast<size_t>(length));
                length = collator->getSortKey(u, reinterpret_cast<uint8_t*>(bytes.data()), length);
            }
            // Cuts off the unused zeros, so that only the key takes part in the comparison.
            bytes.resize(static_cast<size_t>(std::max(length, 0)));
            at->second = std::move(bytes);
        }
        order.push_back(&at->second);
    }
    // Positions are sorted, not rows, because each entry of the order list belongs to the row at
    // the same position. The rows are moved once, afterwards.
    std::vector<size_t> sorted(rows.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        sorted[i] = i;
    }
    // Sort keys and UTF-8 names both compare as unsigned bytes.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](size_t a, size_t b) { return *order[a] < *order[b]; });
    std::vector<SheetSummary::Row> out;
    out.reserve(rows.size());
    for (const size_t i : sorted) {
        out.push_back(std::move(rows[i]));
    }
    return out;
}

}  // namespace

// The whole list forms a single part, so the result comes from the same grouping and joining as on
// the pool. A null tree gives no rows.
std::vector<SheetSummary::Row> SheetSummary::Rows(std::shared_ptr<const JsonValue> held) {
    if (!held) {
        return {};
    }
    const std::vector<const JsonValue*> placements = PlacementsOf(*held);
    std::vector<std::vector<Group>> parts;
    parts.push_back(Grouped(placements, 0, placements.size()));
    return Joined(held, parts);
}

// Even the listing of placements is done on the pool. The callback runs on a pool thread, at most
// once, and not at all if a stop is seen before the join. A null tree still reports, with an empty
// list.
void SheetSummary::RowsOnPool(std::shared_ptr<const JsonValue> held, std::stop_token stop,
                              std::function<void(std::vector<Row>)> done) {
    // Each part on a thread of its own; the one that ends last joins them.
    struct Run {
        std::shared_ptr<const JsonValue> held;
        std::vector<const JsonValue*> placements;
        std::vector<std::vector<Group>> parts;
        std::atomic<size_t> left{0};
        std::stop_token stop;
        std::function<void(std::vector<Row>)> done;
    };
    Executor::Pool().Post([held = std::move(held), stop, done = std::move(done)]() mutable {
        if (stop.stop_requested()) {
            return;
        }
        auto run = std::make_shared<Run>();
        // Must come before the tree pointer is moved away on the next line. The placement pointers
        // stay good after the move, since the tree itself stays where it is.
        run->placements = held ? PlacementsOf(*held) : std::vector<const JsonValue*>{};
        run->held = std::move(held);
        run->stop = stop;
        run->done = std::move(done);
        // Parts of at least 256 placements: fewer are not worth a thread.
        const size_t n = run->placements.size();
        // 100 placements give 0, raised to 1 part; 1000 give 3, covering 0–333, 333–666 and
        // 666–1000, each end excluded. The pool's thread count is the upper limit.
        const size_t count = std::clamp<size_t>(n / 256, 1, Executor::PoolThreads());
        run->parts.resize(count);
        // Set before any part is posted; otherwise a quick part could count down from zero and the
        // last one would not be recognised.
        run->left = count;
        for (size_t k = 0; k < count; ++k) {
            auto part = [run, k, count, n] {
                if (!run->stop.stop_requested()) {
                    // Each part writes only its own slot of a vector already at full size, so no
                    // lock is needed.
                    run->parts[k] = Grouped(run->placements, n * k / count, n * (k + 1) / count);
                }
                // The count goes down even after a stop, and the part that sees 1 is the last. The
                // acquire-release order makes the other parts' groups visible to it. The second
                // stop test matters because a stopped part leaves its slot empty, and a join would
                // then give counts that are too low.
                if (run->left.fetch_sub(1, std::memory_order_acq_rel) != 1 ||
                    run->stop.stop_requested()) {
                    return;
                }
                run->done(Joined(run->held, run->parts));
            };
            // The last part runs on the current thread, so a run of one part posts nothing more.
            if (k + 1 < count) {
                Executor::Pool().Post(part);
            } else {
                part();
            }
        }
    });
}

std::string SheetSummary::PaperName(double width, double height) {
    struct Paper {
        const char* Name;
        double Short, Long;
    };
    static constexpr Paper kPapers[] = {
        {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"A6", 105, 148}};
    // Sorting the sides makes portrait and landscape the same paper. Each side may be off by less
    // than 0.6 mm: 297 × 209.5 is still A4.
    const double shorter = std::min(width, height), longer = std::max(width, height);
    for (const Paper& p : kPapers) {
        if (std::fabs(p.Short - shorter) < 0.6 && std::fabs(p.Long - longer) < 0.6) {
            return p.Name;
        }
    }
    return "Пользовательский лист";
}

std::string SheetSummary::PaperName(const JsonValue& sheet) {
    const auto [w, h] = SheetLayout::Page(sheet);
    return PaperName(w, h);
}

std::string SheetSummary::Millimetres(double value) {
    return RussianCulture::Number(value, 3, true);
}

// Mixes two scopes: the placed count and the number of sheets cover the whole tree, while format,
// cell and grid describe the given sheet. The index counts from zero, so 0 among 3 sheets reads
// "Лист 1 из 3". The numbers of sources and required labels are shown as passed in.
SheetSummary::Texts SheetSummary::Of(const JsonValue& tree, int32_t activeIndex,
                                     const JsonValue& sheet, int64_t sources, int64_t required) {
    Texts t;
    t.Sources = std::to_string(sources);
    t.Required = "Требуется этикеток: " + std::to_string(required);
    int64_t placed = 0;
    const JsonValue::Array& sheets = SheetTree::Sheets(tree);
    for (const JsonValue& s : sheets) {
        placed += static_cast<int64_t>(SheetTree::Placements(s).Size());
    }
    t.Placed = std::to_string(placed);
    t.Position = "Лист " + std::to_string(activeIndex + 1) + " из " + std::to_string(sheets.size());
    const auto [pw, ph] = SheetLayout::Page(sheet);
    t.Format = PaperName(sheet) + " · " + Millimetres(pw) + " × " + Millimetres(ph) + " мм";
    // The first cell's size is shown as the size for the whole grid.
    const MmRect cell = SheetLayout::Cell(sheet, 0);
    t.Cell = "Ячейка: " + Millimetres(cell.Width) + " × " + Millimetres(cell.Height) + " мм";
    t.Grid = "Сетка " + std::to_string(SheetLayout::Columns(sheet)) + " × " +
             std::to_string(SheetLayout::Rows(sheet));
    t.Count = "Листов всего: " + std::to_string(sheets.size());
    return t;
}

}  // namespace daduz
