/*
 * Builds a consent row whose check box governs whether a send button can be pressed. Create makes
 * the box, a wrapping caption and a link to the consent page, and hands back the row with its box.
 * The box and the caption share one toggle closure, so a press on either takes the same path: it
 * flips the box, then copies its state to the target. The closure holds both buttons weakly.
 */
#include "app/reports/ConsentLine.h"

#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

#include <string>

#include "app/reports/SendTarget.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

namespace {

// A press on the consent text toggles the box while it may change; the press is taken.
class PressToggles final : public QObject {
  public:
    // The filter is a child of the object passed as parent, so Qt deletes it together with the
    // caption it watches.
    PressToggles(QObject* parent, std::function<void()> toggle)
        : QObject(parent), toggle_(std::move(toggle)) {}

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress)
            return false;
        EventGuard::Run("consent text", toggle_);
        return true;
    }

  private:
    std::function<void()> toggle_;
};

}  // namespace

std::string ConsentLine::Page(std::string_view anchor) {
    return SendTarget::ConsentPage(anchor);
}

ConsentLine::Parts ConsentLine::Create(UiBuilder& builder, std::string_view id,
                                       std::string_view text, std::string_view anchor,
                                       UButton& target) {
    Parts parts;
    // The closure has to exist before the button it flips, because the button takes it as its
    // handler. It therefore reads the box through this shared slot, which is filled right after
    // the button is made.
    auto toggle = std::make_shared<QPointer<UButton>>();
    QPointer<UButton> aimed(&target);
    auto flip = [toggle, aimed] {
        UButton* box = *toggle;
        // A disabled box ignores presses on the caption too, so disabling the toggle after a send
        // freezes the whole consent. Otherwise a clear box becomes selected and the target
        // enabled, and the next press reverses both.
        if (!box || !box->isEnabled())
            return;
        box->SetSelected(!box->Selected());
        box->update();
        if (aimed)
            aimed->setEnabled(box->Selected());
    };
    UButton* box = builder.Button(id, text, flip, std::nullopt, "toggle", "checkbox", 32);
    // The button draws only the check mark: its own caption would not wrap, so the text comes from
    // the label beside it.
    box->ChangeLook([](UButton::Look& look) {
        look.Checkbox = true;
        look.DrawsCaption = false;
    });
    box->SetSelected(false);
    box->setFixedSize(26, 26);
    *toggle = box;
    parts.Toggle = box;
    // Matches the clear box above; from here on the closure keeps the two in step.
    target.setEnabled(false);

    auto* caption = new TokenText(builder.Styles(), "Text", std::string(text), 13);
    caption->SetWrap(true);
    caption->setCursor(Qt::PointingHandCursor);
    caption->installEventFilter(new PressToggles(caption, flip));

    const std::string page = Page(anchor);
    UButton* link = builder.Button(
        std::string(id) + ".text", "Текст согласия",
        [page] {
            // Only the maker's https page: the address comes from the checked settings.
            if (page.rfind("https://", 0) == 0)
                QDesktopServices::openUrl(QUrl(QString::fromStdString(page)));
        },
        std::nullopt, "button", "link", 24);
    // An empty page means there is nothing to open, so the link stays visible but cannot be
    // pressed.
    link->setEnabled(!page.empty());

    auto* stack = new QWidget;
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(caption);
    column->addWidget(link, 0, Qt::AlignLeft);

    parts.Row = new QWidget;
    auto* grid = new QGridLayout(parts.Row);
    grid->setContentsMargins(0, 4, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->addWidget(box, 0, 0, Qt::AlignTop);
    grid->addWidget(stack, 0, 1);
    grid->setColumnStretch(1, 1);
    return parts;
}

}  // namespace daduz
