/*
 * Builds table rows and headings from child widgets placed by hand at the X and width of each
 * column. Cell texts let the mouse through, while a heading cell takes the click and posts the
 * column's toggle to the application object, because that toggle rebuilds the heading the cell
 * belongs to. Rows and headings use the same geometry and height, so they line up when given the
 * same columns.
 */
#include "app/data/TableCells.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <QVBoxLayout>

#include <algorithm>

#include "data/TableData.h"
#include "ui/model/windows/UiWindow.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {
// Longer texts are cut before they are measured: a cell shows one line at most.
constexpr qsizetype kShownCharacters = 500;
// Shared by body cells, heading cells and the dividing rule, which takes the last pixel of a row.
constexpr int kRowHeight = 32;
}  // namespace

PlainCell::PlainCell(const std::string& text, double leftPadding, double rightPadding,
                     QWidget* parent)
    : QWidget(parent),
      text_(QString::fromStdString(text).left(kShownCharacters)),
      left_(static_cast<int>(leftPadding)),
      right_(static_cast<int>(rightPadding)) {
    // Replaced one for one, so "\r\n" turns into two spaces.
    text_.replace(QChar('\n'), QChar(' ')).replace(QChar('\r'), QChar(' '));
    // Clicks reach the widget underneath; ToggleHeadCell needs this to react to a click on its
    // name.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(text_);
}

// struck counts only together with leftOut. Body cells are merely faded, headings are faded and
// struck through.
void PlainCell::SetLeftOut(bool leftOut, bool struck) {
    leftOut_ = leftOut;
    struck_ = struck;
    update();
}

void PlainCell::paintEvent(QPaintEvent*) {
    EventGuard::Run("table cell", [&] {
        QPainter painter(this);
        painter.setOpacity(leftOut_ ? 0.45 : 1.0);
        QFont font = painter.font();
        font.setStrikeOut(leftOut_ && struck_);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect box = rect().adjusted(left_, 0, -right_, 0);
        // Elided with the font it is drawn in and to the same box, so the ellipsis fits between
        // the paddings.
        painter.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetrics(font).elidedText(text_, Qt::ElideRight, box.width()));
    });
}

ToggleHeadCell::ToggleHeadCell(UiBuilder& builder, const std::string& id, const std::string& name,
                               bool on, const std::string& tip, std::function<void()> toggle,
                               QWidget* parent)
    : QWidget(parent), click_(std::move(toggle)) {
    setObjectName(QString::fromStdString(id));
    setCursor(Qt::PointingHandCursor);
    // Posted: the toggle rebuilds the heading, this cell and its button with it.
    toggle_ = WindowKit::Check(builder, id, "", on, [run = click_] {
        // The posted call has its own copy of the toggle and the application as receiver, so it
        // needs nothing of this cell when it runs. An empty toggle is skipped.
        if (run)
            QMetaObject::invokeMethod(qApp, run, Qt::QueuedConnection);
    });
    toggle_->setParent(this);
    toggle_->setToolTip(QString::fromStdString(tip));
    toggle_->setMinimumWidth(0);
    name_ = new PlainCell(name, 34, 6, this);
    name_->SetLeftOut(!on, true);
    QFont font = name_->font();
    font.setPixelSize(12);
    name_->setFont(font);
    setToolTip(QString::fromStdString(tip));
}

void ToggleHeadCell::resizeEvent(QResizeEvent*) {
    EventGuard::Run("table cell", [&] {
        toggle_->setGeometry(6, (height() - 26) / 2, 30, 26);
        name_->setGeometry(0, 0, width(), height());
        // The name fills the whole cell and was created after the check, so it would otherwise lie
        // on top of it.
        toggle_->raise();
    });
}

// Accepting the press makes Qt send the release here too; QWidget's own handler would pass the
// press on to the parent.
void ToggleHeadCell::mousePressEvent(QMouseEvent* event) { event->accept(); }

void ToggleHeadCell::mouseReleaseEvent(QMouseEvent* event) {
    EventGuard::Run("table cell", [&] {
        // Letting go outside the cell cancels the click, as with a button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            click_) {
            QMetaObject::invokeMethod(qApp, click_, Qt::QueuedConnection);
        }
    });
}

