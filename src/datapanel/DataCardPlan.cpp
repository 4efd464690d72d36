/*
 * Builds the data card of one chosen element, and separately the offer for its field menu, from
 * one set of inputs that it only reads. Build finds the element and its slot, tags the fields used
 * there, and returns early with a partial card when data is still loading, the source has a
 * problem or the value cannot be made. Otherwise it resolves the document with the preview row and
 * sample codes and reads the slot back from the result. A barcode's value is then encoded as a
 * trial to get the verdict.
 */
#include "datapanel/DataCardPlan.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "barcode/BarcodeRules.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "core/json/ValueRules.h"
#include "data/TableData.h"
#include "data/TableJoin.h"
#include "datapanel/FieldSummaries.h"
#include "datapanel/FieldUsers.h"
#include "datapanel/GtinColumns.h"
#include "datapanel/SourceCards.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {

namespace {

using S = ValueRules;

// False for no table and for a table without rows alike; the code below reads a row only after
// this holds.
bool Rows(const TableData* table) { return table && !table->Rows().empty(); }

bool HasColumn(const TableData* table, const std::string& column) {
    if (!table)
        return false;
    const auto& columns = table->Columns();
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// The failures a broken value gives: anything else is a fault of the program.
template <class F>
std::optional<std::string> Guarded(F&& f) {
    // No value means that f ran to its end; a text is the message of the failure. Other exception
    // types pass through to the caller.
    try {
        f();
        return std::nullopt;
    } catch (const PraloError& e) {
        return R::Error(&e);
    } catch (const InvalidDataError& e) {
        return R::Error(&e);
    } catch (const std::invalid_argument& e) {
        return R::Error(&e);
    }
}

// The GTIN of the preview row when the table has a GTIN column, else the field's own.
std::string FieldGtin(const DataCardPlan::Inputs& in, const JsonValue& field) {
    // Once the table has a GTIN column its cell decides, even when empty. The field's own GTIN
    // serves only without rows or without such a column (a negative index).
    if (Rows(in.Table))
        if (const int32_t column = GtinColumns::TableGtinIndex(*in.Table); column >= 0)
            return GtinColumns::RowGtin(*in.Table, in.Row, column);
    return DocumentFields::Gtin(field);
}

std::string RowArticle(const DataCardPlan::Inputs& in) {
    if (!Rows(in.Table))
        return {};
    return FieldUsers::Article(TableJoin::RowValues(*in.Table, in.Row)).value_or("");
}

DataCards::Source CodesSource(const DataCardPlan::Inputs& in, const JsonValue& field) {
    const std::string gtin = FieldGtin(in, field);
    std::string name;
    int64_t free = 0;
    int64_t loaded = 0;
    // The label's rows are asked first. A GTIN taken from the table need not be among them, so the
    // store's products are searched next, and the first match counts.
    const auto row = std::find_if(in.Codes.begin(), in.Codes.end(),
                                  [&gtin](const DaduzCodes::Row& r) { return r.Gtin == gtin; });
    if (row != in.Codes.end()) {
        name = row->Name;
        free = row->Free;
        loaded = row->Loaded;
    } else {
        for (const HonestProduct& product : in.Products)
            if (product.Gtin == gtin) {
                // The store's placeholder name is turned into an empty one, so that the GTIN
                // replaces it below.
                name = product.Name == "Название не указано" ? std::string() : product.Name;
                free = product.Free;
                loaded = product.Loaded;
                break;
            }
    }
    if (name.empty())
        name = gtin;
    return DataCards::Codes(name, free, loaded, RowArticle(in));
}

// The order of the checks matters: HasColumn is false for a null table as well, so without the
// earlier test an unreadable source would be reported as a missing column.
DataCards::Source ColumnSource(const DataCardPlan::Inputs& in, const std::string& column) {
    if (!in.HasSource)
        return DataCards::NoSource(column);
    if (!in.Table)
        return DataCards::Unreadable(in.SourceName);
    if (!HasColumn(in.Table, column))
        return DataCards::MissingColumn(in.SourceName, column);
    const auto joined = in.JoinMap.find(column);
    // A joined column is credited to the set it came from, by the set's name or, when it has none
    // on record, by its id; any other column belongs to the main source.
    if (joined != in.JoinMap.end()) {
        const auto name = in.SetNames.find(joined->second);
        return DataCards::Column(column, name == in.SetNames.end() ? joined->second : name->second,
                                 DataCards::Origin::Joined, in.Row);
    }
    return DataCards::Column(column, in.SourceName,
                             in.Market ? DataCards::Origin::Market : DataCards::Origin::Table, in.Row);
}

// Build hands this over inside a callback, so the list is copied only if the summary asks for it.
std::vector<HonestProduct> Products(const DataCardPlan::Inputs& in) { return in.Products; }

}  // namespace

// The pointer leads into the given document and is good only while that document lives unchanged.
// Entries that are not objects are passed over, and of equal ids the first wins.
const JsonValue* DataCardPlan::Element(const JsonValue& document, std::string_view id) {
    const JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray())
        return nullptr;
    for (const JsonValue& e : elements->Items())
        if (e.IsObject() && S::S(e, "id") == id)
            return &e;
    return nullptr;
}

