#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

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
        handlers_.emplace_hint(handlers_.end(), ++last_, std::move(handler));
        return last_;
    }
    // By token, so tens of thousands of list rows that come and go cost no more each.
    void Unsubscribe(Token token) { handlers_.erase(token); }
    void Raise(Args... args) const {
        const auto handlers = handlers_;
        for (const auto& [token, handler] : handlers) {
            handler(args...);
        }
    }
    size_t Size() const { return handlers_.size(); }

  private:
    // Tokens grow, so their order is the order of subscribing.
    std::map<Token, Handler> handlers_;
    Token last_ = 0;
};

}  // namespace daduz
