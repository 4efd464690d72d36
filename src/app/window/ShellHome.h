#pragma once

#include <QPointer>

#include <exception>
#include <functional>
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
// units, the scene builder of the pictures, the open panel and the checked open of a label
// path that the program does for paths handed over; it also feeds the recent-files submenu.
// The tiles run the router's commands, which the main window does not run yet, so they are
// disabled. It must
// outlive the main window, which owns the home windows it makes.
class ShellHome final : public IHomeWindowOwner {
  public:
    using Open = std::function<void(const std::string&, std::function<void(std::exception_ptr)>)>;
    explicit ShellHome(Open open);
    ~ShellHome() override;

    // The main window's home window (its `MakeHome` step), registered with its window hooks.
    std::unique_ptr<QtWindow> Make(PraloShell& shell);
    // A label opened or saved: first in the recent list, through the window or the list file.
    void Opened(const std::string& path);
    // The recent-files submenu: the window's list, or the list file while it is closed.
    std::vector<std::pair<std::string, std::string>> MenuEntries();
    Task<void> OpenMenuEntry(std::string id);
    HomeWindow* Window() const { return window_.data(); }

    std::string ProfileFolder() override;
    Units RecentUnits() override;
    HomeSceneCache::Builder Preparation() override { return preparation_; }
    Task<void> NewDaduzManual() override { co_return; }
    Task<void> ChooseFormat() override { co_return; }
    // The open panel over the home window, then the checked open of the chosen label.
    Task<void> OpenDocument() override;
    Task<bool> OpenPath(std::string path) override;
    bool CanHomeAction(const std::string&) override;

    // The unit caption and millimetres per unit of a display-unit setting ("mm", "cm", "in").
    static Units UnitsOf(const std::string& setting);

  private:
    Open open_;
    QPointer<PraloShell> shell_;
    HomeSceneCache::Builder preparation_;
    std::string profile_;
    QPointer<HomeWindow> window_;
};

}  // namespace daduz
