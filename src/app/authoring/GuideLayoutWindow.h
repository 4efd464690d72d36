#pragma once

#include <QColor>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/authoring/GuideDialog.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

class DialogWindow;
class FieldNote;
class InterfaceStyles;
class QtDialogWindow;
class UButton;
class UDaduz;
class UField;
class UiBuilder;
class UiWindow;

// The label outline drawn to scale, white with the theme's line colour, and the guides as
// one-pixel lines in their colour, clipped to the label.
class GuidePreview final : public TokenWidget {
  public:
    GuidePreview(InterfaceStyles& styles, double widthMM, double heightMM, QWidget* parent = nullptr);

    void Show(JsonValue guides, QColor color);
    const JsonValue& Guides() const { return guides_; }
    QColor GuideColor() const { return color_; }
    // The label's rectangle in the control; empty when the control is too small.
    QRectF LabelRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double width_, height_;
    JsonValue guides_ = JsonValue::MakeArray();
    QColor color_{0x2E, 0x7A, 0xF2};
};

// "Новый макет направляющих": margins, columns and rows in the display unit with a live
// preview; every number is checked as it is typed and "Создать" waits for a layout that
// fits and makes at least one guide.
class GuideLayoutWindow {
  public:
    static constexpr const char* kId = "guide-layout";
    static constexpr const char* kNoGuides = "Включите строки, столбцы или поля.";

    GuideLayoutWindow(UiBuilder& builder, double widthMM, double heightMM, std::string unit,
                      GuideColorEditor colors);
    ~GuideLayoutWindow();
    GuideLayoutWindow(const GuideLayoutWindow&) = delete;
    GuideLayoutWindow& operator=(const GuideLayoutWindow&) = delete;

    // The layout record with sizes in millimetres, or none when cancelled.
    Task<std::optional<JsonValue>> Show(UiWindow& owner);

    // For its tests.
    QtDialogWindow* Window() const { return window_; }
    UField* Field(const std::string& key) const { return fields_.at(key); }
    FieldNote* Note(const std::string& key) const { return notes_.at(key); }
    UButton* Toggle(const std::string& key) const { return toggles_.at(key); }
    UButton* Apply() const { return apply_; }
    UButton* ColorButton() const { return color_; }
    UDaduz* ErrorLine() const { return error_; }
    TokenText* Caption() const { return caption_; }
    GuidePreview* Preview() const { return preview_; }
    const JsonValue& Record() const { return record_; }

  private:
    QWidget* Form(UiBuilder& builder);
    void Flip(const std::string& key);
    void Refresh();
    void Submit();
    std::map<std::string, std::string, std::less<>> Texts() const;

    std::unique_ptr<DialogWindow> made_;
    QtDialogWindow* window_ = nullptr;
    double width_, height_;
    std::string unit_;
    GuideColorEditor colors_;
    JsonValue record_;
    std::shared_ptr<JsonValue> colorValue_;
    std::map<std::string, UField*> fields_;
    std::map<std::string, FieldNote*> notes_;
    std::map<std::string, UButton*> toggles_;
    GuidePreview* preview_ = nullptr;
    TokenText* caption_ = nullptr;
    UDaduz* error_ = nullptr;
    UButton* color_ = nullptr;
    UButton* apply_ = nullptr;
};

}  // namespace daduz
