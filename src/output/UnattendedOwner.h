#pragma once

#include <memory>

#include "output/IOutputOwner.h"
#include "output/PrintRun.h"

namespace daduz {

class PrintTimer;

// What the print road asks of a main window, for a print that has none (a copy on the
// console): no open label, the profile's data state, the program's default output
// settings, and dialog windows that are never shown (an unattended print asks quietly).
class UnattendedOwner final : public IOutputOwner {
  public:
    UnattendedOwner();
    ~UnattendedOwner() override;

    const JsonValue* OpenLabel() override { return nullptr; }
    std::string ChangeKey() override { return ""; }
    std::optional<std::string> SelectedId() override { return std::nullopt; }
    JsonValue PrepareSaveDraft() override;
    std::optional<std::string> DocumentFile() override { return std::nullopt; }
    std::optional<std::string> DocumentsFolder() override { return std::nullopt; }
    OutputScene::Builder SceneBuilder() override;
    std::shared_ptr<TextShaperPool> Shapers() override;
    OutputPreflight::Settings Preflight() override { return {}; }
    UiContext& Context() override;
    UiWindow& PrintOwner() override;
    Task<std::optional<ExportChoice::Result>> ChooseFormat(UiWindow&, std::string,
                                                           ExportChoice) override;
    Task<std::optional<std::string>> SavePanel(UiWindow&, std::string, std::optional<std::string>,
                                               std::string, std::string) override;
    Task<std::optional<std::string>> FolderPanel(UiWindow&, std::string) override;
    Task<std::optional<JsonValue>> EditValues(UiWindow&, std::string, std::string, JsonValue,
                                              FormFields,
                                              std::function<void(const JsonValue&)>) override;
    void SetStatus(const std::string&) override {}
    IOutputData& Data() override;
    OutputPreflight::Accepted* QueueWarnings() override { return nullptr; }
    OutputTables::Accepted* AcceptedTables() override { return nullptr; }
    void RefreshCounterView() override {}
    void ShowHonestCodes(UiWindow&) override {}

    // The print road over this owner; waits timed by `timer` (the system's when none).
    PrintRun::Context RunContext(PrintTimer* timer = nullptr);

  private:
    struct Held;
    std::unique_ptr<Held> held_;
};

}  // namespace daduz
