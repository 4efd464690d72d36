#pragma once

#include <QObject>
#include <QPointer>

#include "app/window/PraloShell.h"
#include "datapanel/FieldSummaries.h"
#include "queue/ModeChrome.h"

class QWidget;

namespace daduz {

// The editor's chrome that print mode and the selection set after every refresh: the status
// line shown, the expand-all note hidden, section handles hidden, the inspector sections a new
// selection opens, and the toolbar's mode switch slot; and the moment field samples show as
// now.
class ShellModeChrome final : public QObject {
  public:
    static constexpr const char* kSwitchId = "editor.toolbar.mode-switch";

    static void Install(PraloShell::Extensions& extensions);
    // None before the print mode step built it.
    static ShellModeChrome* Find(PraloShell& shell);

    explicit ShellModeChrome(PraloShell& shell);

    // The toolbar's mode switch slot: hidden, 10 from its left neighbour.
    QWidget* BuildModeSwitch();
    QWidget* ModeSwitch() const { return switch_; }
    void ApplyModeChrome();
    // The moment field samples take as now: one per state of the open label (its id, load
    // and change), so samples drawn between two edits agree.
    PrintMoment FieldSampleNow();

  private:
    PraloShell& shell_;
    QPointer<QWidget> switch_;
    ModeChrome chrome_;
    daduz::FieldSampleNow sample_;
};

}  // namespace daduz
