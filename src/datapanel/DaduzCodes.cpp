/*
 * Works out the marking-code figures of a label from its JSON, its code files and the store's
 * products, keeping no state between calls. Rows collects the GTINs and gives them names and
 * counts; KeyText flattens that list and RowGtinFor falls back on it. The questions about elements
 * go through the label's fields: TokensOf turns a GTIN into field tokens, ObjectsUsingCodes finds
 * the elements that hold them, and UseCount adds these up.
 */
#include "datapanel/DaduzCodes.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "datapanel/FieldUsers.h"
#include "datapanel/SourceCards.h"

namespace daduz {

namespace {

// Compared with product names in Rows. CodesSource in the card plan holds the same literal, so the
// two have to stay equal.
constexpr const char* kNoName = "Название не указано";
// 100-ns units from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixTicks = 621'355'968'000'000'000;

// A missing key and a value that is not a string both give an empty text, so callers test for
// empty alone.
std::string Text(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    return value && value->IsString() ? value->AsString() : std::string();
}

// Several fields may carry one GTIN, and each gives its token. An empty gtin matches the fields
// that have none set.
std::vector<std::string> TokensOf(const JsonValue& label, const std::string& gtin) {
    std::vector<std::string> tokens;
    for (const JsonValue* variable : DocumentFields::List(label))
        if (DocumentFields::IsHonestSign(*variable) && Text(*variable, "gtin") == gtin)
            tokens.push_back(DocumentFields::Token(Text(*variable, "name")));
    return tokens;
}

}  // namespace

std::vector<DaduzCodes::Row> DaduzCodes::Rows(const JsonValue& label,
                                               const std::vector<HonestFile>& files,
                                               const std::vector<HonestProduct>& products) {
    std::vector<std::string> gtins;
    // The set only tells what was seen; the vector keeps the order of first appearance, which the
    // set alone would lose.
    std::set<std::string> seen;
    auto add = [&](const std::string& gtin) {
        if (!gtin.empty() && seen.insert(gtin).second)
            gtins.push_back(gtin);
    };
    for (const HonestFile& file : files)
        for (const auto& [gtin, keys] : file.Keys)
            add(gtin);
    for (const JsonValue* variable : DocumentFields::List(label))
        if (DocumentFields::IsHonestSign(*variable))
            add(Text(*variable, "gtin"));
    std::vector<Row> rows;
    for (const std::string& gtin : gtins) {
        const auto product = std::find_if(products.begin(), products.end(),
                                          [&](const HonestProduct& p) { return p.Gtin == gtin; });
        if (product == products.end())
            rows.push_back({gtin, gtin, 0, 0});
        else
            rows.push_back({gtin, product->Name == kNoName ? gtin : product->Name, product->Free,
                            product->Loaded});
    }
    return rows;
}

// Two rows give, for example, "G1:5:Milk,G2:0:Tea". Loaded is left out, so lists that differ only
// in it give the same text.
std::string DaduzCodes::KeyText(const std::vector<Row>& rows) {
    std::string out;
    for (const Row& row : rows) {
        if (!out.empty())
            out += ',';
        out += row.Gtin + ":" + std::to_string(row.Free) + ":" + row.Name;
    }
    return out;
}

std::vector<std::string> DaduzCodes::ObjectsUsingCodes(const JsonValue& label,
                                                       const std::string& gtin) {
    return FieldUsers::Holding(label, TokensOf(label, gtin));
}

bool DaduzCodes::HasCodeField(const JsonValue& label) {
    const std::vector<const JsonValue*> variables = DocumentFields::List(label);
    return std::any_of(variables.begin(), variables.end(),
                       [](const JsonValue* v) { return DocumentFields::IsHonestSign(*v); });
}

bool DaduzCodes::HonestRefreshable(const std::vector<HonestFile>& files) {
    return std::any_of(files.begin(), files.end(),
                       [](const HonestFile& file) { return file.Refreshable(); });
}

std::optional<PrintMoment> DaduzCodes::LoadedAt(const HonestFile& file) {
    // The entry with the id "earlier" stands for codes no file lists, and a year of 1 or less for
    // a load time that was not set.
    if (file.Id == "earlier" || file.Loaded.Moment.Year <= 1)
        return std::nullopt;
    // A second has 10'000'000 ticks and the division drops the fraction: 15'000'000 ticks past the
    // Unix epoch give second 1.
    const int64_t seconds = (file.Loaded.UtcTicks() - kUnixTicks) / 10'000'000;
    return PrintClock::LocalAt(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
}

std::vector<std::string> DaduzCodes::CardLines(const std::vector<HonestFile>& files,
                                               std::pair<int64_t, int64_t> codes) {
    std::vector<std::string> lines;
    const HonestFile* latest = nullptr;
    for (const HonestFile& file : files) {
        // Files without a load moment do not compete. The comparison is in UTC ticks, so local
        // clock changes do not disturb it, and of two equal times the first file stays.
        if (LoadedAt(file) && (!latest || file.Loaded.UtcTicks() > latest->Loaded.UtcTicks()))
            latest = &file;
    }
    if (latest)
        lines.push_back(SourceCards::kUpdated + SourceCards::Stamp(*LoadedAt(*latest)));
    lines.push_back("Свободно " + SourceCards::Thousands(codes.first) + " из " +
                    SourceCards::Thousands(codes.second));
    return lines;
}

std::optional<std::string> DaduzCodes::RowGtinFor(const JsonValue& label,
                                                  const std::optional<std::string>& tableGtin,
                                                  const std::vector<Row>& rows) {
    // A table GTIN wins even when its text is empty; only a missing one leads on to the fields and
    // rows.
    if (tableGtin)
        return tableGtin;
    for (const JsonValue* variable : DocumentFields::List(label))
        if (DocumentFields::IsHonestSign(*variable) && !Text(*variable, "gtin").empty())
            return Text(*variable, "gtin");
    for (const Row& row : rows)
        if (!row.Gtin.empty())
            return row.Gtin;
    // Reached only when every row's GTIN is empty: the answer is then an empty text, not none.
    if (!rows.empty())
        return rows.front().Gtin;
    return std::nullopt;
}

// The sum runs over fields, not over distinct elements: if two fields share a GTIN that
// ObjectsUsingCodes finds in 3 elements, they add 3 + 3 = 6.
int64_t DaduzCodes::UseCount(const JsonValue& label) {
    int64_t count = 0;
    for (const JsonValue* variable : DocumentFields::List(label))
        if (DocumentFields::IsHonestSign(*variable))
            count += static_cast<int64_t>(
                ObjectsUsingCodes(label, Text(*variable, "gtin")).size());
    return count;
}

}  // namespace daduz
