#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace daduz {

// A swatch: a small rounded square of one colour, over a checkerboard when the colour is
// not opaque. With an action it is a button (focus, hand cursor, left press, Enter and
// Space run it); without one it only shows the colour. Its size is its user's.
class ColorChip final : public QWidget {
    Q_OBJECT

  public:
    using Action = std::function<void()>;
    using Pick = std::function<void(const std::vector<double>&)>;
    struct Preset {
        const char* Name;
        uint8_t R, G, B;
    };
    static constexpr double kRadius = 4;
    static constexpr int kCheck = 5;
    static constexpr int kPresetHeight = 26;
    static constexpr int kPresetGap = 6;

    // `rgba` is red, green, blue and alpha from 0 to 1.
    ColorChip(std::string name, std::vector<double> rgba, Action action = nullptr,
              QWidget* parent = nullptr);

    const std::string& Name() const { return name_; }
    const std::vector<double>& Color() const { return rgba_; }
    void SetColor(std::vector<double> rgba);
    bool HasAction() const { return static_cast<bool>(action_); }

    static const std::array<Preset, 10>& PresetTable();
    // One row of ten preset chips, black first, each handing its colour to `pick`.
    static QWidget* Presets(Pick pick, QWidget* parent = nullptr);
    // The bytes the chip paints for a channel: × 255, halves to even, the low eight bits.
    static int Byte(double channel);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    std::string name_;
    std::vector<double> rgba_;
    Action action_;
};

}  // namespace daduz
