#include "authoring/HistoryNotice.h"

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
    if (!tree.IsObject())
        return false;
    const JsonValue* background = tree.Find("backgroundImageBase64");
    if (background && background->IsString() && !background->AsString().empty())
        return true;
    const JsonValue* elements = tree.Find("elements");
    if (!elements || !elements->IsArray())
        return false;
    for (const JsonValue& e : elements->Items()) {
        const JsonValue* kind = e.IsObject() ? e.Find("kind") : nullptr;
        if (kind && kind->IsString() && kind->AsString() == "image")
            return true;
    }
    return false;
}

std::optional<HistoryNoticeText> HistoryNotice::Take(const std::optional<std::string>& documentId,
                                                     int64_t stepsLeft, bool pictures) {
    if (!documentId || !told_.insert(*documentId).second)
        return std::nullopt;
    return For(stepsLeft, pictures);
}

}  // namespace daduz
