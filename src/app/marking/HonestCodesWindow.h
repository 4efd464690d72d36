#pragma once

#include <functional>
#include <memory>
#include <string>

#include "codes/HonestCodeStore.h"
#include "core/base/Task.h"

namespace daduz {

class QtDialogWindow;
class UiBuilder;
class UiWindow;

// "Коды маркировки": the free and printed codes of one organisation per product, code files
// loaded and removed (also from the shared pool), codes taken from an order, products
// renamed. It holds no codes itself: every read and change goes to the store, read on
// workers; a change of the store by another window or process shows within 0.35 s.
class HonestCodesWindow {
  public:
    // The reprint history over the window; none: "Повторная печать" says it is not there yet.
    using Reprint = std::function<Task<void>(UiWindow& owner)>;
    // The owner's note about the last loaded file.
    using Note = std::function<void(const std::string& text)>;

    HonestCodesWindow(UiBuilder& builder, HonestCodeStore store, Reprint reprint, Note note);
    ~HonestCodesWindow();

    QtDialogWindow& Window() const;
    // Opens the window over `owner`; completes when it has closed.
    Task<void> Open(UiWindow& owner);
    // Shows the owner's note under the table (hidden while empty).
    void SetNote(const std::string& text);
    // Loads one code file as the file panel would hand it over.
    Task<void> LoadPath(std::string path);
    // Refreshes now; completes once the display shows the store.
    Task<void> Refresh();
    // Store reads so far (the watch reads none while nothing changed).
    int64_t StoreReads() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace daduz
