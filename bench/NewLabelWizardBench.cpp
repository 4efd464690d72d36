// The new-label wizard: the catalogue form opened to its first paint with 512 saved sizes
// beside the same form with none; a keystroke in the custom width field (check, template,
// preview rebuilt and painted) beside building the template alone, as 95th percentiles of
// the rounds. Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "OffscreenWindows.h"
#include "app/templates/NewLabelWizardWindow.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "templates/NewLabelWizard.h"
#include "templates/TemplateLibrary.h"
#include "ui/qt/controls/UField.h"

namespace daduz {
namespace {

using bench::Ms;

// Handling an event can post further ones, such as a layout followed by a repaint, so the queue is
// run through several times. The count is fixed: it does not wait for a timer that is due later.
void Settle() {
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

// The smallest owner the wizard window can be opened with. The builder and the library are held by
// reference and must outlive it, and status errors are dropped.
class Owner final : public INewLabelWizardOwner {
  public:
    Owner(UiBuilder& builder, TemplateLibrary& library, std::string profile)
        : builder_(builder), library_(library), profile_(std::move(profile)) {}
    UiBuilder& WizardBuilder() override { return builder_; }
    TemplateLibrary& Templates() override { return library_; }
    std::string MeasurementUnits() const override { return "mm"; }
    bool LabelOpen() const override { return false; }
    std::string ProfileFolder() const override { return profile_; }
    void ShowStatusError(const std::string&) override {}
    DirectValues& Direct() override { return direct_; }

  private:
    UiBuilder& builder_;
    TemplateLibrary& library_;
    std::string profile_;
    DirectValues direct_;
};

using World = bench::LabelRulesWorld;

World& Shared() {
    return World::Shared();
}

std::string Profile(const std::string& name) {
    const std::string profile = Paths::Root() + "/runtime/" + name;
    std::filesystem::create_directories(profile);
    return profile;
}

// The window is declared outside the timed lambda so that it survives it; closing and destroying
// it stay out of the result. The grab renders the window at once, without waiting for the platform
// to ask for a paint.
double OpenToFirstPaint(Owner& owner) {
    std::unique_ptr<NewLabelWizardWindow> window;
    const double ms = Ms([&] {
        window = std::make_unique<NewLabelWizardWindow>(
            owner, false, std::vector<WizardPrinter>{WizardPrinters::NoPrinter()}, std::nullopt);
        window->show();
        Settle();
        (void)window->grab();
    });
    window->Close();
    window.reset();
    // Clears what closing left queued before the next window is timed.
    Settle();
    return ms;
}

// Takes a copy, so sorting leaves the caller's order alone. The index is 0.95 × (n − 1) rounded
// down: 200 values give 189, the 190th smallest. The list must not be empty, because size() - 1
// would wrap around.
double P95(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(0.95 * static_cast<double>(values.size() - 1))];
}

void BM_CatalogueWith512Saved(benchmark::State& state) {
    Shared();
    const std::string full = Profile("full");
    const std::string none = Profile("none");
    TemplateLibrary many(full);
    TemplateLibrary empty(none);
    const std::vector<JsonValue> builtins = many.Builtins();
    for (int i = 0; i < TemplateLibrary::kStoreRows; ++i) {
        WizardState s;
        s.FormOpen = true;
        // Widths repeat every 200 rows and heights every 97. The two share no factor, so a pair
        // returns only after 19,400 rows and the saved sizes all differ: row 0 is 20 × 10, row 200
        // is 20 × 16.
        s.Width = 20 + i % 200;
        s.Height = 10 + i % 97;
        s.SaveName = "Размер " + std::to_string(i);
        many.Put(NewLabelWizard::SavedCopy(s, *NewLabelWizard::Template(s, builtins)), nullptr);
    }
    // The two owners differ only in their library and profile folder, so the gap between the
    // timings comes from the saved sizes.
    Owner withMany(Shared().builder, many, full);
    Owner withNone(Shared().builder, empty, none);
    double open = 0, floor = 0;
    for (auto _ : state) {
        floor += OpenToFirstPaint(withNone);
        open += OpenToFirstPaint(withMany);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_512_saved_ms"] = open / n;
    state.counters["floor_none_saved_ms"] = floor / n;
    state.counters["ratio_open_to_floor"] = open / floor;
}
BENCHMARK(BM_CatalogueWith512Saved)->Iterations(3)->Unit(benchmark::kMillisecond);

// Each round times one change of the width up to the grabbed window, then the template alone from
// the state that change left, so both sides work on the same input.
void BM_KeystrokeInACustomField(benchmark::State& state) {
    Shared();
    const std::string profile = Profile("keys");
    TemplateLibrary library(profile);
    Owner owner(Shared().builder, library, profile);
    NewLabelWizardWindow window(owner, true, {WizardPrinters::NoPrinter()}, std::nullopt);
    window.show();
    Settle();
    const std::vector<JsonValue> builtins = library.Builtins();
    std::vector<double> rounds;
    std::vector<double> floors;
    int i = 0;
    for (auto _ : state) {
        // k counts the 100 rounds of an iteration, while i runs on through all iterations.
        for (int k = 0; k < 100; ++k, ++i) {
            // Looked up anew each round and outside the timing, so no field pointer is kept across
            // a rebuild of the form.
            UField* width = window.FieldOf("custom.width");
            // The text runs from 50 to 89 and starts again, so it differs from the one before in
            // every round and SetText is never given the value already there.
            const std::string text = std::to_string(50 + i % 40);
            rounds.push_back(Ms([&] {
                width->SetText(text);
                Settle();
                (void)window.grab();
            }));
            floors.push_back(Ms([&] { benchmark::DoNotOptimize(NewLabelWizard::Template(window.State(), builtins)); }));
        }
    }
    state.counters["keystroke_p95_ms"] = P95(rounds);
    state.counters["floor_template_p95_ms"] = P95(floors);
    state.counters["ratio_keystroke_to_floor"] = P95(rounds) / P95(floors);
    window.Close();
    Settle();
}
BENCHMARK(BM_KeystrokeInACustomField)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    return daduz::bench::OffscreenMain(argc, argv);
}
