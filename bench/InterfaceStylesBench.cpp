// A theme switch repaints every control of a window, and each repaint resolves every value
// of its element (every part, property and state) through its own values, style owner,
// group, row and ancestors down to the built-in values. One window of 500 controls under a
// profile that holds values on some of them, a group and a font on the root; beside it the
// built-in look-ups alone for the same values, the floor resolution cannot go below.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/model/appearance/BoundControl.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/ManualUiClock.h"
#include "ui/model/text/ManualUiDispatcher.h"
#include "ui/model/appearance/UiBinding.h"
#include "ui/model/appearance/UiContracts.h"
#include "ui/model/appearance/UiDefaults.h"

using namespace daduz;

namespace {

// Stands in for a real control with fixed answers: it exists, is attached and visible, and ignores
// measure requests. The ancestor walk calls its visitor for nobody, so the parent links of a
// benchmark window live in the descriptors alone.
class Control final : public BoundControl {
  public:
    bool Exists() const override { return true; }
    bool Attached() const override { return true; }
    bool VisibleInWindow() const override { return true; }
    void InvalidateMeasure() override {}
    // The interaction state is fixed at hover; only the selected flag differs between controls.
    std::optional<ButtonState> Button() const override { return ButtonState{selected, "hover"}; }
    void ForEachBoundAncestor(const std::function<bool(const UiBinding&)>&) const override {}
    bool selected = false;
};

// Holds copies of the three names, so a list of these outlives the descriptor it was read from.
struct Value {
    std::string part, state, property;
};

// Every (part, state, property) of a descriptor.
std::vector<Value> ValuesOf(const UiDescriptor& d) {
    // A property contributes one entry per state it lists: two properties of three states each in
    // one part give six entries.
    std::vector<Value> out;
    for (const PartContract& part : *d.Parts()) {
        for (const auto& [property, states] : *part.Properties()) {
            for (const std::string& state : *states) {
                out.push_back({part.Id(), state, property});
            }
        }
    }
    return out;
}

// The bindings' callbacks capture this object's address, so it has to stay where it was built. The
// clock and dispatcher are declared before the styles, which are constructed with references to
// them, and so are destroyed after them.
struct Window {
    ManualUiClock clock;
    ManualUiDispatcher dispatcher;
    std::string folder;
    std::unique_ptr<InterfaceStyles> styles;
    std::vector<std::shared_ptr<Control>> controls;
    std::vector<std::shared_ptr<UiBinding>> bindings;
    // Runs parallel to bindings: the entry at an index lists what the binding at that index
    // resolves on a repaint.
    std::vector<std::vector<Value>> values;
    size_t resolved = 0;

    Window() {
        // mkdtemp writes the final name over the six X characters, hence a writable string and not
        // a literal.
        std::string pattern = "/tmp/daduz-bench-XXXXXX";
        folder = ::mkdtemp(pattern.data());
        styles = std::make_unique<InterfaceStyles>(
            InterfaceStyles::Services{dispatcher, clock, clock, nullptr},
            folder + "/interface-style.json");
        // win.root ← 20 sections ← 8 rows each ← caption and accessory icon per row, and
        // buttons and fields to 500 controls.
        Add("win.root", "panel", "", std::nullopt);
        // Parents are added before their children, and each child is given its parent's id
        // explicitly; the dotted ids are not parsed here.
        for (int s = 0; s < 20; ++s) {
            const std::string section = "win.root.s" + std::to_string(s);
            Add(section, "panel", "section", "win.root");
            for (int r = 0; r < 8; ++r) {
                const std::string row = section + ".r" + std::to_string(r);
                Add(row, "row", r % 2 ? "contentRow" : "", section);
                Add(row + ".caption", "rowCaption", "", row);
                Add(row + ".icon", "icon", "rowAccessory", row);
            }
        }
        for (int i = 0; bindings.size() < 500; ++i) {
            const std::string section = "win.root.s" + std::to_string(i % 20);
            Add(section + ".b" + std::to_string(i), i % 3 ? "button" : "field", "", section);
        }
        InterfaceProfile& draft = styles->EditDraft();
        const std::string g = "0123456789abcdef0123456789abcdef";
        draft.Groups().Set(g, StyleGroup(g, "Кнопки", "button"));
        // Indexes 0, 7, 14 up to 497 make 72 controls, each with its own colour and a group
        // membership in both themes. Index 7, for example, is win.root.s0.r1.icon, whose light
        // colour is stored under "Light|win.root.s0.r1.icon|backing|normal|color".
        for (int i = 0; i < 500; i += 7) {
            const std::string& id = bindings[static_cast<size_t>(i)]->Descriptor().Id();
            for (const char* theme : {"Light", "Dark"}) {
                draft.Values().Set(std::string(theme) + "|" + id + "|backing|normal|color",
                                   PaintValue::Color(0.2, 0.4, 0.6, 1));
                draft.Membership().Set(std::string(theme) + "|" + id, g);
            }
        }
        for (const char* theme : {"Light", "Dark"}) {
            draft.Values().Set(std::string(theme) + "|win.root|font|normal|family",
                               PaintValue::Str("PT Sans"));
            // The @ before the id makes this an entry of the group, where the other keys name a
            // control.
            draft.Values().Set(std::string(theme) + "|@" + g + "|text|hover|color",
                               PaintValue::Color(1, 1, 1, 1));
        }
        // Comes after the writes above, so the preview is switched on with the whole draft in
        // place.
        styles->SetDraftPreview(true);
    }
    ~Window() {
        // The bindings were made against the styles object, so they go first; the folder goes
        // last, once the object given a file path inside it is gone.
        bindings.clear();
        styles.reset();
        std::filesystem::remove_all(folder);
    }

