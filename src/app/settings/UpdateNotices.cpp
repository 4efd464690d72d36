/*
 * Feeds update state to the interface and draws the update icon with its popover.
 * ProgramUpdatesSource forwards to ProgramUpdates and packs its state into a snapshot. UpdateIcon
 * subscribes to a source; on a change Sync reads a new snapshot, sets the fields that paintEvent
 * uses and refills a visible popover. The popover's buttons send actions back to the source, whose
 * next change comes round through Sync again. State 0 hides the icon and refuses the popover, 1
 * gives the offer its own look and 2 adds the download ring.
 */
#include "app/settings/UpdateNotices.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

#include "app/updates/ProgramUpdates.h"
#include "app/window/PraloShell.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

// ---- The program's update service ------------------------------------------------------

UpdateSnapshot ProgramUpdatesSource::Snapshot() const {
    // A copy by value, so a reader works on one set of fields while the service moves on; call
    // again for newer state.
    UpdateSnapshot out;
    out.State = static_cast<int>(ProgramUpdates::Status());
    out.Received = ProgramUpdates::Received();
    out.Total = ProgramUpdates::Total();
    out.Required = ProgramUpdates::Required();
    // Without an offer the title, size and description keep the snapshot's defaults.
    if (const auto& offered = ProgramUpdates::Offered()) {
        out.Title = ProgramUpdates::Title(*offered);
        out.ReleaseSize = offered->length;
        out.Description = offered->description;
    }
    out.Failure = ProgramUpdates::FailureText();
    out.InstalledVersion = ProgramUpdates::Current().installedVersion;
    out.FromDiskImage = ProgramUpdates::FromDiskImage();
    out.SourceConfigured = !ProgramUpdates::Current().updateSource.empty();
    return out;
}

// The returned id is what Unsubscribe needs, so the caller has to keep it for as long as it
// listens.
int ProgramUpdatesSource::Subscribe(std::function<void()> changed) {
    return ProgramUpdates::AddChanged(std::move(changed));
}
void ProgramUpdatesSource::Unsubscribe(int id) { ProgramUpdates::RemoveChanged(id); }
Task<int> ProgramUpdatesSource::Check() { return ProgramUpdates::Check(); }
void ProgramUpdatesSource::Download() { ProgramUpdates::Download(); }
void ProgramUpdatesSource::Retry() { ProgramUpdates::Retry(); }
void ProgramUpdatesSource::Later() { ProgramUpdates::Later(); }
void ProgramUpdatesSource::InstallOnExit(bool on) { ProgramUpdates::SetInstallOnExit(on); }
void ProgramUpdatesSource::Relaunch(bool on) { ProgramUpdates::SetRelaunchAfterInstall(on); }
bool ProgramUpdatesSource::AutoCheck() const { return ProgramUpdates::AutoCheck(); }
void ProgramUpdatesSource::AutoCheck(bool on) { ProgramUpdates::AutoCheck(on); }

// ---- The icon and its popover ----------------------------------------------------------

namespace {

QColor Token(PraloShell& shell, const char* name) {
    // Any theme name other than "Dark" is read as "Light", so the token lookup gets one of two
    // names.
    const std::string theme = shell.Styles().Theme() == "Dark" ? "Dark" : "Light";
    const std::string_view hex = DesignTokens::Hex(name, theme);
    // Built from pointer and length, since a string_view need not end in a null character.
    return QColor(QString::fromUtf8(hex.data(), qsizetype(hex.size())));
}

QColor Track(PraloShell& shell) {
    return QColor(shell.Styles().Theme() == "Dark" ? "#1F3A2C" : "#E3F5EA");
}

}  // namespace

UpdateIcon::UpdateIcon(PraloShell& shell, IUpdateSource& source, std::function<bool()> printing,
                       std::function<Task<bool>()> quit)
    : shell_(shell), source_(source), printing_(std::move(printing)), quit_(std::move(quit)) {
    setObjectName("editor.update.icon");
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    hide();
    // The subscription reports later changes, so Sync is also called once below to take up the
    // present state. The QPointer turns a call that arrives after the icon is gone into nothing.
    token_ = source_.Subscribe([self = QPointer<UpdateIcon>(this)] {
        if (self)
            self->Sync();
    });
    Sync();
}

UpdateIcon::~UpdateIcon() {
    // The popover is a child of the icon and goes with it.
    source_.Unsubscribe(token_);
}

