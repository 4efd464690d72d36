/*
 * Builds the queue's shipment screen for one shop as a Qt widget tree and drives loading,
 * previewing and printing from it. Build takes one snapshot of the rows and hands it to the bar,
 * table, side and footer, so they agree on what is switched on and previewed. Handlers change only
 * the shared state (the queue's switches, the range, the previewed shipment, the stepwise flag)
 * and then call Refresh, which posts a complete rebuild. Work that may end after the screen is
 * gone holds a copy of a shared alive flag and tests it before touching the screen.
 */
#include "app/queue/ShipScreen.h"

#include <algorithm>
#include <exception>

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/queue/PrintMode.h"
#include "app/queue/ShipLoad.h"
#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "output/PrintGroups.h"
#include "queue/QueueRunRules.h"
#include "queue/ShipTexts.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// Column widths of the table: "250,1,130,1,*,1,180", the star taking what is left.
constexpr int kIdColumn = 250;
constexpr int kShipByColumn = 130;
// The fixed columns and three separators take 250 + 130 + 180 + 3 = 563 pixels; the title column
// gets the rest. Header and rows both read these constants, which keeps them aligned.
constexpr int kArticlesColumn = 180;

// The dropdown key of a range: ShipRange::All gives "all". Bar turns the chosen key back into a
// range, so a new range needs its key here, in Bar's option list and in Bar's handler. Today
// leaves the switch by break and shares the final return, so a value outside the enum also reads
// as "today".
const char* RangeKey(ShipRange range) {
    switch (range) {
        case ShipRange::Tomorrow:
            return "tomorrow";
        case ShipRange::All:
            return "all";
        case ShipRange::Today:
            break;
    }
    return "today";
}

// One cell of the table: a fixed width (0: the rest), padded 10 on both sides, centred
// vertically, its text one plain line cut with an ellipsis.
QWidget* Cell(InterfaceStyles& styles, const std::string& token, const std::string& text,
              int width) {
    auto* cell = new QWidget;
    auto* line = new QHBoxLayout(cell);
    line->setContentsMargins(10, 0, 10, 0);
    auto* shown = new TokenText(styles, token, ShipTexts::Plain(text), 13);
    // The tooltip carries the whole text, because the cell may show it cut.
    shown->setToolTip(QString::fromStdString(ShipTexts::Plain(text)));
    line->addWidget(shown, 1, Qt::AlignVCenter);
    if (width > 0) {
        cell->setFixedWidth(width);
    }
    return cell;
}

// The vertical rule between two heading cells. Its 8 pixel margins at top and bottom keep it off
// the edges of the 40 pixel header, so it is at most 24 high.
QWidget* HeadLine(InterfaceStyles& styles) {
    auto* holder = new QWidget;
    auto* line = new QVBoxLayout(holder);
    line->setContentsMargins(0, 8, 0, 8);
    auto* rule = new TokenBox(styles, "HeadLine", std::nullopt, 0);
    rule->setFixedWidth(1);
    line->addWidget(rule, 1);
    holder->setFixedWidth(1);
    return holder;
}

// The rows' counterpart of HeadLine: nothing is drawn, but it takes the same single pixel, without
// which each column of a row would sit further left than its heading.
QWidget* Gap() {
    auto* gap = new QWidget;
    gap->setFixedWidth(1);
    return gap;
}

// A release of the left button on the widget itself (one no child control took) runs
// `pressed`.
class RowPress final : public QObject {
  public:
    RowPress(QWidget* on, std::function<void()> pressed)
        : QObject(on), pressed_(std::move(pressed)) {
        // The watched widget is also the QObject parent, so the filter is deleted together with it
        // and whoever creates one need not keep the pointer.
        on->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            // The watched widget has to outlive this call, since Qt is still delivering an event
            // to it. A handler that changes the screen must therefore post the rebuild, as Refresh
            // does, and not delete widgets directly.
            EventGuard::Run("shipment row press", [&] { pressed_(); });
        }
        // False lets the event go on to the widget; the filter only listens.
        return false;
    }

  private:
    std::function<void()> pressed_;
};

}  // namespace

