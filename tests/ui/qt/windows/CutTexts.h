#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFont>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz::testing_windows {

// Whether the widget lies whole inside each of its parents up to `root`; inside a scroll
// area only up to the scrolled content, which may reach past what is in view.
inline bool InsideParents(const QWidget& widget, const QWidget& root) {
    QRect shown = widget.rect();
    const QWidget* at = &widget;
    while (at != &root && at->parentWidget()) {
        shown.translate(at->pos());
        const QWidget* parent = at->parentWidget();
        if (parent->parentWidget() && dynamic_cast<const QAbstractScrollArea*>(parent->parentWidget()))
            return true;
        if (!parent->rect().contains(shown))
            return false;
        at = parent;
    }
    return true;
}

// The interface font made wider for the scope, as a desktop's own font may be: the tests'
// pinned font is among the narrow ones, and a text that fits it by a few pixels is cut on
// the desktop.
class WiderFont final {
  public:
    explicit WiderFont(double percent = 115) : kept_(QApplication::font()) {
        QFont wider = kept_;
        wider.setLetterSpacing(QFont::PercentageSpacing, percent);
        QApplication::setFont(wider);
    }
    ~WiderFont() { QApplication::setFont(kept_); }
    WiderFont(const WiderFont&) = delete;
    WiderFont& operator=(const WiderFont&) = delete;

  private:
    QFont kept_;
};

// The texts of the visible labels and token texts under `root` that the user cannot read
// whole: cut with "…", wrapped onto more lines than their height holds, or reaching past a
// parent; those `leftOut` names are passed over. Each token text is drawn first, as it
// learns whether it is cut only by drawing.
inline std::vector<std::string> CutTexts(QWidget& root,
                                         const std::function<bool(const QWidget&)>& leftOut = {}) {
    std::vector<std::string> cut;
    for (QWidget* each : root.findChildren<QWidget*>()) {
        if (!each->isVisible() || each->width() <= 0 || each->height() <= 0 || (leftOut && leftOut(*each)))
            continue;
        if (auto* text = dynamic_cast<TokenText*>(each)) {
            if (text->Text().empty())
                continue;
            (void)text->grab();
            if (text->Cut() || !InsideParents(*text, root))
                cut.push_back(text->Text());
        } else if (auto* label = dynamic_cast<UDaduz*>(each)) {
            if (label->Text().empty())
                continue;
            const bool lines = label->hasHeightForWidth() && label->heightForWidth(label->width()) > label->height();
            if (label->Shown().Cut || lines || !InsideParents(*label, root))
                cut.push_back(label->Text());
        }
    }
    return cut;
}

}  // namespace daduz::testing_windows
