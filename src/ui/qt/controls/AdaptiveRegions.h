#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ui/model/layout/AdaptiveRegionsLayout.h"
#include "ui/model/text/UiTimers.h"

namespace daduz {

class ControlContext;
class QtGridLayout;
class UButton;

// A window's panels side by side when it is wide and behind tabs when narrow; re-arranged
// 250 ms after the window's size settles (later while the element picker or a density
// change holds it) and whenever its density decision changes.
class AdaptiveRegions final : public QObject {
  public:
    // The host's layout is a QtGridLayout holding the regions and the dividers between them.
    // Captions of another length than the regions are refused (std::invalid_argument).
    AdaptiveRegions(ControlContext& context, QWidget& window, std::string windowId, QWidget& host,
                    std::vector<QWidget*> regions, std::vector<std::string> captions,
                    std::string wideColumns);
    ~AdaptiveRegions() override;

    QWidget* Root() const { return root_; }
    // Refused with InvalidDataError("Недопустимый состав панелей"), changing nothing.
    void Configure(std::vector<size_t> order, std::vector<bool> visible);
    void Arrange(bool compact);
    void OnDensity(bool compact);
    void ResizeArrange();
    // True while arranging must wait (the element picker runs, density is busy).
    std::function<bool()> Held;
    std::function<void(bool narrow, bool compact)> Arranged;

    const AdaptiveRegionsLayout& Layout() const { return layout_; }
    UButton* Tab(size_t region) const { return tabs_.at(region); }
    QWidget* TabStrip() const { return strip_; }
    int Arrangements() const { return arrangements_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void RebuildStrip();

    ControlContext& context_;
    QPointer<QWidget> window_;
    QWidget& host_;
    QtGridLayout* grid_;
    std::vector<QPointer<QWidget>> regions_;
    std::vector<QPointer<QWidget>> others_;
    std::vector<int> rows_;
    AdaptiveRegionsLayout layout_;
    QWidget* root_ = nullptr;
    QWidget* strip_ = nullptr;
    std::vector<UButton*> tabs_;
    bool compact_ = false;
    bool closed_ = false;
    UiTimers::Id timer_ = 0;
    int arrangements_ = 0;
};

}  // namespace daduz