// One build's view of the shop's shipments in the chosen range. List, Keys, Shorts and On run in
// parallel: index i means the same shipment in all four, so they must be filled together. With
// three shipments and the second switched off, On is {true, false, true}, OnCount is 2 and OnIds
// holds the first and third ids.
struct ShipScreen::Rows {
    std::vector<IntegrationShipment> List;
    // The keys under which the queue holds switches and entry states, made from shop and shipment
    // id.
    std::vector<std::string> Keys;
    // Shortened keys, used to name the widgets of a row.
    std::vector<std::string> Shorts;
    std::vector<bool> On;
    // Only the switched-on ids, in list order; its indexes therefore do not match those of List.
    std::vector<std::string> OnIds;
    size_t OnCount = 0;
    std::string Previewed;
};

// Host's Mode must be set, as it is dereferenced at once. Queue, Target, Refresh and Stepwise are
// filled in here and replace whatever the caller put there; the other hooks pass through as given.
// The lambdas may hold the bare `this` because the screen owns the ShipPrint that keeps them.
ShipScreen::ShipScreen(Host host, ShipPrint::Host print) : host_(std::move(host)) {
    PrintMode* mode = host_.Mode;
    print.Queue = &mode->State();
    // The requested label size is ignored: the queue's current target is used whatever the shop's
    // label measures.
    print.Target = [mode](ShipLabelSize) { return mode->QueueTarget(); };
    print.Refresh = [this] { Refresh(); };
    print.Stepwise = [this] { return state_.Stepwise; };
    print_ = std::make_unique<ShipPrint>(state_, std::move(print));
}

// Clears the flag that posted steps and running coroutines share. They hold the shared pointer
// themselves, so they can still read it once the screen's members are gone.
ShipScreen::~ShipScreen() {
    *alive_ = false;
}

// Runs a step on a later turn of the event loop, after the present handler or build has returned.
// Qt drops the timer if its context object dies first, but the context can be the application
// itself, which outlives the screen, so the flag is tested as well.
void ShipScreen::Post(std::function<void()> step) {
    QObject* context = host_.Mode->Screen();
    QTimer::singleShot(0, context != nullptr ? context : QCoreApplication::instance(),
                       [alive = alive_, step = std::move(step)] {
                           if (*alive) {
                               EventGuard::Run("shipment screen step", step);
                           }
                       });
}

// Posted and not run directly: callers are mostly handlers of widgets that the rebuild replaces,
// and they must return before that happens. The state has to be changed before the posted step
// runs, since BuildQueue reads it then.
void ShipScreen::Refresh() {
    Post([this] { host_.Mode->BuildQueue(); });
}

// The entries this screen adds to the source picker. Each shop gives "ship:" plus its key, and an
// Ozon shop a second entry with "boxes:" plus the same key. Without a Shops hook the result is
// empty.
std::vector<std::pair<std::string, std::string>> ShipScreen::Sources() {
    std::vector<std::pair<std::string, std::string>> sources;
    const std::vector<std::string> shops = host_.Shops ? host_.Shops() : std::vector<std::string>();
    for (const std::string& shop : shops) {
        try {
            // Build cuts this prefix off by its length of five characters, so the two must change
            // together.
            sources.emplace_back("ship:" + shop,
                                 ShipTexts::Plain(ShipFetches::ShipTitle(shop, "Отправления ")));
            if (ShipmentList::Service(shop) == "ozon") {
                sources.emplace_back("boxes:" + shop, ShipTexts::Plain(ShipFetches::ShipTitle(
                                                          shop, "Короба поставок FBO · ")));
            }
        } catch (const std::logic_error&) {
            // A key of a service this build has no connector for is not offered.
        }
    }
    return sources;
}

// Loads the shop's list through ShipLoad. Both callbacks test the alive flag, because the load
// waits on outside work and may report after the screen is destroyed.
Task<void> ShipScreen::Load(std::string shop) {
    std::shared_ptr<bool> alive = alive_;
    ShipLoad::Screen screen{state_.Lists, state_.Load, state_.Fetches,
                            [this, alive] {
                                if (*alive) {
                                    Refresh();
                                }
                            },
                            [this, alive](const std::string& key) {
                                if (*alive) {
                                    // Drops the stored picture, so that the side panel cannot go
                                    // on showing it; the map is keyed as ShipLoadState::PictureKey
                                    // builds it.
                                    state_.Pictures.erase(key);
                                }
                            }};
    Task<void> loading = ShipLoad::Load(std::move(screen), std::move(shop));
    co_await std::move(loading);
}

