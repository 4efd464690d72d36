#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"

namespace daduz {

// The flags that guard quitting and closing to the background against each other.
struct QuitFlags {
    bool Busy = false;          // an action or an edit runs
    bool Quitting = false;      // a quit or close flow runs
    bool Closed = false;        // the window was finished by a quit
    bool InBackground = false;  // closed to the background and hidden
};

enum class QuitGate { Run, ShowBusy, Ignore };

// The order and the gates of quitting over the open documents, whatever they are.
class QuitPlan {
  public:
    static constexpr const char* kBusy =
        "Программа занята. Дождитесь окончания операции и закройте её ещё раз.";
    static constexpr const char* kNoSession =
        "Невозможно сохранить сеанс для следующего запуска.";

    // "quit" and "quit-keep": busy shows the busy text unless a quit runs already.
    static QuitGate GateQuit(const QuitFlags& flags);
    // The window's close button: nothing at all while busy, quitting or closed.
    static QuitGate GateClose(const QuitFlags& flags);

    // Positions in the tab list: the current one first, then the others in tab order.
    static std::vector<size_t> ResolveOrder(size_t count, std::optional<size_t> current);

    // Switches to each document in that order and asks about its unsaved changes; false at
    // the first refusal of either (the documents stay open, none is closed here).
    using Step = std::function<Task<bool>(size_t)>;
    static Task<bool> ResolveAll(size_t count, std::optional<size_t> current, Step switchTo,
                                 Step canDiscard);
};

}  // namespace daduz
