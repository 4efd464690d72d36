/*
 * Groups a shop's cards into products, applies the user's choice to them and works out the fields,
 * bulk picks, search and messages the goods window needs. A product is the cards that share an
 * article and a size. GroupByKey finds them for Products, which builds full records, and for
 * RowsOf, which only links card indexes and suits a whole shop. Both paths must choose the same
 * rows, so the rules of Barcode and ChosenRows are repeated in RowsOf. The functions work on their
 * arguments alone; ApplyBulk changes the picks it is given.
 */
#include "integrations/goods/ShopGoods.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "data/TableText.h"

namespace daduz {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
    // substr stops at the end of a short text, so a text shorter than the prefix compares unequal
    // instead of failing.
    return text.substr(0, prefix.size()) == prefix;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The pointer leads into the card's own map and lasts as long as that map. Null means the card has
// no properties or lacks this one, which differs from an empty value.
const std::string* Property(const IntegrationProduct& card, const std::string& name) {
    if (!card.Properties)
        return nullptr;
    const auto it = card.Properties->find(name);
    return it == card.Properties->end() ? nullptr : &it->second;
}

// Skips the space and the ASCII range from tab to carriage return; white space outside ASCII
// stays.
std::string_view LeadingTrimmed(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    return text.substr(at);
}

// TableText::Blank, settled without decoding when the first character is ASCII and not
// white space, as most sizes and colours begin.
bool Blank(std::string_view text) {
    // Whether char is signed or not, a byte of 0x80 or more fails one of the two comparisons, so a
    // text starting with a non-ASCII letter or space gets the full test.
    if (!text.empty() && text[0] > ' ' && text[0] < 0x7F)
        return false;
    return TableText::Blank(text);
}

// "[1,2]" and "<b>x</b>" are technical, while "<5 кг" is not, as no ">" follows.
bool TechnicalValue(std::string_view value) {
    const std::string_view v = LeadingTrimmed(value);
    return StartsWith(v, "{") || StartsWith(v, "[") ||
           (StartsWith(v, "<") && v.find('>') != std::string_view::npos);
}

// Only ASCII letters are lowered, which is enough because the words sought are ASCII. They may
// stand anywhere in the name, so "Rich-контент" is technical.
bool TechnicalName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower.find("json") != std::string::npos || lower.find("rich") != std::string::npos ||
           lower.find("html") != std::string::npos;
}

