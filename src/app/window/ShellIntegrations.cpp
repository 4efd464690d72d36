/*
 * Makes the integrations and marking-codes windows behind the common CodeWindow interface and
 * hands their factories to CodeWindows. The two are linked: a shortage reported in the
 * integrations window leads to the marking-codes window through those same entry points. The
 * marking-codes window in turn receives the reprint history, put together from the drawing,
 * printing and pool functions here. The stored functions keep plain pointers to the builder and to
 * CodeWindows, so both must outlive the windows and factories made from them.
 */
#include "app/window/ShellIntegrations.h"

#include <stdexcept>

#include "app/data/CodeWindows.h"
#include "app/integrations/IntegrationsWindow.h"
#include "app/marking/HonestCodesWindow.h"
#include "app/output/ReprintWindow.h"
#include "core/culture/PrintClock.h"
#include "integrations/print/IntegrationDaduzPrint.h"
#include "marking/HonestPool.h"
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

// Adapts IntegrationsWindow to the calls CodeWindows makes; the window is a member, so it lives
// exactly as long as this holder.
class IntegrationsHeld : public CodeWindow {
  public:
    IntegrationsHeld(UiBuilder& builder, IntegrationsWindow::Shortage shortage)
        : window_(builder, IntegrationStatusStore::Default(), std::move(shortage)) {}
    UiWindow& Window() override { return window_.Window(); }
    Task<void> Open(UiWindow& owner) override { return window_.Open(owner); }
    Task<void> ConnectFor(std::string key) override {
        std::shared_ptr<IntegrationConnector> connector;
        // Just std::logic_error is absorbed here; any other exception from the lookup leaves
        // through the returned task. The connector is declared outside the block because it is
        // used after it.
        try {
            connector = Integrations::Find(key);
        } catch (const std::logic_error&) {
            // A key of a service this build does not have: nothing to connect.
            co_return;
        }
        Task<void> connecting = window_.Connect(std::move(connector));
        co_await std::move(connecting);
    }
    // The service key is fixed, so unlike ConnectFor the caller does not choose the service.
    Task<void> ConnectFresh() override { return window_.ConnectNew("ozon"); }
    void ShowShipmentsOf(const std::string& key, const std::string& kind) override {
        window_.ShowShipmentsOf(key, kind);
    }

  private:
    IntegrationsWindow window_;
};

}  // namespace

