/*
 * Builds the callback that asks for the report's file through NativeDialog::Save, holding the
 * parent by a QPointer that turns null with the widget.
 */
#include "app/reports/SavePanel.h"

#include <QPointer>
#include <QWidget>

#include "ui/qt/windows/NativeDialog.h"

namespace daduz {

SupportReport::SavePanel SavePanel::Over(QWidget* parent) {
    QPointer<QWidget> owner(parent);
    return [owner](const SupportReport::SaveQuestion& question) {
        return NativeDialog::Save(owner, question.Title, question.SuggestedName,
                                  question.Extension);
    };
}

}  // namespace daduz
