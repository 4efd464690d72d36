// The element picker: one pick run at a time, ended through EndPicker with one reason.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/UiBinding.h"
#include "ui/model/appearance/UiProfileRules.h"

namespace daduz {

namespace {

// The appearance window's actions that stay usable while a run is open.
constexpr std::array<std::string_view, 19> kAllowedActions = {
    "appearance-actions.cancel",       "appearance.pick.repeat",
    "appearance.pick.hovered",         "appearance.toolbar.pin",
    "appearance.toolbar.theme",        "appearance.toolbar.theme.dark",
    "appearance.toolbar.enable",       "appearance.toolbar.cancel",
    "appearance.context.background",   "appearance.catalogue.window",
    "appearance.catalogue.elements",   "appearance.catalogue.treeMode",
    "appearance.catalogue.navigation", "appearance.catalogue.expandSelected",
    "appearance.catalogue.live",       "appearance.catalogue.more",
    "appearance.catalogue.group",      "appearance.catalogue.groups",
    "appearance.catalogue.family"};

bool Contains(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

// Incrementing before returning means that a counter starting at zero gives 1 first. Zero then
// stays free as the value pickerToken_ holds while no run is open.
uint64_t InterfaceStyles::NextToken() {
    return ++tokensIssued_;
}

// The former run is ended first, so its hooks finish before the new token is issued.
// lastPickerToken_ is not cleared by EndPicker; the pick methods compare against it afterwards to
// notice that a hook has opened another run.
uint64_t InterfaceStyles::OpenPicker() {
    EndPicker("explicit-cancel");
    pickerToken_ = NextToken();
    lastPickerToken_ = pickerToken_;
    return pickerToken_;
}

// The hyphen is part of the test: "appearance-actions" matches, while "appearances" does not.
bool InterfaceStyles::PickerProtectedWindow(std::string_view windowId) {
    return windowId == "appearance" || windowId.starts_with("appearance-");
}

// A catalogued element is judged by its window alone, whatever its id looks like. The id prefixes
// decide only when the catalogue has no entry.
bool InterfaceStyles::PickerProtectedTarget(std::string_view id) const {
    if (const UiDescriptor* d = catalogue_.Find(id)) {
        return PickerProtectedWindow(d->Window());
    }
    return id.starts_with("appearance.") || id.starts_with("appearance-");
}

bool InterfaceStyles::PickerTargetAllowed(std::string_view id) const {
    if (PickerProtectedTarget(id)) {
        return false;
    }
    const auto binding = Find(id);
    return binding && binding->Live();
}

// With a run open, an element that has a style owner is judged by the owner's id, so a part of an
// allowed control is allowed with it. An id without a catalogue entry or owner is judged as it
// stands.
bool InterfaceStyles::PickerActionAllowed(std::string_view id) const {
    if (!PickerOpen()) {
        return true;
    }
    std::string_view effective = id;
    if (const UiDescriptor* d = catalogue_.Find(id); d && d->StyleOwner()) {
        effective = *d->StyleOwner();
    }
    return std::find(kAllowedActions.begin(), kAllowedActions.end(), effective) !=
               kAllowedActions.end() ||
           effective.starts_with(UiProfileRules::kDynamicTargetPrefix) ||
           effective.starts_with("appearance.groups.member.");
}

void InterfaceStyles::PreviewPicker(const std::vector<std::string>& ids) {
    if (!PickerOpen()) {
        return;
    }
    // Order is kept and the first of equal ids wins: a, b, a becomes a, b when both are allowed.
    std::vector<std::string> next;
    for (const std::string& id : ids) {
        if (!Contains(next, id) && PickerTargetAllowed(id)) {
            next.push_back(id);
        }
    }
    // An unchanged list must return here, otherwise a repeated preview would put the index back to
    // 0 and lose the user's cycling.
    if (next == candidates_) {
        return;
    }
    candidates_ = std::move(next);
    candidateIndex_ = 0;
    if (candidatesHook_) {
        // The hook gets a copy because it may call back into the picker, which can replace or
        // clear candidates_ while the hook still reads its list.
        const std::vector<std::string> shown = candidates_;
        candidatesHook_(shown, 0);
    }
}

void InterfaceStyles::CyclePickerCandidate(bool backwards) {
    if (!PickerOpen() || candidates_.empty()) {
        return;
    }
    const size_t n = candidates_.size();
    // Adding n before subtracting keeps the unsigned index from wrapping. With three candidates,
    // going back from 0 gives (0 + 3 - 1) % 3 = 2, and going forward from 2 gives 0. The empty
    // check above keeps n from being zero here.
    candidateIndex_ = backwards ? (candidateIndex_ + n - 1) % n : (candidateIndex_ + 1) % n;
    if (candidatesHook_) {
        const std::vector<std::string> shown = candidates_;
        candidatesHook_(shown, candidateIndex_);
    }
}

bool InterfaceStyles::ConfirmPicker() {
    if (!PickerOpen()) {
        return false;
    }
    // EndPicker zeroes pickerToken_ and runs hooks, so the token and epoch are noted beforehand
    // for comparison.
    const uint64_t token = pickerToken_;
    const uint64_t epoch = contextEpoch_;
    // The list is built before EndPicker clears the candidates. The highlighted one goes first and
    // the rest keep their order: a, b, c with index 1 gives b, a, c.
    std::vector<std::string> picked;
    if (candidateIndex_ < candidates_.size()) {
        picked.push_back(candidates_[candidateIndex_]);
        for (size_t i = 0; i < candidates_.size(); ++i) {
            if (i != candidateIndex_) {
                picked.push_back(candidates_[i]);
            }
        }
    }
    const auto choiceLive = [&] {
        if (picked.empty() || PickerProtectedTarget(picked.front())) {
            return false;
        }
        const auto binding = Find(picked.front());
        return binding && binding->Live();
    };
    const bool live = choiceLive();
    EndPicker(live ? "selected" : "missing-target");
    // The hooks run by EndPicker may have opened a run, changed the context or removed the target,
    // and then nothing is delivered. Testing live first also guards picked.front(), since an empty
    // list is never live.
    if (!live || lastPickerToken_ != token || PickerOpen() || contextEpoch_ != epoch ||
        !PickerTargetAllowed(picked.front())) {
        return false;
    }
    // The first id has just passed this same test, so only the alternatives can drop out.
    std::erase_if(picked, [&](const std::string& id) { return !PickerTargetAllowed(id); });
    if (pickedHook_) {
        pickedHook_(picked);
    }
    return true;
}

void InterfaceStyles::Press(uint64_t token, int32_t pointerId,
                            const std::vector<std::string>& hits) {
    // Zero needs its own test, because it would otherwise equal pickerToken_ while no run is open.
    if (token == 0 || token != pickerToken_) {
        return;
    }
    // A press that hits only the picker's own windows leaves any earlier press as it was. The
    // emptiness test is needed because all_of is true for an empty list; a press on nothing still
    // arms the run.
    if (!hits.empty() && std::all_of(hits.begin(), hits.end(), [&](const std::string& id) {
            return PickerProtectedTarget(id);
        })) {
        return;
    }
    pressArmed_ = true;
    pressPointer_ = pointerId;
    pressCandidates_.clear();
    for (const std::string& id : hits) {
        if (!Contains(pressCandidates_, id) && PickerTargetAllowed(id)) {
            pressCandidates_.push_back(id);
        }
    }
    // A further press replaces the timer, so the expiry counts from the latest press.
    if (expiryTimer_) {
        services_.Timers.Cancel(*expiryTimer_);
    }
    const uint64_t epoch = contextEpoch_;
    // The callback holds only a weak reference to alive_, and checks it before using this, as the
    // timer may outlive the object.
    expiryTimer_ = services_.Timers.StartOnce(
        kPressExpiry, [this, token, epoch, alive = std::weak_ptr<bool>(alive_)] {
            if (!alive.expired()) {
                ExpirePicker(token, epoch);
            }
        });
}

// A timer set under an earlier run or context has no effect on the present one.
void InterfaceStyles::ExpirePicker(uint64_t token, uint64_t epoch) {
    if (token != 0 && token == pickerToken_ && epoch == contextEpoch_) {
        EndPicker("missing-release");
    }
}

bool InterfaceStyles::Release(uint64_t token, int32_t pointerId,
                              const std::vector<std::string>& hits) {
    if (token == 0 || token != pickerToken_) {
        return false;
    }
    const uint64_t epoch = contextEpoch_;
    // The first pressed candidate is copied because EndPicker clears pressCandidates_, and it is
    // needed again after that.
    const std::optional<std::string> first =
        pressCandidates_.empty() ? std::nullopt : std::optional<std::string>(pressCandidates_[0]);
    std::vector<std::string> picked;
    // Only ids under both press and release remain, in press order: a, b, c pressed and c, a
    // released gives a, c.
    for (const std::string& id : pressCandidates_) {
        if (Contains(hits, id) && PickerTargetAllowed(id)) {
            picked.push_back(id);
        }
    }
    const auto firstLive = [&] {
        if (!first || PickerProtectedTarget(*first)) {
            return false;
        }
        const auto binding = Find(*first);
        return binding && binding->Live();
    };
    // A missing target takes precedence over a mismatch. A release with no candidates from a press
    // therefore ends as "missing-target".
    const bool missing = !firstLive();
    // The first pressed candidate itself must be among the release hits. Pressing on a, b and
    // releasing on b alone is a mismatch, even though b is in picked.
    const bool matches =
        !missing && pressArmed_ && pressPointer_ == pointerId && Contains(hits, *first);
    EndPicker(matches ? "selected" : missing ? "missing-target" : "mismatched-release");
    if (!matches || lastPickerToken_ != token || PickerOpen() || contextEpoch_ != epoch ||
        !PickerTargetAllowed(*first)) {
        return false;
    }
    if (pickedHook_) {
        pickedHook_(picked);
    }
    return true;
}

// A protected id leaves the run open, whereas a target that is gone ends it. The same token and
// epoch checks as in ConfirmPicker precede delivery.
void InterfaceStyles::AccessiblePick(std::string_view id) {
    if (!PickerOpen() || PickerProtectedTarget(id)) {
        return;
    }
    const uint64_t token = pickerToken_;
    const uint64_t epoch = contextEpoch_;
    const auto binding = Find(id);
    const bool live = binding && binding->Live();
    EndPicker(live ? "accessibility-target" : "missing-target");
    if (live && lastPickerToken_ == token && !PickerOpen() && contextEpoch_ == epoch &&
        PickerTargetAllowed(id) && pickedHook_) {
        pickedHook_({std::string(id)});
    }
}

void InterfaceStyles::EndPicker(std::string_view reason) {
    // The reason is checked before the open test, so an unknown one throws even when no run is
    // open.
    if (!PickerTerminal::KnownReason(reason)) {
        throw std::invalid_argument("unknown pick run end reason: " + std::string(reason));
    }
    if (!PickerOpen()) {
        return;
    }
    // The token is cleared before any hook runs. A hook that calls EndPicker again then returns
    // early instead of ending the same run twice.
    const uint64_t token = std::exchange(pickerToken_, 0);
    if (expiryTimer_) {
        services_.Timers.Cancel(*expiryTimer_);
        expiryTimer_.reset();
    }
    pressCandidates_.clear();
    pressArmed_ = false;
    pressPointer_.reset();
    candidates_.clear();
    candidateIndex_ = 0;
    if (candidatesHook_) {
        candidatesHook_({}, 0);
    }
    if (terminalHook_) {
        terminalHook_(
            PickerTerminal(token, std::string(reason), services_.Clock.Now() * int64_t{1'000'000}));
    }
    // Listeners come last, after the state is reset and both hooks have run. A hook may have
    // opened a new run by then.
    PickerEnded.Raise();
}

}  // namespace daduz
