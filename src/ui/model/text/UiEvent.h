#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace daduz {

// Handlers raised in the order they subscribed. A handler may subscribe or unsubscribe
// others while the event runs; the change applies from the next raise. Interface thread
// only.
template <class... Args>
class UiEvent {
  public:
    using Handler = std::function<void(Args...)>;
    using Token = uint64_t;

    Token Subscribe(Handler handler) {
        handlers_.emplace_back(++last_, std::move(handler));
        return last_;
    }
    void Unsubscribe(Token token) {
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
    std::vector<std::pair<Token, Handler>> handlers_;
    Token last_ = 0;
};

}  // namespace daduz
