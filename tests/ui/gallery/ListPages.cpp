// Pages of daduz-uigallery for the large lists and layout controls. Lines they print:
//   range <first> <end> columns <first> <last>   (realised rows, end exclusive)
//   header <width> <width> ...                   (each time the table's header is built)
//   rows <first key> <last key>                  (realised rows of the list)
//   focus <key>                                  (a list row's control took focus)
//   arranged narrow|wide                         (the panels page arranged itself)
//   row stacked|beside <value column>            (the form's rows, once shown)
//   toggled <section> open|closed                (a section's header, or its move)
#include "ListPages.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <map>
#include <string>

#include "ui/qt/controls/AdaptiveRegions.h"
#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/PropertyRow.h"
#include "ui/qt/controls/QtSection.h"
#include "ui/qt/controls/QuantityContour.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

// stoll throws both for text that is no number and for one out of range, and either gives the
// fallback, as does a missing argument. Text after the digits is ignored, so "12x" is 12. Negative
// numbers pass through; limits are up to the caller.
int64_t Number(const std::vector<std::string>& args, size_t at, int64_t fallback) {
    if (at >= args.size())
        return fallback;
    try {
        return std::stoll(args[at]);
    } catch (const std::exception&) {
        return fallback;
    }
}

// Builds the same line as the gallery's main program does for its placed controls, so one reader
// understands both.
std::string At(QWidget* window, QWidget* w, const std::string& id) {
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return "at " + id + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
           std::to_string(w->width()) + " " + std::to_string(w->height());
}

// The layout becomes content's and takes page over as its child. A widget holds one layout, so
// this may run just once for a given content.
void Fill(QWidget* content, QWidget* page) {
    auto* fill = new QVBoxLayout(content);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(page);
}

// Says which list row's control takes the focus.
class FocusSay final : public QObject {
  public:
    // The parent owns the filter. Passing the watched button as parent ties the two lifetimes
    // together.
    FocusSay(std::function<void(const std::string&)> say, std::string key, QObject* parent)
        : QObject(parent), say_(std::move(say)), key_(std::move(key)) {}
    // Reports focus whatever its reason, without telling keyboard from pointer, and returns false
    // so that the control still receives the event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn)
            say_("focus " + key_);
        return false;
    }

  private:
    std::function<void(const std::string&)> say_;
    std::string key_;
};

}  // namespace

// An empty result also tells the main program that the page is not one of these. A name in this
// table needs its own branch in BuildListPage, otherwise it ends up as the "rows" page.
std::optional<std::string> ListPageTitle(const std::string& page) {
    static const std::map<std::string, std::string> titles = {
        {"table", "таблица"}, {"rows", "строки"},       {"regions", "панели"},
        {"form", "форма"},    {"quantity", "количество"}, {"sections", "разделы"}};
    const auto it = titles.find(page);
    if (it == titles.end())
        return std::nullopt;
    return it->second;
}