// The cards' products by key, in one pass: `place(i, found, key)` is called for every card
// in order with the place of its product among those found so far, or none when it is the
// first card of a new product, which becomes the next place. `sameKey(place, key)` tells
// whether a place already added has that key. The index is one array of slots holding the
// high half of a key's hash beside its place + 1 (0: free), so most probes touch no key;
// the keys of a block of cards are hashed first and their slots fetched together, so the
// waits on memory overlap instead of coming one card at a time.
template <class SameKey, class Place>
void GroupByKey(const std::vector<IntegrationProduct>& cards, const SameKey& sameKey, const Place& place) {
    // A product at place 0 whose hash has the high half 0xABCD1234 is stored as
    // 0xABCD123400000001. Adding 1 to the place keeps a used slot from ever being 0.
    constexpr uint64_t kHigh = 0xFFFFFFFF00000000ULL;
    // The place + 1 is kept in the low half: more cards than that cannot be loaded anyway.
    if (cards.size() >= 0xFFFFFFFFULL)
        throw std::length_error("ShopGoods: too many cards");
    // A power of two, so the mask can stand in for a remainder, and at least twice the cards, so a
    // free slot always remains to end a probe. Eight cards get 16 slots, nine get 32.
    size_t slots = 16;
    while (slots < 2 * cards.size())
        slots *= 2;
    std::vector<uint64_t> index(slots, 0);
    const size_t mask = slots - 1;
    // Read through FieldReader so that a blank size falls back to the characteristic, as in Key.
    const ShopGoods::FieldReader size("Размер");
    constexpr size_t kBlock = 16;
    // The block's keys side by side in one text, kept as long as it has ever been.
    std::string text;
    std::string_view sizes[kBlock];
    std::string_view keys[kBlock];
    size_t hashes[kBlock];
    size_t places = 0;
    for (size_t from = 0; from < cards.size(); from += kBlock) {
        const size_t count = std::min(kBlock, cards.size() - from);
        size_t total = 0;
        for (size_t b = 0; b < count; ++b) {
            sizes[b] = size.Of(cards[from + b]);
            total += cards[from + b].Article.size() + 1 + sizes[b].size();
        }
        // Grown before any key of the block is written: growing later would move the text and
        // leave the earlier views dangling. The next block overwrites it, so a `place` callback
        // that keeps a key must copy it.
        if (text.size() < total)
            text.resize(total);
        char* write = text.data();
        for (size_t b = 0; b < count; ++b) {
            const std::string& article = cards[from + b].Article;
            std::memcpy(write, article.data(), article.size());
            // The separator keeps article "AB" with size "C" apart from article "A" with size
            // "BC".
            write[article.size()] = ShopGoods::kUnit;
            // A card without a size has an empty view, whose data may be null.
            std::copy(sizes[b].begin(), sizes[b].end(), write + article.size() + 1);
            keys[b] = std::string_view(write, article.size() + 1 + sizes[b].size());
            write += keys[b].size();
            hashes[b] = std::hash<std::string_view>{}(keys[b]);
            __builtin_prefetch(&index[hashes[b] & mask]);
        }
        // Probing starts only after the block's slots have been requested, and it goes in card
        // order, so places are numbered by first appearance. Keys X, Y, X give none, none, 0.
        for (size_t b = 0; b < count; ++b) {
            const uint64_t high = static_cast<uint64_t>(hashes[b]) & kHigh;
            size_t slot = hashes[b] & mask;
            std::optional<size_t> found;
            while (index[slot] != 0) {
                const size_t at = static_cast<size_t>(index[slot] & ~kHigh) - 1;
                // Equal high halves do not prove equal keys, so sameKey has the last word.
                if ((index[slot] & kHigh) == high && sameKey(at, keys[b])) {
                    found = at;
                    break;
                }
                // A taken slot sends the probe to the next one, wrapping from the last to the
                // first.
                slot = (slot + 1) & mask;
            }
            // The place is numbered here, before the callback runs. The callback must add exactly
            // one product when it gets none, or its list and this index drift apart.
            if (!found)
                index[slot] = high | static_cast<uint64_t>(++places);
            place(from + b, found, keys[b]);
        }
    }
}

bool Standard(std::string_view name) {
    const auto& all = ShopGoods::StandardFields();
    return std::find(all.begin(), all.end(), name) != all.end();
}

}  // namespace

// The order is the one offered to the user. The service name must stay first, because AllFields
// leaves out the first entry by position.
const std::vector<std::string>& ShopGoods::StandardFields() {
    static const std::vector<std::string> fields = {"Площадка", "Артикул", "Название",
                                                    "Размер",   "Цвет",    "Штрихкод"};
    return fields;
}

// Suits a single lookup. For many cards make one FieldReader, which compares the field name only
// once.
std::string ShopGoods::GoodsValue(const IntegrationProduct& card, std::string_view field) {
    return std::string(FieldReader(field).Of(card));
}

// Any name not listed below is read as a characteristic. The name is kept for size and colour too,
// since their fallback looks it up.
ShopGoods::FieldReader::FieldReader(std::string_view field) : kind_(Kind::Property), name_(field) {
    if (field == "Площадка")
        kind_ = Kind::Service;
    else if (field == "Артикул")
        kind_ = Kind::Article;
    else if (field == "Название")
        kind_ = Kind::Title;
    else if (field == "Штрихкод")
        kind_ = Kind::Barcode;
    else if (field == "Размер")
        kind_ = Kind::Size;
    else if (field == "Цвет")
        kind_ = Kind::Color;
}

