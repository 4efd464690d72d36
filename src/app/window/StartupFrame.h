#pragma once

#include <QWidget>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace daduz {

// A 32 × 32 interface icon in one design-token colour of the theme.
class StartupGlyph final : public QWidget {
  public:
    StartupGlyph(std::string icon, std::string token, std::string theme, QWidget* parent = nullptr);
    const std::string& IconName() const { return icon_; }
    const std::string& Token() const { return token_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    std::string icon_;
    std::string token_;
    std::string theme_;
};

// A 24 × 24 turning arc: 12° every 40 ms while it is on a shown window.
class ProgressRing final : public QWidget {
  public:
    static constexpr int kIntervalMs = 40;
    static constexpr int kStep = 12;

    ProgressRing(QColor color, QWidget* parent = nullptr);
    bool Turning() const { return timer_.isActive(); }
    int Angle() const { return angle_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

  private:
    QColor color_;
    QTimer timer_;
    int angle_ = 0;
};

// The frame both start-up windows share: 480 wide, as high as its content, not resizable,
// centred and kept in the work area; an icon column beside a heading and a message, and a
// footer row of buttons on the right. Colours are the design tokens of one theme; every
// text is plain. The window manager draws the title.
class StartupFrame : public QWidget {
  public:
    static constexpr int kWidth = 480;
    static constexpr int kMinimumButton = 88;

    StartupFrame(const std::string& title, const std::string& theme);

    const std::string& Theme() const { return theme_; }
    // Runs once, when the window closes by any means.
    void OnClosed(std::function<void()> closed) { closed_ = std::move(closed); }

    QWidget* IconHost() const { return iconHost_; }
    QLabel* Heading() const { return heading_; }
    QLabel* Message() const { return message_; }
    QVBoxLayout* TextColumn() const { return text_; }
    QGridLayout* Content() const { return grid_; }
    QHBoxLayout* ButtonRow() const { return buttons_; }
    QPushButton* AddButton(const std::string& text, bool primary);

    // Height to content, centred on the screen and within its work area.
    void Fit();
    void Place();

  protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape closes the window; Return presses its default button.
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    std::string theme_;
    std::function<void()> closed_;
    QWidget* content_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* iconHost_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* message_ = nullptr;
    QVBoxLayout* text_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    bool placing_ = false;
};

// The token colour as a style-sheet colour.
QString StartupColor(const char* token, const std::string& theme);

}  // namespace daduz
