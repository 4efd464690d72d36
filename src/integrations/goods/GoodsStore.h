#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/DateTimeOffset.h"
#include "core/json/Json.h"
#include "data/DataLibrary.h"
#include "data/TableData.h"
#include "integrations/goods/ShopGoods.h"

namespace daduz {

class DaduzSourcesFile;

// Chosen goods as a data set of the data library, and the choice kept beside it in the
// label sources file so a later load applies it again.
class GoodsStore {
  public:
    static constexpr const char* kSourcePath = "integrations";

    // The chosen fields as columns, one row per chosen card, source rows 2, 3, …
    static TableData Table(const std::vector<IntegrationProduct>& rows,
                           const std::vector<std::string>& fields);
    static TableData Table(const std::vector<IntegrationProduct>& cards, const std::vector<ShopRow>& rows,
                           const std::vector<std::string>& fields);
    // "variantKeys", "service", "fields", "updated", "products", "off", "barcodes", in this
    // order; "off" and "barcodes" only for products among `products`, sorted by key.
    static JsonValue Entry(std::string_view key, const std::vector<ShopProduct>& products,
                           const ShopChoice& choice, const DateTimeOffset& updated);
    // `data` with the entry of `newId` written and, when `previousId` differs, the entry of
    // `previousId` gone and every label whose main was it re-pointed to `newId`.
    static JsonValue WithEntry(JsonValue data, const std::optional<std::string>& previousId,
                               const std::string& newId, JsonValue entry);
    // "В окне «Товары и характеристики — " + title + "» выберите хотя бы один товар."
    static std::string NothingChosen(std::string_view connectorTitle);

    // What a store needs of the goods alone, worked out on any thread: the file of the
    // chosen rows as a checked table, and the choice's entry for the sources file.
    struct Staged {
        std::shared_ptr<const DataLibrary::Staged> file;
        JsonValue entry;
        // The chosen products without a barcode picked.
        int64_t missing = 0;
    };
    // Refuses with NothingChosen when no row is chosen. The table is let go on the pool
    // once its file is made.
    // With the library's folder, the data set's file is written there for `id` (empty: a
    // new one) as DataLibrary::Stage does.
    static Staged Stage(std::string_view key, std::string_view connectorTitle,
                        const std::vector<IntegrationProduct>& cards, const ShopChoice& choice,
                        const DateTimeOffset& now, const std::string& folder = {}, std::string id = {});
    // The staged goods into the library and the sources file, on the thread that owns
    // them: under `previousId` when the library still holds it, else under a new id; the
    // id. A refusal (the library's limits, a record changed meanwhile) changes nothing.
    // `retired`: the files the store retired are left to the caller (DataLibrary::RemoveRetired).
    static std::string Apply(DataLibrary& library, DaduzSourcesFile& sources, const Staged& staged,
                             const std::string& marketTitle, const std::optional<std::string>& previousId,
                             std::vector<JsonValue>* retired = nullptr);

    // Stage and Apply at once.
    static std::string Store(DataLibrary& library, DaduzSourcesFile& sources, std::string_view key,
                             std::string_view connectorTitle, const std::string& marketTitle,
                             const std::vector<IntegrationProduct>& cards, const ShopChoice& choice,
                             const std::optional<std::string>& previousId,
                             const DateTimeOffset& now);
};

}  // namespace daduz