// Makes a new widget tree and returns it without a parent, so the caller takes it over. The order
// matters: the rows and the previewed shipment are settled first, since all four parts below read
// them.
QWidget* ShipScreen::Build() {
    // Expects a source that starts with "ship:"; the rest is the shop key. A source shorter than
    // five characters would make substr throw std::out_of_range.
    const std::string shop = host_.Mode->State().source.substr(5);
    QueueState& queue = host_.Mode->State();
    const std::optional<ShipList> list = state_.Lists.ShipCached(shop);
    // The first showing of a shop with no list and no error loads it, once, after the build.
    if (!list && state_.Load.Error(shop) == nullptr && !state_.Load.Loading() &&
        std::find(autoLoaded_.begin(), autoLoaded_.end(), shop) == autoLoaded_.end()) {
        // Noted before the step is posted, so another build that comes before the load has begun
        // does not queue a second one. After a failed first load the shop stays noted, and a new
        // attempt needs the refresh button.
        autoLoaded_.push_back(shop);
        Post([this, shop] { Start(Load(shop)); });
    }
    Rows rows;
    rows.List = state_.Lists.ShipRows(shop, state_.Range);
    std::vector<std::string> ids;
    for (const IntegrationShipment& shipment : rows.List) {
        const std::string key = ShipmentList::ShipId(shop, shipment.Id);
        const auto it = queue.switches.find(key);
        // A shipment without an entry counts as on, so new ones are marked until somebody switches
        // them off. The lookup uses find because operator[] would insert false and switch the
        // shipment off.
        const bool on = it == queue.switches.end() || it->second;
        rows.Keys.push_back(key);
        rows.Shorts.push_back(WindowKit::Short(key));
        rows.On.push_back(on);
        ids.push_back(shipment.Id);
        if (on) {
            ++rows.OnCount;
            rows.OnIds.push_back(shipment.Id);
        }
    }
    // The previewed id is checked against the rows of this build, as a reload or another range may
    // have removed it. The result is written back so that the next build starts from the same id,
    // and copied into rows for the highlight and the side panel.
    state_.Previewed = ShipTexts::Previewed(state_.Previewed, ids);
    rows.Previewed = state_.Previewed;

    InterfaceStyles& styles = host_.Builder->Styles();
    auto* root = new QWidget;
    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(Bar(shop, rows));
    stack->addWidget(DesignKit::Divider(styles, false));
    // Null means the shop has no error, and the banner then takes no space at all.
    if (QWidget* banner = Banner(shop, list.has_value())) {
        stack->addWidget(banner);
    }
    auto* middle = new QWidget;
    auto* columns = new QHBoxLayout(middle);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(Table(shop, rows, list.has_value()), 1);
    columns->addWidget(DesignKit::Divider(styles, true));
    QWidget* side = Side(shop, rows);
    side->setFixedWidth(330);
    columns->addWidget(side);
    stack->addWidget(middle, 1);
    stack->addWidget(DesignKit::Divider(styles, false));
    stack->addWidget(Footer(shop, rows));

    // Names exactly as Row gives them to its check boxes. All rows are listed, including those
    // that have no widget because they are out of view; leaving them out would let PruneDynamic
    // treat their names as gone.
    std::vector<std::string> live;
    for (const std::string& id : rows.Shorts) {
        live.push_back(std::string(kPrefix) + "on." + id);
    }
    styles.PruneDynamic(std::string(kPrefix) + "on.", live);
    return root;
}

