/*
 * Builds the contents of standard dialogs from a DialogPlan and fits the window to them. Build
 * lays out a scrolled body (message, progress, details, name entry) above a footer, wires each
 * button to its effect, measures everything, then sizes and places the window through DialogFrame.
 * The order matters: buttons must exist before the footer can be laid out, the footer layout gives
 * the width at which the body is measured, and only that height lets the window be fitted. Later
 * changes come back through stored callbacks, which hold the widgets in QPointers because a dialog
 * can close at any time.
 */
#include "ui/qt/windows/QtDialogs.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/TextUnits.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/DialogFrame.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtWindows.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {

namespace {

// Build gives the body this object name and Body looks it up again, so no pointer to it has to be
// stored.
constexpr char kBodyName[] = "daduzDialogBody";

QString Q(std::string_view text) {
    return QtPaint::Q(text);
}

bool Dark(const InterfaceStyles& styles) {
    return UiContext::DarkVariant(styles.Theme());
}

// A label of outside text: never markup, selectable, wrapped at the body's width.
class PlainText final : public QLabel {
  public:
    // The token is kept as a bare pointer and read again at each theme change, so it must outlive
    // the label; the callers pass string literals. The styles must outlive it too, since the
    // destructor unsubscribes from them.
    PlainText(InterfaceStyles& styles, const char* token, bool bold, QWidget* parent)
        : QLabel(parent), styles_(styles), token_(token) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::NoTextInteraction);
        setOpenExternalLinks(false);
        if (bold) {
            QFont f = font();
            f.setBold(true);
            setFont(f);
        }
        Repaint();
        subscription_ = styles_.ContextChanged.Subscribe(
            [this] { EventGuard::Run("dialog text theme", [this] { Repaint(); }); });
    }
    // The subscribed callback holds this label's address, so it must be gone before the label is.
    ~PlainText() override { styles_.ContextChanged.Unsubscribe(subscription_); }

  protected:
    // Selection is switched on once the text is on screen: a selectable label lays its
    // text out through a text document, which would slow the dialog's first paint.
    void showEvent(QShowEvent* event) override {
        QLabel::showEvent(event);
        // A label can be shown many times; the flag makes the switch happen once. The zero timer
        // is tied to the label, so it is dropped if the label dies first.
        if (!selectable_) {
            selectable_ = true;
            QTimer::singleShot(0, this, [this] {
                setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
            });
        }
    }

  public:
    // Starts from the current palette so that the other colour roles keep their values. Runs from
    // the constructor and again on each ContextChanged.
    void Repaint() {
        QPalette p = palette();
        const QColor colour = QtPaint::Token(token_, styles_.Theme());
        p.setColor(QPalette::WindowText, colour);
        p.setColor(QPalette::Text, colour);
        setPalette(p);
    }

  private:
    InterfaceStyles& styles_;
    const char* token_;
    uint64_t subscription_ = 0;
    bool selectable_ = false;
};

// The kind's sign beside the headline: a round badge in the kind's colour with its mark.
class KindSign final : public QWidget {
  public:
    // The fixed 32 by 32 size matches the coordinates used in painting: the circle runs from 2 to
    // 30, which leaves 2 pixels free on each side and puts its centre at 16.
    KindSign(InterfaceStyles& styles, std::string kind, QWidget* parent)
        : QWidget(parent), styles_(styles), kind_(std::move(kind)) {
        setFixedSize(32, 32);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        EventGuard::Run("dialog sign", [this] {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            // The colour is looked up at paint time, so a repaint after a theme change uses the
            // new one. A kind other than "error" and "warning" takes the Fill colour.
            const QColor colour = kind_ == "error"     ? QtPaint::Token("ErrorIcon", styles_.Theme())
                                  : kind_ == "warning" ? QtPaint::Token("WarnIcon", styles_.Theme())
                                                       : QtPaint::Token("Fill", styles_.Theme());
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(QRectF(2, 2, 28, 28));
            painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
            // For "info" the dot sits above the stroke, as in the letter i; for every other kind
            // the stroke sits above the dot, as in an exclamation mark.
            if (kind_ == "info") {
                painter.drawLine(QPointF(16, 14), QPointF(16, 23));
                painter.drawPoint(QPointF(16, 9.5));
            } else {
                painter.drawLine(QPointF(16, 8.5), QPointF(16, 17.5));
                painter.drawPoint(QPointF(16, 22.5));
            }
        });
    }

