#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// The texts of the inspector's data card for one selected text or barcode: where the leading
// field's values come from, why printing is not possible, the printed value as shown, the
// parts of a marking code and the barcode verdict. Widgets place them; nothing here reads
// files or stores.
class DataCards {
  public:
    static constexpr const char* kStylePrefix = "editor.property.data.";
    static constexpr const char* kPreviousId = "editor.property.data.previous";
    static constexpr const char* kNextId = "editor.property.data.next";
    static constexpr const char* kSourceCaption = "Источник данных";
    static constexpr const char* kValueCaption = "Значение для печати";
    static constexpr const char* kUnparsedCode = "Не удалось разобрать код. Проверьте его значение.";
    static constexpr int kPagerTextWidth = 220;
    static constexpr const char* kTableReading = "Таблица читается…";
    static constexpr const char* kCodesReading = "Загрузка кодов";
    static constexpr const char* kReadingId = "editor.property.data.reading";

    // One run of a paragraph; bold runs are drawn at weight 600.
    struct Run {
        std::string Text;
        bool Bold = false;
        bool operator==(const Run&) const = default;
    };
    using Paragraph = std::vector<Run>;

    // The leading field's source paragraph, or the problem that stops printing.
    struct Source {
        Paragraph Text;
        std::string Problem;
        bool operator==(const Source&) const = default;
    };

    // Where a column's values come from: the main table (rows), a marketplace source (goods)
    // or a joined table (no position).
    enum class Origin { Table, Market, Joined };

    // The state key: rebuilding happens only when it changes. Empty without an element.
    static std::string Key(std::string_view documentId, int64_t revision, std::string_view elementId,
                           std::string_view sourceId, int64_t joinedVersion, int64_t row,
                           std::string_view sourcesJson, std::string_view theme);

    // Index into the used field kinds of the leading field: the first column field, else the
    // first marking code, else the first; -1 for none.
    static int32_t Leading(const std::vector<std::string>& kinds);

    static Source NoSource(std::string_view column);
    static Source Unreadable(std::string_view sourceName);
    static Source MissingColumn(std::string_view sourceName, std::string_view column);
    static Source Column(std::string_view column, std::string_view setName, Origin origin, int64_t row);
    // Free codes of a product; none free is a problem named by the row's article when there
    // is one, else by the product.
    static Source Codes(std::string_view product, int64_t free, int64_t loaded,
                        std::string_view article);
    static Source Other(std::string_view name, std::string_view summary);

    // "Печать недоступна: " + the text without its trailing full stops + ".".
    static std::string Unavailable(std::string_view problem);
    // The value as the value box shows it: every group separator as "␝".
    static std::string Shown(std::string_view value);

    // "Проверка пройдена: " + title (+ ", N знаков" for a marking code) + ".".
    static std::string Passed(std::string_view kindTitle, std::optional<std::string_view> code);
    // The failure, prefixed by "Строка N: " when a table row is being previewed.
    static std::string Failed(std::optional<int64_t> row, std::string_view error);

    // The pager: its text and the row a button moves to (wrapping around).
    static std::string PagerText(int64_t row, int64_t rows, std::string_view article,
                                 const std::vector<std::string>& values);
    static int64_t Step(int64_t row, int64_t delta, int64_t rows);

    struct CodePart {
        std::string Ai;    // "(01)"
        std::string Title; // "Код товара (GTIN)"
        std::string Size;  // "14 цифр"
        bool operator==(const CodePart&) const = default;
    };
    // The parts of a marking code; none when it cannot be parsed.
    static std::optional<std::vector<CodePart>> CodeParts(std::string_view code);
};

}  // namespace daduz
