#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/json/Json.h"

namespace daduz {

// The message shown when a document's undo history had to drop steps for memory.
struct HistoryNoticeText {
    std::string Text;
    std::string Title;
    std::string Button;
    bool operator==(const HistoryNoticeText&) const = default;
};

// Tells once per document id, for the life of the window, that undo was cut short.
class HistoryNotice {
  public:
    static constexpr const char* kTitle = "Отмена действий";
    static constexpr const char* kButton = "Понятно";

    // "Отмена недоступна" for 0 or fewer steps; else "Отмена доступна только на N шаг|шага|шагов"
    // ("шаг" for 1, "шага" for 2 to 4, "шагов" for every other number).
    static std::string Detail(int64_t stepsLeft);
    // About its pictures; a label without any ran out of room by its many objects or long
    // texts, and is told so rather than to make pictures smaller that it does not have.
    static HistoryNoticeText For(int64_t stepsLeft, bool pictures = true);
    // Whether the tree holds a picture the history keeps (an image element's or the
    // background's; the file's preview is not one).
    static bool HasPictures(const JsonValue& tree);

    // None when no document is open or the document was told already; else the notice,
    // and the id is remembered.
    std::optional<HistoryNoticeText> Take(const std::optional<std::string>& documentId,
                                          int64_t stepsLeft, bool pictures = true);
    bool Told(const std::string& documentId) const { return told_.count(documentId) != 0; }

  private:
    std::set<std::string> told_;
};

}  // namespace daduz
