#pragma once
// What the offscreen window tests look for among the top-level widgets: the open context
// menu and the dialogs a flow opened over its window.
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <string>

#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz::test {

inline QMenu* OpenMenu() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = dynamic_cast<QMenu*>(top); menu && menu->isVisible())
            return menu;
    return nullptr;
}

inline bool DialogOpen() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (dynamic_cast<QtDialogWindow*>(top) && top->isVisible())
            return true;
    return false;
}

// The visible button with this caption in a top-level dialog window.
inline UButton* DialogButton(const std::string& caption) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || !dynamic_cast<QtDialogWindow*>(top))
            continue;
        for (UButton* b : top->findChildren<UButton*>())
            if (b->isVisible() && b->Daduz() == caption)
                return b;
    }
    return nullptr;
}

// The labels' texts of every open dialog, one a line.
inline std::string DialogTexts() {
    std::string text;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && dynamic_cast<QtDialogWindow*>(top))
            for (QLabel* label : top->findChildren<QLabel*>())
                text += label->text().toStdString() + "\n";
    return text;
}

}  // namespace daduz::test
