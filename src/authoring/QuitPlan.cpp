/*
 * Turns the window's flags and the desktop's requests into answers for the caller to carry out,
 * and walks the open documents before a quit. The gates and ForDesktop are pure decisions; only
 * ResolveAll runs anything, through the two steps it is given.
 */
#include "authoring/QuitPlan.h"

namespace daduz {

QuitGate QuitPlan::GateQuit(const QuitFlags& flags) {
    if (flags.Quitting || flags.Closed)
        return QuitGate::Ignore;
    return flags.Busy ? QuitGate::ShowBusy : QuitGate::Run;
}

QuitGate QuitPlan::GateClose(const QuitFlags& flags) {
    return flags.Busy || flags.Quitting || flags.Closed ? QuitGate::Ignore : QuitGate::Run;
}

DesktopAnswer QuitPlan::ForDesktop(DesktopRequest request, const QuitFlags& flags) {
    // Tested before the request kind, so a finished window lets even a signal through.
    if (flags.Closed)
        return DesktopAnswer::LetThrough;
    switch (request) {
        case DesktopRequest::SessionWithQuestions:
            // While busy the quit command says so itself; its questions come after.
            return flags.Quitting ? DesktopAnswer::AlreadyAsking : DesktopAnswer::QuitWithQuestions;
        case DesktopRequest::SessionWithoutQuestions:
            // Also while a quit asks: its question can no longer be answered.
            return DesktopAnswer::KeepForNextStart;
        case DesktopRequest::Signal:
            return DesktopAnswer::WriteAndEnd;
    }
    return DesktopAnswer::WriteAndEnd;
}

// A count of 4 with current 2 gives 2, 0, 1, 3. A current position out of range is ignored: 5 of 3
// gives 0, 1, 2.
std::vector<size_t> QuitPlan::ResolveOrder(size_t count, std::optional<size_t> current) {
    std::vector<size_t> order;
    order.reserve(count);
    if (current && *current < count)
        order.push_back(*current);
    for (size_t i = 0; i < count; ++i) {
        if (!current || i != *current)
            order.push_back(i);
    }
    return order;
}

// The steps are taken by value so that they live in the coroutine across its suspensions.
// Positions are fixed before the first step, so the tab list must keep its order while this runs.
Task<bool> QuitPlan::ResolveAll(size_t count, std::optional<size_t> current, Step switchTo,
                                Step canDiscard) {
    const std::vector<size_t> order = ResolveOrder(count, current);
    for (size_t index : order) {
        const bool switched = co_await switchTo(index);
        if (!switched)
            co_return false;
        const bool discard = co_await canDiscard(index);
        if (!discard)
            co_return false;
    }
    co_return true;
}

}  // namespace daduz
