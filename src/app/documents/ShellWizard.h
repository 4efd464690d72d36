#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/templates/NewLabelWizardWindow.h"
#include "app/window/PraloShell.h"

namespace daduz {

class ShellDocuments;

// The main window's new-label wizard: "new" and "new-manual" open the direct form
// "Новая этикетка", "wizard" and "templates" the catalogue form "Шаблоны"; the chosen
// template opens as a new label, or resizes the open one in one undo step ("Применить")
// while it is still the label the wizard was opened over. The printers are read on a worker
// before the window is built. Interface thread only.
class ShellWizard final : public QObject, public IShellOutput, public INewLabelWizardOwner {
  public:
    static void Install(PraloShell::Extensions& extensions);
    static ShellWizard* Of(PraloShell& shell);

    ShellWizard(PraloShell& shell, ShellDocuments& documents);
    ~ShellWizard() override;

    // IShellOutput
    bool Handles(const std::string& commandId) const override;
    bool Can(const std::string& commandId) const override;
    Task<void> Run(std::string commandId) override;

    // INewLabelWizardOwner
    UiBuilder& WizardBuilder() override;
    TemplateLibrary& Templates() override;
    std::string MeasurementUnits() const override;
    bool LabelOpen() const override;
    std::string ProfileFolder() const override;
    void ShowStatusError(const std::string& message) override;
    DirectValues& Direct() override { return direct_; }

    // Opens the wizard and acts on its result.
    Task<void> NewDaduzWizard(bool direct);
    // A new unsaved label from a template object.
    Task<void> AddTemplateDocument(JsonValue record);
    NewLabelWizardWindow* Window() const { return window_.data(); }
    // Told when the window has been made, before it shows (checks follow it).
    std::function<void(NewLabelWizardWindow&)> WindowMade;

  private:
    struct Flows;
    PraloShell& shell_;
    ShellDocuments& documents_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    DirectValues direct_;
    bool opening_ = false;
    QPointer<NewLabelWizardWindow> window_;
};

}  // namespace daduz
