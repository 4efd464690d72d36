/*
 * Builds the three-way question about the sources of a copied label file and wraps it as a
 * callback: Chooser binds the context and the window, and each call runs Ask, which returns the
 * answer of the choice dialog.
 */
#include "app/data/CopySourcesWindow.h"

#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"

namespace daduz {

namespace {

// The paths are taken by value, so the coroutine keeps its own copies while the dialog is open.
Task<std::string> Ask(UiContext& context, UiWindow& over, std::string knownPath,
                      std::string openedPath) {
    Dialogs::Choices choices;
    // The first string of each pair is the answer's key, the second the text on its button.
    choices.emplace_back(std::string("copy"), std::string("Взять те же источники"));
    choices.emplace_back(std::string("empty"), std::string("Выбрать отдельно"));
    choices.emplace_back(std::string("cancel"), std::string("Отмена"));
    std::string id(CopySourcesWindow::kId);
    std::string title(CopySourcesWindow::kTitle);
    std::string question = CopySourcesWindow::Question(knownPath, openedPath);
    std::string answer = co_await Dialogs::Choice(FlowContext(), context, over, std::move(id),
                                                  std::move(title), std::move(question),
                                                  std::move(choices));
    co_return answer;
}

}  // namespace

std::string CopySourcesWindow::Question(const std::string& knownPath,
                                        const std::string& openedPath) {
    return "У файлов «" + knownPath + "» и «" + openedPath +
           "» один номер этикетки. Какие источники использовать для открываемой копии?";
}

DaduzSourcesFile::Chooser CopySourcesWindow::Chooser(UiContext& context, UiWindow& over) {
    // Both captures are references, so the context and the window must outlive the chooser and a
    // question still open.
    return [&context, &over](const std::string& known, const std::string& opened) {
        return Ask(context, over, known, opened);
    };
}

}  // namespace daduz