// The view borrows from the card and must not outlive it. A missing characteristic and an empty
// one both give an empty view.
std::string_view ShopGoods::FieldReader::Of(const IntegrationProduct& card, Memo* memo) const {
    switch (kind_) {
        case Kind::Service:
            return card.Service;
        case Kind::Article:
            return card.Article;
        case Kind::Title:
            return card.Title;
        case Kind::Barcode:
            return card.Barcode;
        case Kind::Size:
            if (!Blank(card.Size))
                return card.Size;
            break;
        case Kind::Color:
            if (!Blank(card.Color))
                return card.Color;
            break;
        case Kind::Property:
            break;
    }
    // A size or colour left blank comes from the characteristic of that name.
    const std::string* value = nullptr;
    if (!memo) {
        value = Property(card, name_);
    } else {
        // The memo holds for one reader and one properties object, so consecutive cards sharing
        // that object skip the map lookup. A null value is remembered too, sparing repeated
        // lookups of a missing name; `set` tells that case from a memo not yet filled.
        if (!memo->set || memo->properties != card.Properties.get())
            *memo = {card.Properties.get(), Property(card, name_), true};
        value = memo->value;
    }
    return value ? std::string_view(*value) : std::string_view();
}

// GroupByKey and RowsOf build the same bytes by hand, so a change to the form of the key must be
// made in all three places.
std::string ShopGoods::Key(const IntegrationProduct& card) {
    static const FieldReader size("Размер");
    std::string key = card.Article;
    key += kUnit;
    key += size.Of(card);
    return key;
}

// Uses the Size member alone, without the characteristic. Two cards of article "A1" with blank
// sizes and characteristics 42 and 43 share one legacy key but have two variant keys.
std::string ShopGoods::LegacyKey(const IntegrationProduct& card) {
    std::string key = card.Article;
    key += kUnit;
    key += card.Size;
    return key;
}

// Products come in order of first appearance, and article and title are those of the first card.
// Cards holds ascending indexes into `cards`, so the result is only good with that same vector.
// Barcodes holds the distinct non-empty ones as first met.
std::vector<ShopProduct> ShopGoods::Products(const std::vector<IntegrationProduct>& cards) {
    std::vector<ShopProduct> products;
    products.reserve(cards.size());
    // Each key is kept once, in its product.
    GroupByKey(
        cards, [&](size_t at, std::string_view key) { return products[at].Key == key; },
        [&](size_t i, std::optional<size_t> place, std::string_view key) {
            const IntegrationProduct& card = cards[i];
            if (!place) {
                place = products.size();
                ShopProduct product;
                // Copied, as the view does not last beyond its block.
                product.Key = key;
                product.Article = card.Article;
                product.Title = card.Title;
                products.push_back(std::move(product));
            }
            ShopProduct& product = products[*place];
            product.Cards.push_back(i);
            if (!card.Barcode.empty() &&
                std::find(product.Barcodes.begin(), product.Barcodes.end(), card.Barcode) ==
                    product.Barcodes.end())
                product.Barcodes.push_back(card.Barcode);
        });
    // Room was reserved for one product per card; what merging left unused is given back.
    products.shrink_to_fit();
    return products;
}

// Has three outcomes: an empty string when the product has no barcode, a barcode when it is
// settled, and none when the user still has to pick. A pick counts only while the product has that
// barcode: with "111" and "222", a pick of "333" gives none.
std::optional<std::string> ShopGoods::Barcode(const ShopProduct& product,
                                              const std::map<std::string, std::string>& picked) {
    if (product.Barcodes.empty())
        return std::string();
    if (product.Barcodes.size() == 1)
        return product.Barcodes.front();
    const auto it = picked.find(product.Key);
    if (it != picked.end() &&
        std::find(product.Barcodes.begin(), product.Barcodes.end(), it->second) !=
            product.Barcodes.end())
        return it->second;
    return std::nullopt;
}

// A product switched off never waits for a barcode.
bool ShopGoods::Needs(const ShopProduct& product, const ShopChoice& choice) {
    return !choice.Off.contains(product.Key) && !Barcode(product, choice.Barcodes);
}

