/*
 * Builds the command table with its default key bindings. Define passes one vector through the Add
 * functions, which append rows from the static tables and from direct calls, and then hands the
 * whole list to ShortcutMetadata136::Apply, whose result it returns. Most rows come from two
 * makers: Standard for chords with Ctrl or Meta, and PlainRow for bare or Shift keys matched by
 * position. Several ids are composed from table entries or from an entry's place in its table, so
 * editing a table can change command ids.
 */
#include "ui/model/commands/CommandList.h"

#include <optional>
#include <string>

#include "ui/model/commands/ShortcutMetadata136.h"

namespace daduz {

namespace {

constexpr const char* kEditorContext = "Редактор объектов; поле ввода сохраняет своё редактирование";
constexpr const char* kCompleteContext = "Текущий владелец окна; поля и IME сохраняют ввод";
constexpr const char* kMenuContext = "Соответствующее окно и команда";

// One key with Ctrl (Meta on the Mac), plus Shift when asked; no key gives two empty lists.
AppCommand Standard(std::string id, std::string title, std::string group, std::string context,
                    std::optional<Key> key, bool shift = false, bool object = false) {
    // The braces fill Id, Title, Group and Context by their order in AppCommand; the remaining
    // fields keep their defaults. Reordering that struct's strings would silently mix up the rows
    // here.
    AppCommand row{std::move(id), std::move(title), std::move(group), std::move(context)};
    if (key) {
        // With Shift, key S becomes {S, 12} for the Mac (8 | 4) and {S, 6} for the other list (2 |
        // 4).
        const int extra = shift ? kShift : 0;
        row.Mac = {{*key, kMeta | extra}};
        row.Win = {{*key, kControl | extra}};
    }
    row.Object = object;
    return row;
}

// The same bare or Shift key on both systems, for the canvas and the sheet grid.
AppCommand PlainRow(std::string id, std::string title, std::string group, std::string context,
                    Key key, int modifiers, bool repeat = false, bool object = true) {
    AppCommand row{std::move(id), std::move(title), std::move(group), std::move(context)};
    row.Mac = {{key, modifiers}};
    row.Win = {{key, modifiers}};
    row.Repeat = repeat;
    row.Object = object;
    // Makes AppCommand::Matches compare the physical key whatever the key is, so canvas keys keep
    // their place under any keyboard layout.
    row.Plain = true;
    return row;
}

// A row for Standard: Shift is added to Ctrl or Meta, and the key is mandatory.
struct EditorRow {
    const char* Id;
    const char* Title;
    Key Bound;
    bool Shift;
};

// Opposite actions share a key and differ by Shift, as G groups and Shift+G ungroups; this works
// because Matches wants equal modifiers. AddEditorRows looks for the ids "visible" and "redo" to
// adjust their bindings, so renaming either here would drop its adjustment.
const EditorRow kEditorRows[] = {
    {"all", "Выделить всё", Key::A, false},
    {"group", "Сгруппировать", Key::G, false},
    {"ungroup", "Разгруппировать", Key::G, true},
    {"front", "На передний план", Key::K, false},
    {"back", "На задний план", Key::K, true},
    {"lock", "Заблокировать", Key::L, false},
    {"unlock", "Разблокировать", Key::L, true},
    {"visible", "Скрыть / показать", Key::Y, false},
    {"bold", "Полужирный", Key::B, false},
    {"italic", "Курсив", Key::I, false},
    {"underline", "Подчёркнутый", Key::U, false},
    {"strikethrough", "Зачёркнутый", Key::X, true},
    {"left90", "Повернуть на −90°", Key::Left, true},
    {"right90", "Повернуть на +90°", Key::Right, true},
    {"duplicate", "Дублировать", Key::D, false},
    {"undo", "Отменить", Key::Z, false},
    {"redo", "Повторить", Key::Z, true},
};

// The id is stored without the "tool." prefix that AddCanvasRows adds. Bound is a bare key, or
// empty for a tool that gets its chord elsewhere.
struct ToolRow {
    const char* Id;
    const char* Title;
    std::optional<Key> Bound;
};

// These letters are pressed without modifiers, as are those of kAlignments, and both sets act on
// the canvas. They have no letter in common, and a new entry must keep it so.
const ToolRow kTools[] = {
    {"select", "Выбор", Key::V},        {"text", "Текст", Key::T},
    {"rectangle", "Прямоугольник", Key::R}, {"oval", "Овал", Key::E},
    {"line", "Линия", Key::W},          {"barcode", "Штрихкод", Key::B},
    {"fill", "Фон макета", Key::F},     {"image", "Изображение", Key::G},
    {"rotate", "Поворот", Key::Q},      {"symbols", "Знаки и символы", std::nullopt},
};

// Has no id: the row's index in kAlignments supplies it.
struct AlignRow {
    const char* Title;
    Key Bound;
};

// The order is part of the command ids: the first row becomes "align0" (left edge), the fourth
// "align3" (bottom edge) and the last "align7". Inserting or moving a row renumbers those after
// it, and ButtonCommands passes such ids through from the buttons unchanged.
const AlignRow kAlignments[] = {
    {"Выровнять по левому краю", Key::I},
    {"Выровнять по горизонтальному центру", Key::O},
    {"Выровнять по правому краю", Key::P},
    {"Выровнять по нижнему краю", Key::M},
    {"Выровнять по вертикальному центру", Key::L},
    {"Выровнять по верхнему краю", Key::K},
    {"Центрировать по вертикали этикетки", Key::J},
    {"Центрировать по горизонтали этикетки", Key::H},
};

// Keeps the two systems' bindings apart, for commands whose chords differ or exist on one system
// alone. Each side holds one binding at most.
struct CompleteRow {
    const char* Id;
    const char* Title;
    const char* Group;
    std::optional<CommandKey> Mac;
    std::optional<CommandKey> Win;
};

// An empty pair of braces means no binding on that system. Most chords swap Meta for Ctrl, but
// "quit" is Meta+Q against Alt+F4, "fullscreen" is Ctrl+Meta+F against F11, and "minimize" has a
// key on the Mac only.
const CompleteRow kComplete[] = {
    {"express", "Печать", "file", CommandKey{Key::P, kMeta}, CommandKey{Key::P, kControl}},
    {"print", "Печать по списку", "file", CommandKey{Key::P, kMeta | kShift},
     CommandKey{Key::P, kControl | kShift}},
    {"printAll", "Печать всех листов", "file", {}, {}},
    {"exportAll", "Экспорт всех листов", "file", CommandKey{Key::E, kMeta | kShift},
     CommandKey{Key::E, kControl | kShift}},
    {"preferences", "Настройки", "view", CommandKey{Key::OemComma, kMeta},
     CommandKey{Key::OemComma, kControl}},
    {"templates", "Шаблоны", "tools", {}, {}},
    {"data", "Библиотека данных", "tools", {}, {}},
    {"sheets", "Раскладка на листе", "file", CommandKey{Key::P, kMeta | kAlt},
     CommandKey{Key::P, kControl | kAlt}},
    {"panel.left", "Показать / скрыть «Слои»", "view", CommandKey{Key::D1, kMeta | kAlt},
     CommandKey{Key::D1, kControl | kAlt}},
    {"panel.right", "Показать / скрыть «Свойства»", "view", CommandKey{Key::D2, kMeta | kAlt},
     CommandKey{Key::D2, kControl | kAlt}},
    {"history", "История версий", "file", {}, {}},
    {"template-save", "Сохранить как шаблон", "file", {}, {}},
    {"barcode-export", "Экспорт выбранного штрихкода", "file", {}, {}},
    {"barcode-sequence", "Последовательность штрихкодов", "file", {}, {}},
    {"test-print", "Пробная печать этикетки", "file", {}, {}},
    {"printers", "Принтеры", "file", {}, {}},
    {"integrations", "Интеграции", "file", {}, {}},
    {"honest-codes", "Коды маркировки", "file", {}, {}},
    {"guides", "Направляющие", "view", CommandKey{Key::OemSemicolon, kMeta},
     CommandKey{Key::OemSemicolon, kControl}},
    {"rulers", "Линейки", "view", CommandKey{Key::R, kMeta | kShift},
     CommandKey{Key::R, kControl | kShift}},
    {"grid", "Сетка", "view", CommandKey{Key::OemQuotes, kMeta},
     CommandKey{Key::OemQuotes, kControl}},
    {"badges", "Подсказки на этикетке", "view", {}, {}},
    {"units", "Единицы измерения", "view", {}, {}},
    {"tab-duplicate", "Дублировать вкладку", "file", {}, {}},
    {"introduction", "Введение", "help", {}, {}},
    {"diagnostics", "Сведения для диагностики", "help", {}, {}},
    {"support-report", "Отчёт для поддержки", "help", {}, {}},
    {"feedback", "Отзывы и предложения", "help", {}, {}},
    {"toolbar", "Настроить панель инструментов", "view", {}, {}},
    {"quit", "Завершить Daduz Dorvane", "file", CommandKey{Key::Q, kMeta},
     CommandKey{Key::F4, kAlt}},
    {"minimize", "Свернуть окно", "view", CommandKey{Key::M, kMeta}, {}},
    {"fullscreen", "Полноэкранный режим", "view", CommandKey{Key::F, kMeta | kControl},
     CommandKey{Key::F11, 0}},
    {"template.new", "Новый шаблон", "file", {}, {}},
    {"composition.import", "Импорт компоновки", "file", CommandKey{Key::I, kMeta},
     CommandKey{Key::I, kControl}},
    {"sheet.add", "Добавить лист", "file", CommandKey{Key::N, kMeta | kShift},
     CommandKey{Key::N, kControl | kShift}},
    {"sheet.resetSelection", "Сбросить выделение", "edit", CommandKey{Key::A, kMeta | kShift},
     CommandKey{Key::A, kControl | kShift}},
};

struct GridRow {
    const char* Id;
    const char* Title;
    Key Bound;
};

// Bare keys for the sheet grid. H and J are also the keys of "align7" and "align6", so a key alone
// does not identify a command: the row's context has to be considered as well.
const GridRow kGridRows[] = {
    {"grid.place", "Разместить текущую", Key::C},
    {"grid.add", "Добавить из вкладки", Key::U},
    {"grid.free", "Выбрать свободные ячейки", Key::S},
    {"grid.all", "Выделить все ячейки", Key::A},
    {"grid.deselect", "Снять выделение", Key::D},
    {"grid.lock", "Заблокировать ячейки", Key::H},
    {"grid.unlock", "Разблокировать ячейки", Key::J},
    {"grid.clear", "Очистить выбранные", Key::Y},
    {"grid.clearAll", "Очистить всё", Key::N},
    {"grid.rotateRight", "Повернуть вправо", Key::X},
    {"grid.rotateLeft", "Повернуть влево", Key::Z},
};

// Passing {} as the key leaves both binding lists empty; such a row has no shortcut to display and
// matches no press.
void AddFileRows(std::vector<AppCommand>& rows) {
    rows.push_back(Standard("new-manual", "Создать новую этикетку вручную", "",
                            "Начало работы: разовая этикетка без сохранения шаблона", {}));
    rows.push_back(Standard("new", "Новая этикетка", "file",
                            "Начало работы или редактор: новая этикетка вручную", Key::N));
    // Shares T with "choose-format" below: this row takes it with Shift, the other without.
    rows.push_back(Standard("wizard", "Шаблоны", "file",
                            "Начало работы или редактор: создание этикетки из шаблона", Key::T,
                            true));
    rows.push_back(Standard("choose-format", "Готовые шаблоны", "file",
                            "Начало работы: библиотека готовых шаблонов", Key::T));
    rows.push_back(Standard("open", "Открыть файл", "file",
                            "Начало работы или редактор: явный выбор .qx", Key::O));
    rows.push_back(Standard("save", "Сохранить", "file",
                            "Активная этикетка, шаблон или черновик оформления", Key::S));
    rows.push_back(Standard("saveas", "Сохранить как", "file", "Активная этикетка", Key::S, true));
    rows.push_back(Standard("preview", "Предварительный просмотр", "file", "Активная этикетка", {}));
    rows.push_back(Standard("export", "Экспорт", "file", "Активная этикетка", Key::E));
    rows.push_back(Standard("close", "Закрыть", "file",
                            "Текущее окно или этикетка; сохранение по запросу", Key::W));
}

void AddEditorRows(std::vector<AppCommand>& rows) {
    for (const EditorRow& e : kEditorRows) {
        AppCommand row = Standard(e.Id, e.Title, "edit", kEditorContext, e.Bound, e.Shift, true);
        // Replaces Ctrl+Y, which "redo" takes as its second binding in this list; otherwise one
        // press would match both commands. The Mac list keeps Meta+Y, since "redo" adds nothing
        // there.
        if (row.Id == "visible")
            row.Win = {{Key::Y, kControl | kShift}};
        // Appended, not put first, so Ctrl+Shift+Z remains the binding that AppCommand::Display
        // shows while Ctrl+Y works too.
        if (row.Id == "redo")
            row.Win.push_back({Key::Y, kControl});
        rows.push_back(std::move(row));
    }
    // These rows set Object, which leaves their keys to a text field that has the focus. X without
    // Shift cuts; with Shift it is "strikethrough".
    rows.push_back(Standard("cut", "Вырезать", "edit",
                            "Поле ввода или выбранные незаблокированные объекты", Key::X, false,
                            true));
    rows.push_back(Standard("copy", "Копировать", "edit", "Поле ввода или выбранные объекты",
                            Key::C, false, true));
    rows.push_back(Standard("paste", "Вставить", "edit",
                            "Поле ввода или поддерживаемый объектный буфер", Key::V, false, true));
    // Has no key of its own: the Delete and Back keys belong to the separate "delete-key" row made
    // in AddHelpRows.
    rows.push_back(Standard("delete", "Удалить", "edit", "Поле ввода или выбранные объекты", {},
                            false, true));
}

void AddViewRows(std::vector<AppCommand>& rows) {
    // On common layouts plus is the shifted character of its key, so Shift is part of the main
    // chord. The keypad's plus needs none and is added as a second binding, because Matches would
    // not overlook a missing Shift.
    AppCommand in = Standard("zoom-in", "Увеличить", "view", "Масштаб холста", Key::OemPlus, true);
    in.Mac.push_back({Key::Add, kMeta});
    in.Win.push_back({Key::Add, kControl});
    rows.push_back(std::move(in));
    // Minus needs no Shift, so here the main and the keypad binding have the same modifiers.
    AppCommand out = Standard("zoom-out", "Уменьшить", "view", "Масштаб холста", Key::OemMinus);
    out.Mac.push_back({Key::Subtract, kMeta});
    out.Win.push_back({Key::Subtract, kControl});
    rows.push_back(std::move(out));
    // The digits 0 and 1 with Ctrl or Meta alone. "panel.left" also uses 1, but with Alt added,
    // and the exact comparison of modifiers separates them.
    rows.push_back(Standard("fit", "Вписать", "view", "Явное вписывание холста", Key::D0));
    rows.push_back(Standard("actual", "100%", "view", "Масштаб холста 100%", Key::D1));
    rows.push_back(Standard("home", "Начало работы", "view",
                            "Показать окно «Начало работы», сохранить открытый документ", Key::H,
                            true));
    rows.push_back(Standard("density", "Плотность интерфейса", "view",
                            "Плотность и крупные области нажатия", {}));
    AppCommand theme =
        Standard("theme", "Сменить светлую / тёмную тему", "view", "Текущий контекст оформления", {});
    // Set by hand because Standard can add Shift but not Alt.
    theme.Mac = {{Key::T, kMeta | kAlt}};
    theme.Win = {{Key::T, kControl | kAlt}};
    rows.push_back(std::move(theme));
    // Its Win list stays empty, so off the Mac it shows no shortcut and matches nothing. Its
    // chord, Ctrl+Alt+T, is the very one that "theme" has in the Win list, so copying it there
    // would make the two collide.
    AppCommand previous{"theme-previous", "Предыдущая тема", "",
                        "Mac: сохранённый маршрут Ctrl+Option+T"};
    previous.Mac = {{Key::T, kControl | kAlt}};
    rows.push_back(std::move(previous));
}

void AddCanvasRows(std::vector<AppCommand>& rows) {
    for (const ToolRow& tool : kTools) {
        // The one tool that is not a bare-key command: its id has no "tool." prefix, its chord is
        // Ctrl or Meta with Shift+U, and it is neither Object nor Plain. ButtonCommands has a
        // matching exception for its button. The string_view makes this a comparison of text, not
        // of pointers.
        if (std::string_view(tool.Id) == "symbols") {
            rows.push_back(Standard("symbols", tool.Title, "tools",
                                    "Библиотека символов активной этикетки", Key::U, true));
            continue;
        }
        AppCommand row{std::string("tool.") + tool.Id, tool.Title, "tools",
                       "Холст или слои; физическая латинская клавиша"};
        // Not built with PlainRow, which requires a key; a tool without one would still get its
        // row, just with empty lists.
        if (tool.Bound) {
            row.Mac = {{*tool.Bound, 0}};
            row.Win = {{*tool.Bound, 0}};
        }
        // Object leaves the letter to a focused text field, so typing "t" there enters text
        // instead of choosing the text tool.
        row.Object = true;
        row.Plain = true;
        rows.push_back(std::move(row));
    }
    // Counts through kAlignments to form the ids "align0" to "align7".
    int mode = 0;
    for (const AlignRow& align : kAlignments)
        rows.push_back(PlainRow("align" + std::to_string(mode++), align.Title, "tools",
                                "Видимые доступные объекты; реальные границы", align.Bound, 0));
    // H and J again, now with Shift; without it they are "align7" and "align6".
    rows.push_back(PlainRow("distribute.x", "Распределить по горизонтали", "tools",
                            "Видимые доступные объекты; равные промежутки", Key::H, kShift));
    rows.push_back(PlainRow("distribute.y", "Распределить по вертикали", "tools",
                            "Видимые доступные объекты; равные промежутки", Key::J, kShift));
    // Makes two rows per arrow, eight in all: "nudge.left" on the bare key for 0.1 mm and
    // "nudge.left.large" with Shift for 1 mm. Repeat is set on both, so holding the arrow keeps
    // moving the objects.
    for (const auto& [direction, key] :
         {std::pair{"left", Key::Left}, std::pair{"right", Key::Right}, std::pair{"up", Key::Up},
          std::pair{"down", Key::Down}}) {
        rows.push_back(PlainRow(std::string("nudge.") + direction, "Переместить на 0,1 мм", "",
                                "Холст или слои", key, 0, true));
        rows.push_back(PlainRow(std::string("nudge.") + direction + ".large",
                                "Переместить на 1 мм", "", "Холст или слои", key, kShift, true));
    }
    // Repeat is set because the key is held down for as long as the canvas is being dragged, and
    // the keyboard goes on sending presses.
    rows.push_back(PlainRow("pan", "Панорамирование холста", "",
                            "Удерживать Space; отпускание и потеря фокуса завершают режим",
                            Key::Space, 0, true));
}

void AddHelpRows(std::vector<AppCommand>& rows) {
    rows.push_back(Standard("find", "Перейти к поиску", "help",
                            "Поиск в символах, оформлении или справке", Key::F));
    rows.push_back(Standard("shortcuts", "Сочетания клавиш", "help",
                            "Справка по общей таблице команд", {}));
    rows.push_back(Standard("quit-keep", "Завершить и оставить окна", "system", "Приложение", {}));
    rows.push_back(Standard("notices", "Лицензии сторонних компонентов", "help", "", {}));
    rows.push_back(Standard("about", "О программе", "help", "Версия программы", {}));
    // Binds both erasing keys without modifiers, which is why it is Plain, and Object so that a
    // focused field keeps them for editing its text. Delete comes first and is therefore the one
    // displayed.
    AppCommand del{"delete-key", "Удалить", "", "Только холст или слои; поле редактирует текст"};
    del.Mac = {{Key::Delete, 0}, {Key::Back, 0}};
    // Copied from the Mac list, so a change to the keys above applies to both systems.
    del.Win = del.Mac;
    del.Object = true;
    del.Plain = true;
    rows.push_back(std::move(del));
}

void AddCompleteRows(std::vector<AppCommand>& rows) {
    for (const CompleteRow& c : kComplete) {
        // All rows share one context text except "template.new". The rows are neither Object nor
        // Plain, so letters still match by position but other keys, such as the comma of
        // "preferences", by layout.
        AppCommand row{c.Id, c.Title, c.Group,
                       std::string_view(c.Id) == "template.new"
                           ? "Менеджер шаблонов; вне текстовых полей"
                           : kCompleteContext};
        if (c.Mac)
            row.Mac = {*c.Mac};
        if (c.Win)
            row.Win = {*c.Win};
        rows.push_back(std::move(row));
    }
    // The last argument turns Object off, against PlainRow's default: these commands act on sheet
    // cells, not on label objects.
    for (const GridRow& g : kGridRows)
        rows.push_back(PlainRow(g.Id, g.Title, "", "В сетке листа", g.Bound, 0, false, false));
}

// Rows without bindings, for commands started from menus. They are in the table so that they have
// an id and a title like the rest.
void AddMenuRows(std::vector<AppCommand>& rows) {
    auto add = [&rows](std::string id, std::string title) {
        rows.push_back(AppCommand{std::move(id), std::move(title), "", kMenuContext});
    };
    // One row for each element kind, with the bare kind as its title: "qr" gives the id
    // "object.qr" titled "qr". A kind added to ElementKinds gets its row here without further
    // work.
    for (std::string_view kind : CommandList::ElementKinds())
        add("object." + std::string(kind), std::string(kind));
    // Added separately because "qrTemplate" is not among the element kinds.
    add("object.qrTemplate", "QR-код по шаблону");
    add("image-import", "Импорт изображения");
    // Seven rows with the same title; the id alone tells them apart, as "guide.locked" from
    // "guide.smart".
    for (const char* guide : {"visible", "locked", "smart", "new", "layout", "delete", "clear"})
        add(std::string("guide.") + guide, "Направляющие");
    add("theme.light", "Светлая тема");
    add("theme.dark", "Тёмная тема");
    add("window.zoom", "Развернуть / прежний размер");
    add("window.front", "Переместить все окна на передний план");
}

void AddWindowRows(std::vector<AppCommand>& rows) {
    struct WindowRow {
        const char* Id;
        const char* Title;
        CommandKey Bound;
    };
    // Both systems get the same single key. Tab and Shift+Tab are separate commands, told apart by
    // the modifiers.
    static const WindowRow kWindowRows[] = {
        {"tab", "Следующий элемент", {Key::Tab, 0}},
        {"backtab", "Предыдущий элемент", {Key::Tab, kShift}},
        {"accept", "Подтвердить", {Key::Return, 0}},
        {"cancel", "Отмена", {Key::Escape, 0}},
    };
    for (const WindowRow& w : kWindowRows) {
        AppCommand row{w.Id, w.Title, "system", "Окна и диалоги"};
        row.Mac = {w.Bound};
        row.Win = {w.Bound};
        rows.push_back(std::move(row));
    }
}

}  // namespace

// The list is built on the first call and shared by later ones, so the reference stays valid; the
// views point at string literals. The names end up in the "object." command ids, so renaming one
// renames its command.
const std::vector<std::string_view>& CommandList::ElementKinds() {
    static const std::vector<std::string_view> kinds = {
        "text", "image", "line", "rectangle", "oval", "postnet", "planet", "fimA", "fimB",
        "fimC", "interleaved2of5", "msi", "codabar", "upca", "upce", "japanPost",
        "intelligentMail", "pharmacode", "code39", "code128", "code128A", "code128B", "code128C",
        "gs1128", "sscc18", "gtin14", "ean13", "ean8", "dataMatrix", "gs1DataMatrix", "qr",
        "qrMicro", "pdf417", "aztec", "pzn8", "opc", "isbn", "issn", "dbarOmni", "dbarLimited",
        "dbarExpanded", "code93"};
    return kinds;
}

// Builds a new table on every call and keeps no copy, so a caller may change its result freely.
// The order of the Add calls is the order of the rows given to Apply.
std::vector<AppCommand> CommandList::Define() {
    std::vector<AppCommand> rows;
    // A capacity hint to avoid regrowth, not a limit: further rows would merely reallocate.
    rows.reserve(220);
    AddFileRows(rows);
    AddEditorRows(rows);
    AddViewRows(rows);
    AddCanvasRows(rows);
    AddHelpRows(rows);
    AddCompleteRows(rows);
    AddMenuRows(rows);
    AddWindowRows(rows);
    // Must stay last: a row appended after this step would not pass through Apply.
    return ShortcutMetadata136::Apply(std::move(rows));
}

}  // namespace daduz
