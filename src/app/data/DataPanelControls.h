#pragma once

#include <QColor>
#include <QWidget>

#include <string>

#include "ui/qt/windows/DesignKit.h"

class QLabel;

namespace daduz {

class InterfaceStyles;

// The six-dot drag grip of a field row, 10 × 14, its dots snapped to device pixels.
class GripDotsControl final : public TokenWidget {
    Q_OBJECT

  public:
    explicit GripDotsControl(InterfaceStyles& styles, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A rounded frame of dashes in "FieldLine" around one child.
class DashedBox final : public TokenWidget {
    Q_OBJECT

  public:
    DashedBox(InterfaceStyles& styles, QWidget* child, QMargins padding, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A dot beside a text: its diameter across, one line of the text's font high, centred on
// the middle of a capital letter of that font.
class TextDot final : public TokenWidget {
    Q_OBJECT

  public:
    // `colour` is a design token name, or a colour written "#RRGGBB".
    TextDot(InterfaceStyles& styles, const QFont& font, std::string colour, double diameter,
            QWidget* parent = nullptr);
    const std::string& ColourName() const { return colour_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string colour_;
    double diameter_;
};

// The picture of a label with nothing open, 40 × 40 in "TextMuted".
class EmptyDaduzIcon final : public TokenWidget {
    Q_OBJECT

  public:
    explicit EmptyDaduzIcon(InterfaceStyles& styles, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// The stopwatch mark of a variable row, s × s, drawn in the warning ink of the theme.
class VarMark final : public TokenWidget {
    Q_OBJECT

  public:
    VarMark(InterfaceStyles& styles, double size, QWidget* parent = nullptr);
    double Pen() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double size_;
};

class DataPanelControls {
  public:
    // A square tile of a source's icon on "Field" with a "FieldLine" border.
    static QWidget* SourceTile(InterfaceStyles& styles, const std::string& icon, int size,
                               int glyph);
};

}  // namespace daduz
