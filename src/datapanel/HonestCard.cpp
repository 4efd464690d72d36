/*
 * Builds the text lines of the marking-code card from data its caller has already gathered.
 * Articles reads a table once and maps each GTIN to an article; Lines takes such a map together
 * with the files, their counts and the known products, and writes a heading per file followed by
 * its organisation and the products that ran out. StatusAfterReport is independent of the lines
 * and decides whether a code-file report changes the status text.
 */
#include "datapanel/HonestCard.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "core/base/TextForms.h"
#include "data/TableData.h"
#include "datapanel/DaduzCodes.h"
#include "datapanel/GtinColumns.h"
#include "datapanel/SourceCards.h"

namespace daduz {

namespace {

constexpr const char* kNoName = "Название не указано";

// Lower case for the ASCII and basic Cyrillic letters, enough for the column names asked.
std::string Lowered(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 32);
        } else if (c == 0xD0 && i + 1 < text.size()) {
            // These Cyrillic letters take two bytes in UTF-8, so the second byte is needed to tell
            // them apart; the length check in the branch keeps a cut-off final 0xD0 out of here.
            const unsigned char d = static_cast<unsigned char>(text[i + 1]);
            if (d >= 0x90 && d <= 0x9F) {  // А–П
                out += '\xD0';
                out += static_cast<char>(d + 0x20);
            } else if (d >= 0xA0 && d <= 0xAF) {  // Р–Я
                // The small forms of these letters start with 0xD1: Р is D0 A0 and р is D1 80, so
                // the lead byte changes and the second drops by 0x20.
                out += '\xD1';
                out += static_cast<char>(d - 0x20);
            } else {
                out += static_cast<char>(c);
                out += static_cast<char>(d);
            }
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> HonestCard::StatusAfterReport(const std::string& shown,
                                                        const std::string& previous,
                                                        const std::string& text) {
    if (!text.empty())
        return text;
    // An empty report clears only the text its predecessor left; a different message that has
    // since replaced it stays.
    if (!previous.empty() && shown == previous)
        return std::string();
    return std::nullopt;
}

int32_t HonestCard::ArticleColumn(const std::vector<std::string>& columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string name = Lowered(TextForms::TrimWhiteSpace(columns[i]));
        if (name == "артикул" || name == "article" || name == "sku")
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::map<std::string, std::string> HonestCard::Articles(const TableData& table) {
    std::map<std::string, std::string> articles;
    const int32_t gtinColumn = GtinColumns::TableGtinIndex(table);
    const int32_t articleColumn = ArticleColumn(table.Columns());
    if (gtinColumn < 0 || articleColumn < 0)
        return articles;
    std::set<std::string> seen;
    const std::vector<TableData::Row>& rows = table.Rows();
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string gtin = GtinColumns::RowGtin(table, static_cast<int32_t>(r), gtinColumn);
        // The GTIN is marked as seen before its article is looked at, so the first row decides
        // even with an empty article, and a filled one further down is ignored.
        if (gtin.empty() || !seen.insert(gtin).second)
            continue;
        const TableData::Row& row = rows[r];
        const std::string article = static_cast<size_t>(articleColumn) < row.size()
                                        ? TextForms::TrimWhiteSpace(row[articleColumn])
                                        : std::string();
        if (!article.empty())
            articles[gtin] = article;
    }
    return articles;
}

std::vector<HonestCard::Line> HonestCard::Lines(const std::vector<HonestFile>& files,
                                                const std::map<std::string, Counts>& counts,
                                                const std::vector<HonestProduct>& products,
                                                const std::map<std::string, std::string>& articles) {
    std::vector<Line> lines;
    for (const HonestFile& file : files) {
        Counts fileCounts;
        if (const auto found = counts.find(file.Id); found != counts.end())
            fileCounts = found->second;
        // Summed over all GTINs of the file: 3 of 10 and 0 of 5 give "свободно 3 из 15", and the
        // second GTIN then gets its own line below. A file without counts ends at 0 and is shown
        // as run out.
        int64_t free = 0, total = 0;
        for (const auto& [gtin, f, t] : fileCounts) {
            free += f;
            total += t;
        }
        Line head;
        head.Text = SourceCards::Plain(file.Name);
        if (const std::optional<PrintMoment> at = DaduzCodes::LoadedAt(file))
            head.Text += fmt::format(" · загружен {:02}.{:02}.{:04}", at->Day, at->Month, at->Year);
        if (free > 0) {
            head.Right = "свободно " + SourceCards::Thousands(free) + " из " +
                         SourceCards::Thousands(total);
        } else {
            head.Right = kRanOut;
            head.Warn = true;
        }
        lines.push_back(std::move(head));
        if (!TextForms::TrimWhiteSpace(file.Organisation).empty())
            lines.push_back({Line::Kind::Organisation, SourceCards::Plain(file.Organisation), "", false});
        // The heading already says that everything ran out, so the products are not repeated one
        // by one.
        if (free <= 0)
            continue;
        std::vector<std::string> out;
        for (const auto& [gtin, f, t] : fileCounts)
            if (f <= 0)
                out.push_back(gtin);
        std::sort(out.begin(), out.end());
        // std::unique drops only neighbouring repeats, hence the sort first; it also puts the
        // product lines in GTIN order.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        for (const std::string& gtin : out) {
            std::string name;
            const auto product = std::find_if(products.begin(), products.end(),
                                              [&](const HonestProduct& p) { return p.Gtin == gtin; });
            if (product != products.end() && product->Name != kNoName)
                name = product->Name;
            // The article leads when the table has one, followed by the name if known; without
            // either, the GTIN identifies the product.
            std::string text;
            if (const auto article = articles.find(gtin); article != articles.end())
                text = name.empty() ? article->second : article->second + " · " + name;
            else
                text = name.empty() ? "товар " + gtin : name;
            lines.push_back({Line::Kind::Product, SourceCards::Plain(text), kRanOut, true});
        }
    }
    return lines;
}

}  // namespace daduz