// The row counts from 0 and must exist in the table; the accessible name counts from 1, so row 0
// is read as "Строка 1".
QWidget* TableCells::Row(const std::string& id, const TableData& table, int32_t row,
                         const std::vector<DataTableColumn>& columns,
                         const std::function<bool(int32_t column)>& shown) {
    auto* line = new QWidget;
    line->setObjectName(QString::fromStdString(id));
    line->setAccessibleName(QString::fromStdString("Строка " + std::to_string(row + 1)));
    const auto& cells = table.Rows()[static_cast<size_t>(row)];
    for (const DataTableColumn& c : columns) {
        const size_t at = static_cast<size_t>(c.Index);
        // A row may have fewer cells than the table has columns; the rest are shown empty.
        auto* cell = new PlainCell(at < cells.size() ? cells[at] : std::string(), 38, 12, line);
        cell->setObjectName(QString::fromStdString(id + ".c" + std::to_string(c.Index)));
        cell->SetLeftOut(!shown(c.Index), false);
        cell->setGeometry(static_cast<int>(c.X), 0, static_cast<int>(c.Width), kRowHeight);
    }
    // The last row gets no rule beneath it.
    if (static_cast<size_t>(row) + 1 < table.Rows().size()) {
        auto* rule = new QWidget(line);
        rule->setAutoFillBackground(true);
        QPalette p = rule->palette();
        QColor colour = p.color(QPalette::WindowText);
        colour.setAlphaF(0.08f);
        p.setColor(QPalette::Window, colour);
        rule->setPalette(p);
        int right = 0;
        for (const DataTableColumn& c : columns)
            right = std::max(right, static_cast<int>(c.X + c.Width));
        // Inset by 12 on both sides: columns ending at 500 give a width of 476, from 12 to 488.
        // Very narrow tables give 0, not a negative width.
        rule->setGeometry(12, kRowHeight - 1, std::max(0, right - 24), 1);
    }
    return line;
}

// Each column's Index must be valid in table.Columns(), as names are looked up without the
// fallback that Row has.
QWidget* TableCells::Header(UiBuilder& builder, DataTableViewport& view, const TableData& table,
                            const Heading& heading,
                            const std::vector<DataTableColumn>& columns) {
    auto* line = new QWidget;
    line->setObjectName(QString::fromStdString(heading.prefix + ".header"));
    line->setAccessibleName("Столбцы");
    for (const DataTableColumn& c : columns) {
        const bool on = heading.on(c.Index);
        const std::string id = heading.prefix + ".head.c" + std::to_string(c.Index);
        auto* cell = new ToggleHeadCell(builder, id, table.Columns()[static_cast<size_t>(c.Index)],
                                        on, heading.tip(on),
                                        [toggle = heading.toggle, index = c.Index] {
                                            toggle(index);
                                        },
                                        line);
        cell->setGeometry(static_cast<int>(c.X), 0, static_cast<int>(c.Width), kRowHeight);
        // A stretched column gets no handle. For the others it starts 4 before the right edge: X
        // 100 and width 80 put it at 176.
        if (!view.Stretched(c)) {
            DataColumnResize* handle = view.ResizeHandle(id + ".resize", c.Index, line);
            handle->move(static_cast<int>(c.X + c.Width) - 4, 0);
        }
    }
    return line;
}

// Leaves 120 of the owner's width free within the limits: 1000 gives 880, 700 gives 640 and 1400
// gives 1040.
double TableCells::WidthOver(const UiWindow& owner) {
    return std::clamp(owner.Width() - 120, 640.0, 1040.0);
}

// The same for the height: 700 gives 580, 600 gives 520 and 900 gives 720.
double TableCells::HeightOver(const UiWindow& owner) {
    return std::clamp(owner.Height() - 120, 520.0, 720.0);
}

// The body takes all spare height and the footer keeps its own. The window must not have a layout
// yet, since Qt does not replace an existing one.
void TableCells::Frame(UiBuilder& builder, QtDialogWindow& window, const std::string& prefix,
                       const std::string& title, QWidget* body, QWidget* footer) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(body, 1);
    layout->addWidget(DesignKit::Divider(builder.Styles(), false));
    layout->addWidget(footer);
    UPanel* root = builder.Panel(prefix + ".root", title, column, "body");
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(window, builder, prefix, title, root, false));
}

}  // namespace daduz
