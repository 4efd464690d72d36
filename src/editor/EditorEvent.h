#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace daduz {

// A list of handlers raised in the order they subscribed. A handler may subscribe or
// unsubscribe others while the event runs; the change applies from the next raise.
template <class... Args>
class EditorEvent {
  public:
    using Handler = std::function<void(Args...)>;

    // A token for Unsubscribe.
    int64_t Subscribe(Handler handler) {
        handlers_.emplace_back(++last_, std::move(handler));
        return last_;
    }
    void Unsubscribe(int64_t token) {
        std::erase_if(handlers_, [&](const auto& h) { return h.first == token; });
    }
    void Raise(Args... args) const {
        const auto handlers = handlers_;
        for (const auto& [token, handler] : handlers) {
            handler(args...);
        }
    }
    size_t Size() const { return handlers_.size(); }

  private:
    std::vector<std::pair<int64_t, Handler>> handlers_;
    int64_t last_ = 0;
};

}  // namespace daduz
