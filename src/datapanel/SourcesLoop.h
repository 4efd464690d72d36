#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "datapanel/SourcesChoice.h"

namespace daduz {

// The chooser loop around the sources dialog: it opens the dialog with the label's choice,
// runs the action the user asked for (connect a table, a Google sheet, a shop, load code
// files), reopens the dialog with the new source chosen, and stores the choice on "Готово".
// Nothing is stored on "Отмена" or when another label was opened meanwhile.
class SourcesLoop {
  public:
    // What the loop asks of the window that runs it.
    class Actions {
      public:
        virtual ~Actions() = default;
        // The open label's id; none without a label.
        virtual std::optional<std::string> LabelId() = 0;
        // The label's recorded choice: its main source (none when not chosen), its extra
        // sources and its code files.
        virtual std::string ChosenMain() = 0;
        virtual std::vector<std::string> Extra() = 0;
        virtual std::vector<std::string> LabelFiles() = 0;
        // The dialog over these values; its state holds the action and the choice.
        virtual Task<SourcesChoice::State> Dialog(SourcesChoice::State start) = 0;
        // The connect operations: the new data set's id, none when cancelled.
        virtual Task<std::optional<std::string>> ConnectTable() = 0;
        virtual Task<std::optional<std::string>> ConnectGoogle() = 0;
        virtual Task<std::optional<std::string>> ConnectShop(std::optional<std::string> sourceId,
                                                             std::string key, bool exactKey) = 0;
        // The saved connections' keys, and whether a key's load choice includes products.
        virtual std::vector<std::string> ConnectionKeys() = 0;
        virtual bool LoadsProducts(const std::string& key) = 0;
        // The integrations window, waiting for a fresh "ozon" cabinet to be connected.
        virtual Task<void> ConnectFresh() = 0;
        virtual Task<void> ShowIntegrationsFor(std::string key) = 0;
        // The ids of every loaded code file, and the marking-codes window awaited.
        virtual std::vector<std::string> AllCodeFiles() = 0;
        virtual Task<void> ShowHonestCodesAndWait() = 0;
        // Stores the choice; the failure text to show when it could not be saved
        // ("Выбор источников не сохранён: …"), and then nothing else is written.
        virtual std::optional<std::string> Store(const std::string& labelId, const std::string& main,
                                                 const std::vector<std::string>& extra,
                                                 const std::vector<std::string>& files) = 0;
        // After a stored choice: the panel follows; a failed store is shown.
        virtual void Stored() = 0;
        virtual void Failed(const std::string& text) = 0;
    };

    static Task<void> Run(Actions& actions, std::optional<std::string> preferred);

    // The connection first seen after `before` that a new shop may come from: a market's
    // key whose load choice includes products.
    static std::optional<std::string> FreshShop(const std::set<std::string>& before,
                                                const std::vector<std::string>& now,
                                                Actions& actions);
    // The chosen sources other than the main one, in the given order, each once.
    static std::vector<std::string> ExtraOf(const SourcesChoice::State& state,
                                            const std::vector<std::string>& order);
};

}  // namespace daduz
