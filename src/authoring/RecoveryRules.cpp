/*
 * Decides how the tabs recorded by the previous run come back and words the messages about it.
 * Decide picks the action for the whole record, PlaceOf then settles for a single tab whether it
 * returns to its file or as a copy, and CopiesMessage tells the user about copies and refusals.
 * Only PlaceOf touches the disk.
 */
#include "authoring/RecoveryRules.h"

#include <exception>

#include "authoring/ExitMarker.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

// The first matching test wins, so the order is the rule: force beats another running copy as well
// as the marker. An empty or unknown marker ends in Ask.
RecoveryStart RecoveryRules::Decide(bool recordHasTabs, bool force, std::string_view marker,
                                    bool otherCopy) {
    if (!recordHasTabs)
        return RecoveryStart::Enable;
    if (force)
        return RecoveryStart::Restore;
    if (otherCopy)
        return RecoveryStart::OtherCopy;
    if (marker == ExitMarker::kQuit)
        return RecoveryStart::Preserve;
    if (marker == ExitMarker::kKeep)
        return RecoveryStart::Restore;
    return RecoveryStart::Ask;
}

// Tabs ("a", 3) and ("b", 1) with "b" current and 2 inline changes give "a:3|b:1/b/2". Tab order
// matters too: moving a tab changes the signature.
std::string RecoveryRules::Signature(const std::vector<std::pair<std::string, int64_t>>& tabs,
                                     const std::string& currentId, int64_t inlineChanges) {
    std::string out;
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (i)
            out += '|';
        out += tabs[i].first + ":" + std::to_string(tabs[i].second);
    }
    out += "/" + currentId + "/" + std::to_string(inlineChanges);
    return out;
}

RecoveryRules::Place RecoveryRules::PlaceOf(const RecoveredTab& tab) {
    // A tab that never had a file is not a copy of anything, so it keeps its own Dirty flag.
    if (!tab.Path)
        return {std::nullopt, tab.Dirty, false};
    // A copy is dirty whatever the record says, because no file on disk is known to hold its
    // content.
    const Place copy{std::nullopt, true, true};
    if (!tab.BoundHash)
        return copy;
    try {
        auto refuse = [] { return std::make_exception_ptr(InvalidDataError("refused")); };
        const std::optional<std::string> bytes =
            Paths::ReadBounded(*tab.Path, kFileLimit, refuse, refuse, refuse, true);
        // An absent result and a different hash end the same way as a thrown error: the recorded
        // copy is used and the start goes on.
        if (!bytes || Sha256::Hex(*bytes) != *tab.BoundHash)
            return copy;
        // The path is validated only after the content matched, and a throw here also falls back
        // to the copy.
        return {Paths::ValidateSelected(*tab.Path, false), tab.Dirty, false};
    } catch (const std::exception&) {
        // A file that is gone, changed, too large or refused leaves the recorded copy.
        return copy;
    }
}

std::optional<std::string> RecoveryRules::CopiesMessage(const std::vector<std::string>& copies,
                                                        const std::vector<std::string>& refused) {
    if (copies.empty() && refused.empty())
        return std::nullopt;
    std::vector<std::string> lines = copies;
    for (const std::string& line : refused)
        lines.push_back(line);
    std::string text;
    if (!copies.empty()) {
        text = "Вкладки восстановлены как копии.\nИсходные файлы недоступны или изменены. "
               "Сохраните копии под новым именем.";
    }
    if (!refused.empty()) {
        // The line break is added only when the text about copies stands before it.
        text += text.empty() ? "" : "\n";
        text += "Некоторые вкладки не восстановлены: их данные повреждены.";
    }
    return Dialogs::WithList(text, lines);
}

std::string RecoveryRules::RestoreFailure(std::string_view message) {
    std::string_view kept = message;
    // The sentence below adds its own period, so "failed." or "failed..." does not end in several.
    while (!kept.empty() && kept.back() == '.')
        kept.remove_suffix(1);
    return "Не удалось восстановить вкладки. " + std::string(kept) +
           ". В окне восстановления выберите «Вернуть прошлую копию».";
}

std::string RecoveryRules::SessionQuestion(const std::optional<std::string>& lastAutosave) {
    std::string text = "Найдены автоматически сохранённые документы";
    // An absent or empty time leaves out the whole phrase, and the question still reads as a
    // sentence.
    if (lastAutosave && !lastAutosave->empty())
        text += " в " + *lastAutosave;
    return text + ". Восстановить их?";
}

}  // namespace daduz
