#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// What the barcode kind chooser shows for a search text and a group: the group headings,
// the kind rows with their ids and hints, the count beside every group button and which
// button is marked. The window draws exactly this list; the rules live here.
class BarcodeChooser {
  public:
    static constexpr std::string_view kTemplateResult = "qrTemplate";
    static constexpr std::string_view kTemplateTitle = "QR-код по шаблону";
    static constexpr std::string_view kTemplateHint = "Ссылка, Wi-Fi, визитка, звонок, почта, СМС";

    struct Row {
        std::string Id;
        std::string Title;
        std::string Hint;
        std::string Kind;    // whose sample picture the row shows
        std::string Result;  // what choosing the row returns
        std::optional<std::string> Subtitle;
        bool Current = false;
        int Height() const { return Subtitle ? 52 : 44; }
        std::string Tooltip() const { return Hint.empty() ? "" : Title + " — " + Hint; }
    };
    // A heading (Row empty) or a kind row, in list order.
    struct Entry {
        std::optional<std::string> Heading;
        int HeadingTop = 0;
        std::optional<Row> Kind;
    };
    struct View {
        std::vector<Entry> Entries;
        // Index 0 is "Все", index i + 1 is group i.
        std::vector<std::string> Counts;
        // The group button shown selected (index into Counts), or none while searching.
        std::optional<size_t> Marked;
        bool Empty() const { return Entries.empty(); }
    };

    // For a new barcode (no current kind) the chooser starts in the group of the last
    // choice; for an existing barcode in the group that holds its kind.
    explicit BarcodeChooser(std::optional<std::string> current);

    // -1 is "Все", otherwise a group index.
    int Group() const { return group_; }
    const std::string& Search() const { return search_; }
    // A group button's click; returns true when the search text had to be cleared.
    bool Choose(int group);
    void SetSearch(std::string text) { search_ = std::move(text); }
    View Fill() const;
    // The window closed with a choice: the next chooser starts in this group.
    void Chosen() const;

    // "author-choice.options." + the first 16 hex digits of SHA-256("barcode-kind|" + kind).
    static std::string RowId(std::string_view kind);
    // Culture-aware, case-insensitive: the title or the text contains the search.
    static bool Found(std::string_view search, std::string_view title, std::string_view text);
    // The process-wide last group (for tests: reset between cases).
    static int LastGroup();
    static void SetLastGroup(int group);
    // The group button ids: "author-choice.groups.all", then ".0", ".1", ...
    static std::string GroupId(size_t index);

  private:
    std::optional<std::string> current_;
    int group_ = -1;
    std::string search_;
};

}  // namespace daduz
