#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "authoring/QrForm.h"
#include "barcode/BarcodeRecord.h"
#include "core/base/Task.h"

class QLabel;
class QPixmap;
class QVBoxLayout;
class QWidget;

namespace daduz {

class DialogWindow;
class QtDialogWindow;
class TokenText;
class UButton;
class UField;
class UiBuilder;
class UiWindow;

// "QR-код по шаблону": the templates on the left, the current template's fields in the
// middle and the QR code as it will look on the right; returns the built content.
class QrTemplateWindow {
  public:
    static constexpr const char* kId = "qr-template";
    static constexpr const char* kTitle = "QR-код по шаблону";
    // The symbol of a content, none when it does not fit into a QR code.
    using Encode = std::function<std::optional<BarcodeRecord>(const std::string& content)>;

    QrTemplateWindow(UiBuilder& builder, std::optional<std::string> content, std::string confirm,
                     Encode encode);
    ~QrTemplateWindow();
    QrTemplateWindow(const QrTemplateWindow&) = delete;
    QrTemplateWindow& operator=(const QrTemplateWindow&) = delete;

    Task<std::optional<std::string>> Show(UiWindow& owner);
    // The symbol black on white, fitted into w × h pixels and centred.
    static QPixmap Picture(const BarcodeRecord& symbol, int width, int height);
    static Task<std::optional<std::string>> Edit(UiBuilder& builder, UiWindow& owner,
                                                 std::optional<std::string> content,
                                                 std::string confirm, Encode encode);

    // For its tests.
    QtDialogWindow* Window() const { return window_; }
    UField* Field(const std::string& key) const;
    UButton* Template(const std::string& key) const;
    UButton* Confirm() const { return confirm_; }
    QLabel* Preview() const { return preview_; }
    TokenText* Payload() const { return payload_; }
    TokenText* Note(const std::string& key) const;
    const QrForm& Form() const { return form_; }

  private:
    void Redraw();
    void DrawPreview();
    void Mark();
    void Insert();

    UiBuilder& builder_;
    Encode encode_;
    std::optional<BarcodeRecord> symbol_;
    QrForm form_;
    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    TokenText* heading_ = nullptr;
    QLabel* preview_ = nullptr;
    TokenText* placeholder_ = nullptr;
    TokenText* overflow_ = nullptr;
    TokenText* payload_ = nullptr;
    UButton* confirm_ = nullptr;
    std::map<std::string, UButton*> templates_;
    std::map<std::string, UField*> fields_;
    std::map<std::string, TokenText*> notes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
