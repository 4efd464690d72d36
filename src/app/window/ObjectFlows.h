#pragma once

#include <cstdint>
#include <string>

#include "app/window/PraloShell.h"
#include "core/base/Task.h"
#include "core/json/Json.h"

class QPoint;

namespace daduz {

// The main window's barcode tool and object clipboard, written as flows over the window
// (not its members: GCC 12 miscompiles coroutine members of window classes).
class ObjectFlows {
  public:
    // The barcode tool, the clipboard commands, the object menu and the samples made
    // ahead, as steps of the main window.
    static void Install(PraloShell::Extensions& extensions);
    // The kind chooser for a new barcode; the chosen kind is added in the middle of the
    // label and selected.
    static Task<void> AddBarcode(PraloShell& shell);
    // "Изменить штрихкод" for one barcode: writes the checked value when the barcode is still
    // as it was when the dialog opened; "По шаблону" goes on to the QR template form.
    static Task<void> EditBarcodeValue(PraloShell& shell, std::string id);
    // Before a counter's next number goes down, the user's yes; true when it goes up.
    static Task<bool> CounterBackAllowed(PraloShell& shell, JsonValue variable, int64_t number,
                                         int64_t current);
    // The counter number typed in the value dialog becomes the counter's start and next
    // number, when it differs from the next one and the user allows a lower one.
    static Task<void> SetCounterNumber(PraloShell& shell, JsonValue variable, std::string typed);
    // A new QR code from the link, Wi-Fi, contact, call, mail, SMS or text template.
    static Task<void> AddQrFromTemplate(PraloShell& shell);
    // The content of an existing QR code through its template, when it is still as it was.
    static Task<void> EditQrByTemplate(PraloShell& shell, std::string id);
    // The tool commands ("tool." + key) this window runs as flows; others do nothing.
    static Task<void> Tool(PraloShell& shell, std::string tool);
    // A row of the "Объект" menu by its kind: "qrTemplate", a barcode kind added centred and
    // selected, "image" from a file, or the drawing tool of a shape or text.
    static Task<void> InsertObject(PraloShell& shell, std::string kind);
    // A barcode of the kind in the middle of the label; a kind without an encoder ("opc")
    // is explained in a message instead.
    static Task<void> AddBarcodeOf(PraloShell& shell, std::string kind);
    // "copy", "cut" or "paste" of label elements through the system clipboard.
    static Task<void> Clipboard(PraloShell& shell, std::string id);
    // Three seconds after the window opened, the chooser's samples are drawn one by one
    // on the worker pool until all exist or the window hides.
    static void MakeSamplesAhead(PraloShell& shell);
    // The object menu at a point of the canvas (global position); false when none opened.
    // It acts on the selection of the moment an item is chosen, and only while the label
    // and the selection are those it was opened for.
    static bool OpenObjectMenu(PraloShell& shell, const QPoint& global);
    // The canvas's secondary click opens the object menu.
    static void WatchCanvas(PraloShell& shell);
    // Starts a flow whose failure goes to the window's status line.
    static void Launch(PraloShell& shell, Task<void> flow);
};

}  // namespace daduz
