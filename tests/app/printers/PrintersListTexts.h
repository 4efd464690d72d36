#pragma once

#include <QWidget>

#include <string>

#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz::testing_printers {

// The list's failure as the user reads it, written out: a changed text fails here.
inline const std::string kListFailedText =
    "Не удалось получить список принтеров. Убедитесь, что система печати запущена, и "
    "нажмите «Обновить».";

// Whether a visible label or wrapped text of the window reads `text`.
inline bool Shown(QWidget& window, const std::string& text) {
    for (QWidget* each : window.findChildren<QWidget*>()) {
        const auto* label = dynamic_cast<UDaduz*>(each);
        const auto* wrapped = dynamic_cast<TokenText*>(each);
        if (each->isVisible() &&
            ((label && label->Text() == text) || (wrapped && wrapped->Text() == text)))
            return true;
    }
    return false;
}

}  // namespace daduz::testing_printers