// Rebuilds an older choice from the cards, so keys that match no card are dropped. One legacy key
// may cover several variants: a switch-off spreads to each of them, but a picked barcode goes only
// to the variant whose card carries it. If sizes 42 and 43 share a legacy key and the pick is the
// barcode of 43, only the key of 43 receives it.
ShopChoice ShopGoods::VariantChoices(const std::vector<IntegrationProduct>& cards, ShopChoice choice) {
    if (!choice.LegacyKeys)
        return choice;
    ShopChoice moved;
    moved.Fields = std::move(choice.Fields);
    for (const IntegrationProduct& card : cards) {
        const std::string old = LegacyKey(card);
        const std::string key = Key(card);
        if (choice.Off.contains(old))
            moved.Off.insert(key);
        const auto it = choice.Barcodes.find(old);
        if (it != choice.Barcodes.end() && it->second == card.Barcode)
            moved.Barcodes[key] = it->second;
    }
    return moved;
}

std::vector<IntegrationProduct> ShopGoods::Chosen(const std::vector<IntegrationProduct>& cards,
                                                  const ShopChoice& choice, int64_t& missing) {
    return Chosen(Products(cards), cards, choice, missing);
}

// `products` must have been made from these same `cards`. The rows are copies, so clearing an
// undecided barcode leaves the loaded cards as they were.
std::vector<IntegrationProduct> ShopGoods::Chosen(const std::vector<ShopProduct>& products,
                                                  const std::vector<IntegrationProduct>& cards,
                                                  const ShopChoice& choice, int64_t& missing) {
    const std::vector<ShopRow> chosen = ChosenRows(products, cards, choice, missing);
    std::vector<IntegrationProduct> rows;
    rows.reserve(chosen.size());
    for (const ShopRow& row : chosen) {
        rows.push_back(cards[row.Card]);
        if (row.NoBarcode)
            rows.back().Barcode.clear();
    }
    return rows;
}

std::vector<ShopRow> ShopGoods::ChosenRows(const std::vector<ShopProduct>& products,
                                           const std::vector<IntegrationProduct>& cards,
                                           const ShopChoice& given, int64_t& missing) {
    // Converted only when the keys are legacy ones; otherwise `choice` refers straight to `given`
    // and nothing is copied. `moved` is a named local because the reference must stay valid
    // through the loop.
    const ShopChoice moved = given.LegacyKeys ? VariantChoices(cards, given) : ShopChoice{};
    const ShopChoice& choice = given.LegacyKeys ? moved : given;
    missing = 0;
    std::vector<ShopRow> rows;
    rows.reserve(products.size());
    for (const ShopProduct& product : products) {
        if (choice.Off.contains(product.Key))
            continue;
        const std::optional<std::string> barcode = Barcode(product, choice.Barcodes);
        // An undecided product still gets a row, shown by its first card and marked NoBarcode, and
        // is counted in `missing`.
        if (!barcode) {
            ++missing;
            rows.push_back({product.Cards.front(), true});
            continue;
        }
        // The first card with the settled barcode stands for the product. When no card has a
        // barcode the settled value is empty, so the first card matches.
        for (size_t i : product.Cards)
            if (cards[i].Barcode == *barcode) {
                rows.push_back({i, false});
                break;
            }
    }
    return rows;
}

