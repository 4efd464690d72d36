#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/output/ReprintWindow.h"
#include "core/base/Task.h"
#include "output/ReprintOutput.h"
#include "core/json/Json.h"
#include "render/scene/Scene.h"

namespace daduz {

class CodeWindow;
class CodeWindows;
class UiBuilder;

// The main window's integrations and marking-codes windows, made for the entry points of
// its data windows (`CodeWindows`): the File menu, the data panel's card and menus and the
// sources dialog all open them there, one of each at a time.
class UiWindow;

class ShellIntegrations {
  public:
    // Fills the entry points' window factories.
    static void Install(UiBuilder& builder, CodeWindows& windows);

    // The integrations window; its shortage report offers the marking-codes window of
    // `windows`.
    static std::unique_ptr<CodeWindow> MakeIntegrations(UiBuilder& builder, CodeWindows& windows);
    static std::unique_ptr<CodeWindow> MakeHonestCodes(UiBuilder& builder,
                                                       std::function<void(const std::string&)> report);
    // The reprint history over a window, its prints drawn and sent as every print is.
    static std::function<Task<void>(UiWindow& owner)> ReprintHistory(UiBuilder& builder);
    // What the shared pool printed, for the history; none while no pool is in use.
    static ReprintWindow::PoolFetch PoolHistory();
    // What a reprint from the code store needs over a window: the store, the printers, the
    // dialogs and the drawing of a stored page.
    static std::function<ReprintOutput::Context(UiWindow& owner)> ReprintContexts(UiBuilder& builder);
    // How the history's labels are drawn again: snapshots read back are checked first.
    static std::function<Scene(const JsonValue& page, int32_t dots)> ReprintScenes();
};

}  // namespace daduz
