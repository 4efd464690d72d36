/*
 * Builds the menu bar as plain data: a tree of titled nodes that name a command by its id, hold
 * child nodes or mark a separator. Nothing here runs a command, asks whether it is available or
 * touches a widget, and a tree is built anew at every call. Three small builders keep the node
 * shapes consistent, the longer menus list their rows in display order, and MenuTree joins
 * everything into the bar. Only the barcode submenu is computed, from the kind groups, so a kind
 * added to a group appears without an edit here.
 */
#include "app/commands/AppMenuTree.h"

#include "editor/BarcodeKindGroups.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {

namespace {

// Leaves the child list at nullopt. That differs from an empty list, also under the node's
// defaulted equality, so a plain row must not be given an empty vector.
AppMenuNode Item(std::string title, std::string command) {
    return AppMenuNode{std::move(title), std::move(command), std::nullopt, false};
}
// Title and command stay empty; the flag alone tells the node for a separator.
AppMenuNode Separator() {
    return AppMenuNode{"", "", std::nullopt, true};
}
// The child list is set even when it is empty, and the command stays empty, so the node has
// nothing of its own to run.
AppMenuNode Menu(std::string title, std::vector<AppMenuNode> children) {
    return AppMenuNode{std::move(title), "", std::move(children), false};
}

std::vector<AppMenuNode> FileMenu() {
    // The "Недавние" node is written out because it needs a command id and a child list together,
    // which neither Item nor Menu gives. Its list is empty here, and kRecent is the id to find the
    // node by.
    return {Item("Новая этикетка", "new"),
            Item("Шаблоны", "wizard"),
            Item("Открыть", "open"),
            AppMenuNode{"Недавние", AppMenuNode::kRecent, std::vector<AppMenuNode>{}, false},
            Item("Сохранить", "save"),
            Item("Сохранить как", "saveas"),
            Item("Сохранить как шаблон", "template-save"),
            Item("История версий", "history"),
            Separator(),
            Item("Импорт изображения", "image-import"),
            Item("Импорт таблицы", "data"),
            Separator(),
            Item("Предварительный просмотр", "preview"),
            Item("Экспорт этикетки", "export"),
            Item("Экспорт выбранного штрихкода", "barcode-export"),
            Item("Экспорт последовательности", "barcode-sequence"),
            Item("Печать", "express"),
            Item("Печать по списку", "print"),
            Item("Раскладка на листе", "sheets"),
            Item("Тестовая печать", "test-print"),
            Item("Принтеры", "printers"),
            Item("Интеграции", "integrations"),
            Item("Коды маркировки", "honest-codes"),
            Separator(),
            Item("Закрыть вкладку", "close"),
            Separator(),
            Item("Завершить Daduz Dorvane", "quit"),
            Item("Завершить и оставить окна", "quit-keep")};
}

// The delete row uses "delete-key", not "delete": MainCommands::InField has a branch only for the
// former, so the row can also delete text in a focused field.
std::vector<AppMenuNode> EditMenu() {
    return {Item("Отменить", "undo"),     Item("Повторить", "redo"),
            Separator(),                  Item("Копировать", "copy"),
            Item("Вырезать", "cut"),      Item("Вставить", "paste"),
            Item("Выделить всё", "all"),  Item("Дублировать", "duplicate"),
            Item("Удалить", "delete-key"), Separator(),
            Item("Настройки", "preferences")};
}

// The part after "tool." is what MainCommands hands to the RunTool hook: "tool.oval" arrives there
// as "oval".
std::vector<AppMenuNode> ToolsMenu() {
    return {Item("Выбор", "tool.select"),      Item("Текст", "tool.text"),
            Item("Прямоугольник", "tool.rectangle"), Item("Овал", "tool.oval"),
            Item("Линия", "tool.line"),        Item("Штрихкод", "tool.barcode"),
            Item("Фон макета", "tool.fill"),   Item("Изображение", "tool.image"),
            Item("Поворот", "tool.rotate")};
}

// Insertions go by "object." ids and reach the InsertObject hook, unlike the like-named "tool."
// rows, which reach RunTool.
std::vector<AppMenuNode> ObjectMenu() {
    return {Item("Текст", "object.text"),
            Item("Изображение", "object.image"),
            Item("Линия", "object.line"),
            Item("Прямоугольник", "object.rectangle"),
            Item("Овал", "object.oval"),
            Menu("Штрихкоды", AppMenuTree::BarcodeMenu()),
            Separator(),
            Item("Сгруппировать", "group"),
            Item("Разгруппировать", "ungroup"),
            Item("На передний план", "front"),
            Item("На задний план", "back"),
            Item("Заблокировать", "lock"),
            Item("Разблокировать", "unlock"),
            Item("Скрыть / показать", "visible")};
}

std::vector<AppMenuNode> ViewMenu() {
    return {Item("Сетка", "grid"),
            Item("Линейки", "rulers"),
            Menu("Направляющие", {Item("Показать направляющие", "guide.visible"),
                                  Item("Закрепить направляющие", "guide.locked"),
                                  Item("Умные направляющие", "guide.smart"), Separator(),
                                  Item("Новая направляющая", "guide.new"),
                                  Item("Новый макет направляющих", "guide.layout"), Separator(),
                                  Item("Удалить выбранную направляющую", "guide.delete"),
                                  Item("Удалить все направляющие", "guide.clear")}),
            Item("Подсказки на этикетке", "badges"),
            Separator(),
            Item("Увеличить", "zoom-in"),
            Item("Уменьшить", "zoom-out"),
            Item("Вписать", "fit"),
            Item("100%", "actual"),
            Separator(),
            Item("Светлая тема", "theme.light"),
            Item("Тёмная тема", "theme.dark")};
}

}  // namespace