// Gives the rows of ChosenRows without building ShopProduct records, along with the number of
// products and the named keys that were found.
ShopGoods::Rows ShopGoods::RowsOf(const std::vector<IntegrationProduct>& cards, const ShopChoice& given) {
    const ShopChoice moved = given.LegacyKeys ? VariantChoices(cards, given) : ShopChoice{};
    const ShopChoice& choice = given.LegacyKeys ? moved : given;
    // GroupByKey keeps card numbers below 2^32 - 1.
    constexpr uint32_t kEnd = UINT32_MAX;
    // Each product is a chain of its cards in load order, with its barcodes followed as
    // the cards come: the first card that has one, and whether another card has a
    // different one. Only a product with several needs its chain walked again. Its key is
    // that of its first card, made again where a choice names keys.
    struct Group {
        uint32_t first = 0;
        uint32_t last = 0;
        uint32_t barcode = kEnd;  // the first card with a barcode
        bool several = false;
    };
    const FieldReader size("Размер");
    std::vector<Group> groups;
    groups.reserve(cards.size());
    // For a product of cards 0, 2 and 5, next[0] is 2, next[2] is 5 and next[5] is kEnd.
    std::vector<uint32_t> next(cards.size(), kEnd);
    GroupByKey(
        cards,
        [&](size_t at, std::string_view key) {
            // The key as GroupByKey makes it, compared without being made.
            const IntegrationProduct& card = cards[groups[at].first];
            const std::string_view sized = size.Of(card);
            // The length is compared first, which keeps the separator's index in range. With equal
            // lengths, matching article, separator and size cover the whole key.
            return key.size() == card.Article.size() + 1 + sized.size() && key.starts_with(card.Article) &&
                   key[card.Article.size()] == kUnit && key.ends_with(sized);
        },
        [&](size_t i, std::optional<size_t> place, std::string_view) {
            const auto card = static_cast<uint32_t>(i);
            const std::string& barcode = cards[i].Barcode;
            if (!place) {
                groups.push_back({card, card, barcode.empty() ? kEnd : card, false});
                return;
            }
            Group& group = groups[*place];
            // The old last card is linked before `last` moves on; the other way round the chain
            // would be cut.
            next[group.last] = card;
            group.last = card;
            // Once two different barcodes are known, later cards are only chained, as nothing more
            // can be learnt from them.
            if (barcode.empty() || group.several)
                return;
            if (group.barcode == kEnd)
                group.barcode = card;
            else if (cards[group.barcode].Barcode != barcode)
                group.several = true;
        });
    Rows out;
    out.Products = groups.size();
    out.Chosen.reserve(groups.size());
    // When the choice names no product, no key is built at all.
    const bool naming = !choice.Off.empty() || !choice.Barcodes.empty();
    std::string key;
    for (const Group& group : groups) {
        if (naming) {
            const IntegrationProduct& card = cards[group.first];
            key.assign(card.Article);
            key += kUnit;
            key += size.Of(card);
            const bool off = choice.Off.contains(key);
            // Recorded before the skip below, so that a switched-off product stays named in the
            // stored entry.
            if (off || choice.Barcodes.contains(key))
                out.Named.insert(key);
            if (off)
                continue;
        }
        // As Barcode: none (the first card, as every card has none), the only one (its
        // first card), or the pick when one of the cards has it.
        if (group.barcode == kEnd || !group.several) {
            // A product without barcodes has nothing to pick, so it is not marked NoBarcode and
            // not counted as missing.
            out.Chosen.push_back({group.barcode == kEnd ? group.first : group.barcode, false});
            continue;
        }
        // An empty pick is passed over: it would match a card without a barcode, whereas Barcode
        // accepts only non-empty ones. Otherwise the first card in the chain with the picked
        // barcode wins.
        uint32_t picked = kEnd;
        if (naming)
            if (const auto pick = choice.Barcodes.find(key); pick != choice.Barcodes.end() && !pick->second.empty())
                for (uint32_t c = group.first; c != kEnd && picked == kEnd; c = next[c])
                    if (cards[c].Barcode == pick->second)
                        picked = c;
        if (picked == kEnd) {
            ++out.Missing;
            out.Chosen.push_back({group.first, true});
        } else {
            out.Chosen.push_back({picked, false});
        }
    }
    return out;
}

// The name decides first, then the first value that is not blank; later values are not looked at.
// A field with only blank values is not technical.
bool ShopGoods::Technical(const std::vector<IntegrationProduct>& cards, std::string_view name) {
    if (TechnicalName(name))
        return true;
    const std::string wanted(name);
    for (const IntegrationProduct& card : cards) {
        const std::string* value = Property(card, wanted);
        if (value && !LeadingTrimmed(*value).empty())
            return TechnicalValue(*value);
    }
    return false;
}

