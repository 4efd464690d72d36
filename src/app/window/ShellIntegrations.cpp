#include "app/window/ShellIntegrations.h"

#include <stdexcept>

#include "app/data/CodeWindows.h"
#include "app/integrations/IntegrationsWindow.h"
#include "app/marking/HonestCodesWindow.h"
#include "app/output/ReprintWindow.h"
#include "app/printers/WindowPrintDialogs.h"
#include "codes/ReprintDocs.h"
#include "core/storage/Paths.h"
#include "core/document/CompleteValues.h"
#include "output/OutputScene.h"
#include "print/runs/PrinterSettingsStore.h"
#include "render/build/SceneBuilder.h"
#include "render/text/TextShaperPool.h"
#include "core/base/Task.h"
#include "integrations/registry/Integrations.h"
#include "output/OutputNumbering.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

class IntegrationsHeld : public CodeWindow {
  public:
    IntegrationsHeld(UiBuilder& builder, IntegrationsWindow::Shortage shortage)
        : window_(builder, IntegrationStatusStore::Default(), std::move(shortage)) {}
    UiWindow& Window() override { return window_.Window(); }
    Task<void> Open(UiWindow& owner) override { return window_.Open(owner); }
    Task<void> ConnectFor(std::string key) override {
        std::shared_ptr<IntegrationConnector> connector;
        try {
            connector = Integrations::Find(key);
        } catch (const std::logic_error&) {
            // A key of a service this build does not have: nothing to connect.
            co_return;
        }
        Task<void> connecting = window_.Connect(std::move(connector));
        co_await std::move(connecting);
    }
    Task<void> ConnectFresh() override { return window_.ConnectNew("ozon"); }
    void ShowShipmentsOf(const std::string& key, const std::string& kind) override {
        window_.ShowShipmentsOf(key, kind);
    }

  private:
    IntegrationsWindow window_;
};

}  // namespace

std::function<Scene(const JsonValue& page, int32_t dots)> ShellIntegrations::ReprintScenes() {
    auto shapers = std::make_shared<TextShaperPool>();
    return [shapers](const JsonValue& page, int32_t dots) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputScene::Build(page, dots, *shaper, [](const JsonValue& document, TextShaper& with) {
            // A snapshot read back is outside input.
            CompleteValues::Validate(document);
            return SceneBuilder().Build(document, &with);
        });
    };
}

std::function<Task<void>(UiWindow& owner)> ShellIntegrations::ReprintHistory(UiBuilder& builder) {
    auto dialogs = std::make_shared<WindowPrintDialogs>(builder.Context());
    auto scenes = ReprintScenes();
    UiBuilder* made = &builder;
    return [made, dialogs, scenes](UiWindow& owner) -> Task<void> {
        ReprintOutput::Context output;
        output.CodeStore = Paths::At(ReprintDocs::kCodeStore);
        output.PrinterSettings = Paths::At(PrinterSettingsStore::kFile);
        output.Ui.Dialogs = dialogs.get();
        output.Ui.Owner = &owner;
        output.LabelScene = scenes;
        co_await ReprintWindow::Show(*made, owner, std::move(output));
    };
}

namespace {

class HonestCodesHeld : public CodeWindow {
  public:
    HonestCodesHeld(UiBuilder& builder, std::function<void(const std::string&)> report)
        : window_(builder, HonestCodeStore(), ShellIntegrations::ReprintHistory(builder), std::move(report)) {}
    UiWindow& Window() override { return window_.Window(); }
    Task<void> Open(UiWindow& owner) override { return window_.Open(owner); }
    void SetNote(const std::string& note) override { window_.SetNote(note); }

  private:
    HonestCodesWindow window_;
};

}  // namespace

std::unique_ptr<CodeWindow> ShellIntegrations::MakeIntegrations(UiBuilder& builder, CodeWindows& windows) {
    UiBuilder* made = &builder;
    CodeWindows* entries = &windows;
    return std::make_unique<IntegrationsHeld>(
        builder, [made, entries](UiWindow& over, std::string message) -> Task<void> {
            Task<void> shown = OutputNumbering::ShowMarkShortage(
                FlowContext{}, made->Context(), over, std::move(message),
                [entries](UiWindow& from) { entries->ShowHonestCodes(from); });
            co_await std::move(shown);
        });
}

std::unique_ptr<CodeWindow> ShellIntegrations::MakeHonestCodes(
    UiBuilder& builder, std::function<void(const std::string&)> report) {
    return std::make_unique<HonestCodesHeld>(builder, std::move(report));
}

void ShellIntegrations::Install(UiBuilder& builder, CodeWindows& windows) {
    UiBuilder* made = &builder;
    CodeWindows* entries = &windows;
    windows.factories.integrations = [made, entries](UiWindow&) { return MakeIntegrations(*made, *entries); };
    windows.factories.honestCodes = [made](UiWindow&, std::function<void(const std::string&)> report) {
        return MakeHonestCodes(*made, std::move(report));
    };
}

}  // namespace daduz
