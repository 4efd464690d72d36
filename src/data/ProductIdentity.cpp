/*
 * Recognises product columns by their headers, reads a table row into a Variant and decides
 * whether two descriptions can mean the same product. VariantColumns sorts the columns by kind
 * once, when it is built, and its readers then use those indexes on each row. Cells are mostly
 * kept raw and are trimmed and case-folded when compared. Card codes from several columns travel
 * as one packed text, which PackCards writes and Cards takes apart. An empty field means unknown
 * and contradicts nothing, and FillFrom can complete it from another Variant.
 */
#include "data/ProductIdentity.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "core/base/TextForms.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {
namespace {

const std::unordered_map<std::string_view, ProductColumnKind>& HeaderWords() {
    using K = ProductColumnKind;
    // Keys must be lower case and without outer spaces, because ColumnIdentity brings a header to
    // that form before the lookup; a key with a capital would not be found. The views point at
    // literals, which live as long as the program.
    static const std::unordered_map<std::string_view, ProductColumnKind> words = {
        {"sku", K::Sku},
        {"article", K::Sku},
        {"артикул", K::Sku},
        {"offer_id", K::Sku},
        {"card", K::Card},
        {"card id", K::Card},
        {"card_id", K::Card},
        {"card code", K::Card},
        {"nmid", K::Card},
        {"nm_id", K::Card},
        {"product id", K::Card},
        {"product_id", K::Card},
        {"product code", K::Card},
        {"id товара", K::Card},
        {"код товара", K::Card},
        {"код карточки", K::Card},
        {"name", K::Name},
        {"product", K::Name},
        {"product name", K::Name},
        {"товар", K::Name},
        {"название", K::Name},
        {"наименование", K::Name},
        {"название товара", K::Name},
        {"наименование товара", K::Name},
        {"size", K::Size},
        {"размер", K::Size},
        {"color", K::Color},
        {"colour", K::Color},
        {"цвет", K::Color},
        {"barcode", K::Barcode},
        {"штрихкод", K::Barcode},
        {"supplier", K::Supplier},
        {"supplierid", K::Supplier},
        {"supplier_id", K::Supplier},
        {"поставщик", K::Supplier},
        {"код поставщика", K::Supplier},
        {"marketplace", K::Marketplace},
        {"маркетплейс", K::Marketplace},
        {"площадка", K::Marketplace},
    };
    return words;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One non-ASCII byte sends the whole text through the general conversion; plain ASCII needs only
// the loop.
std::string Upper(std::string_view text) {
    if (IsAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    return TextForms::UpperInvariant(text);
}

// The running seed takes part in each step, so the order of the fields counts: the same texts
// under other fields generally give another hash.
void HashIn(size_t& seed, std::string_view text) {
    seed ^= std::hash<std::string_view>{}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

// Returns a view into the caller's text, which has to outlive it. Bytes that do not decode end the
// trimming at that side and stay in the result.
std::string_view ProductIdentity::Trim(std::string_view text) {
    // Most cells are ASCII; the general path decodes code points at both ends.
    size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        const size_t n = Utf8::Decode(text, begin, c);
        if (n == 0 || !TextScan::IsWhiteSpace(c))
            break;
        begin += n;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        // Steps back over UTF-8 continuation bytes to the start of the last character. For U+2003,
        // the bytes E2 80 83, it moves from 83 to E2. It does not pass `begin`, so the front
        // already trimmed is left alone.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        char32_t c = 0;
        const size_t n = Utf8::Decode(text, start, c);
        if (n == 0 || !TextScan::IsWhiteSpace(c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// Gives the same form as JoinValue without `raw`, so the two can be compared directly.
std::string ProductIdentity::Key(std::string_view text) {
    return Upper(Trim(text));
}

std::string ProductIdentity::Lower(std::string_view text) {
    if (IsAscii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    const std::u16string units = Utf8::ToUtf16(text);
    // Lower case can take more units than the input: U+0130 becomes two. The 8 spare units spare
    // most such texts a second call.
    std::u16string out(units.size() + 8, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    // The root locale (""): no Turkish or other language-specific mappings.
    int32_t length = u_strToLower(out.data(), static_cast<int32_t>(out.size()), units.data(),
                                  static_cast<int32_t>(units.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(length), u'\0');
        // ICU functions return at once when handed a failure status, so it is cleared before the
        // second call. That call has room for exactly `length` units and no terminator, which ICU
        // reports as a warning that U_FAILURE lets pass.
        status = U_ZERO_ERROR;
        length = u_strToLower(out.data(), length, units.data(), static_cast<int32_t>(units.size()),
                              "", &status);
    }
    // A failed conversion gives the text back unchanged instead of throwing.
    if (U_FAILURE(status))
        return std::string(text);
    out.resize(static_cast<size_t>(length));
    return Utf8::FromUtf16(out);
}

bool ProductIdentity::SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    // Outer spaces still count here; callers that want them ignored trim first, as FitsText does.
    return Upper(a) == Upper(b);
}

ProductColumnKind ProductIdentity::ColumnIdentity(std::string_view header) {
    // " Артикул " becomes "артикул" and is found as Sku. The whole header has to match, so
    // "артикул 2" gives None.
    const std::string lower = Lower(Trim(header));
    const auto& words = HeaderWords();
    const auto found = words.find(lower);
    return found == words.end() ? ProductColumnKind::None : found->second;
}

std::string ProductIdentity::JoinValue(const Row* row, int32_t column, bool raw) {
    // A missing row, a column index of -1 and a row shorter than the header all read as an empty
    // cell.
    if (!row || column < 0 || static_cast<size_t>(column) >= row->size())
        return {};
    const std::string& cell = (*row)[static_cast<size_t>(column)];
    const std::string_view trimmed = Trim(cell);
    // A cell of spaces alone is empty in both modes. Otherwise " ab " gives " ab " with `raw` and
    // "AB" without it.
    if (trimmed.empty())
        return {};
    return raw ? cell : Upper(trimmed);
}

// Keeps letters and digits only, so spellings of one header meet: "nm_id" and "nmID" both become
// "NMID".
std::string ProductIdentity::CardHeader(std::string_view name) {
    std::string kept;
    Utf8::ForEachCodePoint(name, [&](char32_t c) {
        if (u_isalnum(static_cast<UChar32>(c)))
            Utf8::Append(kept, c);
    });
    return Upper(kept);
}

std::string ProductIdentity::PackCards(const std::vector<CardItem>& pairs) {
    std::vector<CardItem> items;
    items.reserve(pairs.size());
    for (const auto& [header, value] : pairs) {
        const std::string_view trimmed = Trim(value);
        if (!trimmed.empty())
            items.emplace_back(CardHeader(header), std::string(trimmed));
    }
    // Sorting makes the packed text independent of column order, so equal sets of cards are equal
    // strings. It also brings duplicates together, which std::unique needs. The pairs nm_id = " 5
    // " and card id = "7" are packed as CARDID with 7, then NMID with 5.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += kRecord;
        out += items[i].first;
        out += kUnit;
        out += items[i].second;
    }
    return out;
}

std::vector<ProductIdentity::CardItem> ProductIdentity::Cards(std::string_view packed) {
    std::vector<CardItem> items;
    if (packed.empty())
        return items;
    size_t start = 0;
    while (true) {
        const size_t end = packed.find(kRecord, start);
        const std::string_view piece = packed.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const size_t unit = piece.find(kUnit);
        // A piece without exactly one separator between header and value gives an empty pair, so
        // each piece still yields one item. PackCards drops such a pair again because its value is
        // blank.
        if (unit != std::string_view::npos && piece.find(kUnit, unit + 1) == std::string_view::npos)
            items.emplace_back(std::string(piece.substr(0, unit)),
                               std::string(piece.substr(unit + 1)));
        else
            items.emplace_back();
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return items;
}

std::string ProductIdentity::CardValue(std::string_view packed, std::string_view column) {
    if (packed.empty())
        return {};
    const std::string header = CardHeader(column);
    // The first match wins. In text from PackCards, which is sorted, that is the lowest value
    // stored under the header.
    for (const CardItem& item : Cards(packed))
        if (item.first == header)
            return item.second;
    return {};
}

std::string Variant::Value(ProductColumnKind kind) const {
    switch (kind) {
        case ProductColumnKind::Sku:
            return Sku;
        case ProductColumnKind::Name:
            return Name;
        case ProductColumnKind::Size:
            return Size;
        case ProductColumnKind::Color:
            return Color;
        case ProductColumnKind::Barcode:
            return Barcode;
        case ProductColumnKind::Supplier:
            return Supplier;
        case ProductColumnKind::Marketplace:
            return Marketplace.value_or("");
        case ProductColumnKind::None:
        // Card holds packed header and value pairs, not a single value; CardValue reads one of
        // them by its column name.
        case ProductColumnKind::Card:
            return {};
    }
    return {};
}

std::string Variant::ToString() const {
    return "Variant { Sku = " + Sku + ", Name = " + Name + ", Size = " + Size +
           ", Color = " + Color + ", Barcode = " + Barcode + ", Supplier = " + Supplier +
           ", Card = " + Card + ", Marketplace = " + (Marketplace ? *Marketplace : "null") + " }";
}

size_t Variant::Hash() const {
    size_t seed = 0;
    for (const std::string* field : {&Sku, &Name, &Size, &Color, &Barcode, &Supplier, &Card})
        HashIn(seed, *field);
    // No marketplace and an empty one are different states, so the missing one is hashed as a text
    // of its own.
    HashIn(seed, Marketplace ? std::string_view(*Marketplace) : std::string_view("\x01null"));
    return seed;
}

// An unknown value fits anything, so fitting does not carry over: "A" fits "" and "" fits "B", yet
// "A" does not fit "B". Only a truly empty text counts as unknown here, which is why the readers
// turn blank cells into "".
bool Variant::FitsText(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty() || a == b)
        return true;
    return ProductIdentity::SameIgnoringCase(ProductIdentity::Trim(a), ProductIdentity::Trim(b));
}

bool Variant::FitsCards(std::string_view a, std::string_view b) {
    if (a.empty() || b.empty() || a == b)
        return true;
    const auto left = ProductIdentity::Cards(a);
    const auto right = ProductIdentity::Cards(b);
    // Only a shared header can bring a conflict. NMID 5 fits CARDID 7, and also NMID 5 with CARDID
    // 7, but not NMID 6.
    for (const auto& x : left)
        for (const auto& y : right)
            if (x.first == y.first && !ProductIdentity::SameIgnoringCase(x.second, y.second))
                return false;
    return true;
}

bool Variant::Fits(const Variant& a, const Variant& b, bool withName) {
    // Barcodes have to match byte for byte, with no trimming or case folding. Supplier and
    // Marketplace take no part, so a caller to whom they matter compares them itself.
    return FitsText(a.Sku, b.Sku) && FitsCards(a.Card, b.Card) &&
           (!withName || FitsText(a.Name, b.Name)) && FitsText(a.Size, b.Size) &&
           FitsText(a.Color, b.Color) &&
           (a.Barcode.empty() || b.Barcode.empty() || a.Barcode == b.Barcode);
}

Variant Variant::Fill(const Variant& a, const Variant& b) {
    Variant out = a;
    out.FillFrom(b);
    return out;
}

// Values already present win: Sku "A" with no Size, filled from Sku "B" and Size "M", becomes "A"
// and "M". Nothing here checks that the two fit.
void Variant::FillFrom(const Variant& b) {
    for (auto [mine, theirs] : {std::pair{&Sku, &b.Sku}, std::pair{&Name, &b.Name},
                                std::pair{&Size, &b.Size}, std::pair{&Color, &b.Color},
                                std::pair{&Barcode, &b.Barcode}, std::pair{&Supplier, &b.Supplier}})
        if (mine->empty() && !theirs->empty())
            *mine = *theirs;
    if (!b.Card.empty() && Card != b.Card) {
        if (Card.empty()) {
            Card = b.Card;
        } else {
            // Cards are united rather than replaced, and packing them again sorts the result and
            // removes pairs both sides had. Two different values under one header both stay.
            auto items = ProductIdentity::Cards(Card);
            for (auto& item : ProductIdentity::Cards(b.Card))
                items.push_back(std::move(item));
            Card = ProductIdentity::PackCards(items);
        }
    }
    // Fills only a missing marketplace. An empty one is kept, since it can mean that the row's
    // columns disagreed.
    if (!Marketplace)
        Marketplace = b.Marketplace;
}

// Headers sku, barcode, barcode, size give Sku 0, Barcode 1, Barcodes 1 and 2, and Size 3. Kinds
// gets one entry per column, None included, so its indexes match those of the table.
VariantColumns::VariantColumns(TableData table) : Table(std::move(table)) {
    const auto& columns = Table.Columns();
    Kinds.reserve(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        const ProductColumnKind kind = ProductIdentity::ColumnIdentity(columns[i]);
        Kinds.push_back(kind);
        const auto index = static_cast<int32_t>(i);
        // Keeps the leftmost column of a kind; a negative index stands for none found yet.
        const auto first = [&](int32_t& member) {
            if (member < 0)
                member = index;
        };
        switch (kind) {
            case ProductColumnKind::Sku:
                first(Sku);
                break;
            case ProductColumnKind::Card:
                Cards.push_back(index);
                break;
            case ProductColumnKind::Name:
                first(Name);
                break;
            case ProductColumnKind::Size:
                first(Size);
                break;
            case ProductColumnKind::Color:
                first(Color);
                break;
            case ProductColumnKind::Barcode:
                first(Barcode);
                Barcodes.push_back(index);
                break;
            case ProductColumnKind::Supplier:
                first(Supplier);
                break;
            case ProductColumnKind::Marketplace:
                Marketplaces.push_back(index);
                break;
            case ProductColumnKind::None:
                break;
        }
    }
}

Variant VariantColumns::Read(const Row& row) const {
    const auto raw = [&](int32_t column) {
        // Outer spaces and case stay as in the cell, and the Fits functions even them out later. A
        // blank cell becomes "".
        return column < 0 ? std::string() : ProductIdentity::JoinValue(&row, column, true);
    };
    Variant v;
    v.Sku = raw(Sku);
    v.Name = raw(Name);
    v.Size = raw(Size);
    v.Color = raw(Color);
    v.Barcode = raw(Barcode);
    v.Supplier = raw(Supplier);
    if (!Cards.empty()) {
        std::vector<ProductIdentity::CardItem> pairs;
        for (int32_t column : Cards)
            pairs.emplace_back(Table.Columns()[static_cast<size_t>(column)],
                               ProductIdentity::JoinValue(&row, column, true));
        v.Card = ProductIdentity::PackCards(pairs);
    }
    v.Marketplace = Marketplace(row);
    return v;
}

Variant VariantColumns::ReadAt(const Row& row, int32_t column) const {
    Variant v = Read(row);
    // Takes the barcode from the column in question instead of the first one, even when that cell
    // is blank. With barcodes in columns 1 and 2, column 2 gives the second code.
    if (IsBarcodeColumn(column))
        v.Barcode = ProductIdentity::JoinValue(&row, column, true);
    return v;
}

std::optional<std::string> VariantColumns::Marketplace(const Row& row) const {
    if (Marketplaces.empty())
        return std::nullopt;
    // Compared trimmed and in upper case, so "Shop" and "SHOP " agree and give "SHOP". If any
    // column differs, a blank one included, the answer is "", while a table without such a column
    // gives none.
    const std::string first = ProductIdentity::JoinValue(&row, Marketplaces.front(), false);
    for (size_t i = 1; i < Marketplaces.size(); ++i)
        if (ProductIdentity::JoinValue(&row, Marketplaces[i], false) != first)
            return std::string();
    return first;
}

std::vector<Variant> VariantColumns::Claims(const Row& row) const {
    std::vector<Variant> out;
    if (Barcodes.empty())
        return out;
    // The row is read once and copied per barcode, so the variants differ only in that field.
    // Blank barcode cells give no variant, and a code repeated in two columns gives two.
    const Variant base = Read(row);
    for (int32_t column : Barcodes) {
        std::string barcode = ProductIdentity::JoinValue(&row, column, true);
        if (barcode.empty())
            continue;
        Variant copy = base;
        copy.Barcode = std::move(barcode);
        out.push_back(std::move(copy));
    }
    return out;
}

bool VariantColumns::FitsRow(const Row& row, int32_t column, const Variant& other,
                             bool withName) const {
    // Without card columns the row's Card would be empty and fit any other, so the path below can
    // leave cards out. It compares views into the row and builds no Variant, but has to give the
    // answer ReadAt and Fits would: a rule changed in Fits must be changed here too.
    if (!Cards.empty())
        return Variant::Fits(ReadAt(row, column), other, withName);
    // The raw cell, "" when blank, as Read takes it.
    const auto raw = [&](int32_t at) -> std::string_view {
        if (at < 0 || static_cast<size_t>(at) >= row.size())
            return {};
        const std::string& cell = row[static_cast<size_t>(at)];
        return ProductIdentity::IsBlank(cell) ? std::string_view() : std::string_view(cell);
    };
    // A column that holds no barcodes falls back to the first barcode column, as ReadAt does.
    const std::string_view barcode = raw(IsBarcodeColumn(column) ? column : Barcode);
    return Variant::FitsText(raw(Sku), other.Sku) &&
           (!withName || Variant::FitsText(raw(Name), other.Name)) &&
           Variant::FitsText(raw(Size), other.Size) && Variant::FitsText(raw(Color), other.Color) &&
           (barcode.empty() || other.Barcode.empty() || barcode == other.Barcode);
}

bool VariantColumns::IsBarcodeColumn(int32_t column) const {
    return std::find(Barcodes.begin(), Barcodes.end(), column) != Barcodes.end();
}

bool VariantColumns::IsCardColumn(int32_t column) const {
    return std::find(Cards.begin(), Cards.end(), column) != Cards.end();
}

// Looks through all columns, so asking for None tells whether any header went unrecognised.
bool VariantColumns::Has(ProductColumnKind kind) const {
    return std::find(Kinds.begin(), Kinds.end(), kind) != Kinds.end();
}

}  // namespace daduz
