/*
 * Decides per window whether the layout is compact, and stores the user's density choice. Set
 * saves, switches the state and has all windows applied again. Size changes take a slower path:
 * SizeChanged starts a timer, and TryPending calls the apply hook once the size has settled. The
 * maps are keyed by address, so Closed and ForgetControl must run when an object goes away, or a
 * new one at the same address would inherit its entries.
 */
#include "ui/model/density/DensityManager.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/base/Errors.h"
#include "ui/model/density/DensityRules.h"

namespace daduz {

namespace {

constexpr const char* kInvalid = "Неверные настройки плотности интерфейса";

}  // namespace

DensityManager::DensityManager(std::string path, UiClock& clock, UiTimers& timers,
                               MessageDialogs& dialogs)
    : file_(std::move(path), kLimit, &DensityManager::ValidateProfile),
      clock_(clock),
      timers_(timers),
      dialogs_(dialogs) {
    Load();
}

DensityManager::~DensityManager() {
    // The callbacks capture this, so no timer may outlive the manager.
    for (const auto& [window, timer] : pending_)
        timers_.Cancel(timer);
}

void DensityManager::ValidateProfile(const JsonValue& value) {
    // Two members with both names present leave no room for a third.
    if (!value.IsObject() || value.Size() != 2 || !value.Contains("largeHits") ||
        !value.Contains("policy")) {
        throw InvalidDataError(kInvalid);
    }
    const JsonValue& policy = *value.Find("policy");
    if (!policy.IsString() || !DensityPolicies::Parse(policy.AsString()) ||
        !value.Find("largeHits")->IsBool()) {
        throw InvalidDataError(kInvalid);
    }
}

void DensityManager::Load() {
    if (file_.LoadError()) {
        loadWarning_ = kLoadWarning;
        return;
    }
    const std::optional<JsonValue> current = file_.Current();
    if (!current)
        return;
    // Parse is dereferenced unchecked because ValidateProfile accepts known policy names alone.
    policy_ = *DensityPolicies::Parse(current->Find("policy")->AsString());
    largeHits_ = current->Find("largeHits")->AsBool();
}

void DensityManager::Save(DensityPolicy policy, bool largeHits, const void* owner) {
    if (loadWarning_) {
        // The choice still applies, but the file that could not be read is kept as it is;
        // say so once rather than lose the choice silently at the next start.
        if (!warned_) {
            warned_ = true;
            dialogs_.Show({owner, *loadWarning_, std::string(kNotSaved), "Понятно"});
        }
        return;
    }
    JsonValue value = JsonValue::MakeObject();
    value.Set("policy", JsonValue::String(std::string(DensityPolicies::Name(policy))));
    value.Set("largeHits", JsonValue::Bool(largeHits));
    file_.Save(value);
}

void DensityManager::Set(DensityPolicy policy, std::optional<bool> largeHits, const void* owner) {
    if (!DensityPolicies::Defined(policy))
        throw std::out_of_range("policy");
    // Leaving out largeHits keeps the current switch.
    const bool hits = largeHits.value_or(largeHits_);
    Save(policy, hits, owner);
    if (beforeChange_)
        beforeChange_();
    // Assigned before applyAll_ so that the windows are resolved with the new policy.
    policy_ = policy;
    largeHits_ = hits;
    if (applyAll_)
        applyAll_();
}

DensityBaseline DensityManager::Original(Control control,
                                         const std::function<DensityBaseline()>& current) {
    auto it = baselines_.find(control);
    // Reading the metrics once keeps already adjusted sizes from becoming the baseline on a later
    // call.
    if (it == baselines_.end())
        it = baselines_.emplace(control, current()).first;
    return it->second;
}

DensityManager::Decision DensityManager::Decide(Window window, std::string_view windowId,
                                                double width, double height) {
    const std::optional<bool> previous = DecisionOf(window);
    // The earlier decision goes into the resolution along with a flag for the first time, so the
    // result can depend on the current mode.
    const bool compact = DensityRules::Resolve(windowId, previous.value_or(false), !previous,
                                               policy_, width, height);
    decisions_[window] = compact;
    // A first decision counts as changed even when it is not compact.
    return {compact, !previous || *previous != compact};
}

std::optional<bool> DensityManager::DecisionOf(Window window) const {
    const auto it = decisions_.find(window);
    if (it == decisions_.end())
        return std::nullopt;
    return it->second;
}

bool DensityManager::OwnerCompact(Window window, std::string_view windowId, double width,
                                  double height) const {
    if (const std::optional<bool> decided = DecisionOf(window))
        return *decided;
    return DensityRules::Resolve(windowId, false, true, policy_, width, height);
}

void DensityManager::SizeChanged(Window window) {
    lastChange_[window] = clock_.Now();
    // Each further change replaces the timer, so a window being dragged is not applied until it
    // rests.
    if (const auto it = pending_.find(window); it != pending_.end())
        timers_.Cancel(it->second);
    pending_[window] = timers_.StartOnce(kSettleMs, [this] { TryPending(); });
}

// Any timer that fires checks all pending windows, not just its own. The keys are copied first
// because the hook may change the map during the loop.
void DensityManager::TryPending() {
    std::vector<Window> snapshot;
    for (const auto& [window, timer] : pending_)
        snapshot.push_back(window);
    const int64_t now = clock_.Now();
    for (Window window : snapshot) {
        // An earlier window's apply may have closed this one.
        const auto it = pending_.find(window);
        if (it == pending_.end())
            continue;
        const auto last = lastChange_.find(window);
        // With a last change at 1000 and now 1100, 150 ms remain and the timer is set again; from
        // 1250 on the result is 0 and the window is applied.
        int64_t remaining = std::max<int64_t>(
            (last != lastChange_.end() ? last->second : now) + kSettleMs - now, 0);
        // While held, the wait starts over at the full 250 ms, so the change is postponed and not
        // lost.
        if (held_ && remaining <= kSettleMs && held_())
            remaining = kSettleMs;
        timers_.Cancel(it->second);
        if (remaining > 0) {
            it->second = timers_.StartOnce(remaining, [this] { TryPending(); });
        } else {
            // Erased before the hook runs, because the hook may close this window or report a new
            // size change, and the iterator must not be used after that.
            pending_.erase(it);
            if (apply_)
                apply_(window);
        }
    }
}

// Dropping the pending entry also makes a running TryPending skip this window.
void DensityManager::Closed(Window window) {
    if (const auto it = pending_.find(window); it != pending_.end()) {
        timers_.Cancel(it->second);
        pending_.erase(it);
    }
    lastChange_.erase(window);
    decisions_.erase(window);
}

}  // namespace daduz
