/*
 * Shows one field as a row with its name and value, and tells a click on it from a drag of its
 * value onto a target. A left press starts a gesture, moves past a small distance turn it into a
 * drag, and the release runs either the click or the drop. End closes the gesture whichever way it
 * stops: release, Escape, hiding, or loss of focus or activation. The actions come from the owner
 * and may delete the row, so handlers that run one as their last step call a local copy and touch
 * no member afterwards. Event handlers run their work through EventGuard.
 */
#include "app/data/FieldRow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

#include "app/data/DataPanelControls.h"
#include "datapanel/DataPanelPlan.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/layout/KitRules.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

namespace {

// Horizontal and vertical travel are added: 3 and 1 make 4, still a click, while 3 and 2 make 5
// and start a drag.
constexpr int kDragDistance = 5;

}  // namespace

// A look without a value marks the field as missing. This is fixed for the row's lifetime and
// changes its colours, cursor, tooltip and reaction to the mouse.
FieldRow::FieldRow(ControlContext& context, std::string name, const Look& look, Actions actions,
                   QWidget* parent)
    : HoverRow(context, nullptr, look.Selected, false, std::nullopt, parent),
      name_(std::move(name)),
      value_(look.Value.value_or("")),
      actions_(std::move(actions)),
      missing_(!look.Value),
      nameWidth_(look.NameWidth) {
    InterfaceStyles& styles = context.Styles();
    setMinimumHeight(30);
    setCursor(missing_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QString::fromStdString(look.Caption));

    // A variable's row has an extra 16-wide column for its mark, which moves the name from column
    // 1 to column 2; the value takes the column after the name.
    auto* cells = new QtGridLayout(look.Variable ? "10,16,*,Auto" : "10,*,Auto", "Auto");
    cells->SetTrackSpacing(look.Variable ? 8 : 9, 0);
    cells->Add(new GripDotsControl(styles), 0, 0, 1, 1, {{}, Qt::AlignVCenter});
    const int first = look.Variable ? 2 : 1;
    if (look.Variable)
        cells->Add(new VarMark(styles, 14), 0, 1, 1, 1, {{}, Qt::AlignCenter});

    nameArea_ = new QWidget;
    auto* names = new QtStackLayout(Qt::Horizontal, nameArea_);
    nameText_ = new TokenText(styles, missing_ ? "ErrorText" : "Text", look.Caption, 13);
    nameText_->setMaximumWidth(nameWidth_);
    names->Add(nameText_, {{}, Qt::AlignVCenter});
    // Each dot's width and left gap are added to dotsWidth_, which FitFieldColumns subtracts from
    // the space for the name. A new mark beside the name has to be counted there as well, or a
    // long name would push it out.
    if (look.Uses > 0) {
        auto* used = new TextDot(styles, nameText_->font(), "Accent", 3);
        used->setObjectName("used");
        names->Add(used, {{4, 0, 0, 0}, Qt::AlignVCenter});
        dotsWidth_ += 4 + used->width();
    }
    // Three states: no note means no dot, and the flag inside chooses between two colours, each
    // with a variant for the dark theme.
    if (look.Note) {
        const bool dark = KitRules::Theme(styles.Theme()) == std::string("Dark");
        const char* colour = *look.Note ? (dark ? "#F28B82" : "#D70015") : (dark ? "#FFB340" : "#C93400");
        auto* note = new TextDot(styles, nameText_->font(), colour, 6);
        note->setObjectName("note");
        names->Add(note, {{5, 0, 0, 0}, Qt::AlignVCenter});
        dotsWidth_ += 5 + note->width();
    }
    cells->Add(nameArea_, 0, first, 1, 1, {{}, Qt::AlignVCenter});

    std::string shown = missing_ ? DataPanelPlan::kMissing : *look.Value;
    valueText_ = new TokenText(styles, missing_ ? "ErrorText" : "TextMuted", shown, 12);
    cells->Add(valueText_, 0, first + 1, 1, 1, {{}, Qt::AlignVCenter | Qt::AlignRight});
    if (missing_)
        setToolTip(DataPanelPlan::kMissingTip);
    SetContentLayout(cells, QMargins(5, 5, 5, 5));
}

// Updates the stored value along with the text, because the stored one is what a drop delivers. A
// missing field keeps its fixed text.
void FieldRow::SetValue(const std::string& value) {
    if (missing_)
        return;
    value_ = value;
    valueText_->SetText(value);
}

// Caps the value at half of the inner width and the name at what its dots leave free. At a width
// of 300 the inner width is 290 and the value gets at most 145. With a name area of 120, dots of
// 20 and a name width of 90, the name is capped at 90; in an area of 70 it gets 50.
void FieldRow::FitFieldColumns() {
    const int inner = std::max(0, width() - 10);
    valueText_->setMaximumWidth(std::max(0, inner / 2));
    const int area = nameArea_->width();
    nameText_->setMaximumWidth(std::clamp(area - dotsWidth_, 0, nameWidth_));
}

void FieldRow::resizeEvent(QResizeEvent* event) {
    HoverRow::resizeEvent(event);
    EventGuard::Run("field row size", [this] { FitFieldColumns(); });
}

