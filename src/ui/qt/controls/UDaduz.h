#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>
#include <string>

#include "ui/model/text/TruncatingText.h"
#include "ui/model/appearance/UiDescriptor.h"
#include "ui/qt/base/InterfaceOwner.h"
#include "ui/qt/base/WidgetBinding.h"

namespace daduz {

class InterfaceStyles;

// The styled label: one line of text (several when it holds line feeds) that is cut with
// "…" between graphemes where it does not fit, or, set to wrap, lines broken within its
// width, taking its colour and font from the appearance values of its element. It keeps its
// whole text; only the drawing is cut.
class UDaduz final : public QWidget, public InterfaceOwner {
  public:
    // A second live widget under the descriptor's id is refused ("Повторный ID: …").
    UDaduz(InterfaceStyles& styles, UiDescriptor descriptor, std::string text,
           QWidget* parent = nullptr);
    ~UDaduz() override;

    WidgetBinding& Bound() override { return binding_; }
    const WidgetBinding& Bound() const override { return binding_; }
    const std::string& Text() const { return text_; }
    void SetText(std::string text);

    // What the label draws at its current width, and whether that is cut.
    TruncatingText::Shown Shown() const;
    QColor Foreground() const { return foreground_; }
    // True while the label takes its colour from the menu it lies in.
    bool InheritsForeground() const { return inherits_; }
    const QFont& TextFont() const { return textFont_; }
    // The state its text colour was resolved for.
    const std::string& State() const { return state_; }

    // The repaint action: colours always; fonts with metrics.
    void Apply(bool metrics);

    // Lines broken between words within the label's width, none cut, instead of one cut
    // line: each centred when `centred`, `lineHeight` apart (the font's own pitch at 0).
    void SetWrapping(bool centred, double lineHeight = 0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    std::string StateNow() const;
    double Pitch() const;

    InterfaceStyles& styles_;
    std::string text_;
    std::u16string text16_;
    QFont textFont_;
    // The size of the text in its font: layouts ask for it many times per pass, and each
    // answer would shape the text again.
    mutable std::optional<QSize> hint_;
    QColor foreground_;
    bool inherits_ = false;
    std::string state_ = "normal";
    bool wrap_ = false;
    bool centred_ = false;
    double lineHeight_ = 0;
    WidgetBinding binding_;
};

}  // namespace daduz
