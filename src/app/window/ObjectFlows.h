#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "core/base/Task.h"
#include "core/json/Json.h"

class QPoint;
class QWidget;

namespace daduz {

class AppCommands;
class IPictureFlowsOwner;
class PasteSeries;
class QtWindow;
class StageEditor;
class UiBuilder;
class UiContext;

// What the object flows ask of the main window they work in.
class IObjectFlowsOwner {
  public:
    virtual ~IObjectFlowsOwner() = default;
    // The window the menus and dialogs open over; what a flow left running does once it is
    // gone is nothing.
    virtual QtWindow& ObjectWindow() = 0;
    virtual UiBuilder& Builder() = 0;
    virtual UiContext& Context() = 0;
    virtual StageEditor& Editor() = 0;
    virtual bool LabelOpen() = 0;
    // True while the tab and the version of its label stay the ones of the call.
    virtual std::function<bool()> WhileUnchanged() = 0;
    // The canvas; null before it is built.
    virtual QWidget* CanvasWidget() = 0;
    // The window's command router, its commands run as from the window.
    virtual AppCommands& CommandRouter() = 0;
    // An edit whose failure is shown as the window shows a command's.
    virtual void RunShown(const std::function<void()>& action) = 0;
    // A tool of the toolbar, by its key and caption.
    virtual void RunToolAction(const std::string& key, const std::string& caption) = 0;
    // The element's binding to the field undone, where the data panel is there to do it.
    virtual void UnbindField(const std::string& elementId, const std::string& fieldId) = 0;
    // The offsets of repeated pastes.
    virtual PasteSeries& PasteCounts() = 0;
    // The picture flows of the same window.
    virtual IPictureFlowsOwner& Pictures() = 0;
    virtual void ShowFailure(const std::exception_ptr& failure) = 0;
};

// The main window's barcode tool and object clipboard, written as flows over the window
// (not its members: GCC 12 miscompiles coroutine members of window classes).
class ObjectFlows {
  public:
    // The kind chooser for a new barcode; the chosen kind is added in the middle of the
    // label and selected.
    static Task<void> AddBarcode(IObjectFlowsOwner& shell);
    // "Изменить штрихкод" for one barcode: writes the checked value when the barcode is still
    // as it was when the dialog opened; "По шаблону" goes on to the QR template form.
    static Task<void> EditBarcodeValue(IObjectFlowsOwner& shell, std::string id);
    // Before a counter's next number goes down, the user's yes; true when it goes up.
    static Task<bool> CounterBackAllowed(IObjectFlowsOwner& shell, JsonValue variable, int64_t number,
                                         int64_t current);
    // The counter number typed in the value dialog becomes the counter's start and next
    // number, when it differs from the next one and the user allows a lower one.
    static Task<void> SetCounterNumber(IObjectFlowsOwner& shell, JsonValue variable, std::string typed);
    // A new QR code from the link, Wi-Fi, contact, call, mail, SMS or text template.
    static Task<void> AddQrFromTemplate(IObjectFlowsOwner& shell);
    // The content of an existing QR code through its template, when it is still as it was.
    static Task<void> EditQrByTemplate(IObjectFlowsOwner& shell, std::string id);
    // The tool commands ("tool." + key) this window runs as flows; others do nothing.
    static Task<void> Tool(IObjectFlowsOwner& shell, std::string tool);
    // A row of the "Объект" menu by its kind: "qrTemplate", a barcode kind added centred and
    // selected, "image" from a file, or the drawing tool of a shape or text.
    static Task<void> InsertObject(IObjectFlowsOwner& shell, std::string kind);
    // A barcode of the kind in the middle of the label; a kind without an encoder ("opc")
    // is explained in a message instead.
    static Task<void> AddBarcodeOf(IObjectFlowsOwner& shell, std::string kind);
    // "copy", "cut" or "paste" of label elements through the system clipboard.
    static Task<void> Clipboard(IObjectFlowsOwner& shell, std::string id);
    // Three seconds after the window opened, the chooser's samples are drawn one by one
    // on the worker pool until all exist or the window hides.
    static void MakeSamplesAhead(IObjectFlowsOwner& shell);
    // The object menu at a point of the canvas (global position); false when none opened.
    // It acts on the selection of the moment an item is chosen, and only while the label
    // and the selection are those it was opened for.
    static bool OpenObjectMenu(IObjectFlowsOwner& shell, const QPoint& global);
    // Starts a flow whose failure goes to the window's status line.
    static void Launch(IObjectFlowsOwner& shell, Task<void> flow);
};

}  // namespace daduz
