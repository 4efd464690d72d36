#pragma once


#include <functional>
#include <optional>
#include <string>

#include "authoring/ColorCodes.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

class MyColorStore;
class PaletteSlider;
class ProductColorWheel;
class UButton;
class UDaduz;
class UField;
class UiBuilder;

// The colour popup "author-color": wheel, brightness and transparency, ready-made and saved
// colours and a colour code. The current colour is its one source of truth; each change is
// shown live to the caller, and only "Готово" hands a colour back. A top-level window
// over its owner whose close completes the caller's wait; no loop of its own runs.
class ColorPopup final : public QtWindow {
  public:
    using Live = std::function<void(const JsonValue&)>;

    ColorPopup(UiBuilder& builder, MyColorStore* store, const std::string& title,
               const JsonValue& initial, Live live, QWidget* parent = nullptr);
    ~ColorPopup() override;

    // Opens the popup beside the anchor (when given) at once; the task gives the chosen
    // colour, or none when it was cancelled, closed or destroyed with its owner. While one
    // is open another is not opened: that one is raised and the second call gives none.
    // The popup deletes itself once closed.
    static Task<std::optional<JsonValue>> Edit(UiBuilder& builder, MyColorStore* store,
                                               const std::string& title, const JsonValue& initial,
                                               Live live, QWidget* owner, QWidget* anchor);
    // The popup open now, if any.
    static ColorPopup* Open();
    // Brings the open popup to the front: whether there was one. Callers ask before they
    // start a live preview that the open popup's own would be undone by.
    static bool RaiseOpen();

    const Rgba& Current() const { return current_; }
    JsonValue Result() const { return ColorCodes::Value(current_); }

    ProductColorWheel* Wheel() const { return wheel_; }
    PaletteSlider* Brightness() const { return brightness_; }
    PaletteSlider* Transparency() const { return transparency_; }
    UField* Code() const { return code_; }
    UButton* SaveButton() const { return save_; }
    UButton* ApplyButton() const { return apply_; }
    UDaduz* ErrorLine() const { return error_; }
    QWidget* SavedPanel() const { return mine_; }
    // "Готово": the current colour is the result; "Отмена", Escape or closing: none.
    void Done();
    void Cancel() { close(); }
    const std::optional<JsonValue>& Chosen() const { return chosen_; }
    // A ready-made or saved colour was clicked.
    void Pick(const Rgba& color) { ApplyColor(color, nullptr); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void ApplyColor(const Rgba& color, QObject* source);
    void CodeTyped();
    void FillSaved();
    void RefreshSave();
    void Guarded(const std::function<void()>& change);

    UiBuilder& builder_;
    MyColorStore* store_;
    Live live_;
    Rgba current_;
    bool updating_ = false;
    bool ready_ = false;
    std::optional<JsonValue> chosen_;
    // Only a popup opened through Edit: its caller's wait.
    std::optional<CompletionSource<std::optional<JsonValue>>> result_;
    ProductColorWheel* wheel_ = nullptr;
    PaletteSlider* brightness_ = nullptr;
    PaletteSlider* transparency_ = nullptr;
    UDaduz* brightnessValue_ = nullptr;
    UDaduz* transparencyValue_ = nullptr;
    QWidget* chip_ = nullptr;
    UField* code_ = nullptr;
    UButton* codeToggle_ = nullptr;
    UButton* save_ = nullptr;
    UButton* apply_ = nullptr;
    UDaduz* error_ = nullptr;
    QWidget* mine_ = nullptr;
};

}  // namespace daduz
