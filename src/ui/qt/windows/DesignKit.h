#pragma once

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/layout/BoxShadow.h"
#include "ui/qt/controls/ThemeRepaint.h"

class QLabel;

class QScrollArea;

namespace daduz {

class InterfaceStyles;
class QtStackLayout;
class UButton;
class UiBuilder;

// A box shadow drawn around a rounded box, its blurred mask kept until the size changes.
class ShadowPainter final {
  public:
    // Larger areas are drawn without their shadow.
    static constexpr int64_t kMaxPixels = 4 * 1024 * 1024;
    explicit ShadowPainter(const BoxShadow::Layers& layers) : layers_(layers) {}
    void Paint(QPainter& painter, const QRectF& box, double radius, QSize area);
    const BoxShadow::Layers& Layers() const { return layers_; }

  private:
    BoxShadow::Layers layers_;
    QImage image_;
    QRectF box_;
    double radius_ = -1;
    QSize area_;
};

// Blocks that take their colours straight from the design tokens. Each token control
// keeps token names, not colours, and while shown repaints when the appearance system
// changes its theme (the Gray theme paints with the Light tokens).
class TokenWidget : public QWidget {
    Q_OBJECT

  public:
    TokenWidget(InterfaceStyles& styles, QWidget* parent);
    ~TokenWidget() override;
    std::string Theme() const;
    QColor Colour(const std::string& token) const;
    int Repaints() const { return theme_.Repaints(); }
    // A colour that stands for every token while it answers: for a block that lies on an
    // element painted by the appearance values, in a theme without tokens of its own.
    void SetColourSource(std::function<std::optional<QColor>()> source) { source_ = std::move(source); }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    virtual void Repaint() { update(); }
    InterfaceStyles& styles_;

  private:
    ThemeRepaint theme_;
    std::function<std::optional<QColor>()> source_;
};

// A box with a token background, an optional token border and a corner radius, holding
// one child.
class TokenBox final : public TokenWidget {
    Q_OBJECT

  public:
    TokenBox(InterfaceStyles& styles, std::string background, std::optional<std::string> line,
             double radius, QWidget* child = nullptr, QWidget* parent = nullptr);
    void SetTokens(std::string background, std::optional<std::string> line);
    const std::string& Background() const { return background_; }
    void SetPadding(int left, int top, int right, int bottom);
    double Radius() const { return radius_; }
    void SetRadius(double radius);
    QMargins Padding() const { return padding_; }
    // Room kept around the box: the box is painted inside it.
    void SetRoom(QMargins room);
    // A shadow drawn in the room kept around the box.
    void SetShadow(const BoxShadow::Layers& layers, QMargins room);
    QRect BoxRect() const { return rect().marginsRemoved(room_); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string background_;
    std::optional<std::string> line_;
    double radius_;
    QMargins padding_;
    QMargins room_;
    std::optional<ShadowPainter> shadow_;
};

// A control shown as a sheet on the desk: white, rounded, with the desk shadow in the room
// around it. Its content is not clipped to the corners.
class DeskBorder final : public QWidget {
    Q_OBJECT

  public:
    DeskBorder(QWidget* control, double radius, QWidget* parent = nullptr);
    QWidget* Control() const { return control_; }
    QRect BoxRect() const { return rect().marginsRemoved(room_); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPointer<QWidget> control_;
    double radius_;
    QMargins room_;
    ShadowPainter shadow_;
};

// A flyout with no frame or backing of its own, for content that brings its own card: a
// popup that closes on a press outside it.
class PlainFlyout final : public QWidget {
    Q_OBJECT

  public:
    explicit PlainFlyout(QWidget* content, QWidget* owner = nullptr);
    QWidget* Content() const { return content_; }
    // Shown below the anchor, its left edge on the anchor's, kept on the anchor's screen.
    void ShowAt(QWidget& anchor);

  private:
    QPointer<QWidget> content_;
};

// Plain text in a token colour, cut with "…" (or wrapped).
class TokenText final : public TokenWidget {
    Q_OBJECT

  public:
    TokenText(InterfaceStyles& styles, std::string token, std::string text, double size,
              QWidget* parent = nullptr);
    void SetText(std::string text);
    const std::string& Text() const { return text_; }
    void SetToken(std::string token);
    const std::string& Token() const { return token_; }
    void SetWrap(bool wrap);
    void SetBold(bool bold);
    void SetCentred(bool centred);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

