#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <utility>

namespace daduz {

// Every event handler, slot, timer, paint and posted item of the interface runs inside this
// guard. Qt's own frames are not built to unwind, so a failure must never leave one of our
// handlers: it is caught here, handed to the program's fault capture and the loop goes on.
// Interface thread only.
class EventGuard {
  public:
    // Takes a caught failure; true when it was recorded. The program installs its fault
    // capture here; without one, or when it declines, the failure goes to the fault hook.
    using Handler = std::function<bool(const std::exception_ptr&)>;
    // Returns the previous handler.
    static Handler SetHandler(Handler handler);

    // Runs `body`; whatever it raises is caught and recorded. `where` names the place in a
    // few words ("paint", "timer") and must outlive the call.
    template <class F>
    static void Run(std::string_view where, F&& body) noexcept {
        try {
            std::forward<F>(body)();
        } catch (...) {
            Caught(std::current_exception(), where);
        }
    }

    // A slot or callback that runs `body` inside the guard; `where` must be a literal.
    template <class F>
    static auto Wrap(std::string_view where, F body) {
        return [where, body = std::move(body)](auto&&... args) mutable noexcept {
            Run(where, [&] { body(std::forward<decltype(args)>(args)...); });
        };
    }

    // Records a failure caught elsewhere; never throws.
    static void Caught(const std::exception_ptr& failure, std::string_view where) noexcept;
    // How many failures the guard caught in this process.
    static int64_t Count();
};

}  // namespace daduz
