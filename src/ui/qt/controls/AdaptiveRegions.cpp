/*
 * Applies the placements computed by layout_ to a grid: regions side by side, or chosen through a
 * strip of toggle buttons. Showing the window, a settled resize, a density change, a tab press and
 * Configure all end in Arrange, which sets cells, visibility and tabs together. compact_ keeps the
 * last density decision for the callers that bring none. Once the window has received a close
 * event, closed_ turns Arrange into a no-op.
 */
#include "ui/qt/controls/AdaptiveRegions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <stdexcept>

#include "ui/model/density/DensityManager.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/layouts/QtGridLayout.h"

namespace daduz {
namespace {

// Runs in the constructor's initializer list, so a host without a QtGridLayout or a region outside
// the grid is refused before any widget is created. Regions in columns 0, 2 and 4 give {0, 2, 4}.
// It reads grid_, which must therefore stay declared before layout_.
std::vector<int> ColumnsOf(QtGridLayout* grid, const std::vector<QWidget*>& regions) {
    if (!grid)
        throw std::invalid_argument("host");
    std::vector<int> columns;
    for (QWidget* r : regions) {
        const auto cell = grid->CellOf(r);
        if (!cell)
            throw std::invalid_argument("regions");
        columns.push_back(cell->Column);
    }
    return columns;
}

}  // namespace

AdaptiveRegions::AdaptiveRegions(ControlContext& context, QWidget& window, std::string windowId,
                                 QWidget& host, std::vector<QWidget*> regions,
                                 std::vector<std::string> captions, std::string wideColumns)
    : context_(context),
      window_(&window),
      host_(host),
      grid_(dynamic_cast<QtGridLayout*>(host.layout())),
      layout_(windowId, ColumnsOf(grid_, regions), captions.size(), std::move(wideColumns)) {
    for (QWidget* r : regions) {
        regions_.emplace_back(r);
        // ColumnsOf has already refused a region without a cell, so the result can be
        // dereferenced. The row is kept because arranging only changes columns.
        rows_.push_back(grid_->CellOf(r)->Row);
    }
    for (int i = 0; i < grid_->count(); ++i) {
        QWidget* w = grid_->itemAt(i)->widget();
        // Items that are not widgets give null and are skipped; what remains, such as the
        // dividers, is shown or hidden as one set.
        if (w && std::find(regions.begin(), regions.end(), w) == regions.end())
            others_.emplace_back(w);
    }
    root_ = new QWidget;
    auto* rows = new QVBoxLayout(root_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    strip_ = new QWidget;
    auto* line = new QHBoxLayout(strip_);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(4);
    for (size_t r = 0; r < regions.size(); ++r) {
        UButton* tab = context.Button(AdaptiveRegionsLayout::TabId(windowId, r), captions[r],
                                      [this, r] {
                                          // r is the region's index, not the tab's place in the
                                          // strip, so it stays right after Configure reorders the
                                          // tabs.
                                          layout_.Select(r);
                                          Arrange(compact_);
                                      },
                                      std::nullopt, "toggle", "", 32, strip_);
        tab->setProperty("region", static_cast<qulonglong>(r));
        tabs_.push_back(tab);
        line->addWidget(tab);
    }
    line->addStretch(1);
    strip_->hide();
    rows->addWidget(strip_);
    // Adding the host moves it under root_, and the stretch of 1 gives it the height the strip
    // leaves.
    rows->addWidget(&host_, 1);
    window.installEventFilter(this);
    // Deleting root_ now deletes this object too; root_ itself has no parent until the caller
    // places it.
    setParent(root_);
}

AdaptiveRegions::~AdaptiveRegions() {
    // The timer's callback captures this and must not fire after destruction.
    if (timer_)
        context_.Timers().Cancel(timer_);
}

bool AdaptiveRegions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && !closed_) {
        switch (event->type()) {
            case QEvent::Show:
                Arrange(compact_);
                break;
            case QEvent::Resize:
                // Each resize restarts the wait: with a settle time of 250 ms, resizes at 0, 100
                // and 200 ms lead to one arrangement at 450 ms.
                if (timer_)
                    context_.Timers().Cancel(timer_);
                timer_ = context_.Timers().StartOnce(AdaptiveRegionsLayout::kSettleMs,
                                                     [this] { ResizeArrange(); });
                break;
            case QEvent::Close:
                closed_ = true;
                if (timer_)
                    context_.Timers().Cancel(timer_);
                timer_ = 0;
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AdaptiveRegions::ResizeArrange() {
    // The timer has fired, so its id is cleared before anything could try to cancel it.
    timer_ = 0;
    if (closed_)
        return;
    if (Held && Held()) {
        // While held, it asks again after each settle time, so the resize is postponed rather than
        // lost.
        timer_ = context_.Timers().StartOnce(AdaptiveRegionsLayout::kSettleMs,
                                             [this] { ResizeArrange(); });
        return;
    }
    Arrange(compact_);
}

void AdaptiveRegions::OnDensity(bool compact) {
    if (!closed_)
        Arrange(compact);
}

void AdaptiveRegions::Configure(std::vector<size_t> order, std::vector<bool> visible) {
    // Comes first, so an order that layout_ refuses by throwing leaves the strip and the grid as
    // they were.
    layout_.Configure(std::move(order), std::move(visible));
    RebuildStrip();
    Arrange(compact_);
}

void AdaptiveRegions::RebuildStrip() {
    auto* line = static_cast<QHBoxLayout*>(strip_->layout());
    // All tabs are taken out before any goes back, and inserting from position 0 keeps the stretch
    // last. An order of {2, 0, 1} puts the tab of region 2 first.
    for (UButton* tab : tabs_)
        line->removeWidget(tab);
    int at = 0;
    for (size_t region : layout_.Order())
        line->insertWidget(at++, tabs_[region]);
}

void AdaptiveRegions::Arrange(bool compact) {
    if (!window_ || closed_)
        return;
    compact_ = compact;
    ++arrangements_;
    const DensityManager* density = context_.Density();
    const auto p = layout_.Arrange(window_->width(), compact, density && density->LargeHits());
    strip_->setVisible(p.TabsShown);
    grid_->SetColumns(p.Columns);
    for (size_t r = 0; r < regions_.size(); ++r) {
        QWidget* region = regions_[r];
        // A destroyed region is skipped but keeps its slot, so r still matches rows_ and
        // p.Regions.
        if (!region)
            continue;
        // A minimum width left from before could keep the region from fitting its new column.
        region->setMinimumWidth(0);
        grid_->SetCell(region, {rows_[r], p.Regions[r].Column, 1, 1, {}});
        region->setVisible(p.Regions[r].Visible);
    }
    for (QPointer<QWidget>& other : others_) {
        if (other)
            other->setVisible(p.OthersShown);
    }
    // Called after the loop that clears the minimum widths, so a handler may set its own without
    // losing them in this pass.
    if (Arranged)
        Arranged(p.Narrow, compact);
    for (const AdaptiveRegionsLayout::Tab& t : p.Tabs) {
        // Tabs are found by region index, whatever order p.Tabs comes in.
        UButton* tab = tabs_[t.Region];
        tab->setVisible(t.Visible);
        tab->SetSelected(t.Selected);
        tab->SetHeightValue(p.TabHeight);
    }
}

}  // namespace daduz
