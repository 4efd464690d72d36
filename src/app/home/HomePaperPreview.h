#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace daduz {

class InterfaceStyles;
class ShadowPainter;

// The large preview of the selected recent document: a white sheet with a soft shadow,
// fitted into the control, the picture inset inside it. It repaints when the theme changes.
class HomePaperPreview final : public QWidget {
  public:
    HomePaperPreview(QImage picture, InterfaceStyles& styles, QWidget* parent = nullptr);
    ~HomePaperPreview() override;

    struct Placement {
        QRectF Paper;
        QRectF Picture;
    };
    // The paper keeps the picture's aspect inside the control, centred; the picture sits
    // a quarter of the shorter paper side in, at most 8. None when the control or the
    // picture has no area.
    static std::optional<Placement> Place(QSizeF control, QSize picture);
    // Black at alpha 41 in "Dark", #1A1F4F72 in any other theme.
    static QColor ShadowColor(const std::string& theme);

    // Repaints when the profile's theme is not the one last seen.
    void Theme();
    const std::string& SeenTheme() const { return theme_; }
    const QImage& Picture() const { return picture_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QImage picture_;
    InterfaceStyles& styles_;
    std::string theme_;
    uint64_t listening_ = 0;
    std::unique_ptr<ShadowPainter> shadow_;  // for the theme last seen
};

}  // namespace daduz
