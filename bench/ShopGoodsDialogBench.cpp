// The goods tab over 50,000 products beside the landed recycled rows panel showing rows of
// the same cells in a window of the dialog's size (goal ≤ 1.5× each): opening to the first
// paint, and one search keystroke. Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "OffscreenWindows.h"
#include "app/data/ShopFieldsDialog.h"
#include "core/base/Executor.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/RecycledRowsPanel.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {
namespace {

using Ui = bench::OffscreenWorld;

// Made at the first call and never deleted, so both benchmarks build from the same builder and
// styles, and nothing of it is torn down during static destruction.
Ui& Shared() {
    static Ui* ui = new Ui;
    return *ui;
}

// Handling one round of events can post another, such as a layout request after a show, hence
// three passes. The repaint() then paints at once, so its cost falls inside the timed block that
// called this. Work waiting on a timer not yet due is not waited for.
void Settle(QWidget& window) {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    window.repaint();
}

// Articles run from ART-100000 to ART-149999 and, like the barcodes, never repeat, while titles
// come round again every 977 products. The search text "ART-1234" therefore fits exactly 100 of
// them, ART-123400 to ART-123499.
std::vector<ShopProduct> Products() {
    std::vector<IntegrationProduct> cards;
    for (int p = 0; p < 50'000; ++p) {
        IntegrationProduct card;
        card.Article = "ART-" + std::to_string(100000 + p);
        card.Title = "Чай зелёный " + std::to_string(p % 977);
        card.Barcode = std::to_string(4600000000000LL + p);
        cards.push_back(card);
    }
    return ShopGoods::Products(cards);
}

// The row comes back without a parent, for the caller to place. Its barcode cell takes the first
// barcode, so the product must have at least one; each card made in Products() carries one.
QWidget* FloorRow(Ui& ui, const ShopProduct& product) {
    auto* grid = new QtGridLayout("16,96,*,190", "Auto");
    grid->SetTrackSpacing(10, 0);
    grid->setContentsMargins(10, 5, 10, 5);
    grid->Add(new ChoiceMark(ui.builder, false, true), 0, 0, 1, 1, {});
    grid->Add(new TokenText(ui.styles, "TextMuted", product.Article, 13), 0, 1, 1, 1, {});
    grid->Add(new TokenText(ui.styles, "Text", product.Title, 13), 0, 2, 1, 1, {});
    grid->Add(new TokenText(ui.styles, "TextMuted", product.Barcodes.front(), 12), 0, 3, 1, 1, {});
    auto* row = new QWidget;
    // Gives the cells to the row as their parent, so deleting the row deletes them too.
    row->setLayout(grid);
    return row;
}

// An empty filter is found in every article and keeps all 50,000. Keys are numbered by place among
// the matches, not by product: "ART-1234" gives bench.p.0 to bench.p.99, keys the full list also
// has. The scan over all products is part of the floor's timed work, at opening and at search
// alike.
std::vector<std::string> Keys(const std::vector<ShopProduct>& products, const std::string& filter) {
    std::vector<std::string> keys;
    for (const ShopProduct& p : products)
        if (p.Article.find(filter) != std::string::npos)
            keys.push_back("bench.p." + std::to_string(keys.size()));
    return keys;
}

// Milliseconds of opening a list in a window of the dialog's size to its first paint, and
// of one search in it, each averaged over the iterations. `open` fills the window's column
// and hands back the search.
std::pair<double, double> Measure(benchmark::State& state,
                                  const std::function<std::function<void()>(QVBoxLayout&)>& open) {
    double opened = 0, searched = 0;
    for (auto _ : state) {
        // A new window for each iteration, built and destroyed outside both timed blocks, so
        // neither shows in the returned averages.
        QtWindow window;
        window.resize(560, 600);
        auto* column = new QVBoxLayout(&window);
        // Declared outside the blocks because the first one fills it and the second calls it.
        std::function<void()> search;
        opened += bench::Ms([&] {
            search = open(*column);
            window.show();
            Settle(window);
        });
        searched += bench::Ms([&] {
            search();
            Settle(window);
        });
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["search_ms"] = searched / n;
    return {opened / n, searched / n};
}

// Registered ahead of OpenTab, since it records the floors that OpenTab divides by.
void OpenFloor(benchmark::State& state) {
    Ui& ui = Shared();
    const std::vector<ShopProduct> products = Products();
    const auto [open, search] = Measure(state, [&](QVBoxLayout& column) -> std::function<void()> {
        auto* scroll = new UScroll(ui.builder, "bench.scroll");
        scroll->setWidgetResizable(true);
        auto* panel = new RecycledRowsPanel(ui.builder, false, 0, 37);
        scroll->setWidget(panel);
        column.addWidget(scroll);
        const auto row = [&](int32_t i) { return FloorRow(ui, products[i]); };
        panel->Set(Keys(products, ""), row, [](const auto&) {});
        // Panel and row are captured by value because they are locals of a call that has returned
        // by the time the search runs. The products are taken by reference and outlive every
        // window, as Measure returns before they go.
        return [panel, row, &products] { panel->Set(Keys(products, "ART-1234"), row, [](const auto&) {}); };
    });
    bench::Floors()["open"] = open;
    bench::Floors()["search"] = search;
}

void OpenTab(benchmark::State& state) {
    Ui& ui = Shared();
    const std::vector<ShopProduct> products = Products();
    // Held outside Measure because the search works through a plain pointer into it. Each later
    // iteration replaces the tab of the one before, whose destruction then counts in that opening
    // time.
    std::unique_ptr<ShopGoodsTab> tab;
    const auto [open, search] = Measure(state, [&](QVBoxLayout& column) -> std::function<void()> {
        // The cast holds because Measure creates the column directly on its QtWindow.
        tab = std::make_unique<ShopGoodsTab>(ui.builder, *static_cast<QtWindow*>(column.parentWidget()),
                                             products, ShopChoice{}, nullptr);
        column.addWidget(tab->Root());
        ShopGoodsTab* made = tab.get();
        return [made] { made->Search()->SetText("ART-1234"); };
    });
    tab.reset();
    bench::Ratio(state, "open", open);
    // If a benchmark filter leaves the floor out, there is no search floor to divide by, and the
    // ratio is omitted.
    if (bench::Floors()["search"] > 0)
        state.counters["search_ratio"] = search / bench::Floors()["search"];
}

}  // namespace
}  // namespace daduz

BENCHMARK(daduz::OpenFloor)->Name("goods_50k/recycled_rows_floor")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(daduz::OpenTab)->Name("goods_50k/goods_tab")->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return daduz::bench::OffscreenMain(argc, argv); }
