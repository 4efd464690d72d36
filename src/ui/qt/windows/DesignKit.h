#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace daduz {

class InterfaceStyles;

// Blocks that take their colours straight from the design tokens. Each token control
// keeps token names, not colours, and while shown repaints when the appearance system
// changes its theme (the Gray theme paints with the Light tokens).
class TokenWidget : public QWidget {
  public:
    TokenWidget(InterfaceStyles& styles, QWidget* parent);
    ~TokenWidget() override;
    std::string Theme() const;
    QColor Colour(const std::string& token) const;
    int Repaints() const { return repaints_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    virtual void Repaint() { update(); }
    InterfaceStyles& styles_;

  private:
    void Subscribe(bool on);
    uint64_t subscription_ = 0;
    int repaints_ = 0;
};

// A box with a token background, an optional token border and a corner radius, holding
// one child.
class TokenBox final : public TokenWidget {
  public:
    TokenBox(InterfaceStyles& styles, std::string background, std::optional<std::string> line,
             double radius, QWidget* child = nullptr, QWidget* parent = nullptr);
    void SetTokens(std::string background, std::optional<std::string> line);
    const std::string& Background() const { return background_; }
    void SetPadding(int left, int top, int right, int bottom);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string background_;
    std::optional<std::string> line_;
    double radius_;
};

// Plain text in a token colour, cut with "…" (or wrapped).
class TokenText final : public TokenWidget {
  public:
    TokenText(InterfaceStyles& styles, std::string token, std::string text, double size,
              QWidget* parent = nullptr);
    void SetText(std::string text);
    const std::string& Text() const { return text_; }
    void SetToken(std::string token);
    const std::string& Token() const { return token_; }
    void SetWrap(bool wrap);
    void SetBold(bool bold);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string token_;
    std::string text_;
    bool wrap_ = false;
};

// An interface icon filled with a token colour.
class TokenIcon final : public TokenWidget {
  public:
    TokenIcon(InterfaceStyles& styles, std::string icon, std::string token, int size,
              QWidget* parent = nullptr);
    void Set(std::string icon, std::string token);
    const std::string& Icon() const { return icon_; }
    const std::string& Token() const { return token_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string icon_;
    std::string token_;
};

// An 8 × 8 dot in a token colour, or the fixed grey of "Grey".
class Dot final : public TokenWidget {
  public:
    static constexpr const char* kGrey = "#8E8E93";
    Dot(InterfaceStyles& styles, std::string token, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string token_;
};

// A progress track with its bar.
class KitProgress final : public TokenWidget {
  public:
    explicit KitProgress(InterfaceStyles& styles, QWidget* parent = nullptr);
    double Fraction() const { return fraction_; }
    void SetFraction(double fraction);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double fraction_ = 0;
};

// A note under a field: an icon and a wrapping text, shown only with a message.
class FieldNote final : public QWidget {
  public:
    explicit FieldNote(InterfaceStyles& styles, QWidget* parent = nullptr);
    void Show(const std::string& message, const std::string& icon, const std::string& iconToken,
              const std::string& textToken);
    void Error(const std::string& message);
    void Warning(const std::string& message);
    void Ok(const std::string& message);
    TokenIcon* Icon() const { return icon_; }
    TokenText* Text() const { return text_; }

  private:
    TokenIcon* icon_;
    TokenText* text_;
};

class DesignKit {
  public:
    static KitProgress* ProgressBar(InterfaceStyles& styles, QWidget* parent = nullptr);
    static void SetProgress(KitProgress& bar, double fraction);
    static TokenBox* Divider(InterfaceStyles& styles, bool vertical, QWidget* parent = nullptr);
    // Hidden for good when the text is empty.
    static TokenBox* Banner(InterfaceStyles& styles, bool error, const std::string& text,
                            QWidget* trailing = nullptr, QWidget* parent = nullptr);
    static TokenBox* ListFrame(InterfaceStyles& styles, QWidget* content,
                               QWidget* parent = nullptr);
    // One width for the group, the widest visible one's rounded up; applied once posted
    // and again when a control is shown or hidden. Fewer than two: nothing.
    static void SameWidth(const std::vector<QWidget*>& controls);
};

}  // namespace daduz
