#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/culture/PrintMoment.h"

namespace daduz {

// The decisions of the label sources dialog without a toolkit: which connections it lists
// and how, the texts of its rows, and what a click on a row does to the choice. The dialog
// writes nothing; it hands the choice and an action key back to the chooser loop.
class SourcesChoice {
  public:
    static constexpr const char* kId = "data-sources";
    static constexpr const char* kTitle = "Источники данных";
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 640;

    static constexpr const char* kShops = "Магазины";
    static constexpr const char* kNoShops = "Магазины не подключены";
    static constexpr const char* kConnectShop = "＋ Подключить магазин";
    static constexpr const char* kNotLoaded = "товары ещё не загружены";
    static constexpr const char* kCodes = "Коды маркировки";
    static constexpr const char* kNoCodes = "Нет файлов с кодами";
    static constexpr const char* kLoadCodes = "＋ Загрузить коды";
    static constexpr const char* kHonest = "Честный знак";
    static constexpr const char* kCheck = "Проверить";
    static constexpr const char* kTables = "Таблицы: Excel, CSV, Google Таблицы";
    static constexpr const char* kNoTable = "Файл не выбран";
    static constexpr const char* kPickFile = "Выбрать файл";
    static constexpr const char* kGoogle = "Google Таблица";
    static constexpr const char* kRemove = "Удалить из программы";
    static constexpr const char* kRemoveTip = "Удалить таблицу из программы";
    static constexpr const char* kCancel = "Отмена";
    static constexpr const char* kDone = "Готово";

    // A saved connection as the dialog reads it.
    struct Connection {
        std::string Key;
        std::string Shop;
        bool Test = false;
        // The expiry in this computer's local time; none when not known.
        std::optional<PrintMoment> Expires;
        // Whether its load choice includes products.
        bool Products = true;
    };

    // The marketplace connections listed as shops: those whose load choice includes
    // products, by market (ozon, wildberries, yandex-market), then key length, then key.
    static std::vector<std::string> ShopKeys(const std::vector<Connection>& connections);
    // The marking-system connections, in the given order.
    static std::vector<Connection> HonestConnections(const std::vector<Connection>& connections);
    // "Честный знак", with " · " and the shop's name when it has one.
    static std::string HonestTitle(const Connection& connection);
    // "тестовый режим", "подключено до dd.MM.yyyy" or "подключено".
    static std::string HonestSubtitle(const Connection& connection);
    // "загружен dd.MM · N товар… · свободно F из T"; no load part for the earlier codes.
    static std::string CodeFileSubtitle(const std::optional<PrintMoment>& loaded, int64_t products,
                                        int64_t free, int64_t total);
    // "Скрыть загруженные раньше" while shown, else "Загруженные раньше (N)".
    static std::string EarlierLink(bool shown, size_t count);

    // A library entry: its id and whether it is a shop's goods.
    struct Entry {
        std::string Id;
        bool Shop = false;
    };

    // The dialog's choice.
    struct State {
        std::string Main;
        std::set<std::string> Chosen;
        std::set<std::string> Files;
        std::string Action = "cancel";
        bool ShowEarlier = true;
        bool operator==(const State&) const = default;
    };

    // The main source leaves when it is no longer chosen: the first chosen entry in library
    // order takes its place, or none.
    static void FixMain(State& state, const std::vector<Entry>& library);
    // A click on a source row: a chosen id leaves; another joins, a shop replacing the
    // chosen shop (one at a time), and it becomes main when there is no main.
    static void Toggle(State& state, const std::string& id, const std::vector<Entry>& library);
    // A click on a code file: the chosen one leaves none chosen, another is the only one.
    static void ClickCodeFile(State& state, const std::string& id);
    // What decides the dialog's rows: whether the main table reads, the earlier flag and
    // the chosen tables in library order.
    static std::string Shape(const State& state, const std::vector<Entry>& library,
                             bool mainReadable);

    // The tables of the library (entries that are not shops), split into chosen and
    // earlier, each in library order.
    struct Tables {
        std::vector<std::string> Chosen;
        std::vector<std::string> Earlier;
    };
    static Tables TablesOf(const State& state, const std::vector<Entry>& library);
};

}  // namespace daduz