  private:
    InterfaceStyles& styles_;
    std::string kind_;
};

// The progress dialog's bar: the share of a counter in the status text.
class ProgressBar final : public QWidget {
  public:
    ProgressBar(InterfaceStyles& styles, QWidget* parent) : QWidget(parent), styles_(styles) {
        setFixedHeight(6);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Accepts any number: 1.2 is held at 1, a negative value at 0, and a NaN or infinity, which
    // could not be drawn as a width, becomes 0.
    void SetFraction(double fraction) {
        fraction_ = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
        update();
    }
    double Fraction() const { return fraction_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        EventGuard::Run("dialog progress", [this] {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QtPaint::Token("HeadLine", styles_.Theme()));
            painter.drawPath(QtPaint::Rounded(QRectF(rect()), 3));
            painter.setBrush(QtPaint::Token("Fill", styles_.Theme()));
            // The filled part is drawn over the full track: at a width of 200 and a fraction of
            // 0.25 it covers the first 50 pixels.
            painter.drawPath(
                QtPaint::Rounded(QRectF(0, 0, width() * fraction_, height()), 3));
        });
    }

  private:
    InterfaceStyles& styles_;
    double fraction_ = 0;
};

// The footer: actions docked left and right (or stacked) as the frame's layout says.
class Footer final : public QWidget {
  public:
    // The layout refers to buttons by index, so the vector must keep the order of the actions the
    // layout was computed from. The buttons are plain pointers here; Build makes this widget their
    // parent.
    Footer(DialogFrame::Layout layout, std::vector<UButton*> buttons, QWidget* parent)
        : QWidget(parent), layout_(std::move(layout)), buttons_(std::move(buttons)) {
        setFixedHeight(static_cast<int>(std::lround(layout_.FooterHeight)));
    }

  protected:
    // The buttons are in no Qt layout, so each resize places them again. Only the width matters,
    // as the constructor fixed the height.
    void resizeEvent(QResizeEvent*) override {
        const double pad = DialogFrame::kSidePadding;
        const double h = DialogFrame::kActionHeight;
        auto place = [&](size_t i, double x, double y, double w) {
            buttons_[i]->setGeometry(QRectF(x, y, w, h).toAlignedRect());
        };
        if (layout_.Stacked) {
            // Centres the stack vertically: n actions take n heights and n - 1 spacings, and half
            // of what is left goes above. The max with 1 keeps the unsigned subtraction from
            // wrapping round when the stack is empty.
            double y = (layout_.FooterHeight -
                        (layout_.Stack.size() * h +
                         (std::max<size_t>(layout_.Stack.size(), 1) - 1) *
                             DialogFrame::kActionSpacing)) /
                       2;
            for (size_t i : layout_.Stack) {
                place(i, pad, y, width() - 2 * pad);
                y += h + DialogFrame::kActionSpacing;
            }
            return;
        }
        const double y = (layout_.FooterHeight - h) / 2;
        double x = pad;
        for (size_t i : layout_.Left) {
            place(i, x, y, layout_.Widths[i]);
            x += layout_.Widths[i] + DialogFrame::kActionSpacing;
        }
        // The right group is placed from the edge inwards and in reverse, so it still reads in its
        // own order. With a width of 400, padding 20, spacing 10 and widths 80 and 100, the last
        // button starts at 280 and the one before it at 190.
        x = width() - pad;
        for (auto it = layout_.Right.rbegin(); it != layout_.Right.rend(); ++it) {
            x -= layout_.Widths[*it];
            place(*it, x, y, layout_.Widths[*it]);
            x -= DialogFrame::kActionSpacing;
        }
    }

  private:
    DialogFrame::Layout layout_;
    std::vector<UButton*> buttons_;
};

