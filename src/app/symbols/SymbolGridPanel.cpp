/*
 * Places child tiles in a grid whose column count follows the panel's width. Add and resizing both
 * run Arrange, which gets its geometry from SymbolGrid, while heightForWidth fits the columns to a
 * proposed width without moving a tile. The panel owns its tiles.
 */
#include "app/symbols/SymbolGridPanel.h"

#include <QResizeEvent>

#include <cmath>

#include "templates/SymbolGrid.h"
#include "ui/qt/base/EventGuard.h"

namespace daduz {

SymbolGridPanel::SymbolGridPanel(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SymbolGridPanel::Add(QWidget* tile) {
    tile->setParent(this);
    tiles_.push_back(tile);
    tile->show();
    Arrange();
    updateGeometry();
}

void SymbolGridPanel::Clear() {
    // Deleting a tile also detaches it from this parent; pointers to it held elsewhere are dead
    // afterwards.
    for (QWidget* tile : tiles_)
        delete tile;
    tiles_.clear();
    updateGeometry();
}

QSize SymbolGridPanel::sizeHint() const {
    const double width = SymbolGrid::kUnbounded;
    return QSize(int(width), heightForWidth(int(width)));
}

QSize SymbolGridPanel::minimumSizeHint() const {
    return QSize(0, 0);
}

int SymbolGridPanel::heightForWidth(int width) const {
    // Rounded up, so a fractional height never cuts the last row.
    return int(std::ceil(SymbolGrid::DesiredHeight(tiles_.size(), SymbolGrid::Fit(width))));
}

void SymbolGridPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    EventGuard::Run("symbol tiles laid out", [&] { Arrange(); });
}

void SymbolGridPanel::Arrange() {
    const double width = this->width();
    const int before = columns_;
    columns_ = SymbolGrid::Fit(width);
    const double tile = SymbolGrid::TileWidth(width, columns_);
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const SymbolGrid::Place place = SymbolGrid::Arrange(i, columns_, tile);
        tiles_[i]->setGeometry(int(std::lround(place.X)), int(std::lround(place.Y)),
                               int(std::lround(place.Width)), int(std::lround(place.Height)));
    }
    // Only a new column count asks for another layout pass, not each resize.
    if (before != columns_)
        updateGeometry();
}

}  // namespace daduz
