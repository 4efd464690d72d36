#include "app/AppHost.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/ConsoleAutomation.h"
#include "app/PoolPasses.h"
#include "app/QtInterfaceLoop.h"
#include "app/support/MakerServerSettings.h"
#include "app/shell/HeadlessInterface.h"
#include "app/shell/ProgramState.h"
#include "app/updates/ProgramUpdates.h"
#include "app/updates/UpdateSettings.h"
#include "codes/CodeVault.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/base/ProgramFolder.h"
#include "core/culture/R.h"
#include "core/storage/InstanceLock.h"
#include "core/storage/Paths.h"
#include "data/GoogleSheetFile.h"
#include "marking/HonestPool.h"
#include "output/PrintJobResume.h"
#include "print/automation/AutoPrintCommand.h"
#include "templates/SymbolCatalog.h"
#include "templates/TemplateResources.h"
#include "ui/model/appearance/UiReferenceTables.h"
#include "ui/model/icons/VectorIcons.h"

namespace daduz {

int AppHost::RunPrintClient(const std::vector<std::string>& args) {
    // With no copy running the client starts one, whose main window serves the request.
    return AutoPrintCommand::Run(args);
}

// The interface resources are checked with the icons, in the start-up block whose failure
// shows the start-up error window: a damaged appearance resource, icon, built-in symbol or
// template resource stops the start here instead of failing inside every paint or window.
void AppHost::ValidateIcons() {
    VectorIcons::ValidateResources();
    UiReferenceTables::Check();
    SymbolCatalog::CheckResources();
    TemplateResources::Check(ProgramFolder::Resources());
}

void AppHost::CopyKey(const std::string& source, const std::string& final,
                      const std::string& target) {
    CodeVault::CopyKey(source, final, target);
}

namespace {

// The interface loop as it is, but the update check starts once the main window is open.
class UpdatingLoop final : public InterfaceLoop {
  public:
    explicit UpdatingLoop(InterfaceLoop& inner) : inner_(inner) {
        ProgramUpdates::Configure(ProgramUpdates::Environment::Standard(
            inner.Queue(), UpdateSettings::Load(ProgramFolder::Resources().string())));
    }
    Executor& Queue() override { return inner_.Queue(); }
    void Run(const std::function<bool()>& done) override {
        Executor::Scope scope(inner_.Queue());
        inner_.Run(done);
    }
    void Stop() override { inner_.Stop(); }
    void ShowMainWindow(std::function<void()> closed) override {
        inner_.ShowMainWindow(std::move(closed));
        ProgramUpdates::CheckAtStart();
    }
    void BringMainWindowToFront() override { inner_.BringMainWindowToFront(); }
    void EndBySignal(std::function<void()> ended) override { inner_.EndBySignal(std::move(ended)); }
    void ShowStart() override { inner_.ShowStart(); }
    void OpenPath(const std::string& path, std::function<void(std::exception_ptr)> done) override {
        inner_.OpenPath(path, std::move(done));
    }
    bool ShowFailure(const std::string& message, const std::string& details) override {
        return inner_.ShowFailure(message, details);
    }
    bool ShowStartupError(const StartupErrorForm& form, const std::string& code,
                          std::function<void()> closed) override {
        return inner_.ShowStartupError(form, code, std::move(closed));
    }
    std::unique_ptr<StartupDialogView> DialogView(const std::string& title, const std::string& tag,
                                                  std::function<void()> closed) override {
        return inner_.DialogView(title, tag, std::move(closed));
    }

  private:
    InterfaceLoop& inner_;
};

}  // namespace

int AppHost::RunInterface(PraloApp& app) {
    // A copy killed while it connected a Google sheet left the downloaded copy of the
    // user's table behind; one no running copy holds goes now.
    try {
        GoogleSheetFile::SweepUnheld(Paths::At("runtime/profile"));
    } catch (const std::exception&) {
        // No data root yet: nothing was left in it either.
    }
    // The maker's server settings of reports and feedback are read once, now: a refused file
    // leaves its fault record at start and turns sending off for the whole run.
    const MakerServerSettings& maker = MakerServerSettings::Current();
    const auto run = [&](InterfaceLoop& loop) {
        // Without the maker's server the pool is never asked and the store stays local.
        std::optional<PoolPasses> passes;
        if (!maker.Api.empty()) {
            WorkspaceClient::Configure(WorkspaceService{maker.Api, maker.Trust});
            HonestPool::UseAsNumberingPool();
            passes.emplace(loop.Queue());
        }
        return HeadlessInterface().Run(app, loop);
    };
    if (!QtInterfaceLoop::DisplayAvailable()) {
        UpdatingLoop loop(InterfaceLoop::Headless());
        // No one is asked about unfinished print jobs here, but what a vanished run left
        // (killed, the machine off) is settled as the window's start settles it: its marking
        // codes by the attempt it recorded, so that the next order finds the rest free. Only
        // the copy that holds the data root does it: one that failed to start, or handed its
        // work to the running copy, touches no export or job another copy may be running.
        if (!ProgramState::StartupFailure() && InstanceLock::Held()) try {
            PrintJobResume::Context context;
            context.CodeStore = Paths::At(ReprintDocs::kCodeStore);
            const PrintJobResume::Start start = PrintJobResume::Read(context);
            PrintJobResume::OfferInterruptedExports(context);
            PrintJobResume::SettleOrphans(context, start);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", R::Line(e).c_str());
        }
        // Without a display the console loop serves the client's requests and the watched
        // folder itself.
        ConsoleAutomation automation(loop.Queue());
        return run(loop);
    }
    QtInterfaceLoop qt;
    UpdatingLoop loop(qt);
    return run(loop);
}

void AppHost::AfterExit() { ProgramUpdates::AfterExit(); }

}  // namespace daduz
