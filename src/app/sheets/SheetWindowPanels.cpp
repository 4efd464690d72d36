// The sheet layout window's panel arrangement: widths by the window's width, splitters that
// keep what the user made, drag handles that reorder the panels, and the layout file.
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

#include "app/sheets/SheetWindow.h"
#include "core/storage/UiMeasurement.h"
#include "sheetviews/SheetPanelLayout.h"
#include "sheetviews/SheetPanels.h"
#include "ui/model/layout/AdaptiveRegionsLayout.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/AdaptiveRegions.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/layouts/QtGridLayout.h"

namespace daduz {

namespace {

// Gives one star column per panel in the order of `order`, with a column of 1 between neighbours
// for the splitter, so panel i lands in column 2i and splitter j in column 2j + 1. ArrangePanels
// places its cells by the same numbering.
std::string Columns(const std::vector<std::string>& order, const std::map<std::string, double>& widths) {
    std::string text;
    for (const std::string& id : order) {
        const auto it = widths.find(id);
        const double w = it == widths.end() ? SheetPanels::MinimumWidth(id) : it->second;
        // Rounds to thousandths, so 333.33333 becomes 333.333, and keeps each share at 1 or more
        // so that a zero width cannot collapse a column.
        text += (text.empty() ? "" : ",1,") + std::to_string(std::max(1.0, std::round(w * 1000) / 1000)) + "*";
    }
    return text;
}

std::string Point(const QPointF& p) {
    return std::to_string(std::lround(p.x())) + "," + std::to_string(std::lround(p.y()));
}

}  // namespace

// Turns the stored order and widths into columns and cells. It reads panelLayout_ without changing
// it, so it can run again after a resize or a reorder.
void SheetWindow::ArrangePanels(bool compact) {
    if (compact || closed_ || panels_ == nullptr || !panelLayout_) {
        return;
    }
    const std::vector<std::string>& order = panelLayout_->Order;
    const std::map<std::string, double> widths = SheetPanels::Arrange(width(), order, panelLayout_->Widths);
    panels_->SetColumns(Columns(order, widths));
    for (size_t i = 0; i < order.size(); ++i) {
        QWidget* root = panelRoots_.at(order[i]);
        root->setMinimumWidth(static_cast<int>(SheetPanels::MinimumWidth(order[i])));
        panels_->SetCell(root, {0, static_cast<int>(2 * i), 1, 1, {}});
        root->show();
    }
    for (size_t j = 0; j < splitters_.size(); ++j) {
        const std::optional<QtGridLayout::Cell> cell = panels_->CellOf(splitters_[j]);
        // The splitter's column is set anew but its existing Place is carried over; a splitter
        // without a cell yet gets the default one.
        panels_->SetCell(splitters_[j], {0, static_cast<int>(2 * j + 1), 1, 1,
                                         cell ? cell->Place : LayoutCell{}});
        splitters_[j]->show();
        // Raised after the panels have been shown, so that no panel lies over the splitter.
        splitters_[j]->raise();
    }
}

// Hands the panels' real widths to the stored layout. With fromColumns, a panel that is hidden or
// has no cell is passed without a width, because its widget's size says nothing about a column;
// without it, each panel's current width counts.
void SheetWindow::CapturePanelWidths(bool fromColumns) {
    // Below 1060 nothing is taken, so widths squeezed by a small window do not replace the stored
    // ones.
    if (width() < 1060 || !panelLayout_) {
        return;
    }
    std::vector<std::pair<std::string, std::optional<double>>> seen;
    for (const std::string& id : panelLayout_->Order) {
        QWidget* root = panelRoots_.at(id);
        const bool placed = !fromColumns || (root->isVisible() && panels_->CellOf(root).has_value());
        seen.emplace_back(id, placed ? std::optional<double>(root->width()) : std::nullopt);
    }
    SheetPanelLayout::Capture(panelLayout_->Widths, seen, fromColumns);
}

void SheetWindow::SavePanelLayout() {
    if (!panelLayout_) {
        return;
    }
    // A returned text is shown in the status line; the layout in memory stays as it is either way.
    if (const std::optional<std::string> text = panelLayout_->Save()) {
        ShowStatus(*text, true);
    }
}

void SheetWindow::CancelPanelDrag() {
    // The drag state is cleared before the mouse is released: an UngrabMouse that reaches the
    // handle meanwhile finds no drag, so PanelGesture neither records a lost capture nor comes
    // back here. The QPointer turns null if the handle has been destroyed.
    QPointer<QWidget> handle = dragHandle_;
    dragHandle_ = nullptr;
    dragPanel_.reset();
    if (handle && QWidget::mouseGrabber() == handle) {
        handle->releaseMouse();
    }
    // A splitter drag ends here too, so later moves of that splitter change nothing until a new
    // press.
    splitterDrag_.reset();
}

void SheetWindow::WirePanelDrag(QWidget* handle, const std::string& id) {
    dragHandles_[handle] = SheetPanels::Canonical(id);
    handle->installEventFilter(this);
}

void SheetWindow::WireSplitter(QWidget* splitter, size_t index) {
    splitterIndex_[splitter] = index;
    splitter->setCursor(Qt::SplitHCursor);
    splitter->installEventFilter(this);
}

bool SheetWindow::eventFilter(QObject* watched, QEvent* event) {
    // Set inside the guarded callback and read after it. When a gesture took the event, the base
    // filter is not asked and the widget never sees the event.
    bool handled = false;
    EventGuard::Run("sheets panels", [&] {
        if (watched == this) {
            if (event->type() == QEvent::WindowDeactivate) {
                CancelPanelDrag();
            }
            return;
        }
        if (auto* w = qobject_cast<QWidget*>(watched)) {
            if (dragHandles_.count(watched)) {
                handled = PanelGesture(w, event);
            } else if (splitterIndex_.count(watched)) {
                handled = SplitterGesture(w, event);
            }
        }
    });
    return handled || QtWindow::eventFilter(watched, event);
}

bool SheetWindow::PanelGesture(QWidget* handle, QEvent* event) {
    const std::string& id = dragHandles_.at(handle);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        // Qt delivers the second press of a quick pair as a double click, so it has to start a
        // drag like any other press.
        case QEvent::MouseButtonDblClick: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The handle is no button: a press never clicks it.
            if (dragPanel_ || closed_ || mouse->button() != Qt::LeftButton ||
                (regions_ && regions_->Held && regions_->Held())) {
                return true;
            }
            handle->setFocus(Qt::MouseFocusReason);
            dragPanel_ = id;
            dragHandle_ = handle;
            handle->grabMouse(Qt::ClosedHandCursor);
            UiMeasurement::Write(UiTraceRecord()
                                     .Set("kind", "sheet-panel-drag")
                                     .Set("stage", "begin")
                                     .Set("panel", id)
                                     .Set("position", Point(panelsHost_->mapFromGlobal(mouse->globalPosition()))));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // Releasing another button during a drag is swallowed and the drag goes on.
            if (!dragPanel_ || dragHandle_ != handle || mouse->button() != Qt::LeftButton) {
                return true;
            }
            // A copy, since CancelPanelDrag empties dragPanel_ before the work here is done.
            const std::string dragged = *dragPanel_;
            const QPointF p = panelsHost_->mapFromGlobal(mouse->globalPosition());
            std::vector<double> centres;
            for (const std::string& panel : panelLayout_->Order) {
                const QWidget* root = panelRoots_.at(panel);
                // A panel at x 400 with width 300 has its centre at 550. The centres are compared
                // with the pointer's x in panelsHost_, so both must count from the same origin.
                centres.push_back(root->x() + root->width() * 0.5);
            }
            const std::optional<std::vector<std::string>> order =
                SheetPanels::Dropped(panelLayout_->Order, centres, dragged, p.x());
            UiMeasurement::Write(UiTraceRecord()
                                     .Set("kind", "sheet-panel-drag")
                                     .Set("stage", "release")
                                     .Set("panel", dragged)
                                     .Set("target", panelLayout_->Order.at(SheetPanels::Nearest(centres, p.x())))
                                     .Set("position", Point(p)));
            CancelPanelDrag();
            // Without a new order the drag is over, and neither the layout nor its file is
            // touched.
            if (!order) {
                return true;
            }
            // Taken while the panels still stand in their old places, before Configure gets the
            // new order.
            CapturePanelWidths(false);
            panelLayout_->Order = *order;
            std::vector<size_t> positions;
            const std::vector<std::string>& ids = SheetPanels::PanelIds();
            for (const std::string& panel : *order) {
                // Each panel becomes its index in PanelIds: with ids A, B, C, D, the order C, A,
                // B, D gives 2, 0, 1, 3.
                positions.push_back(static_cast<size_t>(std::find(ids.begin(), ids.end(), panel) - ids.begin()));
            }
            regions_->Configure(positions, {true, true, true, true});
            SavePanelLayout();
            return true;
        }
        case QEvent::MouseMove:
            return dragPanel_.has_value();
        case QEvent::UngrabMouse:
            // The grab went away without a release, so the drag is dropped and the order stays.
            // After a normal release dragPanel_ is already empty and nothing is recorded.
            if (dragPanel_ && dragHandle_ == handle) {
                UiMeasurement::Write(UiTraceRecord()
                                         .Set("kind", "sheet-panel-drag")
                                         .Set("stage", "capture-lost")
                                         .Set("panel", *dragPanel_));
                CancelPanelDrag();
            }
            return false;
        case QEvent::Hide:
            if (dragHandle_ == handle) {
                CancelPanelDrag();
            }
            return false;
        default:
            return false;
    }
}