// Measured with the application's font, as the title is drawn outside this widget tree; the result
// only feeds the footer's width calculation.
double MeasuredTitle(const std::string& title) {
    return QFontMetricsF(QApplication::font()).horizontalAdvance(Q(title));
}

// The window system's frame around a window that is shown, else around its owner.
std::pair<double, double> FrameExtents(const QWidget* window, const QWidget* owner) {
    // A window not yet shown has no frame to measure, so its visible owner stands in. An outer
    // size of 410 by 340 around a 400 by 300 window gives 10 and 40; with neither visible the
    // extents are zero.
    for (const QWidget* w : {window, owner}) {
        if (w && w->isVisible()) {
            const QRect outer = w->frameGeometry();
            return {static_cast<double>(outer.width() - w->width()),
                    static_cast<double>(outer.height() - w->height())};
        }
    }
    return {0, 0};
}

}  // namespace

QtDialogs::QtDialogs(UiBuilder& builder) : builder_(builder) {}

// The windows belong to whoever took them from NewWindow and can outlive this object. Their
// contents are removed here because the widgets inside refer to the builder's styles.
QtDialogs::~QtDialogs() {
    for (const QPointer<QtDialogWindow>& window : built_) {
        if (!window)
            continue;
        EventGuard::Run("dialog host gone", [&] { window->Close(); });
        delete window->layout();
        // Only direct children are listed, since each deletes its own descendants; a deeper list
        // would hold pointers already freed by an earlier step.
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            delete child;
    }
}

std::unique_ptr<DialogWindow> QtDialogs::NewWindow() {
    return std::make_unique<QtDialogWindow>();
}

// Gives null for a window that Build has not filled yet.
QWidget* QtDialogs::Body(QtDialogWindow& window) {
    return window.findChild<QWidget*>(kBodyName);
}