// The result follows the document's field list, not the places of the tokens: a value with B
// before A still gives A, B when the list has A first. A field used twice is listed once, and one
// without a name is left out.
std::vector<const JsonValue*> DataCardPlan::UsedFields(const JsonValue& document, std::string_view value) {
    std::vector<const JsonValue*> used;
    for (const JsonValue* field : DocumentFields::List(document)) {
        const std::string name = S::S(*field, "name");
        if (!name.empty() && value.find(DocumentFields::Token(name)) != std::string_view::npos)
            used.push_back(field);
    }
    return used;
}

std::optional<DataCardPlan::Card> DataCardPlan::Build(const Inputs& in) {
    // None means there is no card to show: no document or id, no such element, or an element
    // without a slot for fields.
    if (!in.Document || in.ElementId.empty())
        return std::nullopt;
    const JsonValue* element = Element(*in.Document, in.ElementId);
    if (!element)
        return std::nullopt;
    const std::optional<std::string_view> slot = DocumentFields::Slot(*element);
    if (!slot)
        return std::nullopt;
    Card card;
    card.Slot = std::string(*slot);
    const bool barcode = card.Slot == "barcodeValue";
    card.AddTip = std::string("Вставить поле: дату, счётчик, «годен до», столбец") +
                  (barcode ? ", код «Честного знака»" : "");
    const std::vector<const JsonValue*> used = UsedFields(*in.Document, S::S(*element, card.Slot));
    std::vector<std::string> kinds;
    bool columnUsed = false;
    bool honestUsed = false;
    for (const JsonValue* field : used) {
        Tag tag;
        tag.FieldId = S::S(*field, "id");
        tag.Kind = S::S(*field, "kind");
        // Grows in step with used, because the index found by Leading over kinds is applied to
        // used below.
        kinds.push_back(tag.Kind);
        const bool column = DocumentFields::IsColumn(*field);
        const bool honest = DocumentFields::IsHonestSign(*field);
        columnUsed = columnUsed || column;
        honestUsed = honestUsed || honest;
        // A column is missing only once the table is known to lack it.
        tag.Missing = column && !in.TableLoading && (!in.Table || !HasColumn(in.Table, S::S(*field, "column")));
        // Plain marks a field that is neither a column nor a marking code.
        tag.Plain = !column && !honest;
        tag.Text = column ? S::S(*field, "column") : S::S(*field, "name");
        if (honest)
            tag.Icon = "source-honest";
        else if (column)
            tag.Icon = in.HasSource ? SourceCards::Icon(in.Market) : "source-file";
        else if (!tag.Plain)
            tag.Icon = "field-mapping";
        card.Tags.push_back(std::move(tag));
    }
    // A value without fields needs no source, preview or verdict: the card carries just its slot
    // and tip.
    if (used.empty())
        return card;
    // What is still being read decides the source, the value and the verdict: none of them
    // is shown until it is in (a shortage of codes while the store loads would be false).
    // Marking codes take their GTIN from the table's row too.
    if (in.TableLoading && (columnUsed || honestUsed)) {
        card.Loading = DataCards::kTableReading;
        return card;
    }
    if (in.CodesLoading && honestUsed) {
        card.Loading = DataCards::kCodesReading;
        return card;
    }

    if (Rows(in.Table)) {
        // The row asked for may lie outside the table: with 5 rows, 12 becomes 4 and -1 becomes 0.
        // An empty table must not get here, as its upper bound would be -1, below the lower one.
        card.Rows = static_cast<int64_t>(in.Table->Rows().size());
        card.Row = std::clamp<int32_t>(in.Row, 0, static_cast<int32_t>(card.Rows - 1));
    }
    if (Rows(in.Table) && columnUsed) {
        const std::map<std::string, std::string> values = TableJoin::RowValues(*in.Table, card.Row);
        // RowValues gives a map sorted by column name; the pager text gets the values in the
        // table's own column order.
        std::vector<std::string> ordered;
        for (const std::string& column : in.Table->Columns())
            if (const auto v = values.find(column); v != values.end())
                ordered.push_back(v->second);
        card.Pager = DataCards::PagerText(card.Row, card.Rows, RowArticle(in), ordered);
    }

    // One field speaks for the whole card as its source. The early return on an empty used makes
    // the index valid here.
    const JsonValue& leading = *used[static_cast<size_t>(DataCards::Leading(kinds))];
    const bool leadingHonest = DocumentFields::IsHonestSign(leading);
    if (DocumentFields::IsColumn(leading))
        card.Source = ColumnSource(in, S::S(leading, "column"));
    else if (leadingHonest)
        card.Source = CodesSource(in, leading);
    else
        card.Source = DataCards::Other(
            S::S(leading, "name"),
            FieldSummaries::Summary(leading, in.Moment, {in.Counters, [&in] { return Products(in); }}));
    // With a missing column or an unreadable table there is no value to preview, so the card ends
    // with the problem.
    if (!card.Source.Problem.empty())
        return card;

    std::string value;
    // The steps that may fail on a broken value run inside Guarded. The value is assigned last, so
    // it stays empty when one of them throws.
    const std::optional<std::string> failed = Guarded([&] {
        // The row goes into a new document, and the rest of the preview is made from it; the label
        // itself stays as it was.
        const JsonValue base = Rows(in.Table) ? TableJoin::WithRow(*in.Document, *in.Table, card.Row)
                                              : *in.Document;
        // Filled for all marking-code fields of the document, not just this element's, since Fix
        // and Resolve work on the whole document.
        std::map<std::string, std::string> samples;
        for (const JsonValue* field : DocumentFields::List(base)) {
            if (!DocumentFields::IsHonestSign(*field))
                continue;
            const std::string gtin = FieldGtin(in, *field);
            // The product's first free code is preferred. Without one a sample is made, from the
            // GTIN found above only if it has 14 characters: a 13-character cell falls back to the
            // field's own GTIN.
            if (const auto free = in.FirstFree.find(gtin); free != in.FirstFree.end() && !free->second.empty())
                samples[S::S(*field, "id")] = free->second;
            else
                samples[S::S(*field, "id")] =
                    DocumentFields::HonestSample(gtin.size() == 14 ? gtin : DocumentFields::Gtin(*field));
        }
        // Marking codes are put in before dates, counters and the like are resolved. For a field
        // without a sample the callback gives none, and when Fix returns nothing the document goes
        // on as it is.
        const std::optional<JsonValue> fixed = DocumentFields::Fix(
            base, [&samples](const JsonValue& field) -> std::optional<std::string> {
                const auto found = samples.find(S::S(field, "id"));
                if (found == samples.end())
                    return std::nullopt;
                return found->second;
            });
        const JsonValue& baked = fixed ? *fixed : base;
        const std::optional<JsonValue> resolved = DocumentFields::Resolve(baked, in.Moment, in.Counters);
        const JsonValue& done = resolved ? *resolved : baked;
        // Looked up again by id, because element points into the original document, where the slot
        // still holds tokens.
        if (const JsonValue* shown = Element(done, in.ElementId))
            value = S::S(*shown, card.Slot);
    });
    if (failed) {
        card.Failure = DataCards::Unavailable(*failed);
        return card;
    }
    // Only the card gets the form made for display; the code parts and the trial encoding below
    // use the raw value.
    card.Value = DataCards::Shown(value);
    if (!barcode)
        return card;
    if (leadingHonest)
        card.Parts = DataCards::CodeParts(value).value_or(std::vector<DataCards::CodePart>{});
    // The trial needs an element that holds the resolved value, so a copy is changed and the
    // label's own element is left alone.
    JsonValue copy = *element;
    copy.Set("barcodeValue", JsonValue::String(value));
    const std::optional<std::string> refused = Guarded([&] {
        // The policy may give a different element to encode; without one the copy is used. The
        // encoded result is dropped, as only a refusal by exception matters.
        const std::optional<JsonValue> shown = BarcodePolicy::Shown(copy);
        BarcodeRules::Encode(shown ? *shown : copy);
    });
    if (refused) {
        // The refusal names a row only when a column feeds the value. The index counts from 0.
        std::optional<int64_t> row;
        if (in.Table && columnUsed)
            row = card.Row;
        card.Check = Verdict{false, DataCards::Failed(row, *refused)};
    } else {
        // A view into value, which outlives the call to Passed. It is set only when a marking code
        // leads the card.
        std::optional<std::string_view> code;
        if (leadingHonest)
            code = value;
        card.Check = Verdict{true, DataCards::Passed(BarcodePolicy::Title(S::S(*element, "kind")), code)};
    }
    return card;
}