QWidget* ShipScreen::Bar(const std::string& shop, const Rows& rows) {
    UiBuilder& builder = *host_.Builder;
    InterfaceStyles& styles = builder.Styles();
    auto* bar = new QWidget;
    bar->setMinimumHeight(46);
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(14, 0, 14, 0);
    line->setSpacing(8);
    line->addWidget(host_.Mode->SourcePicker(), 0, Qt::AlignVCenter);
    // These keys must stay equal to what RangeKey returns, or the dropdown could not show the
    // current range as chosen.
    const WindowKit::Options ranges{{"today", "Отгрузка сегодня"},
                                    {"tomorrow", "Отгрузка завтра"},
                                    {"all", "Все, готовые к отгрузке"}};
    line->addWidget(WindowKit::Dropdown(
                        builder, std::string(kPrefix) + "range", ranges, RangeKey(state_.Range),
                        [this](const std::string& chosen) {
                            // Any key other than "tomorrow" and "all" falls back to today,
                            // matching RangeKey.
                            state_.Range = chosen == "tomorrow" ? ShipRange::Tomorrow
                                           : chosen == "all"    ? ShipRange::All
                                                                : ShipRange::Today;
                            Refresh();
                        },
                        190),
                    0, Qt::AlignVCenter);
    UButton* refresh = builder.Async(std::string(kPrefix) + "refresh", "↻ Обновить список",
                                     [this, shop] { return Load(shop); });
    refresh->SetHeightValue(28);
    refresh->setToolTip("Загрузить список с площадки");
    // Reads the load state at build time, so the button comes back only through the rebuild that
    // follows the end of a load.
    refresh->setEnabled(!state_.Load.Loading());
    line->addWidget(refresh, 0, Qt::AlignVCenter);
    const std::optional<ShipList> list = state_.Lists.ShipCached(shop);
    const std::string status = ShipTexts::Status(
        state_.Load.Loading(), list ? std::optional<DateTimeOffset>(list->SavedAt) : std::nullopt,
        PrintClock::Now());
    line->addWidget(builder.Daduz(std::string(kPrefix) + "status", status, "secondary"), 0,
                    Qt::AlignVCenter);
    // With no rows the counter is left out; the table shows its own text for that case.
    if (!rows.List.empty()) {
        line->addWidget(
            builder.Daduz(std::string(kPrefix) + "marked",
                          ShipTexts::Marked(rows.OnCount, rows.List.size()), "secondary"),
            0, Qt::AlignVCenter);
    }
    line->addStretch(1);
    (void)styles;
    return bar;
}

// The error of the shop's last load with a button to the integrations, or null without an error.
// hasList lets the wording tell whether an older list is still on screen.
QWidget* ShipScreen::Banner(const std::string& shop, bool hasList) {
    const std::string* error = state_.Load.Error(shop);
    if (error == nullptr) {
        return nullptr;
    }
    UiBuilder& builder = *host_.Builder;
    UButton* connections =
        builder.Button(std::string(kPrefix) + "connections", "Интеграции", [this] {
            if (host_.ShowIntegrations) {
                host_.ShowIntegrations();
            }
        });
    auto* holder = new QWidget;
    auto* line = new QVBoxLayout(holder);
    line->setContentsMargins(14, 8, 14, 8);
    line->addWidget(
        DesignKit::Banner(builder.Styles(), true, ShipTexts::Error(*error, hasList), connections));
    return holder;
}

