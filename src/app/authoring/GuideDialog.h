#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "authoring/GuideRules.h"
#include "core/base/Task.h"
#include "core/json/Json.h"

class QWidget;

namespace daduz {

class DialogWindow;
class FieldNote;
class QtDialogWindow;
class UButton;
class UDaduz;
class UField;
class UiBuilder;
class UiWindow;

// How a colour is chosen: title, the colour to start from, the live preview of each change
// and the owner window; the chosen colour, or none when cancelled.
using GuideColorEditor = std::function<Task<std::optional<JsonValue>>(
    const std::string& title, const JsonValue& initial,
    const std::function<void(const JsonValue&)>& live, QWidget* owner)>;

// The "Цвет направляющих" button of the guide dialogs: a swatch of the colour it edits. Each
// colour the editor reports, live or final, is written into the colour and `changed` runs;
// a cancel writes back the colour it opened with, undoing the live preview. A button gone
// by the time the editor answers is left alone.
class GuideColorButton {
  public:
    static UButton* Make(UiBuilder& builder, const std::string& prefix,
                         std::shared_ptr<JsonValue> color, GuideColorEditor editor,
                         std::function<QWidget*()> owner, std::function<void()> changed);
    static void Paint(UButton& button, const JsonValue& color);
};

// The guide dialogs' frame: the body above a divider and the footer with id + ".cancel"
// "Отмена" and the primary, default id + ".apply", in the data-window chrome; the apply
// button.
UButton* GuideDialogFrame(UiBuilder& builder, QtDialogWindow& window, const std::string& id,
                          const std::string& title, QWidget* content, const std::string& apply,
                          std::function<void()> submit);

// The dialog that adds one guide or edits the selected one: orientation, position in the
// display unit and the colour of all guides. It works on its own copy of the draft.
class SingleGuideWindow {
  public:
    static constexpr const char* kId = "guide-dialog";

    SingleGuideWindow(UiBuilder& builder, bool edit, GuideRules::Draft draft, std::string unit,
                      GuideColorEditor colors);
    ~SingleGuideWindow();
    SingleGuideWindow(const SingleGuideWindow&) = delete;
    SingleGuideWindow& operator=(const SingleGuideWindow&) = delete;

    // The draft with its position in the display unit, or none when cancelled.
    Task<std::optional<GuideRules::Draft>> Show(UiWindow& owner);

    // For its tests.
    QtDialogWindow* Window() const { return window_; }
    UField* Position() const { return position_; }
    FieldNote* Note() const { return note_; }
    UDaduz* ErrorLine() const { return error_; }
    UButton* Apply() const { return apply_; }
    UButton* ColorButton() const { return color_; }
    QWidget* Orientation() const { return orientation_; }
    const GuideRules::Draft& Current() const { return draft_; }

  private:
    void Choose(const std::string& orientation);
    void Submit();

    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    GuideRules::Draft draft_;
    std::shared_ptr<JsonValue> colorValue_;
    std::string unit_;
    std::string shown_;
    QWidget* orientation_ = nullptr;
    UField* position_ = nullptr;
    FieldNote* note_ = nullptr;
    UDaduz* error_ = nullptr;
    UButton* color_ = nullptr;
    UButton* apply_ = nullptr;
    std::optional<GuideRules::Draft> result_;
};

}  // namespace daduz