FieldPicks::Offer DataCardPlan::MenuOffer(const Inputs& in, const std::vector<std::string>& extras) {
    FieldPicks::Offer offer;
    // Without a source or a table that has been read, main stays unset and joined empty, so no
    // columns are offered.
    if (in.HasSource && in.Table) {
        FieldPicks::Table main{in.SourceName, {}};
        // Columns brought by a join are kept out of the main group and listed under their set
        // below. A joined column whose set is not in extras is offered in neither.
        for (const std::string& column : in.Table->Columns())
            if (!in.JoinMap.count(column))
                main.columns.push_back(column);
        offer.main = std::move(main);
        // The groups follow the order of extras, and a set without columns in the table still gets
        // its empty group.
        for (const std::string& extra : extras) {
            const auto name = in.SetNames.find(extra);
            FieldPicks::Table table{name == in.SetNames.end() ? extra : name->second, {}};
            for (const std::string& column : in.Table->Columns())
                if (const auto by = in.JoinMap.find(column); by != in.JoinMap.end() && by->second == extra)
                    table.columns.push_back(column);
            offer.joined.push_back(std::move(table));
        }
    }
    // A GTIN column settles the codes by the preview row: one item, or none when the cell gives no
    // GTIN. The label's own list is not offered in either case.
    if (Rows(in.Table))
        if (const int32_t column = GtinColumns::TableGtinIndex(*in.Table); column >= 0) {
            const std::string gtin = GtinColumns::RowGtin(*in.Table, in.Row, column);
            if (!gtin.empty())
                offer.honest.push_back(FieldPicks::Honest(gtin));
            return offer;
        }
    for (const DaduzCodes::Row& row : in.Codes) {
        // Reached only without a GTIN column. The label's rows are offered in order until the menu
        // holds kMaxCodeItems of them; the rest are left out.
        if (offer.honest.size() >= kMaxCodeItems)
            break;
        offer.honest.push_back(FieldPicks::Honest(row.Gtin, row.Name.empty() ? row.Gtin : row.Name));
    }
    return offer;
}

}  // namespace daduz