// The header and the rows below it. The header is built even for an empty list, in which case the
// function returns early with a centred note in place of the scroll area.
QWidget* ShipScreen::Table(const std::string& shop, const Rows& rows, bool hasList) {
    UiBuilder& builder = *host_.Builder;
    InterfaceStyles& styles = builder.Styles();
    auto* table = new QWidget;
    auto* stack = new QVBoxLayout(table);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* headBody = new QWidget;
    auto* head = new QHBoxLayout(headBody);
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    auto* first = new QWidget;
    auto* firstLine = new QHBoxLayout(first);
    firstLine->setContentsMargins(10, 0, 10, 0);
    firstLine->setSpacing(10);
    const ShipTexts::AllCheck all = ShipTexts::All(rows.OnCount, rows.List.size());
    // Copied, because the handler runs long after Build's local rows are gone.
    const std::vector<std::string> keys = rows.Keys;
    // The value all rows get on a press, worked out from this build's counts. One value for all
    // means a press ends a mixed selection instead of inverting each row.
    const bool after = ShipTexts::AllAfterPress(rows.OnCount, rows.List.size());
    UButton* check = WindowKit::Check(builder, std::string(kPrefix) + "all", "Выделить все",
                                      all == ShipTexts::AllCheck::On, [this, keys, after] {
                                          for (const std::string& key : keys) {
                                              // Only the keys of the rows shown are written, so
                                              // shipments outside the chosen range keep their
                                              // switches.
                                              host_.Mode->State().switches[key] = after;
                                          }
                                          Refresh();
                                      });
    // Set after creation, since the check itself was only told whether everything is on; a partial
    // selection would otherwise look like none.
    check->SetMixed(all == ShipTexts::AllCheck::Mixed);
    check->setToolTip("Выделить все / снять все");
    firstLine->addWidget(check, 0, Qt::AlignVCenter);
    firstLine->addWidget(DesignKit::TableHeading(styles, "Отправление"), 1, Qt::AlignVCenter);
    first->setFixedWidth(kIdColumn);
    head->addWidget(first);
    head->addWidget(HeadLine(styles));
    head->addWidget(Cell(styles, "TextMuted", "Отгрузка", kShipByColumn));
    head->addWidget(HeadLine(styles));
    head->addWidget(Cell(styles, "TextMuted", "Товары", 0), 1);
    head->addWidget(HeadLine(styles));
    head->addWidget(Cell(styles, "TextMuted", "Артикул", kArticlesColumn));
    auto* header = new TokenBox(styles, "Hover", std::nullopt, 0, headBody);
    header->setFixedHeight(40);
    stack->addWidget(header);
    stack->addWidget(DesignKit::Divider(styles, false));

    if (rows.List.empty()) {
        auto* empty = new QWidget;
        auto* center = new QVBoxLayout(empty);
        center->addStretch(1);
        center->addWidget(
            builder.Daduz(std::string(kPrefix) + "empty",
                          ShipTexts::Empty(state_.Load.Loading(), hasList), "secondary"),
            0, Qt::AlignHCenter);
        center->addStretch(1);
        stack->addWidget(empty, 1);
        return table;
    }
    auto* scroll = new UScroll(builder, std::string(kPrefix) + "rows");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* innerRows = new QVBoxLayout(inner);
    innerRows->setContentsMargins(0, 0, 0, 0);
    innerRows->setSpacing(0);
    // Only the rows in view are widgets: a shop of thousands of shipments stays cheap to
    // rebuild.
    auto* lines = new RecycledRowsPanel(builder, true, 0, kRowHeight + 1);
    innerRows->addWidget(lines);
    innerRows->addStretch(1);
    scroll->setWidget(inner);
    // In the order of the rows: the panel hands back an index into this list, which Row uses
    // directly on the snapshot.
    std::vector<std::string> lineKeys;
    for (const std::string& id : rows.Shorts) {
        lineKeys.push_back(std::string(kPrefix) + "line." + id);
    }
    // The panel asks for rows later, while scrolling, when Build's local snapshot no longer
    // exists. The shared copy lives as long as the row callback and keeps all rows on the same
    // snapshot.
    auto held = std::make_shared<Rows>(rows);
    lines->Set(
        std::move(lineKeys),
        [this, shop, held](int32_t index) { return Row(shop, *held, size_t(index)); },
        [](const std::vector<std::string>&) {});
    stack->addWidget(scroll, 1);
    return table;
}

