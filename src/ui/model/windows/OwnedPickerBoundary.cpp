/*
 * Ties the pointer press that starts a pick to its release through a short list of origins. Press
 * records the current picker token and context epoch and passes the press on to the styles;
 * Release takes the matching origin out and passes the release on only while both values still
 * hold. PressAndSelect previews, presses and confirms in one call.
 */
#include "ui/model/windows/OwnedPickerBoundary.h"

#include <algorithm>

#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/text/UiTimers.h"

namespace daduz {

OwnedPickerBoundary::OwnedPickerBoundary(InterfaceStyles& styles, UiClock& clock, UiTimers& timers)
    : styles_(styles), clock_(clock), timers_(timers) {}

OwnedPickerBoundary::~OwnedPickerBoundary() = default;

void OwnedPickerBoundary::Drain() {
    const int64_t now = clock_.Now();
    // An origin exactly 1000 ms old is already gone: stored at 5000, it is kept at 5999 and
    // dropped at 6000.
    std::erase_if(origins_, [&](const Origin& o) { return now - o.At >= kOriginLifeMs; });
}

void OwnedPickerBoundary::Press(int32_t pointer, int32_t button, std::string_view window,
                                const std::vector<std::string>& candidates, uint64_t timestamp) {
    Drain();
    const uint64_t token = styles_.PickerToken();
    if (token == 0)
        return;
    // One origin per token: a further press under the same token is neither stored nor passed on.
    if (std::any_of(origins_.begin(), origins_.end(),
                    [&](const Origin& o) { return o.Token == token; }))
        return;
    while (origins_.size() > 1)
        origins_.erase(origins_.begin());
    origins_.push_back({token, styles_.ContextEpoch(), pointer, button, std::string(window),
                        clock_.Now(), timestamp});
    styles_.Press(token, pointer, candidates);
    // The timer may outlive this object; the weak pointer then fails to lock and no member is
    // touched.
    timers_.StartOnce(kOriginLifeMs, [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.lock())
            Drain();
    });
}

bool OwnedPickerBoundary::PressAndSelect(int32_t pointer, int32_t button, std::string_view window,
                                         const std::vector<std::string>& candidates,
                                         uint64_t timestamp) {
    const uint64_t token = styles_.PickerToken();
    if (token == 0 || InterfaceStyles::PickerProtectedWindow(window))
        return false;
    styles_.PreviewPicker(candidates);
    // If the preview changed the token, the press would be recorded for a different pick.
    if (styles_.PickerToken() != token)
        return false;
    Press(pointer, button, window, candidates, timestamp);
    return styles_.PickerToken() == token && styles_.ConfirmPicker();
}

bool OwnedPickerBoundary::Release(int32_t pointer, std::string_view window,
                                  const std::vector<std::string>& candidates, int32_t button,
                                  uint64_t timestamp) {
    Drain();
    auto chosen = origins_.end();
    for (auto it = origins_.begin(); it != origins_.end(); ++it) {
        if (it->Pointer != pointer || (button != 0 && it->Button != button))
            continue;
        if (timestamp != 0 && it->Timestamp != 0 && it->Timestamp > timestamp)
            continue;
        // The latest press not after the release wins: with presses stamped 100 and 200, a release
        // at 150 takes the first and one at 250 the second. Without a release time the oldest
        // match is taken.
        if (chosen == origins_.end()) {
            chosen = it;
            if (timestamp == 0)
                break;
        } else if (it->Timestamp > chosen->Timestamp) {
            chosen = it;
        }
    }
    if (chosen == origins_.end())
        return false;
    // Copied because the erase invalidates the iterator. The origin is used up even when the check
    // below fails, so a repeated release finds nothing.
    const Origin origin = *chosen;
    origins_.erase(chosen);
    if (origin.Token != styles_.PickerToken() || origin.Epoch != styles_.ContextEpoch())
        return false;
    // A release in another window than its press reaches the picker with no candidates.
    return styles_.Release(origin.Token, pointer,
                           origin.Window == window ? candidates : std::vector<std::string>{});
}

bool OwnedPickerBoundary::HasOrigin(int32_t pointer) {
    Drain();
    return std::any_of(origins_.begin(), origins_.end(),
                       [&](const Origin& o) { return o.Pointer == pointer; });
}

bool OwnedPickerBoundary::ConsumesRelease(int32_t pointer, std::string_view window) {
    // A recorded press claims its release even over a protected window; without one, an active
    // picker claims releases over the other windows only.
    return HasOrigin(pointer) ||
           (styles_.PickerToken() != 0 && !InterfaceStyles::PickerProtectedWindow(window));
}

}  // namespace daduz
