#pragma once

#include <QApplication>
#include <QTemporaryDir>

#include <string>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/ManualUiClock.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz::testing_windows {

using testing_qt::Pump;
using testing_qt::PumpUntil;

// The widget under `root` bound to the element id, of that type; null when none is.
template <class T = QWidget>
T* ById(QWidget* root, const std::string& id) {
    if (!root)
        return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const WidgetBinding* b = WidgetBinding::Of(w);
        if (b && b->Descriptor().Id() == id)
            if (auto* typed = dynamic_cast<T*>(w))
                return typed;
    }
    return nullptr;
}

// An appearance system over a folder of its own, a builder context with the Qt dialog
// host, and a shown owner window registered as "owner".
struct Windows {
    QTemporaryDir folder;
    QtTimers qtTimers;
    ManualUiClock clock{1'000'000};
    InterfaceStyles styles{
        InterfaceStyles::Services{testing_qt::QtEnvironment::Ui(), UiClock::System(), qtTimers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    UiBuilder builder{{context, styles, clock, qtTimers, nullptr}};
    QtDialogs host{builder};
    QtWindow owner;

    explicit Windows(std::string theme = "Light") {
        styles.SetTheme(theme);
        Pump();
        context.SetDialogHost(&host);
        context.Window(owner, "owner");
        // No title of its own: dialogs over it take their own titles.
        owner.SetTitle("");
        owner.resize(800, 600);
        owner.show();
        owner.activateWindow();
        PumpUntil([&] { return owner.isVisible(); }, 2000);
    }
    ~Windows() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = dynamic_cast<QtDialogWindow*>(w); dialog && dialog->isVisible())
                dialog->Close();
        }
        owner.Close();
        Pump();
    }

    // The visible dialog with this title, or none.
    static QtDialogWindow* Shown(const std::string& title) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<QtDialogWindow*>(w);
            if (dialog && dialog->isVisible() && dialog->Title() == title)
                return dialog;
        }
        return nullptr;
    }
    static QtDialogWindow* WaitShown(const std::string& title) {
        QtDialogWindow* found = nullptr;
        PumpUntil([&] { return (found = Shown(title)) != nullptr; }, 3000);
        return found;
    }
};

}  // namespace daduz::testing_windows
