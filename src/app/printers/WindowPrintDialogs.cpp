#include "app/printers/WindowPrintDialogs.h"

#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

Task<void> WindowPrintDialogs::Message(FlowContext flow, Owner owner, std::string text,
                                       std::optional<std::string> title, std::string closeCaption) {
    return Dialogs::Message(flow, context_, *static_cast<UiWindow*>(owner), std::move(text),
                            std::move(title), std::move(closeCaption));
}

Task<std::string> WindowPrintDialogs::Choice(FlowContext flow, Owner owner, std::string id,
                                             std::string title, std::string text, Choices choices) {
    return Dialogs::Choice(flow, context_, *static_cast<UiWindow*>(owner), std::move(id),
                           std::move(title), std::move(text), std::move(choices));
}

Task<bool> WindowPrintDialogs::Confirm(FlowContext flow, Owner owner, std::string id, std::string text,
                                       std::string confirmCaption) {
    return Dialogs::Confirm(flow, context_, *static_cast<UiWindow*>(owner), std::move(id), std::move(text),
                            std::move(confirmCaption), false, std::nullopt);
}

bool WindowPrintDialogs::Visible(Owner owner) {
    return owner != nullptr && static_cast<UiWindow*>(owner)->Visible();
}

}  // namespace daduz