std::vector<std::string> ShopGoods::AllFields(const std::vector<IntegrationProduct>& cards) {
    struct Seen {
        size_t count = 0;
        std::optional<bool> technical;  // decided by the first non-empty value
    };
    // The map keeps names in byte order, which settles the order of equally frequent fields below.
    std::map<std::string, Seen, std::less<>> seen;
    for (const IntegrationProduct& card : cards)
        for (const auto& [name, value] : card.All()) {
            Seen& s = seen[name];
            ++s.count;
            if (!s.technical && !LeadingTrimmed(value).empty())
                s.technical = TechnicalValue(value);
        }
    std::vector<std::pair<size_t, std::string>> offered;
    for (const auto& [name, s] : seen)
        if (!Standard(name) && !TechnicalName(name) && !s.technical.value_or(false))
            offered.emplace_back(s.count, name);
    // Most frequent first, with ties left in name order: Вес on 9 cards, Бренд and Материал on 5
    // each come out as Вес, Бренд, Материал.
    std::stable_sort(offered.begin(), offered.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // The service name, first in the list, is not offered. The other standard fields lead even if
    // no card fills them.
    std::vector<std::string> fields(StandardFields().begin() + 1, StandardFields().end());
    for (auto& [count, name] : offered)
        fields.push_back(std::move(name));
    return fields;
}

// Takes four standard fields where offered, then the first characteristics found on at least half
// the cards, up to the limit. Size is standard but not among the four, so it is left for the user
// to add.
std::vector<std::string> ShopGoods::DefaultFields(const std::vector<std::string>& offered,
                                                  const std::vector<IntegrationProduct>& cards) {
    std::vector<std::string> chosen;
    for (const std::string& name : offered)
        if (name == "Артикул" || name == "Название" || name == "Цвет" || name == "Штрихкод")
            chosen.push_back(name);
    std::map<std::string, size_t, std::less<>> counts;
    for (const IntegrationProduct& card : cards)
        for (const auto& [name, value] : card.All())
            ++counts[name];
    size_t added = 0;
    for (const std::string& name : offered) {
        if (added == kMostDefaultProperties)
            break;
        if (Standard(name))
            continue;
        const auto it = counts.find(name);
        // Doubling the count avoids rounding: of 5 cards a field needs 3, of 4 cards it needs 2.
        if (it != counts.end() && it->second * 2 >= cards.size()) {
            chosen.push_back(name);
            ++added;
        }
    }
    return chosen;
}

// Looks only at products with two or more barcodes, since the others need no pick. Barcodes
// "OZN123" and "4601234" give the options "ozn", "digits" and "nn46"; the prefixes come sorted
// from the set.
std::vector<ShopBulkOption> ShopGoods::BulkOptions(const std::vector<ShopProduct>& products) {
    bool ozn = false;
    bool digits = false;
    std::set<std::string> prefixes;
    for (const ShopProduct& product : products) {
        if (product.Barcodes.size() < 2)
            continue;
        for (const std::string& barcode : product.Barcodes) {
            ozn = ozn || BulkMatch(barcode, "ozn");
            digits = digits || BulkMatch(barcode, "digits");
            if (barcode.size() >= 2 && IsDigit(barcode[0]) && IsDigit(barcode[1]))
                prefixes.insert(barcode.substr(0, 2));
        }
    }
    std::vector<ShopBulkOption> options;
    if (ozn)
        options.emplace_back("ozn", "Начинается с OZN");
    if (digits)
        options.emplace_back("digits", "Начинается с цифр");
    for (const std::string& prefix : prefixes)
        options.emplace_back("nn" + prefix, "Начинается с " + prefix);
    return options;
}

// Understands the option ids made by BulkOptions: "nn46" means the prefix "46". The comparison is
// case-sensitive, a bare "nn" matches any barcode, and an unknown option matches none.
bool ShopGoods::BulkMatch(std::string_view barcode, std::string_view option) {
    if (option == "ozn")
        return barcode.size() > 2 && StartsWith(barcode, "OZN");
    if (option == "digits")
        return !barcode.empty() && IsDigit(barcode[0]);
    if (option.size() >= 2 && StartsWith(option, "nn"))
        return StartsWith(barcode, option.substr(2));
    return false;
}

int64_t ShopGoods::ApplyBulk(const std::vector<ShopProduct>& products,
                             std::map<std::string, std::string>& picked, std::string_view option) {
    int64_t decided = 0;
    for (const ShopProduct& product : products) {
        // A valid pick is left alone. One the product no longer has counts as undecided and may be
        // replaced.
        if (product.Barcodes.size() < 2 || Barcode(product, picked))
            continue;
        const std::string* match = nullptr;
        size_t matches = 0;
        for (const std::string& barcode : product.Barcodes)
            if (BulkMatch(barcode, option)) {
                match = &barcode;
                ++matches;
            }
        // Only a single match decides. With "digits", the barcodes "OZN1" and "4601" settle on
        // "4601"; with "nn46", "4601" and "4602" both match and the product stays open.
        if (matches == 1) {
            picked[product.Key] = *match;
            ++decided;
        }
    }
    return decided;
}

std::string_view ShopGoods::GoodsWord(int64_t count) {
    const int64_t n = count < 0 ? -count : count;
    // The form that follows "для": 1, 21 and 101 take "товара", while 2, 5, 11 and 111 take
    // "товаров".
    return n % 10 == 1 && n % 100 != 11 ? "товара" : "товаров";
}

// Case folding covers Cyrillic as well as Latin, which an ASCII lowering would not. Both sides of
// a comparison must go through it.
std::u16string ShopGoods::Folded(std::string_view text) {
    icu::UnicodeString units = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    units.foldCase();
    return std::u16string(units.getBuffer(), units.getBuffer() + units.length());
}

// `folded` must come from Folded, so a search over many products folds the filter once. An empty
// filter finds everything.
bool ShopGoods::FindsFolded(const ShopProduct& product, const std::u16string& folded) {
    if (folded.empty())
        return true;
    return Folded(product.Article).find(folded) != std::u16string::npos ||
           Folded(product.Title).find(folded) != std::u16string::npos;
}

bool ShopGoods::Finds(const ShopProduct& product, std::string_view filter) {
    return FindsFolded(product, Folded(TableText::Trimmed(filter)));
}

// Reports one problem at a time, in order: no product, barcodes still open, label columns left
// out.
ShopFieldsCheck ShopGoods::Check(int64_t chosenProducts, int64_t needing, size_t chosenFields,
                                 const std::vector<std::string>& usedColumns,
                                 const std::vector<std::string>& offered,
                                 const std::set<std::string>& chosen) {
    ShopFieldsCheck check;
    if (chosenProducts == 0) {
        check.Problem = "Выберите хотя бы один товар";
    } else if (needing > 0) {
        check.Problem = "Осталось выбрать штрихкод для " + std::to_string(needing) + " " +
                        std::string(GoodsWord(needing)) + ".";
    } else {
        // A column that is not offered is not reported, as the user could not choose it here. Цвет
        // and Вес left out read «Цвет», «Вес» in the message.
        std::string unchosen;
        for (const std::string& column : usedColumns)
            if (std::find(offered.begin(), offered.end(), column) != offered.end() &&
                !chosen.contains(column))
                unchosen += (unchosen.empty() ? "" : "», «") + column;
        if (!unchosen.empty())
            check.Problem = "Поле используется на этикетке: «" + unchosen + "»";
    }
    // Decided apart from the message: an unchosen label column only warns, while choosing no field
    // forbids saving even when there is no message.
    check.CanSave = chosenFields > 0 && chosenProducts > 0 && needing == 0;
    return check;
}

std::string ShopGoods::Counted(int64_t chosen, int64_t all) {
    return "Выбрано " + std::to_string(chosen) + " из " + std::to_string(all);
}

// Follows the order of `offered`, because the set alone would give byte order. Chosen names that
// are not offered are dropped.
std::vector<std::string> ShopGoods::InOrder(const std::vector<std::string>& offered,
                                            const std::set<std::string>& chosen) {
    std::vector<std::string> out;
    for (const std::string& name : offered)
        if (chosen.contains(name))
            out.push_back(name);
    return out;
}

}  // namespace daduz
