#pragma once

#include <QLayout>

#include <vector>

#include "ui/qt/layouts/LayoutCell.h"

namespace daduz {

// Children one after another along the orientation, each at its preferred length, with
// the spacing between neighbours; across they stretch unless aligned. Hidden children take
// neither room nor spacing.
class QtStackLayout final : public QLayout {
  public:
    explicit QtStackLayout(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);
    ~QtStackLayout() override;

    void Add(QWidget* widget, LayoutCell place = {});
    Qt::Orientation Orientation() const { return orientation_; }
    // Logical pixels between neighbours; below 0 or not a number counts as 0.
    void SetGap(double gap);
    double Gap() const { return gap_; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override;
    // A vertical stack of wrapping texts is as high as their lines at the width it gets.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

  private:
    QSize Measure(bool minimum) const;

    struct Entry {
        QLayoutItem* item;
        LayoutCell place;
    };

    Qt::Orientation orientation_;
    double gap_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace daduz
