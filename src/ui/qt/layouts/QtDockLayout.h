#pragma once

#include <QLayout>

#include <vector>

#include "ui/qt/layouts/LayoutCell.h"

namespace daduz {

// Children docked to the sides in the order they were added, each taking its preferred
// size across its side and the whole remaining length along it; the last child fills what
// is left, whatever its side. Hidden children take no room.
class QtDockLayout final : public QLayout {
  public:
    enum class Side { Left, Top, Right, Bottom };

    explicit QtDockLayout(QWidget* parent = nullptr);
    ~QtDockLayout() override;

    void Add(QWidget* widget, Side side, LayoutCell place = {});
    // Docks the child before the one now at `index` (at the end when past it).
    void Insert(size_t index, QWidget* widget, Side side, LayoutCell place = {});
    // A docked child's margin and alignment changed; false when it is not docked here.
    bool SetPlace(QWidget* widget, LayoutCell place);
    // Whether the last child fills the rest (the default) or keeps its side.
    void SetLastChildFill(bool fill);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;

  private:
    struct Entry {
        QLayoutItem* item;
        Side side;
        LayoutCell place;
    };
    QSize Measure(bool minimum) const;
    // The index of the child that fills, or -1.
    int Filler() const;

    std::vector<Entry> entries_;
    bool lastChildFill_ = true;
};

}  // namespace daduz
