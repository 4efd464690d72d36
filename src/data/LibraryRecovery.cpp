/*
 * Offers and carries out the return to a previous copy of the data library. AskLibraryRecovery
 * decides when to prompt, and sees the window only through the callbacks in Loop; RecoverLibrary
 * does the restore once the user agrees.
 */
#include "data/LibraryRecovery.h"

#include "core/base/Errors.h"
#include "data/DataWindowState.h"

namespace daduz {

const char LibraryRecovery::kRestored[] = "Список таблиц восстановлен";
const char LibraryRecovery::kTitle[] = "Список таблиц повреждён";
const char LibraryRecovery::kQuestion[] = "Восстановить список таблиц из резервной копии?";
const char LibraryRecovery::kDamagedWithCopy[] =
    "Список таблиц повреждён. Нажмите «Восстановить», чтобы открыть резервную копию.";
const char LibraryRecovery::kDamagedNoCopy[] =
    "Список таблиц повреждён. Резервной копии нет. Для восстановления обратитесь в поддержку.";

bool LibraryRecovery::LibraryCanRecover(DataWindowState& state) {
    try {
        const ManagedStore& store = state.Library().Store();
        // Without a load error the previous items are not asked for; an exception from either call
        // counts as nothing to recover.
        return store.LoadError().has_value() && !store.PreviousItems().empty();
    } catch (const std::exception&) {
        return false;
    }
}

Task<bool> LibraryRecovery::RecoverLibrary(DataWindowState& state,
                                           std::function<Task<bool>()> askUser) {
    const bool yes = co_await askUser();
    if (!yes) {
        state.RebuildPanel();
        co_return false;
    }
    // The restore comes first: if it throws, the caches and the panel stay as they were. Both
    // caches are dropped before the panel is rebuilt, so it is not drawn from the damaged state.
    state.Library().Store().RecoverPrevious();
    state.Library().ResetCache();
    state.ClearReadCache();
    state.RebuildPanel();
    state.Message(kRestored);
    co_return true;
}

std::optional<LibraryRecovery::Row> LibraryRecovery::LibraryDamagedRow(DataWindowState& state) {
    std::optional<std::string> problem;
    try {
        problem = state.Library().Store().LoadError();
    } catch (const std::exception& e) {
        // Only the presence of a problem matters below; its text is not shown.
        problem = e.what();
    }
    if (!problem)
        return std::nullopt;
    if (LibraryCanRecover(state))
        return Row{kDamagedWithCopy, true};
    return Row{kDamagedNoCopy, false};
}

Task<int> LibraryRecovery::AskLibraryRecovery(Loop loop) {
    int prompts = 0;
    if (!loop.canRecover())
        co_return prompts;
    for (int attempts = 0; attempts < kAttempts && loop.canRecover(); ++attempts) {
        co_await loop.wait(kWait);
        // A second in which no prompt may be shown still uses up one of the attempts.
        if (!loop.mayPrompt())
            continue;
        const auto shown = loop.now();
        bool answered = false;
        ++prompts;
        try {
            answered = co_await loop.prompt();
        } catch (const OperationCancelled&) {
            // Cancellation ends the loop, while other failures count as a "no".
            throw;
        } catch (const std::exception&) {
            answered = false;
        }
        // A "no" after 300 ms leads to another prompt a second later; one after 2 s ends the loop.
        if (answered || loop.now() - shown > kQuickAnswer)
            break;
    }
    co_return prompts;
}

}  // namespace daduz
