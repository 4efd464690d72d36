#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "templates/NewLabelWizard.h"
#include "templates/WizardPrinters.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

class FieldNote;
class HoverRow;
class TemplateLibrary;
class UButton;
class UField;
class UiBuilder;

// What the new-label wizard asks of the main window that owns it.
class INewLabelWizardOwner {
  public:
    virtual ~INewLabelWizardOwner() = default;
    virtual UiBuilder& WizardBuilder() = 0;
    virtual TemplateLibrary& Templates() = 0;
    // "mm", "cm" or "in".
    virtual std::string MeasurementUnits() const = 0;
    virtual bool LabelOpen() const = 0;
    virtual std::string ProfileFolder() const = 0;
    // A failure the wizard goes on after, for the main window's status line.
    virtual void ShowStatusError(const std::string& message) = 0;
    // The direct form's values, kept by the main window for the run.
    struct DirectValues {
        std::string Shape = "roundedRectangle";
        double Width = 58;
        double Height = 40;
        double Radius = 1.5;
    };
    virtual DirectValues& Direct() = 0;
};

// The outline of a size in the 48 × 48 thumbnail of a size row.
class PaperThumb final : public TokenWidget {
  public:
    PaperThumb(InterfaceStyles& styles, std::string shape, double width, double height, double box);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string shape_;
    double width_;
    double height_;
    double box_;
};

// The large schematic picture of one label.
class DaduzPreview final : public TokenWidget {
  public:
    DaduzPreview(InterfaceStyles& styles, std::string shape, double width, double height,
                 double radius);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string shape_;
    double width_;
    double height_;
    double radius_;
};

// The large schematic picture of a sheet of labels.
class SheetPreview final : public TokenWidget {
  public:
    SheetPreview(InterfaceStyles& styles, JsonValue sheet, double radius);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    JsonValue sheet_;
    double radius_;
};

// The new-label wizard ("new-label-wizard"): the catalogue form "Шаблоны" (media, size
// groups, sizes with stars and turns, the custom roll and sheet forms, saved sizes and their
// categories) or the direct form "Новая этикетка" (printer, orientation, shape, size). Its
// result is the template object of the choice, with "$apply" set for "Применить".
// Interface thread only.
class NewLabelWizardWindow final : public QtWindow {
  public:
    static constexpr const char* kId = "new-label-wizard";
    static constexpr const char* kCatalogueTitle = "Шаблоны";
    static constexpr const char* kDirectTitle = "Новая этикетка";
    static constexpr const char* kNotSaved = "Шаблон не сохранён: ";
    // A change the library's own files refuse (a FIFO or an unreadable file in place of
    // its index), followed by the reason.
    static constexpr const char* kLibraryLocked = "Личная библиотека не изменяется: ";

    NewLabelWizardWindow(INewLabelWizardOwner& owner, bool direct,
                         std::vector<WizardPrinter> printers,
                         const std::optional<std::string>& lastPrinter);
    ~NewLabelWizardWindow() override;

    // Shows the window over `over`; `made` sees it before it is shown.
    static Task<std::optional<JsonValue>> Choose(
        INewLabelWizardOwner& owner, UiWindow& over, bool direct,
        std::vector<WizardPrinter> printers, std::optional<std::string> lastPrinter,
        std::function<void(NewLabelWizardWindow&)> made = {});

    // For the owner and for checks.
    const WizardState& State() const { return state_; }
    const WizardPrinter& Printer() const { return printer_; }
    const std::vector<WizardPrinter>& Printers() const { return printers_; }
    UButton* CreateButton() const { return create_; }
    UButton* ApplyButton() const { return apply_; }
    UField* FieldOf(const std::string& key) const;
    std::string Note() const { return note_; }
    std::optional<JsonValue> Current() const;
    std::vector<std::string> GroupIds() const { return groupIds_; }

    // The operations of the window, as its controls run them.
    void Redraw();
    void ChooseMedia(const std::string& media);
    void ChooseGroup(const std::string& id);
    void ChooseSize(size_t index);
    void ChooseShape(const std::string& shape);
    void ToggleStar(const WizardSize& size);
    void CreateNow();
    void ApplyNow();

  private:
    using Alive = std::shared_ptr<bool>;
    struct Flows {
        static Task<void> EditCategory(NewLabelWizardWindow& w, Alive alive,
                                       std::optional<std::string> id);
        static Task<void> DeleteCategory(NewLabelWizardWindow& w, Alive alive, std::string id,
                                         std::string name);
        static Task<void> Rename(NewLabelWizardWindow& w, Alive alive, JsonValue saved);
        static Task<void> Delete(NewLabelWizardWindow& w, Alive alive, JsonValue saved);
        static Task<void> Nothing();
    };

    void BuildContent();
    QWidget* TopBar();
    QWidget* Sizes();
    QWidget* GroupList(const std::vector<SizeGroup>& groups);
    QWidget* GroupRow(const std::string& id, const std::string& title, std::optional<size_t> count);
    QWidget* SizeList(const SizeGroup* group);
    QWidget* SizeRow(const WizardSize& size, size_t index);
    QWidget* CustomForm();
    QWidget* SheetForm();
    QWidget* SaveSection(const std::string& form, const std::string& placeholder);
    QWidget* NumberRow(const std::string& key, const std::string& caption, const std::string& text,
                       bool length);
    QWidget* OrientationControl();
    void Preview();
    QWidget* PreviewOf(const JsonValue& templ);
    void Check();
    void SetButtons();
    void SaveToMySizes(const JsonValue& templ);
    void EditSaved(const JsonValue& saved);
    void SaveEdited();
    void OpenSizeMenu(QWidget* anchor, const JsonValue& saved);
    void OpenCategoryMenu(QWidget* anchor, const std::string& id, const std::string& name);
    void Inside(std::function<Task<void>()> work);
    std::vector<JsonValue> CategoryRows() const;
    std::vector<SizeGroup> Groups() const;
    bool Usable() const;

    INewLabelWizardOwner& owner_;
    UiBuilder& builder_;
    TemplateLibrary& library_;
    Alive alive_ = std::make_shared<bool>(true);
    bool closed_ = false;
    std::vector<JsonValue> builtins_;
    std::vector<WizardPrinter> printers_;
    WizardPrinter printer_;
    WizardState state_;
    std::string note_;
    std::vector<std::string> groupIds_;

    struct ShownSize {
        QPointer<HoverRow> Row;
        QPointer<TokenText> Text;
        WizardSize Size;
    };
    std::vector<ShownSize> sizeRows_;
    std::map<std::string, QPointer<UField>> fields_;
    std::map<std::string, std::string> given_;
    // Set while Check writes a circle's height field from its width.
    bool mirroring_ = false;

    UButton* create_ = nullptr;
    UButton* apply_ = nullptr;
    QPointer<UButton> keep_;
    QPointer<UButton> saveCheck_;
    QPointer<FieldNote> noteView_;
    QPointer<QWidget> orientationHost_;
    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<QWidget> previewHolder_;
};

}  // namespace daduz
