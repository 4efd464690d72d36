#include "app/commands/DiagnosticsMessage.h"

#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

std::string DiagnosticsMessage::Text(const Diagnostics::Setup& setup) {
    std::string text;
    for (const std::string& line : Diagnostics::Lines(setup))
        text += (text.empty() ? "" : "\n") + line;
    return text;
}

Task<void> DiagnosticsMessage::Show(UiBuilder& builder, UiWindow& owner,
                                    Diagnostics::Setup setup) {
    std::string text = Text(setup);
    Dialogs::Choices choices;
    choices.emplace_back("ok", "Закрыть");
    co_await Dialogs::Choice(FlowContext(), builder.Context(), owner, std::string(kId),
                             std::string(kTitle), std::move(text), std::move(choices));
}

}  // namespace daduz