// A splitter belongs to a position, not to a panel: splitter `index` lies between whichever panels
// now stand at index and index + 1.
bool SheetWindow::SplitterGesture(QWidget* splitter, QEvent* event) {
    const size_t index = splitterIndex_.at(splitter);
    const std::vector<std::string>& order = panelLayout_->Order;
    if (index + 1 >= order.size()) {
        return false;
    }
    QWidget* left = panelRoots_.at(order[index]);
    QWidget* right = panelRoots_.at(order[index + 1]);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || closed_ || dragPanel_) {
                return true;
            }
            // Start position and widths are kept for the whole drag, and each move is worked out
            // from them, so rounding does not add up. The position is global because the splitter
            // itself moves under the pointer.
            splitterDrag_ = SplitterDrag{index, static_cast<int>(std::lround(mouse->globalPosition().x())),
                                         left->width(), right->width()};
            return true;
        }
        case QEvent::MouseMove: {
            if (!splitterDrag_ || splitterDrag_->Index != index) {
                return false;
            }
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int dx = static_cast<int>(std::lround(mouse->globalPosition().x())) - splitterDrag_->StartX;
            const int both = splitterDrag_->Left + splitterDrag_->Right;
            const int leftMin = static_cast<int>(SheetPanels::MinimumWidth(order[index]));
            const int rightMin = static_cast<int>(SheetPanels::MinimumWidth(order[index + 1]));
            // With 300 and 500 at the start, minimums of 200 and a move of +400, the upper bound
            // is 800 - 200 = 600, so the left panel stops at 600 and the right one at 200. The
            // inner max keeps the upper bound from falling below the lower, which std::clamp
            // requires; when both minimums do not fit, the left panel gets its own and the right
            // one the rest.
            const int l = std::clamp(splitterDrag_->Left + dx, leftMin, std::max(leftMin, both - rightMin));
            std::map<std::string, double> widths;
            for (const std::string& id : order) {
                widths[id] = panelRoots_.at(id)->width();
            }
            widths[order[index]] = l;
            // The pair's sum stays the same, so the other panels keep their share of the row.
            widths[order[index + 1]] = both - l;
            panels_->SetColumns(Columns(order, widths));
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!splitterDrag_ || splitterDrag_->Index != index) {
                return true;
            }
            splitterDrag_.reset();
            // After the grid has applied the last move.
            std::shared_ptr<bool> alive = alive_;
            // The posted work may run after the window is gone, so it holds its own reference to
            // the flag and tests it before touching closed_ or any other member.
            QtExecutor::Interface().Post(UiPriority::Loaded, [this, alive] {
                EventGuard::Run("sheets splitter", [&] {
                    if (!*alive || closed_) {
                        return;
                    }
                    // The order matters: the widths on screen are stored first, then the columns
                    // are rebuilt from the stored widths, then the layout is saved.
                    CapturePanelWidths(true);
                    ArrangePanels(false);
                    SavePanelLayout();
                });
            });
            return true;
        }
        default:
            return false;
    }
}

}  // namespace daduz