// Turns a snapshot into what the icon shows; paintEvent reads these fields and does not ask the
// source. Progress is reset to 0 outside state 2, so an old value does not linger.
void UpdateIcon::Sync() {
    const UpdateSnapshot state = source_.Snapshot();
    setVisible(state.State != 0);
    error_ = UpdateNotice::ErrorLook(state.State);
    downloading_ = state.State == 2;
    progress_ = downloading_ ? UpdateNotice::Progress(state.Received, state.Total) : 0;
    setToolTip(QString::fromStdString(UpdateNotice::Tooltip(state.State).value_or("")));
    update();
    // An open popover follows the state: it is refilled in place, or hidden when there is nothing
    // left to show.
    if (popover_ && popover_->isVisible()) {
        if (state.State == 0)
            HidePopover();
        else
            FillPopover();
    }
}

void UpdateIcon::TogglePopover() {
    if (popover_ && popover_->isVisible())
        HidePopover();
    else
        ShowPopover();
}

void UpdateIcon::HidePopover() {
    if (popover_)
        popover_->hide();
    // The icon's background is painted while the popover is visible, so hiding it needs a repaint.
    update();
}

// Returns false when there is no update to show. Otherwise it deletes any earlier popover, with
// its content, and builds a new one.
bool UpdateIcon::ShowPopover() {
    if (source_.Snapshot().State == 0)
        return false;
    if (popover_)
        delete popover_.data();
    auto* holder = new QWidget;
    content_ = new QtStackLayout(Qt::Vertical);
    content_->SetGap(0);
    holder->setLayout(content_);
    UPanel* panel = shell_.Builder().Panel("editor.update.popover", "Обновление программы", holder,
                                           "body");
    card_ = DesignKit::PopoverCard(shell_.Styles(), panel);
    card_->setObjectName("editor.update.card");
    auto* flyout = new PlainFlyout(card_, this);
    flyout->setAccessibleName("Обновление программы");
    popover_ = flyout;
    // Filled before it is shown, so it opens at its final size. FillPopover moves a popover only
    // when it is already visible, hence the separate ShowAt below.
    FillPopover();
    flyout->ShowAt(*this);
    update();
    return true;
}

