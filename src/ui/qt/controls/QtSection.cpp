/*
 * Connects the BandDrag and Section models to real widgets: mouse events on a header become drag
 * steps, and a drop rebuilds the order of the parent's layout. QtBandDrag filters the handle's
 * events, remembers the container from press to release, and watches the whole application only
 * once a drag has started. Each way out of a drag goes through Cancel, which resets the model, the
 * line and the application filter together. QtSection builds the header and body, and creates a
 * QtBandDrag only when its model offers a drag.
 */
#include "ui/qt/controls/QtSection.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"

namespace daduz {

namespace {

// The stacks a band can move in: a vertical box or a vertical stack layout.
bool VerticalStack(QLayout* layout) {
    // A null layout fails both casts and yields false, which the callers rely on. Boxes running
    // bottom to top are refused as well.
    if (auto* box = qobject_cast<QBoxLayout*>(layout))
        return box->direction() == QBoxLayout::TopToBottom;
    auto* stack = dynamic_cast<QtStackLayout*>(layout);
    return stack && stack->Orientation() == Qt::Vertical;
}

void Append(QLayout* layout, QWidget* widget) {
    if (auto* stack = dynamic_cast<QtStackLayout*>(layout))
        stack->Add(widget);
    else
        layout->addWidget(widget);
}

}  // namespace

QtBandDrag::QtBandDrag(ControlContext& context, QWidget& handle, QWidget& band, BandDrag& drag,
                       std::function<void()> moved)
    : context_(context),
      handle_(&handle),
      band_(&band),
      drag_(drag),
      moved_(std::move(moved)) {
    // The context and the drag model are kept as plain references and must outlive this object;
    // the widgets are held by QPointer and may go first.
    handle.installEventFilter(this);
}

QtBandDrag::~QtBandDrag() {
    if (watchingApp_)
        qApp->removeEventFilter(this);
    // The line is a child of the container, not of this object, so it would otherwise stay behind
    // there. The pointer is already null if the container has been destroyed.
    if (line_)
        line_->deleteLater();
}

std::vector<BandDrag::Band> QtBandDrag::Children() const {
    std::vector<BandDrag::Band> out;
    QLayout* stack = container_ ? container_->layout() : nullptr;
    if (!VerticalStack(stack))
        return out;
    for (int i = 0; i < stack->count(); ++i) {
        QWidget* w = stack->itemAt(i)->widget();
        // Drop skips the same items, so an index into this list names the same widget in its own
        // list. Hidden widgets stay in, marked as not visible.
        if (!w || w == line_)
            continue;
        out.push_back({w->isVisibleTo(container_), static_cast<double>(w->y()),
                       static_cast<double>(w->height())});
    }
    return out;
}

void QtBandDrag::ShowLine(size_t index) {
    const std::optional<double> top = BandDrag::LineTop(Children(), index);
    if (!container_ || !top)
        return;
    if (!line_) {
        line_ = new QWidget(container_);
        // The line lies over the bands, so it must let mouse events through to them.
        line_->setAttribute(Qt::WA_TransparentForMouseEvents);
        line_->setAutoFillBackground(true);
        QPalette p = line_->palette();
        p.setColor(QPalette::Window,
                   QtPaint::Token("Accent", context_.Styles().Theme() == "Dark" ? "Dark" : "Light"));
        line_->setPalette(p);
    }
    const BandDrag::Margin m = BandDrag::LineMargin(*top);
    line_->setGeometry(static_cast<int>(m.Left), static_cast<int>(m.Top),
                       std::max(0, container_->width() - static_cast<int>(m.Left + m.Right)),
                       static_cast<int>(BandDrag::kLineHeight));
    line_->show();
    // Raised on each showing, because siblings added or raised since would cover it.
    line_->raise();
}

bool QtBandDrag::eventFilter(QObject* watched, QEvent* event) {
    if (watched != handle_) {
        // While a drag runs: Escape and switching to another application cancel it.
        if (drag_.Dragging() && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            Cancel();
            // Swallowed so that the same Escape does not also act elsewhere, such as closing a
            // dialog. The deactivation below is passed on, since others may need it.
            return true;
        }
        if (drag_.Dragging() && event->type() == QEvent::ApplicationDeactivate)
            Cancel();
        return false;
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            QWidget* parent = band_ ? band_->parentWidget() : nullptr;
            const bool stack = parent && VerticalStack(parent->layout());
            // Positions are taken in the parent's coordinates, the same space as the y values from
            // Children. mapTo requires the parent to be an ancestor of the handle.
            const QPointF at = parent ? handle_->mapTo(parent, e->position()) : QPointF();
            if (drag_.Press(1, false, false, e->button() == Qt::LeftButton, stack, at.x(), at.y()))
                container_ = parent;
            // The button must get the press too, as it may turn out to be a plain click.
            return false;
        }
        case QEvent::MouseMove: {
            if (!container_)
                return false;
            auto* e = static_cast<QMouseEvent*>(event);
            const QPointF at = handle_->mapTo(container_, e->position());
            const BandDrag::Moved moved = drag_.Move(1, at.x(), at.y());
            if (moved.Started && !watchingApp_) {
                // Installed once per drag, so that keys sent to other widgets and the
                // application's deactivation are seen. Cancel removes it again.
                qApp->installEventFilter(this);
                watchingApp_ = true;
            }
            if (moved.ShowLine) {
                ShowLine(BandDrag::Target(Children(), at.y()));
                // Moves that steer the line are kept from the button.
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            const BandDrag::Released released = drag_.Release(1);
            if (!released.Handled) {
                Cancel();
                return false;
            }
            // Both the position and the local copy are taken before Cancel clears container_; Drop
            // needs the container, so it is set again just for that call.
            const double y = container_ ? handle_->mapTo(container_, e->position()).y() : 0;
            QPointer<QWidget> container = container_;
            // Cleared after the release has been seen, so it is no click on the header.
            QTimer::singleShot(0, this, [this] { drag_.ClearJustDropped(); });
            Cancel();
            if (container && released.Drop) {
                container_ = container;
                Drop(y);
                container_ = nullptr;
            }
            // The button must still see its release, or it stays pressed.
            return false;
        }
        // A handle hidden in the middle of a drag may never see a release, so the drag ends here.
        case QEvent::Hide:
            Cancel();
            return false;
        default:
            return false;
    }
}

void QtBandDrag::Drop(double y) {
    QLayout* stack = container_->layout();
    if (!VerticalStack(stack) || !band_)
        return;
    std::vector<QWidget*> widgets;
    for (int i = 0; i < stack->count(); ++i) {
        if (QWidget* w = stack->itemAt(i)->widget(); w && w != line_)
            widgets.push_back(w);
    }
    // Read before anything is taken out of the layout, so the positions are still those on screen
    // and the indexes match the widgets gathered above.
    const auto children = Children();
    const auto at = std::find(widgets.begin(), widgets.end(), band_.data());
    if (at == widgets.end())
        return;
    const auto landing = BandDrag::MoveTo(children, static_cast<size_t>(at - widgets.begin()),
                                          static_cast<int64_t>(BandDrag::Target(children, y)));
    // No landing means there is nothing to move, so the layout stays untouched and moved_ is not
    // called.
    if (!landing)
        return;
    // Reorders only the vector; the layout follows by being emptied of these widgets and refilled
    // in the new order. removeWidget neither deletes nor reparents them.
    BandDrag::Apply(widgets, *landing);
    for (QWidget* w : widgets)
        stack->removeWidget(w);
    for (QWidget* w : widgets)
        Append(stack, w);
    if (moved_)
        moved_();
}

void QtBandDrag::Cancel() {
    // Works in any state, also with no drag running: a missing line and an absent application
    // filter are skipped.
    drag_.Cancel();
    container_ = nullptr;
    if (line_)
        line_->hide();
    if (watchingApp_) {
        qApp->removeEventFilter(this);
        watchingApp_ = false;
    }
}

QtSection::QtSection(ControlContext& context, const std::string& id, const std::string& title,
                     QWidget* body, bool expanded, Section::Toggled toggled, bool withHandle,
                     bool reorderable)
    : section_(expanded, std::move(toggled), reorderable), body_(body) {
    auto* stackHost = new QWidget;
    auto* stack = new QVBoxLayout(stackHost);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(static_cast<int>(Section::Spacing(withHandle)));
    header_ = context.Button(Section::HeaderId(id), title, [this] {
        // A false result means that the click changed nothing to show, so the widgets are left
        // alone.
        if (section_.HeaderClick())
            Sync();
    }, std::string("chevron-down"), "disclosure", "headerContent", Section::kHeaderHeight);
    header_->ChangeLook([](UButton::Look& l) {
        l.IconSize = 8;
        l.IconSlot = 12;
        l.IconGap = 12;
        l.FillsWidth = true;
    });
    auto* row = new QWidget;
    auto* grid = new QtGridLayout(Section::Columns(withHandle), "Auto", row);
    grid->Add(header_, 0, 0);
    // The band is dragged by its header; the handle's column is kept free.
    auto* backing = new UPanel(context.Styles(), Section::BackingDescriptor(id, title), row);
    stack->addWidget(backing);
    if (body)
        stack->addWidget(body);
    UPanel* root = context.Panel(Section::RootId(id), title, stackHost, "body");
    root_ = root;
    // The section becomes a child of its own root panel, so destroying the panel destroys the
    // section with its state and drag handling.
    setParent(root_);
    // The drag object refers to section_'s drag model and its callback uses section_. Since drag_
    // is declared last, it is destroyed before section_; keep that member order.
    if (BandDrag* drag = section_.Drag())
        drag_ = std::make_unique<QtBandDrag>(context, *header_, *root_, *drag,
                                             [this] { section_.Moved(); });
    // Comes last because it needs header_ and gives the body and chevron their initial state.
    Sync();
}

void QtSection::Sync() {
    // The model is the one source of the expanded state. Code that changes it through State() has
    // to call this for the widgets to follow.
    const Section::Shown shown = section_.Sync();
    if (body_)
        body_->setVisible(shown.BodyVisible);
    header_->SetIcon(std::string(shown.Icon));
}

}  // namespace daduz
