#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "integrations/base/IntegrationRecords.h"

namespace daduz {

// Which goods of a shop go onto labels and which barcode prints for a product with several.
// Keys are product keys (ShopGoods::Key); all three collections compare ordinally.
struct ShopChoice {
    std::vector<std::string> Fields;  // the chosen fields, in column order
    std::set<std::string> Off;        // products switched off; every other one is chosen
    std::map<std::string, std::string> Barcodes;  // product key → the barcode picked
    // Read from an entry written before product keys took the size from the
    // characteristics: its keys are the article and the raw size.
    bool LegacyKeys = false;

    bool operator==(const ShopChoice&) const = default;
};

// The cards of one article and size: the variants of one product.
struct ShopProduct {
    std::string Key;
    std::string Article;  // of its first card
    std::string Title;    // of its first card
    std::vector<std::string> Barcodes;  // distinct, non-empty, in card order
    std::vector<size_t> Cards;          // indices into the loaded cards, in load order
};

// A row a choice makes: the card it takes, and whether its barcode is left empty because
// the product still needs a pick.
struct ShopRow {
    size_t Card = 0;
    bool NoBarcode = false;
};

// (option key, caption) of the barcode pick by prefix.
using ShopBulkOption = std::pair<std::string, std::string>;

// What the shop fields dialog says under its tabs and whether it may save.
struct ShopFieldsCheck {
    std::string Problem;  // empty for none
    bool CanSave = false;
};

// A shop's goods as label data, without a toolkit: products and their keys, the values of
// the goods fields, the fields offered and chosen by default, the rows a choice makes and
// the barcode pick by prefix.
class ShopGoods {
  public:
    static constexpr char kUnit = '\x1F';
    // The standard goods fields, in this order; the first is never offered.
    static const std::vector<std::string>& StandardFields();
    static constexpr size_t kMostDefaultProperties = 4;

    // Article, U+001F and the size value (GoodsValue of "Размер").
    static std::string Key(const IntegrationProduct& card);
    // The key cards had before the size came from the characteristics: the raw Size.
    static std::string LegacyKey(const IntegrationProduct& card);
    static std::string GoodsValue(const IntegrationProduct& card, std::string_view field);
    // A field read from many cards: which value it is, decided once rather than per card.
    class FieldReader {
      public:
        explicit FieldReader(std::string_view field);
        // The characteristics the field was last looked up in, and what it found there:
        // the sizes of one card share theirs, and a run of them is looked up once. Valid
        // while the cards read through it are.
        struct Memo {
            const void* properties = nullptr;
            const std::string* value = nullptr;
            bool set = false;
        };
        // GoodsValue of the field, without a copy; empty when the card has none.
        std::string_view Of(const IntegrationProduct& card, Memo* memo = nullptr) const;

      private:
        enum class Kind { Service, Article, Title, Barcode, Size, Color, Property };
        Kind kind_;
        std::string name_;
    };

    // One product per key, in the order keys first appear.
    static std::vector<ShopProduct> Products(const std::vector<IntegrationProduct>& cards);
    // "" without barcodes, the only one, the picked one when it is among them; none when a
    // pick is still needed.
    static std::optional<std::string> Barcode(const ShopProduct& product,
                                              const std::map<std::string, std::string>& picked);
    // A legacy choice moved to the current keys of these cards; any other as it is.
    static ShopChoice VariantChoices(const std::vector<IntegrationProduct>& cards, ShopChoice choice);
    // One card per chosen product: the first with its barcode, or a copy of the first with
    // an empty barcode while a pick is needed (counted in `missing`).
    static std::vector<IntegrationProduct> Chosen(const std::vector<IntegrationProduct>& cards,
                                                  const ShopChoice& choice, int64_t& missing);
    static std::vector<IntegrationProduct> Chosen(const std::vector<ShopProduct>& products,
                                                  const std::vector<IntegrationProduct>& cards,
                                                  const ShopChoice& choice, int64_t& missing);
    // The same rows as indices into the cards, without copying them.
    static std::vector<ShopRow> ChosenRows(const std::vector<ShopProduct>& products,
                                           const std::vector<IntegrationProduct>& cards,
                                           const ShopChoice& choice, int64_t& missing);
    // The same rows straight from the cards, without the products' records (a store of a
    // whole shop): with the products counted and the keys the choice names among them.
    struct Rows {
        std::vector<ShopRow> Chosen;
        int64_t Missing = 0;
        size_t Products = 0;
        std::set<std::string> Named;  // product keys the choice switches off or picks for
    };
    static Rows RowsOf(const std::vector<IntegrationProduct>& cards, const ShopChoice& choice);

    // The standard fields but "Площадка", then the characteristics that are neither standard
    // names nor technical, by the number of cards carrying them, then by name.
    static std::vector<std::string> AllFields(const std::vector<IntegrationProduct>& cards);
    // A name with "json", "rich" or "html" in any case, or a first non-empty value
    // (leading white space removed) that begins with "{" or "[", or with "<" and has ">".
    static bool Technical(const std::vector<IntegrationProduct>& cards, std::string_view name);
    // "Артикул", "Название", "Цвет", "Штрихкод", then at most four offered characteristics
    // that at least half of the cards carry, in offered order.
    static std::vector<std::string> DefaultFields(const std::vector<std::string>& offered,
                                                  const std::vector<IntegrationProduct>& cards);

    // Needs a barcode: chosen, and Barcode gives none.
    static bool Needs(const ShopProduct& product, const ShopChoice& choice);

    static std::vector<ShopBulkOption> BulkOptions(const std::vector<ShopProduct>& products);
    static bool BulkMatch(std::string_view barcode, std::string_view option);
    // Products with several barcodes and none effective, switched off or not, that have
    // exactly one matching barcode get it picked; how many did.
    static int64_t ApplyBulk(const std::vector<ShopProduct>& products,
                             std::map<std::string, std::string>& picked, std::string_view option);

    // The genitive after "для" and a number: "товара" for 1, 21, 31…, "товаров" otherwise.
    static std::string_view GoodsWord(int64_t count);
    // The search of the goods: the trimmed filter within the article, else the title, case
    // folded (root rules). An empty filter finds everything.
    static bool Finds(const ShopProduct& product, std::string_view filter);
    // The folded form Finds compares; for a filter typed once and many products.
    static std::u16string Folded(std::string_view text);
    static bool FindsFolded(const ShopProduct& product, const std::u16string& folded);

    // The shop fields dialog: no product chosen, then barcodes still to pick, then label
    // columns among the offered fields left unchosen (saving stays possible for those).
    static ShopFieldsCheck Check(int64_t chosenProducts, int64_t needing, size_t chosenFields,
                                 const std::vector<std::string>& usedColumns,
                                 const std::vector<std::string>& offered,
                                 const std::set<std::string>& chosen);
    // "Выбрано n из m".
    static std::string Counted(int64_t chosen, int64_t all);
    // The offered fields that are chosen, in offered order.
    static std::vector<std::string> InOrder(const std::vector<std::string>& offered,
                                            const std::set<std::string>& chosen);
};

}  // namespace daduz
