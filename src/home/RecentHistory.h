#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace daduz {

// The recent-documents list a home window keeps in its profile folder: the list file
// "recent-documents.json" (most recent first, at most 12 entries) and the open-date file
// "recent-open-dates.json" (full path → Unix seconds of the last opening). Both are read
// strictly; a window whose list could not be read or written stops writing for good.
class RecentHistory {
  public:
    struct Recent {
        std::string Id;    // 36-character hyphenated GUID, kept while the path stays listed
        std::string Path;  // full path
        bool operator==(const Recent&) const = default;
    };

    static constexpr size_t kMaxEntries = 12;
    static constexpr size_t kListLimit = 65'536;
    static constexpr size_t kDatesLimit = 4'194'304;
    static constexpr std::string_view kListName = "recent-documents.json";
    static constexpr std::string_view kDatesName = "recent-open-dates.json";
    static constexpr std::string_view kUnreadable =
        "Список недавних документов недоступен.\nПерезапустите программу.";
    static constexpr std::string_view kUnwritable =
        "Не удалось обновить список недавних документов.\nПерезапустите программу.";

    explicit RecentHistory(std::string profileFolder);

    // Reads both files once; any failure makes the list unusable (entries read so far stay).
    void LoadHistory();
    // Puts the path first (keeping a listed path's id), stamps its open time (Unix
    // milliseconds, from `nowMs`) and writes both files. Nothing when unusable.
    void Remember(std::string_view path, int64_t nowMs);
    // Removes the entry with `id` and its open date, then writes. Returns the entry that
    // becomes selected when the removed one was: the first whose file exists from the
    // removed position on, else the nearest earlier one; none when no file exists.
    std::optional<Recent> Remove(std::string_view id, bool wasSelected);
    // Empties the list and the dates and writes. Nothing when unusable.
    void Clear();
    // Writes both files; a failure makes the list unusable with kUnwritable.
    void Persist();

    const std::vector<Recent>& Entries() const { return entries_; }
    // Unix milliseconds of the last opening recorded here.
    std::optional<int64_t> OpenDate(const std::string& path) const;
    bool Usable() const { return usable_; }
    const std::string& Problem() const { return problem_; }
    std::string ListPath() const;
    std::string DatesPath() const;

    // InvalidDataError for a JSON null, more than 12 entries, an entry with another
    // property, a non-GUID id, a path that is relative or holds a control character, or a
    // repeated id; JsonFormatError for bad JSON or nesting deeper than 8.
    static std::vector<Recent> ParseHistory(std::string_view bytes);
    // The list file's entries for the recent-files menu, or an empty list on any failure.
    static std::vector<Recent> ReadClosed(const std::string& profileFolder);
    // Records a document while no home window exists. The list file is read with the same
    // limits and checks as LoadHistory; a file that fails them is left untouched. The date
    // file is not touched.
    static void RememberClosed(const std::string& profileFolder, std::string_view path);
    // (Id, file name without extension) for each entry in order.
    static std::vector<std::pair<std::string, std::string>> MenuRecents(
        const std::vector<Recent>& entries);
    static std::string Title(const std::string& path);

  private:
    static std::string Full(std::string_view path);
    static void PutFirst(std::vector<Recent>& entries, const std::string& full);
    static std::string Serialize(const std::vector<Recent>& entries);
    static std::optional<std::string> ReadListFile(const std::string& path, size_t limit);

    std::string folder_;
    std::vector<Recent> entries_;
    std::map<std::string, double> dates_;  // ordinal comparison of paths
    bool usable_ = true;
    std::string problem_;
};

}  // namespace daduz
