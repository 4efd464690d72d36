#include "authoring/HistoryNotice.h"

namespace daduz {

std::string HistoryNotice::Detail(int64_t stepsLeft) {
    if (stepsLeft <= 0)
        return "Отмена недоступна";
    const char* word = stepsLeft == 1 ? "шаг" : stepsLeft <= 4 ? "шага" : "шагов";
    return "Отмена доступна только на " + std::to_string(stepsLeft) + " " + word;
}

HistoryNoticeText HistoryNotice::For(int64_t stepsLeft) {
    return HistoryNoticeText{
        "В этикетке очень большие картинки.\n" + Detail(stepsLeft) + ". Уменьшите картинки.",
        kTitle, kButton};
}

std::optional<HistoryNoticeText> HistoryNotice::Take(const std::optional<std::string>& documentId,
                                                     int64_t stepsLeft) {
    if (!documentId || !told_.insert(*documentId).second)
        return std::nullopt;
    return For(stepsLeft);
}

}  // namespace daduz
