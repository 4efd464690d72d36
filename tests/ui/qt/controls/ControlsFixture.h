/*
 * Gives the control tests a window, a builder, a style system and a dialog host that work together
 * without the application around them. The controls wait on a manual clock the test advances,
 * while the style system runs on the system clock and Qt timers, so tests pump the event loop
 * after a style change.
 */
#pragma once

#include <QImage>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "ui/model/windows/DialogHost.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/ManualUiClock.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz::testing_controls {

using testing_qt::Pixel;
using testing_qt::Pump;
using testing_qt::PumpUntil;

// Records the dialogs the builder asks for, without showing any.
class RecordingHost final : public DialogHost {
  public:
    std::unique_ptr<DialogWindow> NewWindow() override {
        ++made;
        return std::make_unique<DialogWindow>();
    }
    void Build(DialogWindow& window, UiWindow&, const DialogPlan& plan) override {
        ++built;
        // Kept without ownership, so it may be read only while the caller still holds that window.
        last = &window;
        (void)plan;
    }
    Task<void> SaveSupportReport(DialogWindow&) override { co_return; }
    int made = 0;
    int built = 0;
    DialogWindow* last = nullptr;
};

// An appearance system over a folder of its own (built-in values only), a builder context
// on a manual clock, and a registered window under `windowId`.
struct Controls {
    // Members are built in this order: the styles need the folder and the timers, and the builder
    // needs the context, the styles and the clock. The window comes last and so is destroyed
    // first.
    QTemporaryDir folder;
    QtTimers qtTimers;
    ManualUiClock clock{1'000'000};
    InterfaceStyles styles{
        InterfaceStyles::Services{testing_qt::QtEnvironment::Ui(), UiClock::System(), qtTimers},
        folder.filePath("interface-style.json").toStdString()};
    UiContext context;
    RecordingHost host;
    UiBuilder builder{{context, styles, clock, clock, nullptr}};
    QtWindow window;

    explicit Controls(std::string windowId = "probe", std::string theme = "Light") {
        styles.SetTheme(theme);
        Pump();
        context.SetDialogHost(&host);
        context.Window(window, windowId);
        window.resize(320, 240);
    }
    // Closes and pumps while the members are still alive, so handlers run by the close can use
    // them.
    ~Controls() {
        window.close();
        Pump();
    }
    void ShowActive() {
        window.show();
        window.activateWindow();
        PumpUntil([&] { return window.isActiveWindow(); }, 2000);
    }
};

inline QColor Resolved(const InterfaceStyles& styles, const UiDescriptor& d, const char* part,
                       const char* state) {
    // A value without a colour counts as transparent and is not converted.
    const PaintValue v = styles.Resolve(d, part, state, "color").Value;
    return v.Rgba() ? QtDefaults::Color(v) : QColor(Qt::transparent);
}

}  // namespace daduz::testing_controls
