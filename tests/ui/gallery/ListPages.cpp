// Pages of daduz-uigallery for the large lists and layout controls. Lines they print:
//   range <first> <end> columns <first> <last>   (realised rows, end exclusive)
//   header <width> <width> ...                   (each time the table's header is built)
//   rows <first key> <last key>                  (realised rows of the list)
//   focus <key>                                  (a list row's control took focus)
#include "ListPages.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <string>

#include "ui/qt/controls/DataTableViewport.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

int64_t Number(const std::vector<std::string>& args, size_t at, int64_t fallback) {
    if (at >= args.size())
        return fallback;
    try {
        return std::stoll(args[at]);
    } catch (const std::exception&) {
        return fallback;
    }
}

std::string At(QWidget* window, QWidget* w, const std::string& id) {
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    return "at " + id + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
           std::to_string(w->width()) + " " + std::to_string(w->height());
}

void Fill(QWidget* content, QWidget* page) {
    auto* fill = new QVBoxLayout(content);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(page);
}

// Says which list row's control takes the focus.
class FocusSay final : public QObject {
  public:
    FocusSay(std::function<void(const std::string&)> say, std::string key, QObject* parent)
        : QObject(parent), say_(std::move(say)), key_(std::move(key)) {}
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

std::optional<std::string> ListPageTitle(const std::string& page) {
    static const std::map<std::string, std::string> titles = {{"table", "таблица"},
                                                              {"rows", "строки"}};
    const auto it = titles.find(page);
    if (it == titles.end())
        return std::nullopt;
    return it->second;
}

std::function<void(QWidget*)> BuildListPage(const std::string& page,
                                            const std::vector<std::string>& args,
                                            UiBuilder& builder, QWidget* content,
                                            const std::function<void(const std::string&)>& say) {
    if (page == "table") {
        const int64_t rows = Number(args, 0, 100'000);
        const int64_t columns = std::clamp<int64_t>(Number(args, 1, 8), 0, 10'000);
        auto* table = new DataTableViewport(builder, "gallery.table", true, 0, 70, 32, content);
        Fill(content, table);
        table->FillLastColumn = true;
        table->ColumnKey = [](int32_t c) { return "gallery-table|" + std::to_string(c); };
        auto header = [table, say](const std::vector<DataTableColumn>& cols) {
            auto* row = new QWidget;
            for (const DataTableColumn& c : cols) {
                DataRowLayout::AddCell(row, "Столбец " + std::to_string(c.Index + 1), c, 32);
                if (table->Stretched(c))
                    continue;
                DataColumnResize* handle = table->ResizeHandle(
                    "gallery.table.header." + std::to_string(c.Index) + ".resize", c.Index, row);
                handle->move(static_cast<int>(c.X + c.Width) - 4, 0);
            }
            std::string widths = "header";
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
        auto range = [say](const std::vector<int32_t>& r, const std::vector<int32_t>& c) {
            const std::string rowsPart = r.empty() ? "0 0"
                                                   : std::to_string(r.front()) + " " +
                                                         std::to_string(int64_t{r.back()} + 1);
            const std::string colsPart =
                c.empty() ? "none" : std::to_string(c.front()) + " " + std::to_string(c.back());
            say("range " + rowsPart + " columns " + colsPart);
        };
        try {
            table->Set(rows, std::vector<double>(static_cast<size_t>(columns), 120), header, row,
                       range);
        } catch (const std::exception& e) {
            say(std::string("refused ") + e.what());
        }
        table->setFocus();
        return [table, say](QWidget* window) {
            if (QWidget* head = table->Header()) {
                for (QWidget* w : head->findChildren<QWidget*>()) {
                    if (auto* handle = dynamic_cast<DataColumnResize*>(w))
                        say(At(window, w, handle->Bound().Descriptor().Id()));
                }
            }
        };
    }
    // "rows": a list of rows that each hold two buttons; only those near the view exist.
    const int64_t count = std::clamp<int64_t>(Number(args, 0, 5000), 0, 1'000'000);
    auto* scroll = new UScroll(builder, "gallery.rows", content);
    Fill(content, scroll);
    scroll->setWidgetResizable(true);
    auto* panel = new RecycledRowsPanel(builder, false, 4, 36);
    scroll->setWidget(panel);
    std::vector<std::string> keys;
    for (int64_t i = 0; i < count; ++i)
        keys.push_back("gallery.rows." + std::to_string(i));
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
            b->setFocusPolicy(Qt::StrongFocus);
            b->installEventFilter(new FocusSay(say, id, b));
            line->addWidget(b);
        }
        return row;
    };
    panel->Set(keys, factory, [say](const std::vector<std::string>& k) {
        if (!k.empty())
            say("rows " + k.front() + " " + k.back());
    });
    return [panel](QWidget*) {
        if (!panel->Layout().Keys().empty())
            panel->FocusKey(panel->Layout().Keys().front());
    };
}

}  // namespace daduz