// Builds one row from the snapshot; index must be below the number of rows and is not checked. The
// switch comes from the snapshot, while the sent state is read from the queue when the row is
// made, so a row scrolled into view later shows the state of that moment.
QWidget* ShipScreen::Row(const std::string& shop, const Rows& rows, size_t index) {
    UiBuilder& builder = *host_.Builder;
    InterfaceStyles& styles = builder.Styles();
    const IntegrationShipment& shipment = rows.List[index];
    const std::string key = rows.Keys[index];
    const std::string& shortKey = rows.Shorts[index];
    const bool on = rows.On[index];
    const auto state = host_.Mode->State().entryStates.find(key);
    const bool sent =
        state != host_.Mode->State().entryStates.end() && state->second == QueueRunRules::kSent;

    auto* holder = new QWidget;
    auto* stack = new QVBoxLayout(holder);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The separator belongs to the row under it, so the first row has none. This is the extra
    // pixel in the row height given to the panel.
    if (index > 0) {
        stack->addWidget(DesignKit::RowLine(styles, 0, 0));
    }
    auto* body = new QWidget;
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);

    auto* first = new QWidget;
    auto* firstLine = new QHBoxLayout(first);
    firstLine->setContentsMargins(10, 0, 10, 0);
    firstLine->setSpacing(10);
    // The caption names the switch for assistive tools; the row shows only the box.
    UButton* check = WindowKit::BareCheck(builder, std::string(kPrefix) + "on." + shortKey, "Печатать",
                                      on, [this, key, on] {
                                          // Stores the opposite of what the row was built with. A
                                          // shipment that was on for lack of an entry thereby gets
                                          // an explicit false.
                                          host_.Mode->State().switches[key] = !on;
                                          Refresh();
                                      });
    firstLine->addWidget(check, 0, Qt::AlignVCenter);
    auto* texts = new QWidget;
    auto* textRows = new QVBoxLayout(texts);
    textRows->setContentsMargins(0, 0, 0, 0);
    textRows->setSpacing(3);
    textRows->addStretch(1);
    textRows->addWidget(
        builder.Daduz(std::string(kPrefix) + "id." + shortKey, ShipTexts::Plain(shipment.Id), ""));
    const std::string pill = ShipTexts::Pill(on, sent);
    // Only a row both switched on and sent gets the OK colour; a sent one that is switched off
    // stays muted.
    textRows->addWidget(new TokenText(styles, on && sent ? "OkText" : "TextMuted", pill, 12), 0,
                        Qt::AlignLeft);
    textRows->addStretch(1);
    firstLine->addWidget(texts, 1);
    if (sent) {
        IntegrationShipment again = shipment;
        UButton* reprint = builder.Button(
            std::string(kPrefix) + "again." + shortKey, "Повторить печать",
            [this, shop, again] {
                // The coroutine lambda captures nothing and takes everything as parameters.
                // Parameters are copied into the coroutine's frame, whereas captures would die
                // with the temporary lambda at the first suspension.
                Start([](ShipScreen* screen, std::shared_ptr<bool> alive, std::string shop,
                         IntegrationShipment shipment) -> Task<void> {
                    try {
                        Task<void> printing = screen->Print().ShipReprint(shop, shipment);
                        co_await std::move(printing);
                    } catch (const OperationCancelled&) {
                    } catch (...) {
                        // The flag comes first in the test: after the wait the screen may be gone,
                        // and reading host_ through it would then be invalid. A cancelled reprint
                        // ends silently in the branch above.
                        if (*alive && screen->host_.Error) {
                            screen->host_.Error(std::current_exception());
                        }
                    }
                }(this, alive_, shop, again));
            },
            std::string("reset"), "icon");
        reprint->setToolTip("Повторить печать");
        reprint->setFixedSize(28, 28);
        firstLine->addWidget(reprint, 0, Qt::AlignVCenter);
    }
    first->setFixedWidth(kIdColumn);
    line->addWidget(first);
    line->addWidget(Gap());
    line->addWidget(Cell(styles, "Text", ShipTexts::ShipBy(shipment.ShipBy), kShipByColumn));
    line->addWidget(Gap());
    line->addWidget(Cell(styles, "Text", shipment.Title, 0), 1);
    line->addWidget(Gap());
    line->addWidget(Cell(styles, "Text", ShipTexts::Articles(shipment.Articles), kArticlesColumn));

    auto* box = new TokenBox(styles, shipment.Id == rows.Previewed ? "Soft" : "Panel", std::nullopt,
                             0, body);
    box->setFixedHeight(kRowHeight);
    box->setCursor(Qt::PointingHandCursor);
    stack->addWidget(box);
    const std::string id = shipment.Id;
    // Not stored, because the box owns it. Presses on the check box or the reprint button are
    // taken by those controls and do not change the preview.
    new RowPress(box, [this, id] {
        state_.Previewed = id;
        Refresh();
    });
    return holder;
}

