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

// The desktop's own request to end the program: the session manager at a logout or
// shutdown, with or without leave to ask the user, or SIGTERM.
enum class DesktopRequest { SessionWithQuestions, SessionWithoutQuestions, Signal };

// What the program does about it.
enum class DesktopAnswer {
    // The desktop's end is refused; the quit command runs instead, with its questions.
    QuitWithQuestions,
    // A quit asks already: the desktop's end is refused again, nothing more is asked.
    AlreadyAsking,
    // Nobody can be asked: the tabs go to the recovery copy at once and are marked kept for
    // the next start, which brings them back without a question; the desktop ends it.
    KeepForNextStart,
    // The tabs go to the recovery copy, a running save is let finish, then the program
    // ends; the next start asks about them, as after any end that was not a quit.
    WriteAndEnd,
    // The window was finished by a quit: nothing is left to keep.
    LetThrough,
};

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

    // The desktop's request as the flags find the window.
    static DesktopAnswer ForDesktop(DesktopRequest request, const QuitFlags& flags);

    // Positions in the tab list: the current one first, then the others in tab order.
    static std::vector<size_t> ResolveOrder(size_t count, std::optional<size_t> current);

    // Switches to each document in that order and asks about its unsaved changes; false at
    // the first refusal of either (the documents stay open, none is closed here).
    using Step = std::function<Task<bool>(size_t)>;
    static Task<bool> ResolveAll(size_t count, std::optional<size_t> current, Step switchTo,
                                 Step canDiscard);
};

}  // namespace daduz
