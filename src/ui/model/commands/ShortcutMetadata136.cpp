/*
 * Holds a fixed table of shortcut texts and copies them onto the command objects a caller passes
 * in. Rows() is the single source: Apply walks it to fill in commands by their command id, and
 * Position walks it to turn a reference id into an index. Sections() is a separate list, kept in
 * step with the rows by hand. Both tables are built on first use and not changed afterwards, so no
 * set-up call is needed and the methods can be called in any order.
 */
#include "ui/model/commands/ShortcutMetadata136.h"

#include <algorithm>

namespace daduz {

// Each row carries two ids that are not interchangeable. The first, ReferenceID, is what Position
// searches; the second, CommandId, is what Apply compares with AppCommand::Id. They are equal for
// undo, but saveAs goes with saveas, hide with visible and align.top with align5. All five fields
// have the same type, so the compiler does not notice two texts entered in the wrong order.
const std::vector<ShortcutMetadata136::Row>& ShortcutMetadata136::Rows() {
    // Lives until the program ends, so the returned reference stays valid. The fields are views
    // that own no text: a new row needs string literals or other text that lives as long, not a
    // temporary string. Inserting a row shifts the index Position returns for the rows below it.
    // Rows of one section need not be adjacent: template.new belongs to the file section but
    // follows the editing rows.
    static const std::vector<Row> rows = {
    {"new", "new", "Файл", "Новая этикетка", "Приложение"},
    {"templates.wizard", "wizard", "Файл", "Шаблоны", "Приложение"},
    {"templates.ready", "choose-format", "Файл", "Готовые шаблоны", "Приложение"},
    {"open", "open", "Файл", "Открыть", "Приложение"},
    {"save", "save", "Файл", "Сохранить", "Активный документ или шаблон"},
    {"saveAs", "saveas", "Файл", "Сохранить как", "Активный документ"},
    {"print.express", "express", "Файл", "Печать", "Активное окно"},
    {"print", "print", "Файл", "Печать по списку", "Активное окно"},
    {"printAll", "printAll", "Файл", "Печать всех листов", "Раскладка на листе"},
    {"export", "export", "Файл", "Экспорт этикетки", "Активное окно"},
    {"exportAll", "exportAll", "Файл", "Экспорт всех листов", "Раскладка на листе"},
    {"close", "close", "Daduz Dorvane", "Закрыть окно или вкладку", "Активное окно"},
    {"quit", "quit", "Daduz Dorvane", "Завершить Daduz Dorvane", "Приложение"},
    {"preferences", "preferences", "Daduz Dorvane", "Настройки", "Приложение"},
    {"interface.language.next", "language-next", "Daduz Dorvane", "Следующий язык интерфейса", "Приложение"},
    {"interface.language.previous", "language-previous", "Daduz Dorvane", "Предыдущий язык интерфейса", "Приложение"},
    {"interface.theme.next", "theme", "Daduz Dorvane", "Следующая тема интерфейса", "Приложение"},
    {"interface.theme.previous", "theme-previous", "Daduz Dorvane", "Предыдущая тема интерфейса", "Приложение"},
    {"undo", "undo", "Редактирование", "Отменить", "Активный блок"},
    {"redo", "redo", "Редактирование", "Повторить", "Активный блок"},
    {"cut", "cut", "Редактирование", "Вырезать", "Активный блок"},
    {"copy", "copy", "Редактирование", "Копировать", "Активный блок"},
    {"paste", "paste", "Редактирование", "Вставить", "Активный блок"},
    {"selectAll", "all", "Редактирование", "Выделить всё", "Активный блок"},
    {"duplicate", "duplicate", "Редактирование", "Дублировать", "Активный блок"},
    {"delete", "delete-key", "Редактирование", "Удалить", "Активный блок"},
    {"find", "find", "Редактирование", "Перейти к поиску", "Менеджер шаблонов"},
    {"template.new", "template.new", "Файл", "Новый шаблон", "Менеджер шаблонов"},
    {"tool.select", "tool.select", "Инструменты", "Выбор", "Редактор"},
    {"tool.text", "tool.text", "Инструменты", "Текст", "Редактор"},
    {"tool.rectangle", "tool.rectangle", "Инструменты", "Прямоугольник", "Редактор"},
    {"tool.oval", "tool.oval", "Инструменты", "Овал", "Редактор"},
    {"tool.line", "tool.line", "Инструменты", "Линия", "Редактор"},
    {"tool.barcode", "tool.barcode", "Инструменты", "Штрихкод", "Редактор"},
    {"tool.fill", "tool.fill", "Инструменты", "Фон макета", "Редактор"},
    {"tool.image", "tool.image", "Инструменты", "Изображение", "Редактор"},
    {"tool.rotate", "tool.rotate", "Инструменты", "Поворот", "Редактор"},
    {"lock", "lock", "Объекты и слои", "Заблокировать", "Редактор"},
    {"unlock", "unlock", "Объекты и слои", "Разблокировать", "Редактор"},
    {"hide", "visible", "Объекты и слои", "Скрыть или показать", "Редактор"},
    {"group", "group", "Объекты и слои", "Сгруппировать", "Редактор"},
    {"ungroup", "ungroup", "Объекты и слои", "Разгруппировать", "Редактор"},
    {"front", "front", "Объекты и слои", "На передний план", "Редактор"},
    {"back", "back", "Объекты и слои", "На задний план", "Редактор"},
    {"align.left", "align0", "Объекты и слои", "Выровнять слева", "Выбранные объекты"},
    {"align.hcenter", "align1", "Объекты и слои", "Выровнять по горизонтальному центру", "Выбранные объекты"},
    {"align.right", "align2", "Объекты и слои", "Выровнять справа", "Выбранные объекты"},
    {"align.top", "align5", "Объекты и слои", "Выровнять сверху", "Выбранные объекты"},
    {"align.vcenter", "align4", "Объекты и слои", "Выровнять по вертикальному центру", "Выбранные объекты"},
    {"align.bottom", "align3", "Объекты и слои", "Выровнять снизу", "Выбранные объекты"},
    {"center.daduz.horizontal", "align7", "Объекты и слои", "Центрировать выделение по горизонтали относительно этикетки", "Выбранные объекты"},
    {"center.daduz.vertical", "align6", "Объекты и слои", "Центрировать выделение по вертикали относительно этикетки", "Выбранные объекты"},
    {"composition.import", "composition.import", "Файл", "Импортировать компоновку", "Раскладка на листе"},
    {"sheet.add", "sheet.add", "Листы и раскладка на листе", "Добавить лист", "Раскладка на листе"},
    {"sheet.resetSelection", "sheet.resetSelection", "Листы и раскладка на листе", "Сбросить выделения", "Раскладка на листе"},
    {"bold", "bold", "Текст", "Полужирный", "Текстовые объекты или поле"},
    {"italic", "italic", "Текст", "Курсив", "Текстовые объекты или поле"},
    {"underline", "underline", "Текст", "Подчёркивание", "Текстовые объекты или поле"},
    {"strike", "strikethrough", "Текст", "Зачёркивание", "Текстовые объекты"},
    {"zoomIn", "zoom-in", "Просмотр и навигация", "Увеличить", "Редактор"},
    {"zoomOut", "zoom-out", "Просмотр и навигация", "Уменьшить", "Редактор"},
    {"zoomFit", "fit", "Просмотр и навигация", "Вписать", "Редактор"},
    {"zoomActual", "actual", "Просмотр и навигация", "100%", "Редактор"},
    {"move", "nudge.left", "Просмотр и навигация", "Переместить выделение", "Редактор; также ↑ ↓ →"},
    {"moveLarge", "nudge.left.large", "Просмотр и навигация", "Переместить крупным шагом", "Редактор; также ↑ ↓ →"},
    {"grid.place", "grid.place", "Листы и раскладка на листе", "Разместить текущую", "Сетка листа"},
    {"grid.add", "grid.add", "Листы и раскладка на листе", "Добавить из вкладки", "Сетка листа"},
    {"grid.free", "grid.free", "Листы и раскладка на листе", "Выбрать свободные", "Сетка листа"},
    {"grid.all", "grid.all", "Листы и раскладка на листе", "Выделить все ячейки", "Сетка листа"},
    {"grid.deselect", "grid.deselect", "Листы и раскладка на листе", "Снять выделение", "Сетка листа"},
    {"grid.lock", "grid.lock", "Листы и раскладка на листе", "Заблокировать", "Сетка листа"},
    {"grid.unlock", "grid.unlock", "Листы и раскладка на листе", "Разблокировать", "Сетка листа"},
    {"grid.clear", "grid.clear", "Листы и раскладка на листе", "Очистить выбранное", "Сетка листа"},
    {"grid.clearAll", "grid.clearAll", "Листы и раскладка на листе", "Очистить всё", "Сетка листа"},
    {"grid.rotateRight", "grid.rotateRight", "Листы и раскладка на листе", "Повернуть вправо", "Сетка листа"},
    {"grid.rotateLeft", "grid.rotateLeft", "Листы и раскладка на листе", "Повернуть влево", "Сетка листа"},
    {"tab", "tab", "Окна и диалоги", "Следующий элемент", "Окна и диалоги"},
    {"backtab", "backtab", "Окна и диалоги", "Предыдущий элемент", "Окна и диалоги"},
    {"accept", "accept", "Окна и диалоги", "Подтвердить", "Диалог"},
    {"cancel", "cancel", "Окна и диалоги", "Отмена", "Диалог или активный инструмент"},
    {"minimize", "minimize", "Окна и диалоги", "Свернуть окно", "Активное окно"},
    {"fullscreen", "fullscreen", "Окна и диалоги", "Полноэкранный режим", "Активное окно"},
    {"pan", "pan", "Просмотр и навигация", "Панорамирование холста", "Редактор; удерживать"},
    {"appearance.pick", "pick", "Daduz Dorvane", "Выбрать на экране", "Редактор оформления открыт и включён"},
    {"appearance.editor", "appearance", "Daduz Dorvane", "Редактор оформления", "Приложение"},
    };
    return rows;
}

// The order here does not follow Rows(): this list starts with the Daduz Dorvane section, while
// the first row belongs to the file section. Each section text used in the rows occurs here once
// with the same spelling. Nothing in this class checks that, so a section added or renamed in one
// table has to be changed in the other too.
const std::vector<std::string_view>& ShortcutMetadata136::Sections() {
    static const std::vector<std::string_view> sections = {
        "Daduz Dorvane", "Файл", "Редактирование", "Инструменты", "Объекты и слои", "Текст",
        "Просмотр и навигация", "Листы и раскладка на листе", "Окна и диалоги"};
    return sections;
}

// Works on its own copy of the list, taken by value, so a caller that no longer needs its list can
// move it in. The number and order of the commands stay the same, and their Id is left alone,
// which matters because ShortcutProfile looks up overrides by that Id.
std::vector<AppCommand> ShortcutMetadata136::Apply(std::vector<AppCommand> commands) {
    // The table drives the loop, not the commands, so a command without a row is never touched.
    // The rows move and moveLarge reach just nudge.left and nudge.left.large; the other arrows are
    // mentioned in their context text alone.
    for (const Row& row : Rows()) {
        // The comparison is exact and case-sensitive, and the search stops at the first hit: if
        // two commands shared an Id, the second would keep its own texts.
        const auto found = std::find_if(commands.begin(), commands.end(),
                                        [&row](const AppCommand& c) { return c.Id == row.CommandId; });
        // A row may name a command that this list does not hold; it is skipped without an error.
        if (found == commands.end())
            continue;
        // For example, a command with Id align5 takes the title, context and section of the
        // align.top row, and its ReferenceID becomes align.top.
        found->Title = row.Title;
        found->Context = row.Context;
        found->Category = row.Section;
        found->ReferenceID = row.ReferenceID;
    }
    return commands;
}

// Expects a reference id, not a command id: undo gives 18, while saveas matches no row because the
// reference id is spelled saveAs.
size_t ShortcutMetadata136::Position(std::string_view referenceId) {
    const std::vector<Row>& rows = Rows();
    size_t i = 0;
    // The bound is tested before the row is read, so an unknown id ends the loop at rows.size()
    // without reading past the end. A caller must compare the result with the row count before
    // using it as an index.
    while (i < rows.size() && rows[i].ReferenceID != referenceId)
        ++i;
    return i;
}

}  // namespace daduz