std::string AppMenuTree::AboutTitle() {
    return "О Daduz Dorvane";
}

// Returns one submenu per kind group, in the order of the groups, with a separator among them
// where the special group begins. The result can therefore hold more nodes than there are groups.
std::vector<AppMenuNode> AppMenuTree::BarcodeMenu() {
    std::vector<AppMenuNode> groups;
    for (const BarcodeKindGroup& group : BarcodeKindGroups::Groups()) {
        if (group.Title == "Дополнительные")
            groups.push_back(Separator());
        std::vector<AppMenuNode> kinds;
        // The command id is the prefix plus the kind's own key, which MainCommands cuts off again
        // at insertion, so the key must be passed unchanged. Only the title is meant for display.
        for (std::string_view kind : group.Kinds)
            kinds.push_back(Item(BarcodePolicy::Title(kind), "object." + std::string(kind)));
        // The template row is not a kind of its own, so the loop above can't supply it. Both this
        // test and the one for the separator compare group titles: renaming a group in
        // BarcodeKindGroups silently drops the extra rows.
        if (group.Title == "Двумерные") {
            kinds.push_back(Separator());
            kinds.push_back(Item("QR-код по шаблону", "object.qrTemplate"));
        }
        groups.push_back(Menu(group.Title, std::move(kinds)));
    }
    return groups;
}

// The order of the nodes is the order of the menus in the bar. The short menus are written in
// place.
std::vector<AppMenuNode> AppMenuTree::MenuTree() {
    return {Menu("Файл", FileMenu()),
            Menu("Правка", EditMenu()),
            Menu("Инструменты", ToolsMenu()),
            Menu("Объект", ObjectMenu()),
            Menu("Текст", {Item("Полужирный", "bold"), Item("Курсив", "italic"),
                           Item("Подчёркивание", "underline"),
                           Item("Зачёркивание", "strikethrough")}),
            Menu("Вид", ViewMenu()),
            Menu("Окно", {Item("Начало работы", "home"), Separator(), Item("Свернуть", "minimize"),
                          Item("Развернуть / прежний размер", "window.zoom"),
                          Item("Полноэкранный режим", "fullscreen"), Separator(),
                          Item("Переместить все окна на передний план", "window.front")}),
            Menu("Справка", {Item("Сочетания клавиш", "shortcuts"), Separator(),
                             Item("Диагностика", "diagnostics"),
                             Item("Отчёт для поддержки", "support-report"),
                             Item("Отзывы и предложения", "feedback"),
                             Item("Лицензии сторонних компонентов", "notices"), Separator(),
                             Item(AboutTitle(), "about")})};
}

}  // namespace daduz
