#pragma once

#include <QLayout>

#include <vector>

namespace daduz {

// Children left to right at their preferred sizes, going on to a further line when the next
// one does not fit; a child wider than the whole width is narrowed to it (down to its
// minimum) rather than cut by the edge. Lines are as high as their highest child, children
// centred in them. Hidden children take neither room nor spacing.
class QtFlowLayout final : public QLayout {
  public:
    explicit QtFlowLayout(QWidget* parent = nullptr);
    ~QtFlowLayout() override;

    // Logical pixels between neighbours on a line, and between lines.
    void SetGaps(int across, int between);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  private:
    // Lays the children out in `rect`; places them only when `place`. Returns the height used.
    int Flow(const QRect& rect, bool place) const;

    std::vector<QLayoutItem*> items_;
    int across_ = 6;
    int between_ = 4;
};

}  // namespace daduz
