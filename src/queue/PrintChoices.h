#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "data/TableData.h"
#include "queue/RowCopyMap.h"

namespace daduz {

// What print mode prints of one table: the rows switched off, the copies of each row (by
// hand or from a quantity column), the sort and the value filters. One per document tab and
// table; the queue and the table controls change it in place, so it is shared.
struct PrintChoices {
    std::string Version;     // document id "|" source id "|" the source's "sha256"
    std::string Identity;    // document id "|" source id
    std::set<int32_t> Off;   // rows not printed
    std::string CopiesMode = "row";  // "row": RowCopies; anything else: the quantity column
    std::string CopiesColumn;
    RowCopyMap RowCopies;  // a row without an entry has 1
    std::set<int32_t> Selected;
    std::map<std::string, std::set<std::string>> Filters;  // column -> allowed cells, ordinal
    std::string SortColumn;  // empty: table order
    bool Ascending = true;
    int32_t RowCount = -1;   // rows of the table the choices were made or refreshed for
    int32_t Repeat = 1;      // below 1 counts as 1

    bool operator==(const PrintChoices&) const = default;

    // The same choices with no row's own copies, and whether two choices are the same but
    // for those: what a build reads that works every row's copies out from the column.
    PrintChoices WithoutRowCopies() const;
    bool SameButRowCopies(const PrintChoices& other) const;

  private:
    // Every field but RowCopies, of a choices or a const one; a field added above joins it.
    template <class Choices>
    static auto ButRowCopies(Choices& c) {
        return std::tie(c.Version, c.Identity, c.Off, c.CopiesMode, c.CopiesColumn, c.Selected, c.Filters,
                        c.SortColumn, c.Ascending, c.RowCount, c.Repeat);
    }
};

// Finding, keeping and renewing the choices of a table, the row order they give and the
// copies of a row. The document and the source are the label and its data set record, read
// for their "id" and "sha256" only.
class PrintTable {
  public:
    static constexpr int32_t kMaxCopies = 100'000;

    // "id|id|sha256" and "id|id" of the document and the source.
    static std::string VersionKey(const JsonValue& document, const JsonValue& source);
    static std::string IdentityKey(const JsonValue& document, const JsonValue& source);

    // The current choices when they belong to this document, source and table version (made
    // to belong through Refreshed when only the version moved), else fresh ones that become
    // the current choices.
    static std::shared_ptr<PrintChoices> ChoicesFor(std::shared_ptr<PrintChoices>& current,
                                                    const JsonValue& document,
                                                    const JsonValue& source,
                                                    const TableData& table);
    static std::shared_ptr<PrintChoices> NewTableChoices(const JsonValue& document,
                                                         const JsonValue& source,
                                                         const TableData& table);
    // The same choices moved to the table's new version, or null when they belong to another
    // document or source. A changed row count drops what was bound to row indexes.
    static std::shared_ptr<PrintChoices> Refreshed(std::shared_ptr<PrintChoices> choices,
                                                   const JsonValue& document,
                                                   const JsonValue& source,
                                                   const TableData& table);

    // Rows that pass the filters, in the sort order (stable). Filters and a sort on columns
    // the table lacks are ignored.
    static std::vector<int32_t> Ordered(const PrintChoices& choices, const TableData& table);

    // Numbers (after "," -> ".") by value when both sides are numbers, anything else as
    // Russian text ignoring case. Negative, zero or positive.
    static int CompareCells(const std::optional<std::string_view>& a,
                            const std::optional<std::string_view>& b);

    // The copies of a row, or a problem text with 0 copies.
    static std::pair<std::optional<std::string>, int32_t> CopiesOf(const PrintChoices& choices,
                                                                   const TableData& table,
                                                                   int32_t row);

    // The first header whose trimmed, lower-cased text names a quantity, as written.
    static std::optional<std::string> QuantityColumn(const TableData& table);
    static bool IsQuantityName(std::string_view header);
};

// The print choices of each document tab: the main window's current ones are put aside with
// the tab it leaves and the entered tab's taken back (new ones when it has none).
class TabChoices {
  public:
    TabChoices() : current_(std::make_shared<PrintChoices>()) {}
    std::shared_ptr<PrintChoices>& Current() { return current_; }
    void Switch(const std::string& leaving, const std::string& entering);
    // The kept choices of a tab that is not the current one (a null slot when none).
    std::shared_ptr<PrintChoices>& Kept(const std::string& tab) { return kept_[tab]; }
    void Forget(const std::string& tab) { kept_.erase(tab); }

  private:
    std::shared_ptr<PrintChoices> current_;
    std::map<std::string, std::shared_ptr<PrintChoices>> kept_;
};

// The print screen's size over a main window of the given size.
struct PrintScreenSize {
    static constexpr int32_t kMinWidth = 860;
    static constexpr int32_t kMinHeight = 520;
    int32_t width = 0;
    int32_t height = 0;
    static PrintScreenSize For(int32_t mainWidth, int32_t mainHeight);
    bool operator==(const PrintScreenSize&) const = default;
};

}  // namespace daduz