// The right panel: preview, arrows, printer picker and roll note. It can also start the fetch of a
// missing preview, so building it has an effect beyond its widgets.
QWidget* ShipScreen::Side(const std::string& shop, const Rows& rows) {
    UiBuilder& builder = *host_.Builder;
    InterfaceStyles& styles = builder.Styles();
    auto* side = new QWidget;
    auto* stack = new QVBoxLayout(side);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* headBody = new QWidget;
    headBody->setFixedHeight(46);
    auto* headLine = new QHBoxLayout(headBody);
    headLine->setContentsMargins(14, 0, 14, 0);
    auto* heading =
        new TokenText(styles, "Text", ShipTexts::SideHeader(ShipTexts::Plain(rows.Previewed)), 13);
    heading->SetBold(true);
    headLine->addWidget(heading, 1, Qt::AlignVCenter);
    stack->addWidget(headBody);
    stack->addWidget(DesignKit::Divider(styles, false));

    auto* scroll = new UScroll(builder, std::string(kPrefix) + "side");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    const std::string key = ShipLoadState::PictureKey(shop, rows.Previewed);
    QWidget* shown = nullptr;
    // The outcome counts as the load state records it: a reload forgets failed previews
    // there, so they show as loading again until the next outcome.
    const std::optional<bool> outcome =
        rows.Previewed.empty() ? std::nullopt : state_.Load.PictureShown(key);
    // The stored picture is looked up only when the load state records a success, so a leftover
    // entry is not shown while its outcome is forgotten.
    const auto picture =
        outcome == std::optional<bool>(true) ? state_.Pictures.find(key) : state_.Pictures.end();
    if (picture != state_.Pictures.end() && picture->second) {
        const ShipImage& image = *picture->second;
        // QImage wraps the shipment's bytes without copying them, so the entry must stay in the
        // map until the scaled pixmap is made. A line takes four bytes per pixel: a width of 100
        // gives a stride of 400.
        const QImage made(image.Bgra.data(), image.Width, image.Height, image.Width * 4,
                          QImage::Format_ARGB32);
        auto* label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        // The panel is 330 wide; less 28 for the column margins and 24 for the desk padding, 278
        // remain, so a width of 276 fits without sideways scrolling.
        label->setPixmap(QPixmap::fromImage(made.scaled(
            QSize(276, kPreviewHeight), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        label->setAccessibleName(
            QString::fromStdString("Этикетка " + ShipTexts::Plain(rows.Previewed)));
        shown = label;
    } else {
        // Failure needs a recorded false. No outcome at all means not fetched yet, and the text
        // then differs.
        const bool failed = outcome == std::optional<bool>(false);
        auto* holder = new QWidget;
        auto* line = new QVBoxLayout(holder);
        line->setContentsMargins(0, 40, 0, 40);
        auto* text =
            new TokenText(styles, "TextMuted", ShipTexts::Preview(rows.Previewed, failed), 12);
        text->SetWrap(true);
        text->SetCentred(true);
        line->addWidget(text);
        shown = holder;
        // Request decides whether this build asks for the picture. Its call changes or reads
        // shared load state, so it comes last, after the check that something is previewed.
        if (!rows.Previewed.empty() && state_.Load.Request(key)) {
            const std::string id = rows.Previewed;
            // Posted so that this build is finished before the fetch starts, as the fetch itself
            // ends in a refresh.
            Post([this, shop, id] {
                Start([](ShipScreen* screen, std::shared_ptr<bool> alive, std::string shop,
                         std::string id) -> Task<void> {
                    try {
                        Task<void> asking = screen->Print().ShipPicture(shop, id);
                        co_await std::move(asking);
                    } catch (...) {
                        if (*alive && screen->host_.Error) {
                            screen->host_.Error(std::current_exception());
                        }
                    }
                }(this, alive_, shop, id));
            });
        }
    }
    auto* desk = new TokenBox(styles, "Desk", std::nullopt, 10, shown);
    desk->SetPadding(12, 12, 12, 12);
    column->addWidget(desk);

    // The arrows get only the switched-on ids, so rows that will not be printed are no stops for
    // them.
    const ShipNavigation nav = ShipTexts::Navigation(rows.Previewed, rows.OnIds);
    auto* navRow = new QWidget;
    auto* navLine = new QHBoxLayout(navRow);
    navLine->setContentsMargins(0, 0, 0, 0);
    navLine->setSpacing(6);
    navLine->addStretch(1);
    // Makes the handler for one arrow with its destination held by value. The destination is right
    // for this build only; the refresh after each step makes new handlers.
    const auto move = [this](std::optional<std::string> to) {
        return [this, to] {
            if (to) {
                state_.Previewed = *to;
                Refresh();
            }
        };
    };
    UButton* previous = builder.Button(std::string(kPrefix) + "prev", "Предыдущее отправление",
                                       move(nav.Previous), std::string("previous"), "icon");
    previous->setToolTip("Предыдущее отправление");
    previous->setFixedSize(24, 24);
    previous->setEnabled(nav.Previous.has_value());
    navLine->addWidget(previous);
    navLine->addWidget(builder.Daduz(std::string(kPrefix) + "position", nav.Text, "secondary"));
    UButton* next = builder.Button(std::string(kPrefix) + "next", "Следующее отправление",
                                   move(nav.Next), std::string("chevron-right"), "icon");
    next->setToolTip("Следующее отправление");
    next->setFixedSize(24, 24);
    next->setEnabled(nav.Next.has_value());
    navLine->addWidget(next);
    navLine->addStretch(1);
    column->addWidget(navRow);
    column->addWidget(DesignKit::Divider(styles, false));
    const ShipLabelSize size = ShipmentList::ShipSize(shop);
    column->addWidget(host_.Mode->PrinterPicker(size.WidthMM, size.HeightMM));
    // A shop with no entry and one whose entry is empty are both passed on as no note.
    const auto note = state_.RollNotes.find(shop);
    auto* roll = new TokenText(
        styles, "TextMuted",
        ShipTexts::RollNote(note != state_.RollNotes.end() ? note->second : std::nullopt), 12);
    roll->SetWrap(true);
    column->addWidget(roll);
    column->addStretch(1);
    scroll->setWidget(content);
    stack->addWidget(scroll, 1);
    return side;
}

QWidget* ShipScreen::Footer(const std::string& shop, const Rows& rows) {
    UiBuilder& builder = *host_.Builder;
    auto* bar = new QWidget;
    auto* line = new QHBoxLayout(bar);
    line->setContentsMargins(14, 10, 14, 10);
    line->setSpacing(14);
    line->addWidget(builder.Daduz(std::string(kPrefix) + "summary",
                                  ShipTexts::Footer(rows.OnCount, rows.List.size()), ""),
                    1, Qt::AlignVCenter);
    // Without a way to open the stepwise window the switch would have no effect, so it is not
    // offered.
    if (print_->Hosted().OpenStepwise) {
        UButton* stepwise = WindowKit::Check(builder, "editor.print.queue.stepwise",
                                             "Поочерёдная печать", state_.Stepwise, [this] {
                                                 state_.Stepwise = !state_.Stepwise;
                                                 Refresh();
                                             });
        stepwise->setToolTip("Пауза после каждого отправления");
        line->addWidget(stepwise, 0, Qt::AlignVCenter);
    }
    UButton* go = builder.Async(
        "editor.print.queue.go", PrintGroups::PrintWord(int64_t(rows.OnCount)),
        [this, shop] {
            // Takes its values as parameters for the same reason as the reprint coroutine in Row:
            // the frame must own them across the waits.
            return [](ShipScreen* screen, std::shared_ptr<bool> alive,
                      std::string shop) -> Task<void> {
                // Out of the button's handler first: the run rebuilds the screen.
                co_await Yield{};
                // The screen may have been destroyed during the yield, so this comes before its
                // first use.
                if (!*alive) {
                    co_return;
                }
                try {
                    // Only the shop is passed, not this build's rows: ShipStart finds the
                    // switched-on shipments itself when it runs.
                    Task<void> starting = screen->Print().ShipStart(shop);
                    co_await std::move(starting);
                } catch (const OperationCancelled&) {
                } catch (...) {
                    if (*alive && screen->host_.Error) {
                        screen->host_.Error(std::current_exception());
                    }
                }
            }(this, alive_, shop);
        },
        std::nullopt, "primary");
    go->SetHeightValue(32);
    go->SetMinWidthValue(180);
    const std::optional<PrintTarget> target = host_.Mode->QueueTarget();
    const bool labelPrinter = target && target->Direct;
    // Four conditions must hold together: a direct label printer, at least one marked row, no load
    // running and no start or reprint under way. Two marked rows during a reload, for example,
    // still leave the button disabled until a later build.
    const bool startable =
        labelPrinter && rows.OnCount > 0 && !state_.Load.Loading() && !print_->Busy();
    go->setEnabled(startable);
    if (const std::optional<std::string> tip = ShipTexts::StartTip(labelPrinter)) {
        go->setToolTip(QString::fromStdString(*tip));
    }
    host_.Mode->Settings().Follow(go, startable);
    line->addWidget(go, 0, Qt::AlignVCenter);
    return bar;
}

}  // namespace daduz
