#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/windows/DialogFrame.h"

namespace daduz {

// What one footer button of a standard dialog does when clicked.
struct DialogButton {
    enum class Does {
        CloseWith,           // closes the window with Key
        CloseWithoutResult,  // closes it with no value
        CloseWithText,       // closes it with the name field's text (empty when none)
        Report,              // runs Dialogs::Report over the window; it stays open
        RunCancel,           // runs the progress dialog's cancel action; it stays open
    };
    DialogAction Action;
    Does Effect = Does::CloseWith;
    std::string Key;

    bool operator==(const DialogButton& other) const {
        return Action == other.Action && Effect == other.Effect && Key == other.Key;
    }
};

// The one-line name entry of a dialog.
struct NameEntryPlan {
    // The validator's message for a trimmed name, none when it accepts it.
    using Validator = std::function<std::optional<std::string>(std::string_view trimmed)>;

    std::string FieldId;
    std::string Label;
    std::string InitialText;
    int32_t MaximumLength = 0;  // 0: none
    Validator Validate;
    std::string Hint;
    bool EmptyAllowed = false;
};

// What a standard dialog shows, decided by the catalogue; the toolkit layer builds it and
// lays it out with DialogFrame::Compact.
struct DialogPlan {
    std::string Id;
    // The message body's icon kind ("error", "warning", "info"); none: no message body.
    std::optional<std::string> Kind;
    // The hidden label whose text the body splits (Dialogs::Split).
    std::string LabelId;
    std::string Text;
    // Technical details under the "Подробнее" link; empty: none.
    std::string Details;
    std::optional<NameEntryPlan> Entry;
    // A progress body: the status text (the window's message text) and a bar that
    // Dialogs::Count drives; the cancel button runs Cancel.
    bool Progress = false;
    std::function<void()> Cancel;
    // In footer (action) order.
    std::vector<DialogButton> Buttons;
    double MinimumContentWidth = 400;
    std::optional<std::vector<std::string>> LeftGroup;
    // Focused once open: a button, or the name field.
    std::optional<size_t> FocusButton;
    bool FocusField = false;

    std::vector<DialogAction> Actions() const {
        std::vector<DialogAction> actions;
        for (const DialogButton& button : Buttons)
            actions.push_back(button.Action);
        return actions;
    }
};

}  // namespace daduz
