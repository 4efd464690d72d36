#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/DateTimeOffset.h"
#include "core/json/Json.h"
#include "data/TableData.h"
#include "integrations/goods/ShopGoods.h"

namespace daduz {

class DataLibrary;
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

    // Stores the goods under `previousId` when the library still holds it, else under a
    // new id; the id. A refusal (nothing chosen, the library's limits) changes nothing.
    static std::string Store(DataLibrary& library, DaduzSourcesFile& sources, std::string_view key,
                             std::string_view connectorTitle, const std::string& marketTitle,
                             const std::vector<IntegrationProduct>& cards, const ShopChoice& choice,
                             const std::optional<std::string>& previousId,
                             const DateTimeOffset& now);
};

}  // namespace daduz
