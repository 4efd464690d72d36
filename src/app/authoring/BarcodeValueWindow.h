#pragma once

#include <memory>
#include <optional>
#include <string>

#include "authoring/BarcodeValueCheck.h"
#include "core/base/Task.h"
#include "core/json/Json.h"

class QLabel;
class QWidget;

namespace daduz {

class BarcodeSample;
class DialogWindow;
class QtDialogWindow;
class TokenText;
class UButton;
class UField;
class UiBuilder;
class UiWindow;

// "Изменить штрихкод": the value of one barcode checked as it is typed with the engine the
// print uses, its symbol, and for GS1 DataMatrix the readable parts.
class BarcodeValueWindow {
  public:
    static constexpr const char* kId = "barcode-value";
    static constexpr const char* kTitle = "Изменить штрихкод";

    struct Result {
        // The checked element with its new value and frame; none when cancelled.
        std::optional<JsonValue> Candidate;
        // "По шаблону" was pressed (QR codes only).
        bool Template = false;
        // Still shown as the variable's chip when it closed, with the counter's number.
        bool Bound = false;
        std::string CounterText;
    };

    // With a binding the value is shown as the variable's chip (a counter with the number
    // it starts from) until the user takes the variable out.
    BarcodeValueWindow(UiBuilder& builder, JsonValue snapshot,
                       std::optional<BarcodeValueCheck::Binding> binding = std::nullopt);
    ~BarcodeValueWindow();
    BarcodeValueWindow(const BarcodeValueWindow&) = delete;
    BarcodeValueWindow& operator=(const BarcodeValueWindow&) = delete;

    Task<Result> Show(UiWindow& owner);

    // For its tests.
    QtDialogWindow* Window() const { return window_; }
    UField* Value() const { return value_; }
    TokenText* Error() const { return error_; }
    TokenText* Parts() const { return parts_; }
    UButton* Save() const { return save_; }
    UButton* TemplateButton() const { return template_; }
    BarcodeSample* Preview() const { return preview_; }
    QWidget* Chip() const { return chip_; }
    QLabel* ChipText() const { return chipText_; }
    UField* Counter() const { return counter_; }
    UButton* Unbind() const { return unbind_; }
    // The value the preview symbol shows.
    std::string PreviewValue() const;

  private:
    void Check();
    void Submit();
    void TakeOutVariable();
    QWidget* MakeChip();

    UiBuilder& builder_;
    JsonValue snapshot_;
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    UField* value_ = nullptr;
    TokenText* error_ = nullptr;
    TokenText* parts_ = nullptr;
    BarcodeSample* preview_ = nullptr;
    UButton* save_ = nullptr;
    UButton* template_ = nullptr;
    std::optional<BarcodeValueCheck::Binding> binding_;
    bool bound_ = false;
    QWidget* chip_ = nullptr;
    QLabel* chipText_ = nullptr;
    UField* counter_ = nullptr;
    UButton* unbind_ = nullptr;
    std::optional<JsonValue> candidate_;
    std::optional<JsonValue> previewed_;
    bool templateRequested_ = false;
};

}  // namespace daduz
