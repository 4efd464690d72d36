#pragma once

#include <QPointer>

#include <exception>
#include <functional>
#include <string>

#include "app/home/HomeWindow.h"
#include "app/home/IHomeWindowOwner.h"

namespace daduz {

class UiBuilder;

// The home window's owner while the program's main window is the plain one: the profile
// folder under the data root, the scene builder of the pictures, and the checked open of
// a label path that the shell already does for paths handed over. Making a label and the
// templates are not there yet, so their tiles are disabled, as is the open panel.
class ShellHome final : public IHomeWindowOwner {
  public:
    using Open = std::function<void(const std::string&, std::function<void(std::exception_ptr)>)>;
    ShellHome(UiBuilder& builder, Open open);
    ~ShellHome() override;

    // Shows the home window, making it when there is none.
    void Show();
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
    UiBuilder& builder_;
    Open open_;
    HomeSceneCache::Builder preparation_;
    QPointer<HomeWindow> window_;
};

}  // namespace daduz
