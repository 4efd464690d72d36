#pragma once

#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "app/home/HomeWindow.h"
#include "app/home/IHomeWindowOwner.h"

namespace daduz {

class PraloShell;
class QtWindow;

// The home window's owner over the main window: the main window's profile folder, the
// scene builder of the pictures, and the checked open of a label path that the program
// already does for paths handed over. Making a label and the templates are not there yet,
// so their tiles are disabled, as is the open panel. It must outlive the main window, which
// owns the home windows it makes.
class ShellHome final : public IHomeWindowOwner {
  public:
    using Open = std::function<void(const std::string&, std::function<void(std::exception_ptr)>)>;
    explicit ShellHome(Open open);
    ~ShellHome() override;

    // The main window's home window (its `MakeHome` step), registered with its window hooks.
    std::unique_ptr<QtWindow> Make(PraloShell& shell);
    // A label opened: first in the recent list, through the window or the list file.
    void Opened(const std::string& path);
    HomeWindow* Window() const { return window_.data(); }

    std::string ProfileFolder() override;
    HomeSceneCache::Builder Preparation() override { return preparation_; }
    Task<void> NewDaduzManual() override { co_return; }
    Task<void> ChooseFormat() override { co_return; }
    Task<void> OpenDocument() override { co_return; }
    Task<bool> OpenPath(std::string path) override;
    bool CanHomeAction(const std::string&) override { return false; }

  private:
    Open open_;
    HomeSceneCache::Builder preparation_;
    std::string profile_;
    QPointer<HomeWindow> window_;
};

}  // namespace daduz
