#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/home/HomeWindow.h"
#include "app/home/IHomeWindowOwner.h"

namespace daduz {

class PraloShell;
class QtWindow;

// The home window's owner over the main window: the main window's profile folder and display
// units, the scene builder of the pictures, the main window's open of a label path and its
// open panel and its ready templates; every label the main window opens or saves joins the
// recent list, which also feeds the recent-files submenu. A new label is not there yet, so
// its tile is disabled. It must outlive the main window, which owns the home windows it makes.
class ShellHome final : public IHomeWindowOwner {
  public:
    ShellHome();
    ~ShellHome() override;

    // The main window's home window (its `MakeHome` step), registered with its window hooks.
    std::unique_ptr<QtWindow> Make(PraloShell& shell);
    // Follows the main window's opens and saves (recent labels, the "saved" line) from its
    // start, whether or not the home window is ever made.
    void Follow(PraloShell& shell);
    // A label opened or saved: first in the recent list, through the window or the list file.
    void Opened(const std::string& path);
    // The recent-files submenu: the window's list, or the list file while it is closed; a
    // choice opens through the main window, which shows a failure itself.
    std::vector<std::pair<std::string, std::string>> MenuEntries();
    Task<void> OpenMenuEntry(std::string id);
    HomeWindow* Window() const { return window_.data(); }

    std::string ProfileFolder() override;
    Units RecentUnits() override;
    HomeSceneCache::Builder Preparation() override { return preparation_; }
    Task<void> NewDaduzManual() override;
    // The ready templates window, as the main window's "choose-format" runs it.
    Task<void> ChooseFormat() override;
    // The main window's "open": its open panel, then the chosen labels in tabs.
    Task<void> OpenDocument() override;
    // Opens the label in a tab of the main window; the failure passes on.
    Task<bool> OpenPath(std::string path) override;
    bool CanHomeAction(const std::string& actionId) override;

    // The unit caption and millimetres per unit of a display-unit setting ("mm", "cm", "in").
    static Units UnitsOf(const std::string& setting);

  private:
    QPointer<PraloShell> shell_;
    // The main window whose opens and saves are followed (once, however often the home
    // window is made again).
    QPointer<PraloShell> followed_;
    HomeSceneCache::Builder preparation_;
    std::string profile_;
    QPointer<HomeWindow> window_;
};

}  // namespace daduz