void QtDialogs::Build(DialogWindow& dialog, UiWindow& owner, const DialogPlan& plan) {
    // The cast to a reference throws std::bad_cast for a dialog that is not a QtDialogWindow, such
    // as one not made by NewWindow.
    auto& window = dynamic_cast<QtDialogWindow&>(dialog);
    InterfaceStyles& styles = builder_.Styles();
    // Built once per window: a second plan (a progress window laid out again) keeps the hooks.
    std::erase_if(built_, [](const QPointer<QtDialogWindow>& each) { return !each; });
    // Expired entries were just dropped, so the list holds each living window once, however often
    // it is built.
    if (std::find(built_.begin(), built_.end(), &window) == built_.end())
        built_.emplace_back(&window);
    // The mark is stored on the window itself, so it lasts as long as the window does. While
    // windows_ is unset no mark is left, and a later Build can still attach.
    if (windows_ && !window.property("daduzHooked").toBool()) {
        window.setProperty("daduzHooked", true);
        windows_->Attach(window, window.Tag());
    }
    // Qt allows a widget one layout at a time, so the old one must go before the new outer layout
    // is created on the window.
    delete window.layout();

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    UPanel* root = builder_.Panel(DialogFrame::RootId(plan.Id), window.Title(), content,
                                  DialogFrame::kBodyRole, {},
                                  false, &window);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(root);

    auto* scroll = new QScrollArea(content);
    scroll->setObjectName(Q(DialogFrame::ContentScrollId(plan.Id)));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, and with the horizontal bar off long text wraps
    // rather than running sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setObjectName(kBodyName);
    body->setAutoFillBackground(false);
    auto* lines = new QVBoxLayout(body);
    // The margins of 20 above and 10 below are the 30 that contentHeightOf takes off and that the
    // scroll area's height adds back; the three places must change together.
    lines->setContentsMargins(DialogFrame::kSidePadding, 20, DialogFrame::kSidePadding, 10);
    lines->setSpacing(8);
    scroll->setWidget(body);
    // The scroll area fills its widget by default: the panel's backing must show through.
    body->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // The message body: sign, headline, secondary text and list, all plain text.
    PlainText* headline = nullptr;
    PlainText* secondary = nullptr;
    PlainText* list = nullptr;
    PlainText* status = nullptr;
    ProgressBar* bar = nullptr;
    // A plan without a kind leaves the three text labels null, and the fill function below then
    // skips them.
    if (plan.Kind) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new KindSign(styles, *plan.Kind, body), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(6);
        headline = new PlainText(styles, "Text", true, body);
        headline->setObjectName(Q(plan.LabelId));
        secondary = new PlainText(styles, "Text", false, body);
        list = new PlainText(styles, "TextMuted", false, body);
        texts->addWidget(headline);
        texts->addWidget(secondary);
        texts->addWidget(list);
        row->addLayout(texts, 1);
        lines->addLayout(row);
    }
    if (plan.Progress) {
        status = new PlainText(styles, "Text", false, body);
        // A progress plan may name its status label (the window's caption).
        status->setObjectName(Q(plan.LabelId.empty() ? plan.Id + ".status" : plan.LabelId));
        bar = new ProgressBar(styles, body);
        lines->addWidget(status);
        lines->addWidget(bar);
    }
    // The fill function outlives this call through SetTextShown, so it must notice when the labels
    // are gone.
    QPointer<PlainText> headlineP = headline, secondaryP = secondary, listP = list,
                        statusP = status;
    QPointer<ProgressBar> barP = bar;
    auto shown = [headlineP, secondaryP, listP, statusP, barP](const std::string& raw) {
        // The cap is applied before the text is split or counted, so all parts come from the same
        // shortened text.
        const std::string text = TextUnits::Cut(raw, Dialogs::kMessageCap);
        if (headlineP) {
            const Dialogs::Parts parts = Dialogs::Split(text);
            headlineP->setText(Q(parts.Headline));
            secondaryP->setText(Q(parts.Secondary));
            // An empty part is hidden rather than left blank, so that it takes neither a line nor
            // the layout's spacing.
            secondaryP->setVisible(!parts.Secondary.empty());
            listP->setText(Q(parts.List));
            listP->setVisible(!parts.List.empty());
        }
        if (statusP) {
            statusP->setText(Q(text));
            // The status label shows the whole text, while the bar appears only when Count reports
            // a visible progress for it.
            const Dialogs::Progressed p = Dialogs::Count(text);
            barP->setVisible(p.Visible);
            barP->SetFraction(p.Fraction);
        }
    };
    // The plan's own text wins; the window's message text is used only when the plan has none.
    shown(plan.Text.empty() ? window.MessageText() : plan.Text);

    // Fitted to its content once built and again when the details show or hide.
    auto refit = std::make_shared<std::function<void()>>();
    // Technical details under a link that shows and hides them.
    if (!plan.Details.empty()) {
        auto* details = new QPlainTextEdit(body);
        details->setObjectName(Q(plan.Id + ".details"));
        details->setReadOnly(true);
        details->setPlainText(Q(plan.Details));
        details->setFixedHeight(120);
        details->hide();
        UButton* link = builder_.Button(
            Dialogs::kDetailsLinkId, Dialogs::DetailsCaption(false), nullptr, std::nullopt,
            "button", "productDialogSecondary", 28, body);
        QPointer<QPlainTextEdit> detailsP = details;
        QPointer<UButton> linkP = link;
        // The refit function is still empty at this point, so the handler shares the pointer and
        // reads it at click time. Build fills it in further down.
        QObject::connect(link, &QAbstractButton::clicked, link, [detailsP, linkP, refit] {
            if (!detailsP || !linkP)
                return;
            // The new state is the opposite of what is on screen, and both the box and the link's
            // caption are set from it, so they cannot disagree.
            const bool show = !detailsP->isVisible();
            detailsP->setVisible(show);
            linkP->SetDaduz(std::string(Dialogs::DetailsCaption(show)));
            if (*refit)
                (*refit)();
        });
        auto* linkRow = new QHBoxLayout;
        linkRow->addWidget(link);
        linkRow->addStretch(1);
        lines->addLayout(linkRow);
        lines->addWidget(details);
    }

    // The name entry: its label, the field and the note under it.
    UField* field = nullptr;
    // Holds the positions of the buttons that close with the typed text; the name check enables
    // and disables exactly these.
    std::vector<size_t> saveButtons;
    if (plan.Entry) {
        const NameEntryPlan& entry = *plan.Entry;
        auto* label = new PlainText(styles, "Text", false, body);
        label->setText(Q(entry.Label));
        field = builder_.Field(entry.FieldId, entry.Label, entry.InitialText, "", body);
        field->setMinimumHeight(32);
        auto* note = new PlainText(styles, "ErrorText", false, body);
        // The name is how the check finds this label again once the buttons exist.
        note->setObjectName(Q(entry.FieldId + ".note"));
        note->hide();
        lines->addWidget(label);
        lines->addWidget(field);
        lines->addWidget(note);
        if (!entry.Hint.empty()) {
            auto* hint = new PlainText(styles, "TextMuted", false, body);
            hint->setText(Q(entry.Hint));
            lines->addWidget(hint);
        }
    }
    // Takes up spare height, so the lines stay together at the top when the viewport is taller
    // than they are.
    lines->addStretch(1);

    // The footer, measured on the real buttons and laid out by the frame.
    std::vector<DialogAction> actions = plan.Actions();
    std::vector<UButton*> buttons;
    QPointer<QtDialogWindow> self = &window;
    UiContext& context = builder_.Context();
    for (size_t i = 0; i < plan.Buttons.size(); ++i) {
        // Copied, because the click handler runs long after the caller's plan may be gone.
        const DialogButton button = plan.Buttons[i];
        QPointer<UField> fieldP = field;
        // The window and the field are guarded, but the context is held by reference and must
        // outlive the buttons.
        std::function<void()> action = [self, button, fieldP, cancel = plan.Cancel, &context] {
            if (!self)
                return;
            switch (button.Effect) {
                case DialogButton::Does::CloseWith:
                    self->Close(std::string(button.Key));
                    break;
                case DialogButton::Does::CloseWithoutResult:
                    self->Close();
                    break;
                case DialogButton::Does::CloseWithText:
                    // With no field, or one already destroyed, the dialog still closes, with an
                    // empty text as its result.
                    self->Close(std::string(fieldP ? fieldP->LineEditor()->text().toStdString()
                                                   : std::string()));
                    break;
                case DialogButton::Does::Report:
                    // The report runs as a started task, and this handler itself leaves the dialog
                    // open.
                    Start(Dialogs::Report(FlowContext(), context, *self));
                    break;
                case DialogButton::Does::RunCancel:
                    if (cancel)
                        cancel();
                    break;
            }
        };
        UButton* made = builder_.Button(button.Action.Id, button.Action.Caption, std::move(action),
                                        std::nullopt, "button", button.Action.Role,
                                        DialogFrame::kActionHeight, nullptr);
        QtWindow::MarkDefault(*made, button.Action.DefaultMark);
        made->SetPrimaryAction(button.Action.Role == "primary");
        // The frame needs the real width of each caption, so the action at the same index is
        // completed here; plan.Actions() must therefore match plan.Buttons in number and order.
        actions[i].MeasuredWidth = made->sizeHint().width();
        if (button.Effect == DialogButton::Does::CloseWithText)
            saveButtons.push_back(i);
        buttons.push_back(made);
    }
    // This decides whether the actions are stacked or split left and right, the dialog's width,
    // the footer's height and which button takes the focus; all the fitting below relies on it.
    const DialogFrame::Layout layout =
        DialogFrame::Compact(plan.Id, actions, plan.MinimumContentWidth, plan.LeftGroup,
                             MeasuredTitle(window.Title()), plan.FocusButton, plan.FocusField);
    auto* footer = new Footer(layout, buttons, content);
    footer->setObjectName(Q(DialogFrame::FooterId(plan.Id)));
    footer->setAccessibleName(Q(DialogFrame::kFooterName));
    // The buttons were made without a parent, so they could be measured before the footer existed.
    // From here the footer owns them.
    for (UButton* b : buttons)
        b->setParent(footer);
    column->addWidget(footer);

    // Wired only now, because the check has to reach the save buttons, which did not exist when
    // the field was made.
    if (field && plan.Entry) {
        const NameEntryPlan entry = *plan.Entry;
        QPointer<UField> fieldP = field;
        auto* note = ChildOf<PlainText>(*body, Q(entry.FieldId + ".note"));
        QPointer<PlainText> noteP = note;
        std::vector<QPointer<UButton>> saves;
        for (size_t i : saveButtons)
            saves.emplace_back(buttons[i]);
        auto check = [fieldP, noteP, saves, entry, refit] {
            if (!fieldP)
                return;
            const Dialogs::NameState state =
                Dialogs::Check(fieldP->LineEditor()->text().toStdString(), entry.MaximumLength,
                               entry.Validate, entry.EmptyAllowed);
            if (noteP) {
                const QString note = Q(state.Note.value_or(""));
                // Tells whether the note's visibility or text is about to change: a hidden note
                // that is now needed gives true, a hidden one still not needed gives false.
                // isHidden is used because isVisible would be false for every child until the
                // window opens.
                const bool changed = noteP->isHidden() == state.Note.has_value() || noteP->text() != note;
                noteP->setText(note);
                noteP->setVisible(state.Note.has_value());
                // The note takes its lines under the field: the dialog fits its content again
                // rather than leaving the note under a scroll.
                if (changed && *refit)
                    (*refit)();
            }
            fieldP->SetInvalid(state.Invalid);
            // Each save button follows the same verdict as the note, so a refused name cannot be
            // submitted by a click.
            for (const QPointer<UButton>& save : saves) {
                if (save)
                    save->setEnabled(state.SaveEnabled);
            }
        };
        QObject::connect(field->LineEditor(), &QLineEdit::textChanged, field,
                         [check](const QString&) {
                             EventGuard::Run("name entry", [&] { check(); });
                         });
        // Sets the note and the buttons for the initial text. The refit function is still empty,
        // so nothing is resized yet; the first fit below already counts the note.
        check();
    }

    // Fit: the content at the dialog width less the side paddings, inside the work area
    // with the window manager's frame.
    const auto contentHeightOf = [width = layout.Width](QWidget& content) {
        // The width must be fixed first, since the height of wrapped text depends on it.
        content.setFixedWidth(static_cast<int>(std::lround(width)));
        content.adjustSize();
        // heightForWidth gives a negative value when the content has no such dependence, and the
        // size hint is used instead. Either way the body's margins come off: a measured 180 is
        // returned as 150.
        const double height = content.heightForWidth(static_cast<int>(width)) > 0
                                  ? content.heightForWidth(static_cast<int>(width)) - 30
                                  : content.sizeHint().height() - 30;
        // Releases the fixed width again, otherwise the scroll area could not stretch the body
        // with the window.
        content.setMinimumWidth(0);
        content.setMaximumWidth(QWIDGETSIZE_MAX);
        return height;
    };
    const double contentHeight = contentHeightOf(*body);
    DialogFrame::Placement placement;
    placement.OwnerScreen = owner.Screen();
    placement.OwnerVisible = owner.Visible();
    placement.OwnerX = owner.X();
    placement.OwnerY = owner.Y();
    // The owner's outer size is preferred, and its client size serves when no frame size is known.
    placement.OwnerSize = owner.FrameSize().value_or(owner.ClientSize());
    placement.DialogScreen = window.Screen() ? window.Screen() : window.PrimaryScreen();
    placement.DialogVisible = window.isVisible();
    placement.DialogX = window.x();
    placement.DialogY = window.y();
    // The window manager draws the title: the client area holds only body and footer.
    placement.TitleHeight = 0;
    // An owner that is not a QWidget casts to null, which FrameExtents skips.
    const auto [frameWidth, frameHeight] = FrameExtents(&window, dynamic_cast<QWidget*>(&owner));
    placement.FrameWidth = frameWidth;
    placement.FrameHeight = frameHeight;
    const DialogFrame::Fitted fitted = DialogFrame::Fit(layout.Width, layout.FooterHeight,
                                                        contentHeight, plan.Kind.has_value(),
                                                        placement);
    // Equal minimum and maximum pin the scroll area: a fitted 150 becomes 180 with the margins.
    // Content that needs more than the fitted height scrolls.
    scroll->setMinimumHeight(static_cast<int>(std::lround(fitted.ScrollHeight + 30)));
    scroll->setMaximumHeight(static_cast<int>(std::lround(fitted.ScrollHeight + 30)));
    // The window's minimum is only ever lowered here: a minimum width of 300 with a fitted 260
    // becomes 260. Left at 300 it would stop the window from taking its fitted size.
    window.SetMinimum(std::min(window.MinWidth(), fitted.Width),
                      std::min(window.MinHeight(), fitted.Height));
    window.resize(static_cast<int>(std::lround(fitted.Width)),
                  static_cast<int>(std::lround(fitted.Height)));
    // resize works in whole pixels, so 412.6 is applied as 413, while these two receive the
    // unrounded values.
    window.SetWidth(fitted.Width);
    window.SetHeight(fitted.Height);
    // Without a position from the frame the window is left where it is.
    if (fitted.Position)
        window.Move(fitted.Position->first, fitted.Position->second);
    // Shown or hidden details change the content's height: the dialog takes it again where
    // it stands, and moves back inside its screen's work area when it would reach past it.
    QPointer<QWidget> bodyP = body;
    QPointer<QScrollArea> scrollP = scroll;
    QPointer<QtDialogWindow> windowP = &window;
    *refit = [bodyP, scrollP, windowP, placement, contentHeightOf, width = layout.Width,
              footer = layout.FooterHeight, sign = plan.Kind.has_value()]() mutable {
        // Can be called from a click or a text change, so each widget it touches is checked first.
        if (!bodyP || !scrollP || !windowP)
            return;
        // Only the dialog's own screen, visibility and position are read again; the owner's data
        // and the frame extents stay as Build recorded them.
        placement.DialogScreen = windowP->Screen() ? windowP->Screen() : windowP->PrimaryScreen();
        placement.DialogVisible = windowP->isVisible();
        placement.DialogX = windowP->x();
        placement.DialogY = windowP->y();
        const DialogFrame::Fitted again =
            DialogFrame::Fit(width, footer, contentHeightOf(*bodyP), sign, placement);
        scrollP->setMinimumHeight(static_cast<int>(std::lround(again.ScrollHeight + 30)));
        scrollP->setMaximumHeight(static_cast<int>(std::lround(again.ScrollHeight + 30)));
        windowP->SetMinimum(std::min(windowP->MinWidth(), again.Width), std::min(windowP->MinHeight(), again.Height));
        // Keeps the width the window has now and changes only its height.
        windowP->resize(windowP->width(), static_cast<int>(std::lround(again.Height)));
        windowP->SetHeight(again.Height);
        if (again.Position)
            windowP->Move(again.Position->first, again.Position->second);
    };

    // New message texts go through the same function as the first one, so splitting, hiding and
    // progress behave alike.
    window.SetTextShown([shown](const std::string& text) {
        EventGuard::Run("dialog text", [&] { shown(text); });
    });

    // Focus once open: the name field, else the frame's focus action.
    QPointer<UField> fieldP = field;
    // An index outside the button list gives null, and then no button is focused.
    QPointer<UButton> focusP =
        layout.Focus && *layout.Focus < buttons.size() ? buttons[*layout.Focus] : nullptr;
    const bool focusField = plan.FocusField;
    window.OnOpened([fieldP, focusP, focusField](UiWindow&) {
        // The focus is set on the next turn of the event loop, after the opening has run its
        // course. The timer is tied to no object, so the guarded pointers are what protects it if
        // the dialog closes first.
        QTimer::singleShot(0, [fieldP, focusP, focusField] {
            if (focusField && fieldP) {
                fieldP->FocusAndSelect();
            } else if (focusP) {
                focusP->setFocus(Qt::OtherFocusReason);
            }
        });
    });
}

// With no SupportReport set the task simply completes without doing anything.
Task<void> QtDialogs::SaveSupportReport(DialogWindow& failureWindow) {
    if (SupportReport)
        co_await SupportReport(failureWindow);
}

}  // namespace daduz
