/*
 * Joins the self-check lines into one text and shows it in a message with a single closing button.
 */
#include "app/commands/DiagnosticsMessage.h"

#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

std::string DiagnosticsMessage::Text(const Diagnostics::Setup& setup) {
    std::string text;
    // Line breaks go between lines, not after the last: "a" and "b" give "a\nb". Empty lines
    // before the first text add nothing.
    for (const std::string& line : Diagnostics::Lines(setup))
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

Task<void> DiagnosticsMessage::Show(UiBuilder& builder, UiWindow& owner,
                                    Diagnostics::Setup setup) {
    std::string text = Text(setup);
    Dialogs::Choices choices;
    choices.emplace_back("ok", "Закрыть");
    FlowContext flow;
    Task<std::string> chosen = Dialogs::Choice(flow, builder.Context(), owner, kId, kTitle,
                                               std::move(text), std::move(choices));
    co_await std::move(chosen);
}

}  // namespace daduz
