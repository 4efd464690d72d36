#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codes/FieldCounterStore.h"
#include "codes/HonestProduct.h"
#include "core/base/Task.h"
#include "core/json/Json.h"

namespace daduz {

class QtDialogWindow;
class UButton;
class UiBuilder;
class UiWindow;

// What the field dialogs are given by the window that opens them.
struct FieldDialogHost {
    UiBuilder& builder;
    UiWindow& owner;
    // The shared counter store; empty: the program's.
    std::function<FieldCounterStore()> counters;
    // The code store's products; empty: the program's store. A failure counts as none.
    std::function<std::vector<HonestProduct>()> products;
    // The kinds of the label's fields (empty without a label).
    std::function<std::vector<std::string>()> labelKinds;
    // After an existing counter's change was stored: the canvas shows the new number.
    std::function<void()> refreshCounterView;
    // After a dialog closed: the keyboard focus back on the label canvas.
    std::function<void()> focusCanvas;
    // Reprinting a spoiled coded label is there (its history window comes later).
    bool reprints = false;
    // Reprinting counter numbers is there.
    bool numberReprints = false;

    FieldCounterStore Counters() const;
    std::vector<HonestProduct> Products() const;
};

// The answer of every field dialog: none (cancelled or closed), the field, or one of
// {"switchKind": kind}, {"delete": true}, {"reprint": true}.
using FieldAnswer = std::optional<JsonValue>;

class FieldDialogs {
  public:
    static constexpr const char* kDateId = "field-settings";
    static constexpr const char* kCounterId = "field-counter";
    static constexpr const char* kColumnId = "field-column";
    static constexpr const char* kHonestId = "field-honest";

    // The dialog of the field's kind.
    static Task<FieldAnswer> FieldSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                           std::vector<std::string> others);
    static Task<FieldAnswer> DateSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                          std::vector<std::string> others);
    static Task<FieldAnswer> CounterSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                             std::vector<std::string> others);
    static Task<FieldAnswer> ColumnSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                            std::vector<std::string> others);
    static Task<FieldAnswer> HonestSettings(FieldDialogHost& host, JsonValue field, bool fresh,
                                            std::vector<std::string> others);
    // "Удалить поле": asks, then closes the dialog with {"delete": true}.
    static UButton* DeleteFieldButton(UiBuilder& builder, QtDialogWindow& window,
                                      const std::string& prefix, const JsonValue& field);
    // True when the next number may go from `current` to `number`: at once when it does
    // not go down, else the user's answer to "counter-back".
    static Task<bool> CounterBackAllowed(UiBuilder& builder, UiWindow& owner, JsonValue counter,
                                         int64_t number, int64_t current);
};

}  // namespace daduz
