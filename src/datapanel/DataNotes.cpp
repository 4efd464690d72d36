/*
 * Checks a label against its table and reports rows that would print badly: a marking code of
 * another product, text with a hole where a value is empty, repeated barcodes, products with no
 * free codes. Each check of the table's values builds a Sheet, which ties label fields to columns
 * and caches trimmed cells; the Sheet holds references and views into the label and table, so both
 * must outlive it and stay unchanged. Results are either plain sentences for a confirmation or
 * groups of lines tied to rows. The groups then feed the badge, the popover and the saved text
 * file.
 */
#include "datapanel/DataNotes.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "codes/HonestCodeRules.h"
#include "codes/HonestCodeStore.h"
#include "core/base/TextForms.h"
#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/culture/CountWords.h"
#include "core/document/DocumentFields.h"
#include "core/document/ElementKinds.h"
#include "core/storage/Paths.h"
#include "data/TableData.h"
#include "datapanel/MemberText.h"
#include "datapanel/GtinColumns.h"

namespace daduz {

namespace {


// The GTIN of a product barcode already trimmed (see ProductGtin).
std::optional<std::string> GtinOfTrimmed(std::string_view trimmed);

// These kinds are read as marking codes in Mismatch and are left out of Duplicates.
bool Matrix(std::string_view kind) { return kind == "dataMatrix" || kind == "gs1DataMatrix"; }

// The barcode kinds whose text may stand for the product's GTIN when the table has no GTIN column.
bool ProductKind(std::string_view kind) {
    static constexpr std::string_view kinds[] = {"ean13",    "ean8",     "upca",     "gtin14",  "interleaved2of5",
                                                 "code128",  "code128A", "code128B", "code128C"};
    return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

// A column field of the label whose column the table has.
struct Field {
    std::string Token;
    std::string Column;
    // Position in the table's columns. The Sheet adds a field only after finding its column, so
    // the index there is never negative.
    int32_t Index = -1;
};

// An element with a value slot: its kind, its slot text and the fields it shows.
struct Content {
    const JsonValue* Element = nullptr;
    std::string Kind;
    std::string Slot;
    std::vector<size_t> Uses;  // indexes into the fields, in field order
};

// Everything the checks read of one label over one table.
class Sheet {
  public:
    // Fields are collected before contents, because each content records which of them its slot
    // uses. A field whose column the table lacks is dropped, so none of the checks sees it.
    Sheet(const JsonValue& label, const TableData& table, bool shop) : table_(table), shop_(shop) {
        const auto& columns = table.Columns();
        for (const JsonValue* variable : DocumentFields::List(label)) {
            if (!DocumentFields::IsColumn(*variable))
                continue;
            const std::string& column = MemberText(*variable, "column");
            const auto at = std::find(columns.begin(), columns.end(), column);
            if (at == columns.end())
                continue;
            fields_.push_back({DocumentFields::Token(MemberText(*variable, "name")), column,
                               static_cast<int32_t>(at - columns.begin())});
        }
        if (const JsonValue* elements = label.Find("elements"); elements && elements->IsArray())
            for (const JsonValue& element : elements->Items()) {
                const std::optional<std::string_view> slot = DocumentFields::Slot(element);
                if (!slot)
                    continue;
                Content content{&element, MemberText(element, "kind"), MemberText(element, *slot), {}};
                // A field is recorded once however often its token occurs in the slot; replacing
                // the token later covers all occurrences.
                for (size_t f = 0; f < fields_.size(); ++f)
                    if (content.Slot.find(fields_[f].Token) != std::string::npos)
                        content.Uses.push_back(f);
                contents_.push_back(std::move(content));
            }
        // The leftmost column whose lower-cased heading contains one of the words names the rows,
        // so "Наименование" matches by "наимен". The inner break leaves only the word loop, hence
        // the second test below.
        for (size_t at = 0; at < columns.size(); ++at) {
            const std::string head = TextForms::LowerInvariant(columns[at]);
            for (const char* word : {"наимен", "назван", "товар", "name"})
                if (head.find(word) != std::string::npos) {
                    nameColumn_ = static_cast<int32_t>(at);
                    break;
                }
            if (nameColumn_ >= 0)
                break;
        }
    }

    const std::vector<Field>& Fields() const { return fields_; }
    const std::vector<Content>& Contents() const { return contents_; }
    size_t RowCount() const { return table_.Rows().size(); }
    bool Shop() const { return shop_; }

    // A row may be shorter than the heading; a cell beyond its end reads as empty. The row itself
    // must be in range, as it is not checked.
    const std::string& Raw(size_t row, int32_t column) const {
        static const std::string none;
        const auto& cells = table_.Rows()[row];
        return column < 0 || static_cast<size_t>(column) >= cells.size() ? none
                                                                          : cells[static_cast<size_t>(column)];
    }
    // The trimmed cell, a view into the table; a column is trimmed once for all the
    // checks, at its first use.
    std::string_view Cell(size_t row, int32_t column) const {
        if (column < 0)
            return {};
        // Growing the outer list does not disturb views handed out earlier, since they point at
        // the table's text and not at this cache. The reference below must be taken after the
        // resize. As a const call writes here, one Sheet must not be used from two threads at
        // once.
        if (static_cast<size_t>(column) >= trimmed_.size())
            trimmed_.resize(static_cast<size_t>(column) + 1);
        std::vector<std::string_view>& cells = trimmed_[static_cast<size_t>(column)];
        if (cells.empty()) {
            cells.reserve(table_.Rows().size());
            for (size_t at = 0; at < table_.Rows().size(); ++at)
                cells.push_back(TextForms::TrimmedView(Raw(at, column)));
        }
        return cells[row];
    }
    // The row number the user sees: the one recorded by the source when there is one, else the
    // position counted from 1, so row 0 becomes "1".
    std::string Number(size_t row) const {
        const auto& numbers = table_.SourceRows();
        return std::to_string(row < numbers.size() ? static_cast<int64_t>(numbers[row])
                                                   : static_cast<int64_t>(row) + 1);
    }
    // In a shop the product's name says more than a row number; an empty name cell falls back to
    // the number.
    std::string Who(size_t row) const {
        if (shop_ && nameColumn_ >= 0)
            if (const std::string_view name = Cell(row, nameColumn_); !name.empty())
                return "«" + std::string(name) + "»";
        return "Строка " + Number(row);
    }
    std::string Shown(const Content& content, size_t row) const {
        // The view returned by the other overload may point into this local text, so it is copied
        // before the function returns.
        std::string text;
        return std::string(Shown(content, row, text));
    }
    // The same without a copy where the slot is one token and nothing else (that field's
    // cell); else the text made in `scratch`.
    std::string_view Shown(const Content& content, size_t row, std::string& scratch) const {
        // The result is a view either of the table or of `scratch`. In the second case it goes
        // stale as soon as `scratch` is used for another call.
        if (OneToken(content))
            return Cell(row, fields_[content.Uses.front()].Index);
        scratch = content.Slot;
        for (size_t f : content.Uses)
            scratch = TextForms::ReplaceAll(scratch, fields_[f].Token, Cell(row, fields_[f].Index));
        return scratch;
    }
    // Shown, trimmed: a one-token slot's cell is trimmed already.
    std::string_view ShownTrimmed(const Content& content, size_t row, std::string& scratch) const {
        const std::string_view text = Shown(content, row, scratch);
        return OneToken(content) ? text : TextForms::TrimmedView(text);
    }
    // The comparison is exact: a slot with even one space beside the token takes the replacing
    // path and needs its result trimmed.
    bool OneToken(const Content& content) const {
        return content.Uses.size() == 1 && content.Slot == fields_[content.Uses.front()].Token;
    }

  private:
    const TableData& table_;
    bool shop_;
    std::vector<Field> fields_;
    std::vector<Content> contents_;
    mutable std::vector<std::vector<std::string_view>> trimmed_;
    int32_t nameColumn_ = -1;
};

// Listed over `count` items made on demand: a long list costs its first five.
std::string ListedOf(size_t count, const std::function<std::string(size_t)>& item) {
    if (count == 0)
        return {};
    if (count == 1)
        return item(0);
    std::string out;
    // From two to five items the last is held back for " и ", as in "a, b и c". From six on, five
    // are joined and the rest counted: seven items end in "и ещё 2".
    const size_t head = std::min<size_t>(count, 5);
    const size_t joined = count >= 6 ? head : head - 1;
    for (size_t at = 0; at < joined; ++at) {
        if (at > 0)
            out += ", ";
        out += item(at);
    }
    if (count >= 6)
        return out + " и ещё " + std::to_string(count - 5);
    return out + " и " + item(head - 1);
}

// The rows of each distinct non-empty value of a column that more than one row holds, in
// the order the values first appear.
std::vector<std::vector<size_t>> Repeats(const Sheet& sheet, int32_t column) {
    // Keyed by views of the sheet's trimmed cells, which outlive the map.
    std::unordered_map<std::string_view, size_t> slots;
    slots.reserve(sheet.RowCount());
    std::vector<std::vector<size_t>> groups;
    for (size_t row = 0; row < sheet.RowCount(); ++row) {
        const std::string_view value = sheet.Cell(row, column);
        if (value.empty())
            continue;
        // The size before insertion is the index the new group is about to get, so the map and the
        // list stay in step. When the value is known, the stored index is kept.
        const auto [at, added] = slots.try_emplace(value, groups.size());
        if (added)
            groups.emplace_back();
        groups[at->second].push_back(row);
    }
    // Removing single rows shifts the groups, so the indexes in `slots` no longer hold after this
    // line. The order of first appearance is kept.
    std::erase_if(groups, [](const std::vector<size_t>& rows) { return rows.size() < 2; });
    return groups;
}

// Compares, row by row, the product's GTIN with the GTINs in its marking codes. The group is
// returned even with no rows, and the caller drops it then.
DataNoteGroup Mismatch(const Sheet& sheet, const JsonValue& label, const TableData& table) {
    DataNoteGroup group{"mismatch", true, "Код «Честного знака» другого товара",
                        std::string("GTIN в коде не совпадает со штрихкодом товара. ") +
                            (sheet.Shop() ? "Проверьте коды или штрихкод в кабинете магазина."
                                          : "Проверьте коды или штрихкод."),
                        {}, {}};
    std::vector<std::string> fieldGtins;
    bool codes = false;
    for (const JsonValue* variable : DocumentFields::List(label)) {
        if (!DocumentFields::IsHonestSign(*variable))
            continue;
        const std::string token = DocumentFields::Token(MemberText(*variable, "name"));
        // A marking-code field that no element shows is not printed and so takes no part.
        if (std::none_of(sheet.Contents().begin(), sheet.Contents().end(),
                         [&](const Content& c) { return c.Slot.find(token) != std::string::npos; }))
            continue;
        // Set before the GTIN is looked at: a field without a 14-character GTIN still counts as a
        // code on the label but has nothing to compare.
        codes = true;
        if (const std::string gtin = DocumentFields::Gtin(*variable); Utf8::Utf16Length(gtin) == 14)
            fieldGtins.push_back(gtin);
    }
    std::vector<const Content*> matrices, products;
    for (const Content& content : sheet.Contents()) {
        // Only contents fed by a table column are compared; a fixed value is not.
        if (content.Uses.empty())
            continue;
        if (Matrix(content.Kind))
            matrices.push_back(&content);
        else if (ProductKind(content.Kind))
            products.push_back(&content);
    }
    const int32_t gtinColumn = GtinColumns::TableGtinIndex(table);
    if (!codes && matrices.empty())
        return group;
    // Two buffers are needed: `shown` may be a view into `scratch` until the row's line is made,
    // so the matrix texts below must be built elsewhere or they would overwrite it.
    std::string scratch, codeScratch;
    for (size_t row = 0; row < sheet.RowCount(); ++row) {
        std::optional<std::string> gtin;
        std::string_view shown;
        // A GTIN column is the sole source when present: a cell that is no valid GTIN skips the
        // row rather than falling back to the barcodes. Without the column, the first product
        // barcode that reads as a GTIN decides.
        if (gtinColumn >= 0) {
            shown = sheet.Cell(row, gtinColumn);
            gtin = GtinOfTrimmed(shown);
        } else {
            for (const Content* product : products) {
                const std::string_view text = sheet.ShownTrimmed(*product, row, scratch);
                if ((gtin = GtinOfTrimmed(text))) {
                    shown = text;
                    break;
                }
            }
        }
        if (!gtin)
            continue;
        std::optional<std::string> other;
        // The GTINs set in the fields matter only without a GTIN column; HonestNoteGroups makes
        // the same split. One differing field is enough: with the row at A and fields A and B,
        // `other` becomes B.
        if (gtinColumn < 0)
            for (const std::string& code : fieldGtins)
                if (code != *gtin) {
                    other = code;
                    break;
                }
        // Runs only while no difference is found. A text that does not parse as a marking code is
        // passed over, as it has no GTIN to compare.
        for (size_t at = 0; !other && at < matrices.size(); ++at) {
            const HonestCodeRules::Result code =
                HonestCodeRules::Parse(HonestCodeStore::CodeLine(sheet.Shown(*matrices[at], row, codeScratch)), true);
            if (code && code.Value->Gtin != *gtin)
                other = code.Value->Gtin;
        }
        if (!other)
            continue;
        const std::string place = gtinColumn >= 0
                                      ? "в столбце «" + table.Columns()[static_cast<size_t>(gtinColumn)] + "» "
                                      : (sheet.Shop() ? "на карточке " : "на этикетке ");
        group.Rows.push_back({sheet.Who(row) + " — в коде " + *other + ", " + place + std::string(shown),
                              static_cast<int32_t>(row)});
    }
    // The columns to mark are the GTIN column or, without one, those behind the product barcodes,
    // each named once.
    if (gtinColumn >= 0) {
        group.Columns.push_back(table.Columns()[static_cast<size_t>(gtinColumn)]);
    } else {
        for (const Content* product : products)
            for (size_t f : product->Uses)
                if (std::find(group.Columns.begin(), group.Columns.end(), sheet.Fields()[f].Column) ==
                    group.Columns.end())
                    group.Columns.push_back(sheet.Fields()[f].Column);
    }
    return group;
}

// One group per field, one line per row with an empty cell, in row order.
std::vector<DataNoteGroup> Empties(const Sheet& sheet) {
    std::vector<DataNoteGroup> groups;
    for (size_t f = 0; f < sheet.Fields().size(); ++f) {
        const Field& field = sheet.Fields()[f];
        const Content* first = nullptr;
        // A slot that is nothing but the token leaves no orphaned words when empty, so it does not
        // count: "Цвет: " plus a token does, the bare token does not. The first matching element
        // serves as the sample in all the lines.
        for (const Content& content : sheet.Contents())
            if (content.Kind == "text" && content.Slot.find(field.Token) != std::string::npos &&
                TextForms::TrimWhiteSpace(content.Slot) != field.Token) {
                first = &content;
                break;
            }
        if (!first)
            continue;
        DataNoteGroup group{"empty", false, "Нет значения «" + field.Column + "»",
                            std::string("На этикетке останется текст без значения. ") +
                                (sheet.Shop() ? "Заполните поле в кабинете магазина."
                                              : "Заполните ячейки в таблице."),
                            {}, {field.Column}};
        // Cells are compared trimmed, so one holding only spaces counts as empty.
        for (size_t row = 0; row < sheet.RowCount(); ++row)
            if (sheet.Cell(row, field.Index).empty())
                group.Rows.push_back({sheet.Who(row) + " — на этикетке «" + sheet.Shown(*first, row) + "»",
                                      static_cast<int32_t>(row)});
        if (!group.Rows.empty())
            groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<DataNoteGroup> Duplicates(const Sheet& sheet) {
    std::vector<DataNoteGroup> groups;
    // Columns already reported, so two barcodes fed by one column give one group.
    std::set<std::string> done;
    for (const Content& content : sheet.Contents()) {
        if (!ElementKinds::IsBarcodeKind(content.Kind) || Matrix(content.Kind))
            continue;
        std::vector<std::string> columns;
        for (size_t f : content.Uses)
            if (std::find(columns.begin(), columns.end(), sheet.Fields()[f].Column) == columns.end())
                columns.push_back(sheet.Fields()[f].Column);
        for (const std::string& column : columns) {
            if (done.count(column))
                continue;
            // The search cannot fail, because the column name was taken from these same fields.
            const int32_t index = std::find_if(sheet.Fields().begin(), sheet.Fields().end(),
                                               [&](const Field& f) { return f.Column == column; })
                                      ->Index;
            DataNoteGroup group{"duplicate", false, "Одинаковые штрихкоды",
                                std::string("Один штрихкод стоит у разных товаров. ") +
                                    (sheet.Shop() ? "Проверьте штрихкоды товаров в кабинете магазина."
                                                  : "Проверьте штрихкоды в таблице."),
                                {}, {column}};
            // Each row holds one value, so it is in at most one repeat: the lines are made
            // in row order, each knowing its repeat and its place in it.
            const std::vector<std::vector<size_t>> repeats = Repeats(sheet, index);
            // UINT32_MAX marks a row that is in no repeat; otherwise the pair is the repeat's
            // index and the row's place in it.
            std::vector<std::pair<uint32_t, uint32_t>> placeOf(sheet.RowCount(), {UINT32_MAX, 0});
            size_t lines = 0;
            for (size_t r = 0; r < repeats.size(); ++r)
                for (size_t k = 0; k < repeats[r].size(); ++k, ++lines)
                    placeOf[repeats[r][k]] = {static_cast<uint32_t>(r), static_cast<uint32_t>(k)};
            group.Rows.reserve(lines);
            for (size_t row = 0; row < sheet.RowCount(); ++row) {
                const auto [r, k] = placeOf[row];
                if (r == UINT32_MAX)
                    continue;
                // The row's own entry is stepped over: for rows {2, 5, 9} and k = 1, item 0 is row
                // 2 and item 1 is row 9.
                const std::vector<size_t>& rows = repeats[r];
                // The other rows of the repeat, without row k.
                const auto other = [&](size_t at) { return rows[at < k ? at : at + 1]; };
                std::string tail;
                // ListedOf asks for at most five of the others, so a value repeated on thousands
                // of rows does not make every line that long.
                if (sheet.Shop())
                    tail = "как у " + ListedOf(rows.size() - 1, [&](size_t at) { return sheet.Who(other(at)); });
                else
                    tail = (rows.size() == 2 ? "как в строке " : "как в строках ") +
                           ListedOf(rows.size() - 1, [&](size_t at) { return sheet.Number(other(at)); });
                std::string line = sheet.Who(row);
                line += " — штрихкод ";
                line += sheet.Cell(row, index);
                line += ", ";
                line += tail;
                group.Rows.push_back({std::move(line), static_cast<int32_t>(row)});
            }
            if (group.Rows.empty())
                continue;
            done.insert(column);
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

// A value cut to 24 UTF-16 units and "…" once it has 25; a pair of surrogates is never
// split, so the cut may be one unit shorter.
std::string Cut24(std::string_view value) {
    if (Utf8::Utf16Length(value) < 25)
        return std::string(value);
    // Utf16Prefix yields a length in bytes, which is what substr needs; the 24 counts UTF-16
    // units.
    return std::string(value.substr(0, Utf8::Utf16Prefix(value, 24))) + "…";
}

}  // namespace

// For callers with raw text; the checks here hold trimmed cells and call the inner function
// directly.
std::optional<std::string> DataNotes::ProductGtin(std::string_view text) {
    return GtinOfTrimmed(TextForms::TrimmedView(text));
}

namespace {

std::optional<std::string> GtinOfTrimmed(std::string_view trimmed) {
    const size_t n = trimmed.size();
    // Accepts 8, 12, 13 or 14 ASCII digits. Spaces or dashes inside the number make it no GTIN.
    if (!(n == 8 || (n >= 12 && n <= 14)) ||
        !std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // GS1 leaves numbers starting with 2 to in-store use, so they identify no product outside the
    // shop. In a 14-digit number the first digit is the packaging level, so the second is tested.
    if (trimmed[n == 14 ? 1 : 0] == '2')
        return std::nullopt;
    // Padding to 14 digits lets a 13-digit barcode compare equal to the GTIN inside a marking
    // code; 13 digits get one zero, 8 get six.
    std::string padded(14 - n, '0');
    padded += trimmed;
    if (!DocumentFields::ValidGtin(padded))
        return std::nullopt;
    return padded;
}

}  // namespace

std::string DataNotes::Listed(const std::vector<std::string>& items) {
    return ListedOf(items.size(), [&](size_t at) { return items[at]; });
}

// Mismatches go first because Popover opens the first group only; empties and duplicates follow. A
// label without an element list or a table without rows gives no groups.
DataNoteGroups DataNotes::SourceNoteGroups(const JsonValue& label, const TableData& table, bool shop) {
    DataNoteGroups groups;
    const JsonValue* elements = label.Find("elements");
    if (!elements || !elements->IsArray() || table.Rows().empty())
        return groups;
    const Sheet sheet(label, table, shop);
    if (DataNoteGroup mismatch = Mismatch(sheet, label, table); !mismatch.Rows.empty())
        groups.push_back(std::move(mismatch));
    for (DataNoteGroup& group : Empties(sheet))
        groups.push_back(std::move(group));
    for (DataNoteGroup& group : Duplicates(sheet))
        groups.push_back(std::move(group));
    return groups;
}

// Reports products whose free codes have run out. With a GTIN column it goes row by row; without
// one, or without a table, it goes by the GTINs set in the label's marking-code fields.
DataNoteGroups DataNotes::HonestNoteGroups(const JsonValue& label, const TableData* table,
                                           const FreeTest& hasFree) {
    DataNoteGroup group{"nofree", true, "Нет свободных кодов",
                        "Для этих товаров на этом компьютере не осталось свободных кодов «Честного знака». "
                        "Загрузите коды.",
                        {}, {}};
    const int32_t column = table ? GtinColumns::TableGtinIndex(*table) : -1;
    std::map<std::string, bool> asked;
    // Each GTIN is asked about once, however many rows share it, and the answer is remembered.
    // Without a test function everything counts as free, so no notes arise.
    const auto free = [&](const std::string& gtin) {
        const auto [at, added] = asked.try_emplace(gtin, true);
        if (added)
            at->second = !hasFree || hasFree(gtin);
        return at->second;
    };
    if (column < 0) {
        for (const JsonValue* variable : DocumentFields::List(label)) {
            if (!DocumentFields::IsHonestSign(*variable))
                continue;
            const std::string gtin = DocumentFields::Gtin(*variable);
            // Here `asked` also serves as the list of GTINs already handled, so two fields with
            // one GTIN give one line.
            if (Utf8::Utf16Length(gtin) != 14 || asked.count(gtin))
                continue;
            // Row -1 means the line belongs to no single row; Popover gives such a line no show
            // id.
            if (!free(gtin))
                group.Rows.push_back({"Все строки — GTIN " + gtin, -1});
        }
    } else {
        group.Columns.push_back(table->Columns()[static_cast<size_t>(column)]);
        const auto& numbers = table->SourceRows();
        for (size_t row = 0; row < table->Rows().size(); ++row) {
            const std::string gtin = GtinColumns::RowGtin(*table, static_cast<int32_t>(row), column);
            // Rows without a 14-character GTIN are skipped before the store is asked. Several rows
            // with the same GTIN each get their own line.
            if (Utf8::Utf16Length(gtin) != 14 || free(gtin))
                continue;
            // Same numbering as Sheet::Number: the source's own row number, else the position plus
            // one.
            const int64_t number = row < numbers.size() ? numbers[row] : static_cast<int64_t>(row) + 1;
            group.Rows.push_back({"Строка " + std::to_string(number) + " — GTIN " + gtin,
                                  static_cast<int32_t>(row)});
        }
    }
    DataNoteGroups groups;
    if (!group.Rows.empty())
        groups.push_back(std::move(group));
    return groups;
}

// One sentence per repeated value, where Duplicates makes one line per row. Matrix kinds are
// included here as well.
std::vector<std::string> DataNotes::DuplicateBarcodeNotes(const JsonValue& label, const TableData& table,
                                                          bool shop) {
    std::vector<std::string> notes;
    const JsonValue* elements = label.Find("elements");
    if (!elements || !elements->IsArray())
        return notes;
    const Sheet sheet(label, table, shop);
    std::vector<int32_t> columns;
    for (const Field& field : sheet.Fields())
        for (const Content& content : sheet.Contents())
            if (ElementKinds::IsBarcodeKind(content.Kind) &&
                content.Slot.find(field.Token) != std::string::npos) {
                if (std::find(columns.begin(), columns.end(), field.Index) == columns.end())
                    columns.push_back(field.Index);
                // One barcode showing the field is enough, so the remaining contents are not
                // searched.
                break;
            }
    // Chosen separately from the Sheet's name column: barcode columns are excluded, so that a
    // repeated value is not explained by itself, and article headings also qualify.
    int32_t nameColumn = -1;
    const auto& heads = table.Columns();
    for (size_t at = 0; at < heads.size() && nameColumn < 0; ++at) {
        if (std::find(columns.begin(), columns.end(), static_cast<int32_t>(at)) != columns.end())
            continue;
        const std::string head = TextForms::LowerInvariant(heads[at]);
        for (const char* word : {"наимен", "назван", "товар", "артикул", "name", "sku"})
            if (head.find(word) != std::string::npos) {
                nameColumn = static_cast<int32_t>(at);
                break;
            }
    }
    const char* advice = shop ? "Проверьте штрихкоды товаров в кабинете магазина." : "Проверьте штрихкоды в таблице.";
    for (int32_t column : columns)
        for (const std::vector<size_t>& rows : Repeats(sheet, column)) {
            std::string detail;
            // Names are used only if every row of the repeat has one; a single blank switches the
            // whole sentence to row numbers.
            const bool named = nameColumn >= 0 && std::all_of(rows.begin(), rows.end(), [&](size_t row) {
                                   return !sheet.Cell(row, nameColumn).empty();
                               });
            if (named) {
                static constexpr const char* words[] = {"двух", "трёх", "четырёх"};
                // Repeats never returns fewer than two rows, so the index starts at 0: two rows
                // give "двух", four give "четырёх", five are written "5".
                const std::string count = rows.size() <= 4 ? words[rows.size() - 2] : std::to_string(rows.size());
                detail = "стоит у " + count + " товаров: " +
                         ListedOf(rows.size(), [&](size_t at) { return std::string(sheet.Cell(rows[at], nameColumn)); });
            } else {
                detail = "повторяется в строках " +
                         ListedOf(rows.size(), [&](size_t at) { return sheet.Number(rows[at]); });
            }
            notes.push_back("Штрихкод " + Cut24(sheet.Cell(rows.front(), column)) + " " + detail + ". " + advice);
        }
    return notes;
}

// One sentence per text element and field, listing the rows, where Empties makes one line per row.
// The advice is always the table's, as no shop flag is passed.
std::vector<std::string> DataNotes::EmptyValueNotes(const JsonValue& label, const TableData& table) {
    std::vector<std::string> notes;
    const JsonValue* elements = label.Find("elements");
    if (!elements || !elements->IsArray() || table.Rows().empty())
        return notes;
    const Sheet sheet(label, table, false);
    for (const Content& content : sheet.Contents()) {
        if (content.Kind != "text")
            continue;
        const std::string trimmed = TextForms::TrimWhiteSpace(content.Slot);
        for (const size_t f : content.Uses) {
            const Field& field = sheet.Fields()[f];
            // A slot with just the token prints nothing when the cell is empty, so there is no
            // leftover text to warn of.
            if (trimmed == field.Token)
                continue;
            std::vector<size_t> empty;
            for (size_t row = 0; row < sheet.RowCount(); ++row)
                if (sheet.Cell(row, field.Index).empty())
                    empty.push_back(row);
            if (empty.empty())
                continue;
            // The sample shows the first affected row with its cells as they are in the table,
            // untrimmed, so its other fields carry real values.
            std::string shown = content.Slot;
            for (size_t u : content.Uses)
                shown = TextForms::ReplaceAll(shown, sheet.Fields()[u].Token,
                                              sheet.Raw(empty.front(), sheet.Fields()[u].Index));
            // One row reads "Строка 4", several read "Строки 2, 5 и 9", and past five the rest are
            // counted.
            const std::string rows =
                empty.size() == 1 ? "Строка " + sheet.Number(empty.front())
                                  : "Строки " + ListedOf(empty.size(), [&](size_t at) { return sheet.Number(empty[at]); });
            notes.push_back(rows + ": нет значения «" + field.Column + "». На этикетке будет: «" + shown +
                            "». Заполните ячейки в таблице.");
        }
    }
    return notes;
}

std::optional<std::string> DataNotes::Confirmation(std::string_view heading,
                                                   const std::vector<std::string>& notes) {
    // No value means there is nothing to ask, and the caller can go on without a dialog.
    if (notes.empty())
        return std::nullopt;
    std::string text(heading);
    for (const std::string& note : notes)
        text += "\n" + note;
    return text + "\n" + kContinue;
}

// Counts distinct rows, not lines: rows {1, 3} in one group and {3} in another give 2. A group
// covering all rows makes the answer the whole table.
int64_t DataNotes::NoteRowCount(const DataNoteGroups& groups, const TableData& table) {
    if (std::any_of(groups.begin(), groups.end(), [](const DataNoteGroup& g) { return g.AllRows(); }))
        return static_cast<int64_t>(table.Rows().size());
    std::set<int32_t> rows;
    for (const DataNoteGroup& group : groups)
        for (const DataNoteGroup::Line& line : group.Rows)
            rows.insert(line.Row);
    return static_cast<int64_t>(rows.size());
}

// Warnings leave the columns unmarked. A column named by two error groups is passed to `mark`
// twice, so the callback must bear repeats.
void DataNotes::ColumnNotes(const DataNoteGroups& groups, const std::function<void(const std::string&)>& mark) {
    for (const DataNoteGroup& group : groups)
        if (group.Error)
            for (const std::string& column : group.Columns)
                mark(column);
}

std::string_view DataNotes::RowWord(int64_t count) { return CountWords::Word(count, "строка", "строки", "строк"); }

std::optional<DataNotes::Badge> DataNotes::NoteBadge(std::string_view key, const DataNoteGroups& groups,
                                                     const TableData* table) {
    if (groups.empty())
        return std::nullopt;
    Badge badge;
    badge.Id = kBadgePrefix + std::string(key);
    // With a table the count is of distinct rows; without one there are no rows to tell apart, so
    // the lines are added up.
    if (table) {
        badge.Count = NoteRowCount(groups, *table);
    } else {
        for (const DataNoteGroup& group : groups)
            badge.Count += static_cast<int64_t>(group.Rows.size());
    }
    // One error group turns the whole badge into an error, even among warnings.
    badge.Error = std::any_of(groups.begin(), groups.end(), [](const DataNoteGroup& g) { return g.Error; });
    const std::string count = std::to_string(badge.Count);
    const std::string word(RowWord(badge.Count));
    badge.Text = "! " + count;
    badge.Tip = count + " " + word + " с замечаниями. Нажмите, чтобы посмотреть.";
    badge.Accessible = std::string(kHeading) + ": " + count + " " + word;
    return badge;
}

std::pair<std::string, std::string> DataNotes::Split(std::string_view text) {
    static constexpr std::string_view dash = " — ";
    // Searching from index 1 keeps the left part from being empty when the text opens with the
    // dash. Only the first match splits: "Строка 3 — GTIN 1 — x" gives "Строка 3" and "GTIN 1 —
    // x".
    const size_t at = text.find(dash, 1);
    if (at == std::string_view::npos)
        return {std::string(text), {}};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + dash.size()))};
}

std::string DataNotes::Subtitle(std::string_view title, int64_t count) {
    return std::string(title) + " · " + std::to_string(count) + " " + std::string(RowWord(count));
}

std::vector<DataNotes::Group> DataNotes::Popover(const DataNoteGroups& groups, bool labelOpen) {
    // Cells from outside are shown as one plain line each: no controls, no direction marks.
    static constexpr size_t kLineLimit = 300;
    std::vector<Group> out;
    for (size_t n = 0; n < groups.size(); ++n) {
        const DataNoteGroup& source = groups[n];
        Group group;
        group.Title = TextForms::PlainLine(source.Title, kLineLimit);
        group.Error = source.Error;
        // A group for all rows says so in a word, since its line count would mislead.
        group.Count = source.AllRows() ? "все" : std::to_string(source.Rows.size());
        group.Explain = source.Explain;
        group.Open = n == 0;
        // Only the first lines are built, which bounds the work for a long group; SaveText writes
        // them all.
        const size_t shown = std::min(source.Rows.size(), kShownLines);
        group.Lines.reserve(shown);
        for (size_t at = 0; at < shown; ++at) {
            const DataNoteGroup::Line& line = source.Rows[at];
            // Split comes before the cut, so each half has its own limit and a long name cannot
            // push out the explanation.
            auto [left, middle] = Split(line.Text);
            Line item{TextForms::PlainLine(left, kLineLimit), TextForms::PlainLine(middle, kLineLimit), line.Row, {}};
            // The id carries the group's index and the row, as in "show.0.12", which keeps it
            // distinct when one row is in two groups. With no open label there is nowhere to show
            // the row, so it stays empty.
            if (line.Row >= 0 && labelOpen)
                item.ShowId = std::string(kBadgePrefix) + "show." + std::to_string(n) + "." + std::to_string(line.Row);
            group.Lines.push_back(std::move(item));
        }
        if (source.Rows.size() > kShownLines)
            group.More = "И ещё " + std::to_string(source.Rows.size() - kShownLines) +
                         ". Полный список — «Сохранить список».";
        out.push_back(std::move(group));
    }
    return out;
}

std::string DataNotes::SaveText(std::string_view title, const DataNoteGroups& groups) {
    // An estimate to avoid regrowing the text; 64 leaves room for the heading line and 3 covers
    // the line breaks of each group. Being too small would cost only time.
    size_t size = title.size() + 64;
    for (const DataNoteGroup& group : groups) {
        size += group.Title.size() + group.Explain.size() + 3;
        for (const DataNoteGroup::Line& line : group.Rows)
            size += line.Text.size() + 1;
    }
    std::string text;
    text.reserve(size);
    text.append(kHeading).append(" · ").append(title).append("\n");
    for (const DataNoteGroup& group : groups) {
        text += "\n" + group.Title + "\n" + group.Explain + "\n";
        for (const DataNoteGroup::Line& line : group.Rows) {
            text += line.Text;
            text += '\n';
        }
    }
    return text;
}

std::string DataNotes::SaveName(std::string_view title) {
    // A title from a file or a link names one file in the chosen folder, never a path.
    std::string clean;
    clean.reserve(title.size());
    Utf8::ForEachCodePoint(title, [&](char32_t c) {
        // The slash and the control characters, including DEL and U+0080 to U+009F, each become
        // one dash, so "a/b" turns into "a-b". Going by code points keeps other letters whole.
        if (c == U'/' || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            clean += '-';
        else
            Utf8::Append(clean, c);
    });
    return std::string(kHeading) + " — " + clean + ".txt";
}

void DataNotes::WriteList(const std::string& chosen, std::string_view title, const DataNoteGroups& groups) {
    // An empty choice is refused before any path work, with its own error code.
    if (chosen.empty())
        throw PraloError("LOCAL_FILE_REQUIRED", "");
    // The path is checked before the text is built, and the write goes to the path the check
    // returned, not to the one passed in.
    const std::string path = Paths::ValidateSelected(chosen, true);
    Paths::AtomicUserFile(path, SaveText(title, groups), kSaveLimit);
}

}  // namespace daduz
