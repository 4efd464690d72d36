#pragma once

#include <QObject>

#include <memory>
#include <optional>
#include <string>

#include "app/data/FieldDialogs.h"
#include "app/data/FieldFlows.h"
#include "app/window/PraloShell.h"

namespace daduz {

class UButton;

// The main window's side of the label's fields: the "Поле" rows of the inspector's text and
// barcode sections with their insert buttons, the field dialogs over the main window, the
// data panel's field buttons and rows, and the caret of the inline edit that just ended.
class ShellFields final : public QObject {
  public:
    static void Install(PraloShell::Extensions& extensions);
    // None before the canvas authoring step made it.
    static ShellFields* Find(PraloShell& shell);

    explicit ShellFields(PraloShell& shell);

    FieldFlows& Flows() { return *flows_; }
    // Enables the two insert buttons; runs after every refresh of the inspector.
    void RefreshFieldControls();
    // Takes one field off one element as one edit, typing on the canvas ended and typed
    // inspector values applied first; the data panel is rebuilt, the data card built anew
    // and the status line says how to undo it.
    static void RemoveTokenFromObject(PraloShell& shell, const std::string& elementId,
                                      const std::string& fieldId);
    // The single selected element with a value slot that may be edited.
    std::optional<std::string> FieldTarget() const;

  private:
    void Build();

    PraloShell& shell_;
    FieldDialogHost host_;
    std::unique_ptr<FieldFlows> flows_;
    UButton* textButton_ = nullptr;
    UButton* barcodeButton_ = nullptr;
};

}  // namespace daduz