    void Add(const std::string& id, const std::string& family, const std::string& role,
             std::optional<std::string> parent) {
        const auto d = UiDescriptor(id, "win", id, family, role, parent, parent,
                                    UiContracts::For(family));
        auto control = std::make_shared<Control>();
        // Taken before the push, so controls 0, 5, 10 and so on are selected, starting with the
        // root.
        control->selected = bindings.size() % 5 == 0;
        // This index serves both vectors, so each call must push exactly once to each.
        const size_t index = values.size();
        values.push_back(ValuesOf(d));
        // The callback finds its binding by index when it runs, so it must not run until this push
        // has finished.
        bindings.push_back(UiBinding::Make(*styles, control, d, [this, index](bool) {
            const UiDescriptor& desc = bindings[index]->Descriptor();
            for (const Value& v : values[index]) {
                benchmark::DoNotOptimize(styles->Resolve(desc, v.part, v.state, v.property));
                ++resolved;
            }
        }));
        controls.push_back(control);
    }
};

// Alternates the two themes so that successive iterations ask for different ones; building the
// window stays outside the timed loop.
void BM_ThemeSwitchResolvesTheWindow(benchmark::State& state) {
    Window window;
    const char* themes[] = {"Light", "Dark"};
    int turn = 0;
    for (auto _ : state) {
        window.styles->SetTheme(themes[turn++ % 2]);
        // Work posted to the manual dispatcher runs only when asked, so draining it here puts its
        // cost inside the measured time.
        window.dispatcher.RunPending();
    }
    // Average number of values resolved per switch, comparable with the counter of the same name
    // in the built-in benchmark.
    state.counters["values"] = static_cast<double>(window.resolved) / state.iterations();
    state.SetItemsProcessed(static_cast<int64_t>(window.resolved));
}
BENCHMARK(BM_ThemeSwitchResolvesTheWindow)->Unit(benchmark::kMicrosecond);

// Builds the same window only for its descriptors and value lists, then passes the theme straight
// to the built-in look-up, so neither the draft profile nor the dispatcher takes part in the loop.
void BM_BuiltInLookUpsAlone(benchmark::State& state) {
    Window window;
    const UiReferenceTables& tables = UiReferenceTables::Process();
    const char* themes[] = {"Light", "Dark"};
    int turn = 0;
    size_t looked = 0;
    for (auto _ : state) {
        const char* theme = themes[turn++ % 2];
        for (size_t i = 0; i < window.bindings.size(); ++i) {
            const UiDescriptor& d = window.bindings[i]->Descriptor();
            for (const Value& v : window.values[i]) {
                // Keeps the compiler from dropping a look-up whose result is otherwise unused.
                benchmark::DoNotOptimize(
                    UiDefaults::Value(tables, d, theme, v.part, v.state, v.property));
                ++looked;
            }
        }
    }
    state.counters["values"] = static_cast<double>(looked) / state.iterations();
    state.SetItemsProcessed(static_cast<int64_t>(looked));
}
BENCHMARK(BM_BuiltInLookUpsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
