#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/storage/PrivateValueFile.h"
#include "ui/model/density/DensityBaseline.h"
#include "ui/model/density/DensityPolicy.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/text/UiTimers.h"

namespace daduz {

// The density state of the process and its rules without a toolkit: the user's policy and
// large-hit switch kept in density-layout.json, each window's compact decision, each
// control's baseline metrics, and the 250 ms settling of size changes. The toolkit layer
// feeds it window and control events and applies what it decides (DensityMetrics for the
// sizes). Windows and controls are identified by the toolkit objects' addresses.
class DensityManager {
  public:
    using Window = const void*;
    using Control = const void*;

    static constexpr int32_t kLimit = 8'192;
    static constexpr int64_t kSettleMs = 250;
    static constexpr const char* kFile = "density-layout.json";
    static constexpr const char* kLoadWarning =
        "Не удалось загрузить настройки. Используются стандартные";
    static constexpr const char* kNotSaved =
        "Выбранная плотность действует до закрытия программы: файл настроек не перезаписывается.";

    // Reads the file; a file that cannot be read or is invalid leaves the defaults (Auto,
    // no large hits) and a load warning, and is then never written.
    DensityManager(std::string path, UiClock& clock, UiTimers& timers, MessageDialogs& dialogs);
    DensityManager(const DensityManager&) = delete;
    DensityManager& operator=(const DensityManager&) = delete;
    ~DensityManager();

    // Exactly {"policy": one of the names, "largeHits": a boolean}; invalid-data otherwise.
    static void ValidateProfile(const JsonValue& value);

    DensityPolicy Policy() const { return policy_; }
    bool LargeHits() const { return largeHits_; }
    const std::optional<std::string>& LoadWarning() const { return loadWarning_; }

    // The hooks of the toolkit layer and the main window. `held`: a density change waits
    // (the main window is busy or the element picker runs). `apply`: resolve and apply one
    // window whose size has settled. `beforeChange`: the main window ends its input modes
    // and the picker ends. `applyAll`: apply every window the builder context built, forced.
    void SetHeld(std::function<bool()> held) { held_ = std::move(held); }
    void SetApply(std::function<void(Window)> apply) { apply_ = std::move(apply); }
    void SetBeforeChange(std::function<void()> beforeChange) {
        beforeChange_ = std::move(beforeChange);
    }
    void SetApplyAll(std::function<void()> applyAll) { applyAll_ = std::move(applyAll); }

    // The user's choice: saved (a failing save raises before anything changes), then the
    // before-change hook, then the new state and every window applied again. While the
    // load warning stands nothing is saved, and the first choice shows the warning once,
    // so the user knows the choice ends with the program. std::out_of_range("policy") for a
    // value outside the enumeration.
    void Set(DensityPolicy policy, std::optional<bool> largeHits = std::nullopt,
             const void* owner = nullptr);

    // The control's baseline: `current` is read on the first call only.
    DensityBaseline Original(Control control, const std::function<DensityBaseline()>& current);
    // The control is gone.
    void ForgetControl(Control control) { baselines_.erase(control); }

    struct Decision {
        bool Compact = false;
        // The window had no decision or it differs from the last one.
        bool Changed = false;
        bool operator==(const Decision&) const = default;
    };
    // Resolves the window's compact mode for its client size and keeps it as its decision.
    Decision Decide(Window window, std::string_view windowId, double width, double height);
    // A window's last decision; none before its first.
    std::optional<bool> DecisionOf(Window window) const;
    bool Compact(Window window) const { return DecisionOf(window).value_or(false); }
    // For one control entering the tree: its window's decision, else what it would be now
    // (not kept).
    bool OwnerCompact(Window window, std::string_view windowId, double width, double height) const;

    // A size change of a window with a compact mode: it is applied 250 ms after the last
    // one, later still in steps of 250 ms while held.
    void SizeChanged(Window window);
    void TryPending();
    bool Pending(Window window) const { return pending_.count(window) != 0; }
    // The window closed: its timer, size change and decision are forgotten.
    void Closed(Window window);

  private:
    void Load();
    void Save(DensityPolicy policy, bool largeHits, const void* owner);

    PrivateValueFile file_;
    UiClock& clock_;
    UiTimers& timers_;
    MessageDialogs& dialogs_;
    DensityPolicy policy_ = DensityPolicy::Auto;
    bool largeHits_ = false;
    std::optional<std::string> loadWarning_;
    bool warned_ = false;

    std::function<bool()> held_;
    std::function<void(Window)> apply_;
    std::function<void()> beforeChange_;
    std::function<void()> applyAll_;

    std::map<Control, DensityBaseline> baselines_;
    std::map<Window, bool> decisions_;
    std::map<Window, int64_t> lastChange_;
    std::map<Window, UiTimers::Id> pending_;
};

}  // namespace daduz
