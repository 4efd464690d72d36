#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class QMenu;
class QWidget;

namespace daduz {

class InterfaceStyles;
class QtWindow;

// The program's own tooltips and menu look. One per application: it replaces the
// toolkit's tooltip with ours (design-token colours, padding 8/3, radius 6, size 12, below
// the control with an offset of 4), shown only over a control of the active window, never
// taking pointer input and closed when its window is deactivated; and it styles every
// popup menu from the tokens (rows 24 high with margins of 5 and radius 4), following the
// theme. Texts are drawn as plain text.
class WindowTooltips final : public QObject {
  public:
    static constexpr int kPaddingX = 8;
    static constexpr int kPaddingY = 3;
    static constexpr double kRadius = 6;
    static constexpr int kFontPixels = 12;
    static constexpr int kOffset = 4;
    static constexpr int kMenuRow = 24;

    explicit WindowTooltips(InterfaceStyles& styles);
    ~WindowTooltips() override;

    // Tooltips of the window close when it is deactivated.
    void Attach(QtWindow& window);

    // The open tooltip window, or null.
    QWidget* Shown() const;
    // The style sheet a popup menu gets in the current theme.
    QString MenuStyle() const;
    void StyleMenu(QMenu& menu) const;

    void Hide();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Tip;
    bool Request(QWidget& control);
    void Restyle();

    InterfaceStyles& styles_;
    Tip* tip_ = nullptr;
    QPointer<QWidget> over_;
    uint64_t subscription_ = 0;
};

}  // namespace daduz