// Either opens the menu at once or starts a gesture whose outcome the release decides. The press
// itself does not run the click action.
void FieldRow::mousePressEvent(QMouseEvent* event) {
    EventGuard::Run("field row press", [&] {
        // A field the table lacks opens its menu on any press; another on the right press.
        if ((missing_ || event->button() == Qt::RightButton) && actions_.menu) {
            event->accept();
            // The menu may rebuild the panel and delete this row: it runs from a copy.
            const std::function<void()> menu = actions_.menu;
            menu();
            return;
        }
        // Here the row has no menu to open or another button was pressed. The event is passed on,
        // and no gesture starts.
        if (missing_ || event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        pressed_ = true;
        moved_ = false;
        // Kept in screen coordinates, like the points given to the over and drop actions, so that
        // all of them can be compared outside the row.
        start_ = event->globalPosition().toPoint();
        // Escape ends the drag even on a row that takes no keyboard focus of its own;
        // a text being typed keeps its keys.
        if (!Typing())
            grabKeyboard();
        // Another window or a popup taking the input takes the pointer from the row.
        QObject::disconnect(focusWatch_);
        // The older connection is dropped first, so one watch exists at a time; End removes it.
        // The test of pressed_ keeps a late signal from ending a gesture that is already over.
        focusWatch_ = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
            if (pressed_)
                EventGuard::Run("field row capture lost", [this] { End(); });
        });
        event->accept();
    });
}

// The gesture state stays untouched here, so the release that follows a double click finds nothing
// pressed and does not run the click action a second time.
void FieldRow::mouseDoubleClickEvent(QMouseEvent* event) {
    EventGuard::Run("field row double click", [&] {
        event->accept();
        if (event->button() == Qt::LeftButton && actions_.doubleClick) {
            const std::function<void()> open = actions_.doubleClick;
            open();
        }
    });
}

void FieldRow::mouseMoveEvent(QMouseEvent* event) {
    EventGuard::Run("field row move", [&] {
        if (!pressed_)
            return;
        const QPoint at = event->globalPosition().toPoint();
        // Once moved_ is set the distance no longer matters: dragging back to the starting point
        // stays a drag and does not become a click again.
        if (!moved_ && std::abs(at.x() - start_.x()) + std::abs(at.y() - start_.y()) < kDragDistance)
            return;
        moved_ = true;
        // Asked again on each move, so the cursor follows what lies under the pointer. Without an
        // over action it shows that nothing accepts the drop.
        const bool takes = actions_.over && actions_.over(at);
        setCursor(takes ? Qt::DragCopyCursor : Qt::ForbiddenCursor);
    });
}

void FieldRow::mouseReleaseEvent(QMouseEvent* event) {
    EventGuard::Run("field row release", [&] {
        if (!pressed_ || event->button() != Qt::LeftButton)
            return;
        // Saved first because End clears the flag.
        const bool moved = moved_;
        const QPoint at = event->globalPosition().toPoint();
        // Must come before the action: it frees the keyboard and resets the row while the row
        // surely still exists. After a drag it also runs the ended action, so the owner gets ended
        // before drop.
        End();
        // Either action may rebuild the panel and delete this row: copies go first.
        if (moved) {
            const std::function<void(QPoint, const std::string&)> drop = actions_.drop;
            const std::string value = value_;
            if (drop)
                drop(at, value);
        } else {
            const std::function<void()> click = actions_.click;
            if (click)
                click();
        }
    });
}

// While text is being typed, all keys are left to the editor. Otherwise Escape cancels a running
// gesture, and Delete or Backspace without modifiers removes the field; whatever remains goes to
// the base class.
void FieldRow::keyPressEvent(QKeyEvent* event) {
    if (Typing()) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Escape && pressed_) {
        End();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        event->modifiers() == Qt::NoModifier && actions_.remove) {
        event->accept();
        // Copied because removing the field may delete this row along with its actions.
        const std::function<void()> remove = actions_.remove;
        EventGuard::Run("field row delete", [&] { remove(); });
        return;
    }
    HoverRow::keyPressEvent(event);
}

// A hidden row may get no release, so the gesture is closed here; otherwise the keyboard would
// stay grabbed.
void FieldRow::hideEvent(QHideEvent* event) {
    HoverRow::hideEvent(event);
    if (pressed_)
        EventGuard::Run("field row hidden", [this] { End(); });
}

// Covers the window losing activation during a gesture; gaining it changes nothing.
void FieldRow::changeEvent(QEvent* event) {
    HoverRow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && pressed_ && !isActiveWindow())
        EventGuard::Run("field row capture lost", [this] { End(); });
}

// Can be called repeatedly: a second call finds nothing pressed and does not report the end again.
// The keyboard is released only if this row holds it, since the press skips the grab while text is
// being typed.
void FieldRow::End() {
    QObject::disconnect(focusWatch_);
    if (pressed_ && QWidget::keyboardGrabber() == this)
        releaseKeyboard();
    // Taken before the flags are cleared. The ended action runs last, with the row already back at
    // rest, and only if the press had become a drag.
    const bool was = pressed_ && moved_;
    pressed_ = false;
    moved_ = false;
    setCursor(missing_ ? Qt::ArrowCursor : Qt::PointingHandCursor);
    if (was && actions_.ended)
        actions_.ended();
}

}  // namespace daduz