// Builds the page inside content and returns the step to run once the window is shown, when sizes
// and positions are real. That step holds plain pointers to widgets of the page, so it must not
// run after they are gone.
std::function<void(QWidget*)> BuildListPage(const std::string& page,
                                            const std::vector<std::string>& args,
                                            UiBuilder& builder, QWidget* content,
                                            const std::function<void(const std::string&)>& say) {
    if (page == "table") {
        const int64_t rows = Number(args, 0, 100'000);
        // Columns are held within 0 to 10,000, while the row count goes to the table as given, so
        // a count it does not accept reaches the refusal below.
        const int64_t columns = std::clamp<int64_t>(Number(args, 1, 8), 0, 10'000);
        auto* table = new DataTableViewport(builder, "gallery.table", true, 0, 70, 32, content);
        Fill(content, table);
        table->FillLastColumn = true;
        table->ColumnKey = [](int32_t c) { return "gallery-table|" + std::to_string(c); };
        // Called whenever the table needs its header, each time making a new row and printing the
        // widths, so a repeated header line shows a rebuild.
        auto header = [table, say](const std::vector<DataTableColumn>& cols) {
            auto* row = new QWidget;
            for (const DataTableColumn& c : cols) {
                DataRowLayout::AddCell(row, "Столбец " + std::to_string(c.Index + 1), c, 32);
                // A stretched column takes its width from the space left over, so it gets no
                // handle to drag.
                if (table->Stretched(c))
                    continue;
                DataColumnResize* handle = table->ResizeHandle(
                    "gallery.table.header." + std::to_string(c.Index) + ".resize", c.Index, row);
                // Starts the handle 4 pixels before the column's right edge: X 120 and width 120
                // put it at 236.
                handle->move(static_cast<int>(c.X + c.Width) - 4, 0);
            }
            std::string widths = "header";
            // Lists the table's own widths, not just the columns passed in, with fractions cut
            // off.
            for (double w : table->Widths())
                widths += " " + std::to_string(static_cast<int64_t>(w));
            say(widths);
            return row;
        };
        auto row = [](int32_t j, const std::vector<DataTableColumn>& cols) {
            auto* line = new QWidget;
            for (const DataTableColumn& c : cols) {
                DataRowLayout::AddCell(
                    line, "Строка " + std::to_string(j + 1) + ", " + std::to_string(c.Index + 1),
                    c, 32);
            }
            return line;
        };
        // The row end is exclusive and the last column inclusive: rows 0 to 9 with columns 0 to 3
        // print "range 0 10 columns 0 3". The last row is widened to 64 bits before the 1 is
        // added, so the largest 32-bit index cannot overflow. Empty lists print "0 0" and "none".
        auto range = [say](const std::vector<int32_t>& r, const std::vector<int32_t>& c) {
            const std::string rowsPart = r.empty() ? "0 0"
                                                   : std::to_string(r.front()) + " " +
                                                         std::to_string(int64_t{r.back()} + 1);
            const std::string colsPart =
                c.empty() ? "none" : std::to_string(c.front()) + " " + std::to_string(c.back());
            say("range " + rowsPart + " columns " + colsPart);
        };
        // A rejected size becomes a "refused" line instead of ending the process, so the window
        // still opens and "ready" still follows.
        try {
            table->Set(rows, std::vector<double>(static_cast<size_t>(columns), 120), header, row,
                       range);
        } catch (const std::exception& e) {
            say(std::string("refused ") + e.what());
        }
        table->setFocus();
        return [table, say](QWidget* window) {
            // The header is asked for here and not captured earlier, since the table may have
            // rebuilt it in the meantime, and there may be none. The cast picks the resize handles
            // out from the other cells.
            if (QWidget* head = table->Header()) {
                for (QWidget* w : head->findChildren<QWidget*>()) {
                    if (auto* handle = dynamic_cast<DataColumnResize*>(w))
                        say(At(window, w, handle->Bound().Descriptor().Id()));
                }
            }
        };
    }
    if (page == "regions") {
        // Two panels side by side from 900 wide, behind tabs below.
        auto* host = new QWidget;
        auto* grid = new QtGridLayout("320,1,*", "*", host);
        std::vector<QWidget*> regions;
        for (int i = 0; i < 2; ++i) {
            regions.push_back(builder.Daduz("gallery.regions.panel" + std::to_string(i),
                                            i == 0 ? "Шаблоны" : "Параметры"));
            // Puts the panels in columns 0 and 2 of "320,1,*", leaving the one-pixel column
            // between them for the separator.
            grid->Add(regions.back(), 0, i * 2);
        }
        grid->Add(new QWidget, 0, 1);
        // Gives the top-level window only because content has already been placed inside it; for a
        // loose widget this would be content itself.
        QWidget* window = content->window();
        // The column text repeats the one given to the grid above, so the two have to change
        // together.
        auto* adaptive = new AdaptiveRegions(builder, *window, "templates", *host, regions,
                                             {"Шаблоны", "Параметры"}, "320,1,*");
        // Assigned before the returned step calls Arrange, so the first arrangement is reported as
        // well.
        adaptive->Arranged = [say](bool narrow, bool) {
            say(std::string("arranged ") + (narrow ? "narrow" : "wide"));
        };
        Fill(content, adaptive->Root());
        return [adaptive](QWidget*) { adaptive->Arrange(false); };
    }
    if (page == "form") {
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        std::vector<PropertyRow*> made;
        // One short caption and one long one, to compare how the rows place their value when room
        // for the caption runs out.
        for (const char* caption : {"Ширина", "Высота этикетки с учётом зазора между этикетками"}) {
            const std::string id = std::string("gallery.form.") + std::to_string(made.size());
            auto* row = new PropertyRow(builder, builder.Daduz(id + ".caption", caption),
                                        builder.Field(id + ".value", caption, "58", ""), false,
                                        nullptr, true);
            rows->addWidget(row);
            made.push_back(row);
        }
        rows->addStretch(1);
        Fill(content, column);
        // Whether a row is stacked depends on its width, so it is read after the window is shown.
        // The value column is printed without its fraction.
        return [made, say](QWidget*) {
            for (PropertyRow* row : made)
                say(std::string("row ") + (row->Stacked() ? "stacked " : "beside ") +
                    std::to_string(static_cast<int>(row->ValueColumn())));
        };
    }
    if (page == "quantity") {
        UField* field = builder.Field("gallery.quantity", "Количество", "1", "numericField");
        auto* contour = new QuantityContour(builder, field, content);
        UButton* up = builder.Button("gallery.quantity.up", "Больше", [say] { say("click up"); },
                                     std::nullopt, "stepper", "numericHalf", 11);
        UButton* down = builder.Button("gallery.quantity.down", "Меньше",
                                       [say] { say("click down"); }, std::nullopt, "stepper",
                                       "numericHalf", 11);
        // The contour exists before its two buttons and receives them here, in the order up, down.
        contour->Complete(up, down);
        // Placed by hand instead of through Fill, so the control keeps this size and is not
        // stretched to the window.
        contour->setGeometry(40, 40, 69, 28);
        return [contour, say](QWidget* window) { say(At(window, contour, "gallery.quantity")); };
    }
    if (page == "sections") {
        auto* column = new QWidget;
        auto* stack = new QVBoxLayout(column);
        for (int i = 0; i < 3; ++i) {
            const std::string id = "gallery.sections." + std::to_string(i);
            auto* body = builder.Daduz(id + ".body", "Содержимое раздела " + std::to_string(i + 1));
            auto* section = new QtSection(builder, id, "Раздел " + std::to_string(i + 1), body,
                                          true,
                                          [say, id](bool expanded) {
                                              say("toggled " + id + (expanded ? " open" : " closed"));
                                          },
                                          false, true);
            stack->addWidget(section->Root());
        }
        stack->addStretch(1);
        Fill(content, column);
        return [column, say](QWidget* window) {
            for (QWidget* w : column->findChildren<QWidget*>()) {
                // Headers are recognised by their descriptor ids. Widgets without a binding are
                // skipped, and so are parts whose id also names a backing.
                if (const WidgetBinding* b = WidgetBinding::Of(w);
                    b && b->Descriptor().Id().find(".header") != std::string::npos &&
                    b->Descriptor().Id().find("backing") == std::string::npos)
                    say(At(window, w, b->Descriptor().Id()));
            }
        };
    }
    // "rows": a list of rows that each hold two buttons; only those near the view exist.
    const int64_t count = std::clamp<int64_t>(Number(args, 0, 5000), 0, 1'000'000);
    auto* scroll = new UScroll(builder, "gallery.rows", content);
    Fill(content, scroll);
    // Lets the panel follow the width of the visible area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    auto* panel = new RecycledRowsPanel(builder, false, 4, 36);
    scroll->setWidget(panel);
    std::vector<std::string> keys;
    for (int64_t i = 0; i < count; ++i)
        keys.push_back("gallery.rows." + std::to_string(i));
    // Makes the controls of row j when the panel asks for it. The key is read back from the
    // panel's layout, so the index must be valid for the keys it currently holds. The builder is
    // captured by reference and has to outlive the panel.
    auto factory = [&builder, panel, say](int32_t j) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 2, 4, 2);
        const std::string key = panel->Layout().Keys()[static_cast<size_t>(j)];
        for (const char* part : {"open", "print"}) {
            const std::string id = key + "." + part;
            UButton* b = builder.Button(id, std::string(part) == "open" ? "Открыть " + std::to_string(j + 1)
                                                                        : "Печать",
                                        [say, id] { say("click " + id); });
            // Accepts focus from both Tab and a click.
            b->setFocusPolicy(Qt::StrongFocus);
            // Owned by the button, so it disappears together with the row when that is discarded.
            b->installEventFilter(new FocusSay(say, id, b));
            line->addWidget(b);
        }
        return row;
    };
    panel->Set(keys, factory, [say](const std::vector<std::string>& k) {
        // An empty list prints nothing, and front and back would be undefined on it.
        if (!k.empty())
            say("rows " + k.front() + " " + k.back());
    });
    return [panel](QWidget*) {
        // Focuses the first row once the window is shown. With a count of 0 there is no first key,
        // hence the check.
        if (!panel->Layout().Keys().empty())
            panel->FocusKey(panel->Layout().Keys().front());
    };
}

}  // namespace daduz
