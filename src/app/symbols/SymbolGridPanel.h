#pragma once

#include <QWidget>

#include <vector>

namespace daduz {

// The symbol tiles in as many columns as fit the width, each at least 124 wide and 124
// high; its height follows its width, so a scroll area around it scrolls only vertically.
class SymbolGridPanel final : public QWidget {
    Q_OBJECT

  public:
    explicit SymbolGridPanel(QWidget* parent = nullptr);
    // The columns of the last layout (read by the keys that move by rows).
    int Columns() const { return columns_; }
    void Add(QWidget* tile);
    // Removes and deletes every tile.
    void Clear();
    int Count() const { return int(tiles_.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Arrange();

    std::vector<QWidget*> tiles_;
    int columns_ = 1;
};

}  // namespace daduz