// The pool's printed codes for the reprint history, asked on a worker; none without a pool.
ReprintWindow::PoolFetch ShellIntegrations::PoolHistory() {
    // An empty function, not one that returns an empty view, tells the caller that there is no
    // pool. The test happens when PoolHistory is called, not when the fetch later runs.
    if (!HonestPool::Active()) return {};
    return []() -> Task<ReprintPoolView> {
        std::shared_ptr<HonestPool> pool = HonestPool::Default();
        // The worker's function holds its own shared pointer to the pool, which keeps the pool
        // alive until the reading is done.
        Task<ReprintPoolView> asking = Background([pool] {
            ReprintPoolView view;
            view.Pooled = true;
            try {
                // A default stop token has no source behind it, so this read is never asked to
                // stop early.
                for (const HonestPool::PrintedCode& code : pool->Printed(std::stop_token{})) {
                    // The values are matched by position, so their order must follow the members
                    // of ReprintPoolCode; the moment is filled in below.
                    ReprintPoolCode shared{code.Key, code.Gtin, code.Job, {}, code.Computer, code.Owner,
                                           code.OwnStation, code.Serial};
                    // Rounding down, not toward zero, keeps the remainder from going negative for
                    // moments before the epoch as well.
                    const auto seconds = std::chrono::floor<std::chrono::seconds>(code.At);
                    shared.At.Moment = PrintClock::LocalAt(seconds);
                    // The ticks left after the whole second are scaled by 10,000: a remainder of
                    // 250 gives 2,500,000. The product must fit 32 bits, which holds for a
                    // millisecond remainder of at most 999 (9,990,000).
                    shared.At.Fraction = static_cast<int32_t>((code.At - seconds).count() * 10'000);
                    view.Printed.push_back(std::move(shared));
                }
            } catch (const WorkspaceFailure&) {
                // The failure becomes a flag instead of an exception, and the steps below still
                // run, so the view carries the store's state and the station name even then.
                view.Failed = true;
            }
            const HonestCodeStore& store = pool->Store();
            view.Pooled = store.Pooled();
            // The salt is taken just when the snapshot exists and holds it as a string; otherwise
            // the view's initial value stays.
            if (const std::optional<JsonValue> section = store.PoolSnapshot())
                if (const JsonValue* salt = section->Find("salt"); salt && salt->IsString()) view.Salt = salt->AsString();
            view.Station = pool->Client().StationName();
            return view;
        });
        co_return co_await std::move(asking);
    };
}

std::function<Scene(const JsonValue& page, int32_t dots)> ShellIntegrations::ReprintScenes() {
    // Copies of the returned function share this one pool of shapers, and each call holds its
    // lease until its scene is built.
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

std::function<ReprintOutput::Context(UiWindow& owner)> ShellIntegrations::ReprintContexts(
    UiBuilder& builder) {
    // Dialogs and scene drawing are made once here and shared by the contexts the returned
    // function produces; the owner window is what differs from call to call.
    auto dialogs = std::make_shared<WindowPrintDialogs>(builder.Context());
    auto scenes = ReprintScenes();
    return [dialogs, scenes](UiWindow& owner) {
        ReprintOutput::Context output;
        output.CodeStore = Paths::At(ReprintDocs::kCodeStore);
        output.PrinterSettings = Paths::At(PrinterSettingsStore::kFile);
        // The context gets a plain pointer and does not own the dialogs. They are kept alive by
        // the returned function, so it must outlive the contexts it gives out.
        output.Ui.Dialogs = dialogs.get();
        output.Ui.Owner = &owner;
        output.LabelScene = scenes;
        // Reduces a page to the keys of its codes; the codes themselves are dropped.
        output.PageCodes = [](const JsonValue& page) {
            std::vector<std::string> keys;
            for (const auto& [key, code] : IntegrationDaduzPrint::PageCodes(page, true)) keys.push_back(key);
            return keys;
        };
        output.FitPage = [](const JsonValue& page, const DaduzPrinterProfile& profile) {
            return IntegrationDaduzPrint::FitPage(page, profile);
        };
        return output;
    };
}

std::function<Task<void>(UiWindow& owner)> ShellIntegrations::ReprintHistory(UiBuilder& builder) {
    std::function<ReprintOutput::Context(UiWindow&)> contexts = ReprintContexts(builder);
    UiBuilder* made = &builder;
    // A coroutine lambda's captures live in the function object and not in the coroutine, so that
    // object has to stay alive until the returned task is done. The owner is held by reference and
    // must last as long.
    return [made, contexts](UiWindow& owner) -> Task<void> {
        // Named before the await: GCC 12 destroys temporaries of a co_await expression twice.
        ReprintOutput::Context output = contexts(owner);
        // Asked for at each showing, so a pool that became active after the window was made is
        // still found.
        ReprintWindow::PoolFetch pool = PoolHistory();
        Task<void> showing = ReprintWindow::Show(*made, owner, std::move(output), std::move(pool));
        co_await std::move(showing);
    };
}

namespace {

// Adapts HonestCodesWindow in the same way and gives it the reprint history, which is created with
// the holder but asks for its context and pool just when shown.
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
            // The offer goes through ShowHonestCodes and does not make a window itself, so
            // CodeWindows stays in charge of the one it keeps. `from` is the window the offer was
            // accepted in.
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

// The factories ignore the window they are passed; a made window receives its owner later, in
// Open.
void ShellIntegrations::Install(UiBuilder& builder, CodeWindows& windows) {
    UiBuilder* made = &builder;
    CodeWindows* entries = &windows;
    windows.factories.integrations = [made, entries](UiWindow&) { return MakeIntegrations(*made, *entries); };
    windows.factories.honestCodes = [made](UiWindow&, std::function<void(const std::string&)> report) {
        return MakeHonestCodes(*made, std::move(report));
    };
}

}  // namespace daduz
