/*
 * Words the notice about a shortened undo history and limits it to one per document id. Take
 * checks and records the id, then For builds the text around Detail; HasPictures tells which of
 * the two wordings fits.
 */
#include "authoring/HistoryNotice.h"

#include "editor/EditableDocument.h"

namespace daduz {

std::string HistoryNotice::Detail(int64_t stepsLeft) {
    if (stepsLeft <= 0)
        return "Отмена недоступна";
    const char* word = stepsLeft == 1 ? "шаг" : stepsLeft <= 4 ? "шага" : "шагов";
    return "Отмена доступна только на " + std::to_string(stepsLeft) + " " + word;
}

HistoryNoticeText HistoryNotice::For(int64_t stepsLeft, bool pictures) {
    if (!pictures)
        return HistoryNoticeText{"В этикетке очень много данных.\n" + Detail(stepsLeft) + ".", kTitle,
                                 kButton};
    return HistoryNoticeText{
        "В этикетке очень большие картинки.\n" + Detail(stepsLeft) + ". Уменьшите картинки.",
        kTitle, kButton};
}

bool HistoryNotice::HasPictures(const JsonValue& tree) {
    // The pictures the history holds, less the file's own preview, which no one draws.
    const JsonValue* preview = tree.IsObject() ? tree.Find("previewPNGBase64") : nullptr;
    // The preview is discounted by number: a preview plus one image gives 2 > 1, a preview alone 1
    // > 1, which is false.
    const size_t own = preview && preview->IsString() && !preview->AsString().empty() ? 1 : 0;
    return EditableDocumentBase::Pictures(tree).size() > own;
}

std::optional<HistoryNoticeText> HistoryNotice::Take(const std::optional<std::string>& documentId,
                                                     int64_t stepsLeft, bool pictures) {
    // The null test must come first, as insert both records the id and reports whether it was new.
    if (!documentId || !told_.insert(*documentId).second)
        return std::nullopt;
    return For(stepsLeft, pictures);
}

}  // namespace daduz
