/*
 * Turns a shop's loaded cards and the user's choice into a library table plus a JSON entry that
 * records the choice, and writes both. Stage does the part that needs no library object: it
 * settles the choice's keys, picks the rows, fills the table and makes the entry. Apply then reads
 * the sources file, puts the staged table into the library and saves the entry under the id the
 * library gave. That order matters because the id is known only once the record is stored. Store
 * runs the two steps in one call.
 */
#include "integrations/goods/GoodsStore.h"

#include <set>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataLibrary.h"

namespace daduz {

TableData GoodsStore::Table(const std::vector<IntegrationProduct>& rows,
                            const std::vector<std::string>& fields) {
    // One ShopRow per card in the given order, so this overload shares the cell filling of the one
    // below.
    std::vector<ShopRow> all(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        all[i].Card = i;
    return Table(rows, all, fields);
}

// `rows` picks cards by index into `cards`, unchecked here, so both must come from the same load.
// The order of `fields` is the order of the columns.
TableData GoodsStore::Table(const std::vector<IntegrationProduct>& cards, const std::vector<ShopRow>& rows,
                            const std::vector<std::string>& fields) {
    std::vector<TableData::Row> cells;
    cells.reserve(rows.size());
    TableData::Numbers sourceRows;
    sourceRows.reserve(rows.size());
    // Each field's value is found the same way for every card: decided once.
    std::vector<ShopGoods::FieldReader> readers;
    // One memo per field: a memo does not record which property it holds, so sharing one between
    // fields would hand a column another column's value.
    std::vector<ShopGoods::FieldReader::Memo> memos(fields.size());
    std::vector<bool> barcode;
    readers.reserve(fields.size());
    for (const std::string& field : fields) {
        readers.emplace_back(field);
        barcode.push_back(field == "Штрихкод");
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        TableData::Row& row = cells.emplace_back();
        row.reserve(fields.size());
        const IntegrationProduct& card = cards[rows[i].Card];
        // A NoBarcode row stands for a product whose barcode is undecided: its barcode cell is
        // left blank although the card may have one, and its other cells are read as usual.
        for (size_t f = 0; f < readers.size(); ++f)
            row.emplace_back(rows[i].NoBarcode && barcode[f] ? std::string_view() : readers[f].Of(card, &memos[f]));
        // Past the library's row limit the table's own check refuses it.
        sourceRows.push_back(static_cast<int32_t>(std::min<size_t>(i + 2, INT32_MAX)));
    }
    return TableData::Make(fields, std::move(cells), std::move(sourceRows));
}

namespace {

// The entry of `products` products, of which `present` are the keys the choice names.
template <class Present>
JsonValue EntryOf(std::string_view key, size_t products, const Present& present, const ShopChoice& choice,
                  const DateTimeOffset& updated) {
    // The order of the Set calls is the order of the members promised in the header.
    JsonValue entry = JsonValue::MakeObject();
    entry.Set("variantKeys", JsonValue::Bool(true));
    entry.Set("service", JsonValue::String(std::string(key)));
    JsonValue fields = JsonValue::MakeArray();
    for (const std::string& field : choice.Fields)
        fields.Push(JsonValue::String(field));
    entry.Set("fields", std::move(fields));
    entry.Set("updated", JsonValue::String(updated.Text()));
    // Counts the products of the whole load, switched off or not.
    entry.Set("products", JsonValue::Integer(static_cast<int64_t>(products)));
    JsonValue off = JsonValue::MakeArray();
    // Keys whose product is not in this load are dropped here and from the barcodes below, so the
    // entry does not collect stale keys.
    for (const std::string& product : choice.Off)  // a std::set: ordinal order
        if (present.contains(product))
            off.Push(JsonValue::String(product));
    entry.Set("off", std::move(off));
    JsonValue barcodes = JsonValue::MakeObject();
    for (const auto& [product, barcode] : choice.Barcodes)
        if (present.contains(product))
            barcodes.Set(product, JsonValue::String(barcode));
    entry.Set("barcodes", std::move(barcodes));
    return entry;
}

}  // namespace

// The choice must already use variant keys, since the entry is marked so without converting it.
JsonValue GoodsStore::Entry(std::string_view key, const std::vector<ShopProduct>& products,
                            const ShopChoice& choice, const DateTimeOffset& updated) {
    // Only the keys the choice names are looked up, so a shop of many products with
    // nothing switched off costs no set of its keys.
    std::set<std::string_view> named;
    for (const std::string& key : choice.Off)
        named.insert(key);
    for (const auto& [key, barcode] : choice.Barcodes)
        named.insert(key);
    // Both sets hold views into `choice` and `products`, which outlive them, so no key is copied.
    std::set<std::string_view> present;
    for (const ShopProduct& product : products)
        if (named.contains(product.Key))
            present.insert(product.Key);
    return EntryOf(key, products.size(), present, choice, updated);
}

JsonValue GoodsStore::WithEntry(JsonValue data, const std::optional<std::string>& previousId,
                                const std::string& newId, JsonValue entry) {
    if (!data.IsObject())
        data = DaduzSourcesFile::EmptyDaduzData();
    if (!data.Find("markets") || !data.Find("markets")->IsObject())
        data.Set("markets", JsonValue::MakeObject());
    // This reference points into `data`. Below it no member is added to `data` itself, only to or
    // from `markets`.
    JsonValue& markets = *data.Find("markets");
    // With previous id "a" and new id "b", the market "a" is removed and a label whose main is "a"
    // now names "b". With equal ids, or no previous one, only the entry is written.
    if (previousId && *previousId != newId) {
        markets.Remove(*previousId);
        if (JsonValue* labels = data.Find("labels"); labels && labels->IsObject())
            for (JsonMember& label : labels->Members()) {
                JsonValue* main = label.second.IsObject() ? label.second.Find("main") : nullptr;
                if (main && main->IsString() && main->AsString() == *previousId)
                    *main = JsonValue::String(newId);
            }
    }
    markets.Set(newId, std::move(entry));
    return data;
}

std::string GoodsStore::NothingChosen(std::string_view connectorTitle) {
    return "В окне «Товары и характеристики — " + std::string(connectorTitle) +
           "» выберите хотя бы один товар.";
}

GoodsStore::Staged GoodsStore::Stage(std::string_view key, std::string_view connectorTitle,
                                     const std::vector<IntegrationProduct>& cards, const ShopChoice& given,
                                     const DateTimeOffset& now, const std::string& folder, std::string id) {
    // Converted before anything else because EntryOf writes the keys as they stand and marks them
    // as variant keys.
    const ShopChoice choice = ShopGoods::VariantChoices(cards, given);
    // The rows without the products' records: a whole shop is grouped once, into nothing
    // that must be freed again product by product.
    const ShopGoods::Rows rows = ShopGoods::RowsOf(cards, choice);
    // Checked before the table and its file are made, so a refused choice leaves no file behind.
    if (rows.Chosen.empty())
        throw InvalidDataError(NothingChosen(connectorTitle));
    TableData table = Table(cards, rows.Chosen, choice.Fields);
    // The entry takes the product count and the named keys that RowsOf gathered on its single
    // pass, so the cards are not grouped again.
    Staged staged{std::make_shared<const DataLibrary::Staged>(DataLibrary::Stage(table, folder, std::move(id))),
                  EntryOf(key, rows.Products, rows.Named, choice, now), rows.Missing};
    // The table is a block per row and per long cell: once its file is made, freeing them
    // is nothing the store waits for.
    Executor::Pool().Post([held = std::make_shared<TableData>(std::move(table))]() mutable { held.reset(); });
    return staged;
}

std::string GoodsStore::Apply(DataLibrary& library, DaduzSourcesFile& sources, const Staged& staged,
                              const std::string& marketTitle, const std::optional<std::string>& previousId,
                              std::vector<JsonValue>* retired) {
    // Read before anything is written: a file that cannot be read refuses the store.
    JsonValue data = sources.ReadCopySourceRecords();
    // When the library no longer holds the previous id there is no record to replace; the new
    // record gets another id and WithEntry moves the labels to it.
    const std::optional<JsonValue> existing =
        previousId ? library.Find(*previousId) : std::optional<JsonValue>();
    // The batch has a single entry, so the front record is the one just stored.
    const JsonValue record =
        library.PutMany({DataLibrary::Entry{std::nullopt, kSourcePath, marketTitle, existing, staged.file}}, retired)
            .front();
    const std::string id = record.Find("id")->AsString();
    data = WithEntry(std::move(data), previousId, id, staged.entry);
    // A failed save comes back as text and is thrown here as an IoError.
    if (const std::optional<std::string> failure = sources.SaveDaduzData(data))
        throw IoError(*failure);
    return id;
}

std::string GoodsStore::Store(DataLibrary& library, DaduzSourcesFile& sources, std::string_view key,
                              std::string_view connectorTitle, const std::string& marketTitle,
                              const std::vector<IntegrationProduct>& cards, const ShopChoice& given,
                              const std::optional<std::string>& previousId,
                              const DateTimeOffset& now) {
    // Stage runs as an argument, so its refusal is thrown before Apply touches the library or the
    // sources file.
    return Apply(library, sources, Stage(key, connectorTitle, cards, given, now), marketTitle, previousId);
}

}  // namespace daduz