    // Whether the last drawing had to cut the text: it then ends in "…" and the element the
    // pointer rests on shows the whole text as its tip.
    bool Cut() const { return cut_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void NoteCut(bool cut);
    void SyncTip();

    std::string token_;
    std::string text_;
    // The text's measure, kept until the text or the font changes: layouts ask for it
    // many times over, and shaping a long text each time is most of a list's layout.
    mutable std::optional<QSize> hint_;
    bool wrap_ = false;
    bool centred_ = false;
    bool cut_ = false;
    // Where the whole text was given as the tip, and that tip, to take it back.
    QPointer<QWidget> tipHost_;
    QString tip_;
};

// An interface icon filled with a token colour.
class TokenIcon final : public TokenWidget {
    Q_OBJECT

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
    Q_OBJECT

  public:
    static constexpr const char* kGrey = "#8E8E93";
    Dot(InterfaceStyles& styles, std::string token, QWidget* parent = nullptr);
    void SetToken(std::string token);
    const std::string& Token() const { return token_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string token_;
};

// The warning mark beside a line that needs attention: an 18 × 18 circle in the warning
// icon colour with a bold "!" over it. Laid out aligned to the top of its row.
class WarnMark final : public TokenWidget {
    Q_OBJECT

  public:
    static constexpr int kSide = 18;
    explicit WarnMark(InterfaceStyles& styles, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A progress track with its bar.
class KitProgress final : public TokenWidget {
    Q_OBJECT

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
    Q_OBJECT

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

// A form section: its body takes the caller's rows.
struct FormSectionParts {
    QWidget* Section = nullptr;
    QWidget* Body = nullptr;
    QtStackLayout* Rows = nullptr;
};

class DesignKit {
  public:
    // A list row of height 52: icon, title and a second line with an optional dot; the
    // texts take the soft colour when selected.
    static UButton* ListRow(UiBuilder& builder, std::string_view id, const std::string& icon,
                            const std::string& title, const std::string& secondary,
                            std::function<void()> action, bool selected,
                            std::optional<std::string> dot = std::nullopt);
    static FormSectionParts FormSection(InterfaceStyles& styles, const std::string& title,
                                        bool withoutDivider = false);
    // The control leaves its parent's layout for the desk border.
    static DeskBorder* DaduzOnDesk(QWidget* control, double radius);
    static TokenBox* PopoverCard(InterfaceStyles& styles, QWidget* content);
    static QMargins EmptyIconMargin() { return {0, 0, 0, 6}; }
    static TokenIcon* EmptyIcon(InterfaceStyles& styles, const std::string& icon);
    // Texts are keys of the interface language.
    static QWidget* EmptyState(InterfaceStyles& styles, std::string_view title,
                               std::string_view explanation, const std::string& name,
                               const std::string& icon);
    static QWidget* RowLine(InterfaceStyles& styles, int left, int right);
    static TokenText* TableHeading(InterfaceStyles& styles, std::string_view text);
    // Height 56: the leading element on the left, the two buttons of one width on the right.
    static QWidget* Footer(QWidget* leading, QWidget* first, QWidget* second);
    static KitProgress* ProgressBar(InterfaceStyles& styles, QWidget* parent = nullptr);
    static void SetProgress(KitProgress& bar, double fraction);
    static TokenBox* Divider(InterfaceStyles& styles, bool vertical, QWidget* parent = nullptr);
    // Hidden for good when the text is empty.
    static TokenBox* Banner(InterfaceStyles& styles, bool error, const std::string& text,
                            QWidget* trailing = nullptr, QWidget* parent = nullptr);
    static TokenBox* ListFrame(InterfaceStyles& styles, QWidget* content,
                               QWidget* parent = nullptr);
    // `top` above a list frame holding `header` on a "Panel" band with a line under it and
    // `content` in a scroll area with the id prefix + "scroll" (handed out through
    // `scroll`); the frame takes the room left.
    static QWidget* ShopFrame(UiBuilder& builder, const std::string& idPrefix, QWidget* top,
                              QWidget* header, QWidget* content, QScrollArea** scroll = nullptr);
    // One width for the group, the widest visible one's rounded up; applied once posted
    // and again when a control is shown or hidden. Fewer than two: nothing.
    static void SameWidth(const std::vector<QWidget*>& controls);
};

}  // namespace daduz
