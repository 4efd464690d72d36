#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codes/HonestFile.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "datapanel/SourceCards.h"
#include "datapanel/SourcesChoice.h"

namespace daduz {

class UiBuilder;
class UiWindow;

// The modal dialog "Источники данных": the label's shop, file of marking codes and tables,
// one of them the main source. It writes nothing: it hands back an action key with the
// choice, and the chooser loop acts on it.
class SourcesDialog {
  public:
    // What the dialog reads; the window fills it from its data state and code store view.
    struct Inputs {
        // The data library's records, in library order; read again after a refresh or a
        // removal inside the dialog.
        std::function<std::vector<JsonValue>()> library;
        // Whether a data set holds a shop's goods, and its card.
        std::function<bool(const std::string& id)> isShop;
        std::function<SourceCards::Card(const JsonValue& record)> card;
        // The service of a shop's goods; empty for a table.
        std::function<std::string(const std::string& id)> serviceOf;
        std::function<std::string(const std::string& key)> marketTitle;
        // Whether the data set can be read (the main table).
        std::function<bool(const JsonValue& record)> readable;
        std::vector<SourcesChoice::Connection> connections;
        std::vector<HonestFile> codeFiles;
        // File id → (GTIN, free, total).
        std::map<std::string, std::vector<std::tuple<std::string, int32_t, int32_t>>> counts;
        // "Обновить" of a loaded shop, and "Удалить из программы" of an earlier table (true
        // when the user confirmed); each left empty leaves its button out.
        std::function<Task<void>(std::string id)> refreshMarket;
        std::function<Task<bool>(std::string id, UiWindow* owner)> removeSource;
        // Whether the marking-codes window can be opened; "＋ Загрузить коды" waits for it.
        bool codesWindow = false;
    };

    // Opens the dialog over `owner` and waits for it to close: the action ("cancel" when
    // closed any other way than by a button) with the choice made so far.
    static Task<SourcesChoice::State> Open(UiBuilder& builder, UiWindow& owner,
                                           SourcesChoice::State start, Inputs inputs);
};

}  // namespace daduz
