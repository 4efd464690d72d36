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
    const std::string text = Text(setup);
    co_await Dialogs::Choice(FlowContext(), builder.Context(), owner, kId, kTitle, text,
                             {{"ok", "Закрыть"}});
}

}  // namespace daduz