void UpdateIcon::FillPopover() {
    if (!popover_ || !content_)
        return;
    // takeAt hands over the item but not its widget, so both are deleted. Deleting a holder takes
    // its nested rows and buttons with it.
    while (QLayoutItem* item = content_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const UpdateSnapshot state = source_.Snapshot();
    // Printing is asked about at each fill, so an open popover shows the answer from its last
    // refill. Without a printing function the answer is false.
    const UpdateNotice::Popover fill = UpdateNotice::Fill(state, printing_ && printing_());
    InterfaceStyles& styles = shell_.Styles();
    UiBuilder& builder = shell_.Builder();
    // The offer reads as a card of its own: no inset, rounder corners, a divider above
    // its buttons.
    const bool offer = state.State == 1;
    if (card_) {
        card_->SetPadding(offer ? 0 : 3, offer ? 0 : 3, offer ? 0 : 3, offer ? 0 : 3);
        card_->SetRadius(offer ? 10 : 8);
    }
    const QMargins innerMargins = offer ? QMargins(16, 16, 16, 12) : QMargins(18, 16, 18, 6);
    auto* inner = new QtStackLayout(Qt::Vertical);
    inner->SetGap(0);
    auto* innerHolder = new QWidget;
    innerHolder->setObjectName("editor.update.inner");
    innerHolder->setLayout(inner);
    innerHolder->setContentsMargins(innerMargins);
    innerHolder->setFixedWidth(int(fill.MinWidth));
    content_->Add(innerHolder, LayoutCell{{}, Qt::AlignLeft});
    popover_->setMinimumWidth(int(fill.MinWidth));
    auto add = [inner](QWidget* widget, QMargins margin = {}) {
        inner->Add(widget, LayoutCell{margin, {}});
    };
    auto* heading = new TokenText(styles, "Text", fill.Heading, 15);
    heading->setObjectName("editor.update.heading");
    heading->SetBold(true);
    add(heading, {0, 0, 0, 4});
    if (fill.SubLine) {
        auto* sub = new TokenText(styles, "TextMuted", *fill.SubLine, 12);
        sub->setObjectName("editor.update.sub");
        sub->SetWrap(true);
        add(sub, {0, 0, 0, 10});
    }
    if (!fill.Notes.empty()) {
        add(new TokenText(styles, "TextMuted", "Что нового:", 12));
        for (size_t i = 0; i < fill.Notes.size(); ++i) {
            auto* line = new TokenText(styles, "Text", "•  " + fill.Notes[i], 13);
            line->SetWrap(true);
            // The first line has 3 above it and the last 7 below, with 1 elsewhere: three notes
            // get 3/1, 1/1 and 1/7, and a single note gets 3/7.
            add(line, {4, i == 0 ? 3 : 1, 0, i + 1 == fill.Notes.size() ? 7 : 1});
        }
    }
    if (fill.ProgressText) {
        // The bar: the track in the theme's colour, the done part over it.
        auto* bar = new TokenBox(styles, "OkIcon", std::nullopt, 3);
        bar->setObjectName("editor.update.bar");
        bar->setFixedHeight(6);
        auto* track = new QWidget;
        track->setFixedHeight(6);
        // A plain QWidget paints its palette's window colour only with this set; without it the
        // track would not show.
        track->setAutoFillBackground(true);
        QPalette palette = track->palette();
        palette.setColor(QPalette::Window, Track(shell_));
        track->setPalette(palette);
        auto* row = new QtStackLayout(Qt::Horizontal);
        row->SetGap(0);
        track->setLayout(row);
        // The track fills the space between the side margins. With a minimum width of 300 and
        // margins of 18 it is 264 wide, and a progress of 0.25 gives a bar of 66.
        const int width = int(fill.MinWidth) - innerMargins.left() - innerMargins.right();
        track->setFixedWidth(width);
        bar->setFixedWidth(std::max(0, int(std::lround(width * fill.Progress))));
        row->Add(bar);
        // Only once it has a parent: a shown parentless widget would be a window of its own.
        bar->setVisible(fill.Progress > 0);
        add(track, {0, 8, 0, 4});
        auto* progress = new TokenText(styles, "TextMuted", *fill.ProgressText, 12);
        progress->setObjectName("editor.update.progress");
        add(progress);
    }
    if (fill.Warning) {
        auto* warning = new TokenText(styles, "Text", *fill.Warning, 13);
        warning->SetWrap(true);
        auto* box = new TokenBox(styles, "WarnBack", std::string("WarnLine"), 8, warning);
        box->setObjectName("editor.update.warning");
        box->SetPadding(10, 8, 10, 8);
        add(box, {0, 0, 0, 8});
    }
    if (offer) {
        // Added to the outer layout and not to the inset one, so the line runs the card's full
        // width.
        TokenBox* divider = DesignKit::Divider(styles, false);
        divider->setObjectName("editor.update.divider");
        content_->Add(divider);
    }
    auto* footer = new QtStackLayout(Qt::Horizontal);
    footer->SetGap(8);
    auto* footerHolder = new QWidget;
    footerHolder->setObjectName("editor.update.footer");
    footerHolder->setLayout(footer);
    footerHolder->setContentsMargins(offer ? QMargins(16, 12, 16, 12) : QMargins(14, 10, 14, 14));
    content_->Add(footerHolder, LayoutCell{{}, Qt::AlignRight});
    auto button = [&](const UpdateNotice::Button& shown) {
        // Copied, because the click comes long after the fill data that holds the button's
        // description is gone.
        const std::string id = shown.Id;
        UButton* made = builder.Button(
            id, shown.Caption,
            [this, id] {
                // Posted: the action may refill the popover, which removes this button.
                QTimer::singleShot(0, this, [this, id] {
                    // Runs from the event loop, outside the button's own click. The id selects the
                    // action, and an id not listed here does nothing.
                    EventGuard::Run("update-popover", [&] {
                        if (id == "editor.update.later") {
                            // Hidden first, so a Sync set off by Later finds no visible popover to
                            // refill.
                            HidePopover();
                            source_.Later();
                        } else if (id == "editor.update.hide") {
                            HidePopover();
                        } else if (id == "editor.update.now") {
                            source_.Download();
                        } else if (id == "editor.update.retry" || id == "editor.update.reload") {
                            source_.Retry();
                        } else if (id == "editor.update.on-exit") {
                            source_.InstallOnExit(true);
                            HidePopover();
                            shell_.SetStatus("Обновление будет установлено при выходе из программы");
                        } else if (id == "editor.update.restart") {
                            Start(RestartForUpdate(), QtExecutor::Interface());
                        }
                    });
                });
            },
            std::nullopt, "button", shown.Primary ? "primary" : "", 28);
        made->setMinimumWidth(88);
        made->setEnabled(shown.Enabled);
        footer->Add(made, LayoutCell{{}, Qt::AlignVCenter});
    };
    if (fill.Secondary)
        button(*fill.Secondary);
    if (fill.Main)
        button(*fill.Main);
    // New content can change the size, so a visible popover is placed against the icon again; a
    // hidden one is left for ShowPopover.
    popover_->adjustSize();
    if (popover_->isVisible())
        static_cast<PlainFlyout*>(popover_.data())->ShowAt(*this);
}

// Asks the service to relaunch, then asks the program to quit, and takes the request back unless
// the quit went through. An exception or an absent quit function counts as not finished, so a
// later ordinary exit does not relaunch the program.
Task<void> UpdateIcon::RestartForUpdate() {
    HidePopover();
    // Asked again here, as printing may have begun after the popover was filled.
    if (printing_ && printing_())
        co_return;
    // Taken before the wait, because members cannot be read once the icon is destroyed.
    IUpdateSource* source = &source_;
    source->Relaunch(true);
    bool finished = false;
    try {
        if (quit_) {
            Task<bool> quitting = quit_();
            finished = co_await std::move(quitting);
        }
    } catch (...) {
        finished = false;
    }
    // The icon may be gone with the window by now; the service lives on.
    if (!finished)
        source->Relaunch(false);
}

void UpdateIcon::paintEvent(QPaintEvent*) {
    EventGuard::Run("update-icon", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (hovered_ || (popover_ && popover_->isVisible())) {
            QPainterPath back;
            // The same 28 by 28 as the fixed size set in the constructor; the figures below assume
            // it too.
            back.addRoundedRect(QRectF(0, 0, 28, 28), 6, 6);
            painter.fillPath(back, error_ ? Token(shell_, "WarnBack") : Track(shell_));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(error_ ? Token(shell_, "WarnIcon") : Token(shell_, "OkIcon"));
        painter.drawEllipse(QRectF(6.5, 6.5, 15, 15));
        // Scales glyph coordinates about the icon's middle: 12 becomes 4 + 10 = 14, the centre of
        // both the 28 square and the disc. The values are doubles, so the division loses nothing.
        auto at = [](double x, double y) { return QPointF(4 + x * 5 / 6, 4 + y * 5 / 6); };
        QPen glyph(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(glyph);
        painter.setBrush(Qt::NoBrush);
        if (error_) {
            painter.drawLine(at(12, 7.5), at(12, 13));
            // A stroke this short is drawn as a dot by the pen's round caps.
            painter.drawLine(at(12, 16.4), at(12, 16.5));
        } else {
            painter.drawLine(at(12, 7.5), at(12, 15.5));
            const QPointF arrow[] = {at(8.5, 12.5), at(12, 16), at(15.5, 12.5)};
            painter.drawPolyline(arrow, 3);
        }
        if (downloading_) {
            painter.setPen(QPen(Track(shell_), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            // Inset by 1.5 so that the pen of width 2 stays inside: its outer edge runs from 0.5
            // to 27.5.
            painter.drawEllipse(QRectF(1.5, 1.5, 25, 25));
            if (const auto arc = UpdateNotice::Ring(progress_)) {
                painter.setPen(
                    QPen(Token(shell_, "OkIcon"), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
                // Qt counts angles anticlockwise from three o'clock in 1/16 degrees.
                const double sweep = (arc->Angle + M_PI / 2) * 180 / M_PI;
                // Starts at 90 degrees, the top, and a negative span runs clockwise. An arc angle
                // of 0 gives a sweep of 90 degrees, so the span is -1440, a quarter ring from top
                // to right.
                painter.drawArc(QRectF(1.5, 1.5, 25, 25), 90 * 16, -int(std::lround(sweep * 16)));
            }
        }
    });
}

void UpdateIcon::mousePressEvent(QMouseEvent* event) {
    EventGuard::Run("update-icon", [&] {
        if (event->button() == Qt::LeftButton) {
            TogglePopover();
            event->accept();
        }
    });
}

void UpdateIcon::enterEvent(QEnterEvent*) {
    // Used just by paintEvent for the background, so a repaint is what makes it show.
    hovered_ = true;
    update();
}

void UpdateIcon::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

}  // namespace daduz
