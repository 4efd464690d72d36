#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace daduz {

// One thumbnail drawn scaled to fit and centred. While in view and without a picture it
// asks for one each time it paints; the picture belongs to the thumbnail cache.
class SymbolPreview final : public QWidget {
    Q_OBJECT

  public:
    explicit SymbolPreview(QWidget* parent = nullptr);

    using Picture = std::shared_ptr<const QImage>;
    const Picture& Shown() const { return picture_; }
    void SetPicture(Picture picture);
    std::function<void()> LoadRequest;
    bool InView() const { return inView_; }
    void SetInView(bool inView) { inView_ = inView; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Picture picture_;
    bool inView_ = false;
};

}  // namespace daduz
