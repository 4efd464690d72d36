/*
 * Shows a small fixed-size dialog with the program's icon, name and version, or brings forward the
 * one already open. Show looks for a visible window with the same tag first, and only then creates
 * a dialog, fills it through Content and waits for it to end.
 */
#include "app/commands/PlatformAbout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "core/base/ProgramFolder.h"
#include "core/document/Program.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// Equal stretches on both sides keep the child at its own width in the middle. The top value is
// the gap to the row above, as the column in Content has no spacing.
QWidget* Centred(QWidget* child, int top) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, top, 0, 0);
    layout->addStretch(1);
    layout->addWidget(child);
    layout->addStretch(1);
    return row;
}

QWidget* Content(UiBuilder& builder) {
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(20, 28, 20, 32);
    layout->setSpacing(0);

    auto* icon = new QLabel;
    icon->setObjectName("about.icon");
    const QPixmap picture(
        QString::fromStdString((ProgramFolder::Resources() / "app-icon-128.png").string()));
    // A picture that can't be loaded leaves the label empty. Its fixed 96 by 96 size still holds
    // the place, so the texts below don't move.
    if (!picture.isNull())
        icon->setPixmap(picture.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(96, 96);
    layout->addWidget(Centred(icon, 0));

    auto* name = new TokenText(builder.Styles(), "Text", "Daduz Dorvane", 17);
    name->SetBold(true);
    layout->addWidget(Centred(name, 14));
    auto* version =
        new TokenText(builder.Styles(), "TextMuted", "Версия " + Program::DisplayVersion(), 13);
    layout->addWidget(Centred(version, 6));
    return builder.Panel("about.root", PlatformAbout::kTitle, stack, "body");
}

}  // namespace

Task<void> PlatformAbout::Show(UiBuilder& builder, UiWindow& owner) {
    UiContext& context = builder.Context();
    // In this case the call returns at once and doesn't wait for the open dialog to close. A
    // hidden window with the same tag doesn't count.
    for (UiWindow* open : context.OpenWindows())
        if (open->Tag() == kId && open->Visible()) {
            open->Activate();
            co_return;
        }
    std::unique_ptr<DialogWindow> made = Dialogs::Create(context, kId, kTitle, false, 360, 260);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    // The content needs the Qt window. With another kind of dialog this block is skipped and the
    // dialog is opened as created.
    if (window) {
        window->SetCanMinimize(false);
        window->SetCanMaximize(false);
        window->SetMinimum(0, 0);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(DataWindowChrome::Wrap(*window, builder, kId, kTitle, Content(builder),
                                                 false));
        // Not resizable; the height follows the content.
        window->setFixedSize(360, std::max(window->sizeHint().height(), 1));
    }
    // The dialog is owned by this coroutine's frame, so it is destroyed when the wait ends. The
    // owner window has to outlast that wait.
    co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made, owner);
}

}  // namespace daduz
