/*
 * Drives the sources dialog as a coroutine: show it, carry out the action it returns, then show it
 * again with the result added to the choice. The choice lives in one local State that passes
 * through each round, and nothing reaches the label until the "done" action calls Store. All
 * outside work goes through Actions, which is held by reference and so must outlive the task
 * returned by Run.
 */
#include "datapanel/SourcesLoop.h"

#include <algorithm>

namespace daduz {

namespace {

// Gives Run a task to await when an action connects no source, so that all branches can share one
// co_await.
Task<std::optional<std::string>> NoSource() { co_return std::nullopt; }

}  // namespace

std::optional<std::string> SourcesLoop::FreshShop(const std::set<std::string>& before,
                                                  const std::vector<std::string>& now,
                                                  Actions& actions) {
    // The order of `now` decides when several keys are new. The market is the part before '~', or
    // the whole key without one, and LoadsProducts is asked only about new keys of the three
    // markets.
    for (const std::string& key : now) {
        if (before.contains(key))
            continue;
        const std::string market = key.substr(0, key.find('~'));
        if (market != "ozon" && market != "wildberries" && market != "yandex-market")
            continue;
        if (actions.LoadsProducts(key))
            return key;
    }
    return std::nullopt;
}

std::vector<std::string> SourcesLoop::ExtraOf(const SourcesChoice::State& state,
                                              const std::vector<std::string>& order) {
    std::vector<std::string> extra;
    const auto take = [&](const std::string& id) {
        if (id != state.Main && state.Chosen.contains(id) &&
            std::find(extra.begin(), extra.end(), id) == extra.end())
            extra.push_back(id);
    };
    // Ids from `order` come first and the remaining chosen ones follow in the set's sorted order.
    // With main a, chosen a, b, c, d and order d, b, the result is d, b, c.
    for (const std::string& id : order)
        take(id);
    for (const std::string& id : state.Chosen)
        take(id);
    return extra;
}

Task<void> SourcesLoop::Run(Actions& actions, std::optional<std::string> preferred) {
    const std::optional<std::string> labelId = actions.LabelId();
    if (!labelId)
        co_return;
    SourcesChoice::State state;
    state.Main = preferred ? *preferred : actions.ChosenMain();
    if (!state.Main.empty())
        state.Chosen.insert(state.Main);
    // Kept as a list for ExtraOf, since the set of chosen ids loses the recorded order.
    const std::vector<std::string> recordedExtra = actions.Extra();
    for (const std::string& id : recordedExtra)
        state.Chosen.insert(id);
    for (const std::string& id : actions.LabelFiles())
        state.Files.insert(id);

    for (;;) {
        // Reset on each round, so a dialog that returns the state with its action untouched ends
        // the loop instead of repeating the last action.
        state.Action = "cancel";
        // Every awaited task is named first: temporaries inside an awaited expression are
        // destroyed twice by this compiler's coroutines.
        Task<SourcesChoice::State> dialog = actions.Dialog(state);
        SourcesChoice::State result = co_await std::move(dialog);
        // Another label now, or none: its choice is not this one's to change.
        const std::optional<std::string> now = actions.LabelId();
        // The label is compared after the wait, as it may have changed while the dialog was open.
        // Nothing is awaited between this check and Store.
        if (result.Action == "cancel" || !now || *now != *labelId)
            co_return;
        state = std::move(result);
        const std::string action = state.Action;

        if (action == "done") {
            const std::vector<std::string> files(state.Files.begin(), state.Files.end());
            if (const std::optional<std::string> failed =
                    actions.Store(*labelId, state.Main, ExtraOf(state, recordedExtra), files)) {
                actions.Failed(*failed);
                co_return;
            }
            actions.Stored();
            co_return;
        }

        std::optional<std::string> added;
        Task<std::optional<std::string>> connecting = NoSource();
        if (action == "table") {
            connecting = actions.ConnectTable();
        } else if (action == "google") {
            connecting = actions.ConnectGoogle();
        } else if (action.starts_with("shop:")) {
            // The number is the length of the prefix: "shop:ozon~2" passes on "ozon~2". "fields:"
            // and "honest:" below are cut at 7 in the same way.
            connecting = actions.ConnectShop(std::nullopt, action.substr(5), true);
        } else if (action.starts_with("fields:")) {
            connecting = actions.ConnectShop(action.substr(7), "ozon", false);
        } else if (action == "connect") {
            const std::vector<std::string> keys = actions.ConnectionKeys();
            // Taken before the window opens; FreshShop finds the new connection by comparing the
            // keys from before and after.
            const std::set<std::string> before(keys.begin(), keys.end());
            Task<void> window = actions.ConnectFresh();
            co_await std::move(window);
            if (const std::optional<std::string> key = FreshShop(before, actions.ConnectionKeys(), actions))
                connecting = actions.ConnectShop(std::nullopt, *key, true);
        } else if (action.starts_with("honest:")) {
            Task<void> window = actions.ShowIntegrationsFor(action.substr(7));
            co_await std::move(window);
        } else if (action == "codes") {
            const std::vector<std::string> all = actions.AllCodeFiles();
            const std::set<std::string> before(all.begin(), all.end());
            Task<void> window = actions.ShowHonestCodesAndWait();
            co_await std::move(window);
            // Files that appeared while the window was open are added to those already chosen.
            for (const std::string& id : actions.AllCodeFiles())
                if (!before.contains(id))
                    state.Files.insert(id);
        }
        added = co_await std::move(connecting);
        if (added) {
            state.Chosen.insert(*added);
            // A newly connected table or Google sheet becomes main at once; a shop does so only
            // when there is no main.
            if (state.Main.empty() || action == "table" || action == "google")
                state.Main = *added;
        }
    }
}

}  // namespace daduz
