/*
 * Keeps parts of the editor's chrome in step with the selection and print mode. Install wraps two
 * extension steps: the build step creates a state object as a child of the shell, and each refresh
 * finds it and calls ApplyModeChrome. That method passes the selected kinds and the print mode
 * flag to ModeChrome, then carries out the step it returns on the data panel, the inspector and
 * the toolbar. The same object also supplies the moment used by field samples.
 */
#include "app/window/ShellModeChrome.h"

#include <QHBoxLayout>
#include <QLayout>

#include "app/authoring/InspectorPanel.h"
#include "app/data/DataPanel.h"
#include "app/data/DataPanelHooks.h"
#include "core/culture/PrintClock.h"
#include "editor/StageEditor.h"
#include "datapanel/DataPanelState.h"
#include "output/PrintRun.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/layouts/LayoutCell.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

constexpr const char* kStateName = "daduz-mode-chrome";

// A hook that was never set counts as print mode off; calling an empty std::function would throw.
bool PrintModeOn() {
    const PrintHooks& hooks = PrintHooks::Get();
    return hooks.PrintModeShown && hooks.PrintModeShown();
}

}  // namespace

void ShellModeChrome::Install(PraloShell::Extensions& extensions) {
    // The earlier step is copied before the slot is overwritten, and the wrapper captures that
    // copy. Captured by reference to the slot, it would call itself without end.
    PraloShell::Extensions::Step build = extensions.BuildPrintMode;
    extensions.BuildPrintMode = [build](PraloShell& shell) {
        if (build)
            build(shell);
        (new ShellModeChrome(shell))->BuildModeSwitch();
    };
    PraloShell::Extensions::Step refresh = extensions.Refresh;
    extensions.Refresh = [refresh](PraloShell& shell) {
        if (refresh)
            refresh(shell);
        // A refresh may come before the print mode step has built the object, and then there is
        // nothing to apply.
        if (ShellModeChrome* chrome = Find(shell))
            chrome->ApplyModeChrome();
    };
}

ShellModeChrome* ShellModeChrome::Find(PraloShell& shell) {
    return ChildOf<ShellModeChrome>(shell, kStateName, Qt::FindDirectChildrenOnly);
}

ShellModeChrome::ShellModeChrome(PraloShell& shell) : QObject(&shell), shell_(shell) {
    setObjectName(kStateName);
    if (ProgramDataWindows* data = shell.DataWindowsIfMade()) {
        // The data panel keeps this function and may call it after the chrome is gone; the guarded
        // pointer then turns the answer into the current time.
        QPointer<ShellModeChrome> alive(this);
        data->Panel().later.SampleNow = [alive] { return alive ? alive->FieldSampleNow() : PrintClock::Now(); };
    }
}

// With no label open there is no state to tie a moment to, so the clock is read directly. A label
// without a string id uses an empty one and is still told apart by its generation and version.
PrintMoment ShellModeChrome::FieldSampleNow() {
    if (!shell_.DocumentOpen())
        return PrintClock::Now();
    const auto& document = shell_.author().CurrentDocument();
    const JsonValue* view = document.View();
    const JsonValue* id = view ? view->Find("id") : nullptr;
    return sample_.At(id && id->IsString() ? id->AsString() : std::string(), document.Generation(),
                      document.Version());
}

QWidget* ShellModeChrome::BuildModeSwitch() {
    // A repeated call returns the existing slot, so the toolbar never gets a second one while the
    // first is alive.
    if (switch_)
        return switch_;
    auto* slot = new QWidget;
    slot->setObjectName(kSwitchId);
    auto* line = new QHBoxLayout(slot);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    slot->hide();
    switch_ = slot;
    if (QWidget* pills = shell_.Parts().PillGroup)
        if (auto* stack = dynamic_cast<QtStackLayout*>(pills->layout()))
            stack->Add(slot, LayoutCell{QMargins(10, 0, 0, 0), Qt::AlignVCenter});
    return slot;
}

void ShellModeChrome::ApplyModeChrome() {
    if (!switch_)
        return;
    const PraloShell::Screen& parts = shell_.Parts();
    if (parts.StatusRoot)
        parts.StatusRoot->show();
    if (parts.RightExpand)
        parts.RightExpand->hide();
    InspectorPanel* inspector = shell_.Inspector();

    // Elements whose kind is absent or not a string are left out; with no label open the list
    // stays empty, which still goes to ModeChrome as a selection.
    std::vector<std::string> kinds;
    if (shell_.DocumentOpen())
        for (const JsonValue* element : shell_.author().Chosen(false))
            if (const JsonValue* kind = element->Find("kind"); kind && kind->IsString())
                kinds.push_back(kind->AsString());
    const bool printing = PrintModeOn();
    const ModeChrome::Step step = chrome_.Apply(ModeChrome::KindsOf(std::move(kinds)), printing);
    if (step.kindsChanged) {
        if (step.releaseDataSelection) {
            DataPanel& panel = shell_.DataWindows().Panel();
            DataPanelState& state = panel.State();
            // The flag is cleared before the card is refreshed and the panel rebuilt, so both read
            // the released state. When nothing was selected the panel is not rebuilt at all.
            if (state.HonestSelected) {
                state.HonestSelected = false;
                if (panel.later.RefreshHonestCard)
                    panel.later.RefreshHonestCard();
                panel.Rebuild();
            } else if (state.SelectedSource) {
                state.SelectedSource.reset();
                panel.Rebuild();
            }
        }
        if (inspector)
            for (const std::string& id : step.open)
                if (QtSection* section = inspector->Section(id); section && !section->State().Expanded) {
                    section->State().Open();
                    section->Sync();
                }
    }
    if (step.rearrange) {
        switch_->hide();
        // A layout item does not own its widget, so both are deleted. For an item without a widget
        // the first delete gets null and does nothing. The slot is emptied before the toolbar is
        // arranged, so the arrangement does not count the old contents.
        if (QLayout* line = switch_->layout())
            while (QLayoutItem* item = line->takeAt(0)) {
                delete item->widget();
                delete item;
            }
        shell_.ArrangeToolbar();
    }
}

}  // namespace daduz
