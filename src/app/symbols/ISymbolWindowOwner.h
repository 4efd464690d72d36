#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/Task.h"

namespace daduz {

class QtWindow;
class UiBuilder;

// The tie of a symbol window to the label that was open when it opened: the document and
// its load generation. Edits keep it; another label loaded, a new one, recovery or closing
// end it for good.
class ISymbolOrigin {
  public:
    virtual ~ISymbolOrigin() = default;
    virtual bool IsCurrent() const = 0;
    // Gives the canvas the keyboard focus while current.
    virtual void FocusEditor() const = 0;
    // Puts the picture on that label as one image edit, centred within 72 % of it; with
    // `minimumSize` a shorter side under 5 mm grows to 5 mm. Fails when the label went.
    virtual Task<void> Insert(std::vector<uint8_t> bytes, std::string mime, std::string name,
                              bool minimumSize) = 0;
};

// What the symbol window needs of the main window that opens it.
class ISymbolWindowOwner {
  public:
    virtual ~ISymbolWindowOwner() = default;
    virtual UiBuilder& Builder() = 0;
    virtual QtWindow& MainWindow() = 0;
    virtual std::string ProfileFolder() = 0;
    virtual std::unique_ptr<ISymbolOrigin> Origin() = 0;
    // The editor engine's change event; a token for Unsubscribe.
    virtual int64_t SubscribeChanged(std::function<void()> changed) = 0;
    virtual void UnsubscribeChanged(int64_t token) = 0;
};

}  // namespace daduz
