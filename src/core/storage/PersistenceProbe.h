#pragma once

#include <functional>
#include <string_view>

namespace daduz {

// Named points of the save algorithms ("private.pre-replace", "document.leased", ...).
// Nothing listens in the program; tests install a listener to strike at a given point.
class PersistenceProbe {
  public:
    using Listener = std::function<void(std::string_view step, std::string_view path)>;

    static void At(std::string_view step, std::string_view path);
    // For tests only; an empty listener removes it. Not for use while saves run.
    static void SetListenerForTesting(Listener listener);
};

}  // namespace daduz
