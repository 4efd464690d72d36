#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/base/Task.h"
#include "core/json/Json.h"

class QLabel;

namespace daduz {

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
    };

    BarcodeValueWindow(UiBuilder& builder, JsonValue snapshot);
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
    QLabel* Preview() const { return preview_; }

  private:
    void Check();
    void Submit();

    UiBuilder& builder_;
    JsonValue snapshot_;
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    UField* value_ = nullptr;
    TokenText* error_ = nullptr;
    TokenText* parts_ = nullptr;
    QLabel* preview_ = nullptr;
    UButton* save_ = nullptr;
    UButton* template_ = nullptr;
    std::optional<JsonValue> candidate_;
    bool templateRequested_ = false;
};

}  // namespace daduz
