// The gallery's pages of windows: every standard dialog over a registered owner, a pick
// menu, the tooltips of two windows, and the blocks of the design kit and the window kit.
// Lines on standard output:
//   ready <page>
//   owner <title>                     (the owner window's title, once shown)
//   result <kind> <answer>            (when the dialog's await completes)
//   at <id> <x> <y> <width> <height>  (window coordinates)
//   select|chosen|click <value>       (the window kit's controls)
#include "WindowPages.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogs.h"
#include "ui/qt/windows/QtWindows.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/windows/WindowTooltips.h"

namespace daduz {

namespace {

// Runs one window page of the gallery per process. The entry point checks the arguments, builds
// the shared services, registers a window with a panel, fills it and stays in Qt's event loop
// until the page's main window closes. What the user does comes back through callbacks and
// coroutines that print one line each. Places and the ready line are printed from a timer shortly
// after the window is shown, when the loop is running. Lines are flushed one by one, because a
// reader on a pipe waits for them while the process lives on.
void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The Text overloads turn each dialog's own answer type into a string, so that all kinds fit one
// `open` signature; the type of the task picks the overload. The task is taken by value and so
// lives in the coroutine's frame while it is awaited.
Task<std::string> Text(Task<void> task) {
    co_await std::move(task);
    co_return "closed";
}
// A bool answer is printed as yes or no, for example "result confirm yes".
Task<std::string> Text(Task<bool> task) {
    co_return (co_await std::move(task)) ? "yes" : "no";
}
Task<std::string> Text(Task<std::optional<std::string>> task) {
    auto value = co_await std::move(task);
    // The prefix keeps a typed text apart from no answer: typing the word none gives "text:none",
    // while an input without a value gives "none".
    co_return value ? "text:" + *value : "none";
}

// One entry of the dialogs page. `open` makes the task of a dialog over the given owner; the task
// ends with the text that goes on the result line.
struct DialogKind {
    const char* title;
    std::function<Task<std::string>(UiContext&, UiWindow&)> open;
};

// Titles are given, so each dialog is found by its own title whatever the owner's is.
const std::map<std::string, DialogKind>& Kinds() {
    // Built on the first call and kept for the life of the process. The keys are the words
    // accepted after "dialogs" on the command line and also the <kind> of the result line.
    static const std::map<std::string, DialogKind> kinds = {
        {"message",
         {"Сообщение",
          [](UiContext& c, UiWindow& o) {
              // The file name holds tags: a label that took the text as rich text would format
              // them instead of showing the characters.
              return Text(Dialogs::Message(FlowContext(), c, o,
                                           "Этикетка сохранена. Файл «<b>x</b><img src=a.png>» "
                                           "записан в папку документов.",
                                           std::string("Сообщение"), "Закрыть"));
          }}},
        {"failure",
         {"Ошибка",
          [](UiContext& c, UiWindow& o) {
              return Text(Dialogs::Failure(FlowContext(), c, o, "Не удалось сохранить файл.",
                                           "ENOSPC: на диске нет места", std::string("Ошибка")));
          }}},
        {"confirm",
         {"Подтверждение",
          [](UiContext& c, UiWindow& o) {
              return Text(Dialogs::Confirm(FlowContext(), c, o, "confirm", "Напечатать 40 этикеток?",
                                           "Печать", false, std::string("Подтверждение")));
          }}},
        {"careful",
         {"Удаление",
          [](UiContext& c, UiWindow& o) {
              // This dialog's task already ends in a string, as do those of choice and pick, so no
              // Text overload is needed.
              return Dialogs::Careful(FlowContext(), c, o, "careful", "Удаление",
                                      "Удалить шаблон «Коробка»?", "delete", "Удалить", "Отмена");
          }}},
        {"choice",
         {"Несохранённые изменения",
          [](UiContext& c, UiWindow& o) {
              return Dialogs::Choice(FlowContext(), c, o, "choice", "Несохранённые изменения",
                                     "Сохранить изменения в этикетке?",
                                     {{"save", "Сохранить"},
                                      {"discard", "Не сохранять"},
                                      {"cancel", "Отмена"}});
          }}},
        {"pick",
         {"Принтер",
          [](UiContext& c, UiWindow& o) {
              return Dialogs::Pick(FlowContext(), c, o, "pick", "Принтер", "Выберите принтер",
                                   {{"tsc", "TSC TE200"}, {"zebra", "Zebra ZD420"}});
          }}},
        {"input",
         {"Название шаблона",
          [](UiContext& c, UiWindow& o) {
              return Text(Dialogs::Input(FlowContext(), c, o, "template", "Название шаблона",
                                         "Коробка 58×40"));
          }}},
    };
    return kinds;
}

// The services every page shares. Members are built in the order they are declared, and the later
// ones take the earlier ones: styles needs folder and timers, builder needs context and styles,
// dialogs needs builder, and windows needs builder and tooltips. Moving a member can hand an
// unbuilt object to another.
struct Base {
    // The style settings file lives here, so a run starts without earlier settings and leaves none
    // behind: the folder is deleted with this object.
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles;
    UiContext context;
    UiBuilder builder;
    QtDialogs dialogs{builder};
    WindowTooltips tooltips{styles};
    QtWindows windows{{builder, nullptr, nullptr, &tooltips}};

    explicit Base(const std::string& theme)
        : styles(InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
                 folder.filePath("interface-style.json").toStdString()),
          builder({context, styles, UiClock::System(), timers, nullptr}) {
        styles.SetTheme(theme);
        // Windows is declared after dialogs and so cannot be passed to its constructor; the links
        // are made here, once all members exist.
        context.SetDialogHost(&dialogs);
        dialogs.SetWindows(&windows);
    }

    // A registered window with a panel filling it.
    QWidget* Window(QtWindow& window, const std::string& id, const std::string& title, int x) {
        // Registers the window under its id, then gives it a title, a place and a root panel. The
        // returned widget is the panel's content, the parent for the page's blocks. The panel gets
        // a fixed 420 by 300 and is not tied to the window's size, so a page that needs more room
        // must resize both.
        windows.Window(window, id);
        window.SetTitle(title);
        window.setGeometry(x, 40, 420, 300);
        auto* content = new QWidget;
        UPanel* root = builder.Panel(id + ".root", title, content, "", {}, false, &window);
        root->setGeometry(0, 0, 420, 300);
        return content;
    }
};

// Places a block in the content and reports where a part of it lies in the window.
struct Placer {
    QWidget& window;
    QWidget* content;
    void Put(QWidget* block, int x, int y, int w, int h) {
        // setParent hides a widget, so show() has to come after it. The position is relative to
        // the content, not to the window.
        block->setParent(content);
        block->setGeometry(x, y, w, h);
        block->show();
    }
    // Prints a part's rectangle in window coordinates, which is what a pointer tool given the
    // window needs. `inside` is in the part's own coordinates, and a null one stands for the whole
    // part. A part at 360,20 with an inside starting at 18,18 is reported at 378,38. The part must
    // be a descendant of the window for mapTo to work.
    void At(const std::string& id, QWidget* part, QRect inside = {}) const {
        const QRect r = inside.isNull() ? part->rect() : inside;
        const QPoint at = part->mapTo(&window, r.topLeft());
        Say("at " + id + " " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
            std::to_string(r.width()) + " " + std::to_string(r.height()));
    }
};

// Every block of the design kit, in one theme.
int KitPage(const std::string& theme) {
    // Base comes before the window here and on the other pages: locals are destroyed in reverse,
    // so the window goes while the services it was registered with still exist.
    Base base(theme);
    QtWindow window;
    InterfaceStyles& styles = base.styles;
    QWidget* content = base.Window(window, "gallery", "Галерея: набор", 40);
    // Window and panel were made 420 by 300; both are enlarged to 720 by 600, as blocks outside
    // the panel would be cut off.
    window.resize(720, 600);
    content->parentWidget()->setGeometry(0, 0, 720, 600);
    Placer place{window, content};

    auto* rows = new QWidget;
    auto* column = new QtStackLayout(Qt::Vertical, rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->Add(DesignKit::ListRow(base.builder, "gallery.rows.box", "document", "Коробка 58×40",
                                   "Изменено вчера", [] { Say("click row"); }, true, "Fill"));
    column->Add(DesignKit::ListRow(base.builder, "gallery.rows.bag", "document", "Пакет 100×150",
                                   "Черновик", [] { Say("click row"); }, false, "Grey"));
    TokenBox* frame = DesignKit::ListFrame(styles, rows);
    place.Put(frame, 20, 20, 320, 106);
    TokenBox* banner = DesignKit::Banner(styles, false, "Часть ячеек пуста: они печатаются пустыми.");
    // heightForWidth gives -1 for a widget whose height does not depend on its width; 56 pixels
    // are used then. Otherwise the banner gets the height its text needs at 320 pixels.
    place.Put(banner, 20, 134, 320, banner->heightForWidth(320) > 0 ? banner->heightForWidth(320) : 56);
    auto* note = new FieldNote(styles);
    place.Put(note, 20, 194, 320, 18);
    note->Error("Код не прошёл проверку");
    KitProgress* progress = DesignKit::ProgressBar(styles);
    place.Put(progress, 20, 224, 320, 6);
    DesignKit::SetProgress(*progress, 0.25);
    FormSectionParts section = DesignKit::FormSection(styles, "Размер этикетки");
    section.Rows->Add(new TokenText(styles, "TextMuted", "58 × 40 мм, поля 2 мм", 12));
    place.Put(section.Section, 20, 240, 320, 90);
    auto* grey = new Dot(styles, "Grey");
    place.Put(grey, 20, 340, 8, 8);

    auto* sheet = new TokenText(styles, "Text", "Лист на столе", 13);
    sheet->setFixedSize(160, 90);
    DeskBorder* desk = DesignKit::DaduzOnDesk(sheet, 6);
    // The desk is 36 pixels larger than the sheet in both directions, 196 by 126. The report below
    // therefore passes BoxRect and not the whole widget; the card is handled the same way.
    place.Put(desk, 360, 20, 160 + 36, 90 + 36);
    auto* words = new TokenText(styles, "Text", "Всплывающая карточка", 13);
    words->setFixedSize(180, 40);
    TokenBox* card = DesignKit::PopoverCard(styles, words);
    place.Put(card, 360, 160, 180 + 36, 40 + 36);
    QWidget* empty = DesignKit::EmptyState(styles, "Нет шаблонов",
                                           "Создайте первый шаблон этикетки", "gallery.empty",
                                           "document");
    place.Put(empty, 360, 260, 340, 200);

    UButton* cancel = base.builder.Button("gallery.cancel", "Отмена", [] { Say("click cancel"); });
    UButton* save = base.builder.Button("gallery.save", "Сохранить шаблон", [] { Say("click save"); });
    save->SetPrimaryAction(true);
    QWidget* footer = DesignKit::Footer(DesignKit::TableHeading(styles, "Изменения не сохранены"),
                                        cancel, save);
    // The footer takes the bottom 56 of the 600 pixels, so its top is at 544. Both numbers go with
    // the window size set above.
    place.Put(footer, 0, 600 - 56, 720, 56);
    window.Show();
    // The lambda holds this function's locals by reference. They stay valid because exec() keeps
    // the function running, and having the window as context drops the timer if the window is
    // destroyed first.
    QTimer::singleShot(400, &window, [&] {
        place.At("kit.progress", progress);
        place.At("kit.banner", banner);
        place.At("kit.desk", desk, desk->BoxRect());
        place.At("kit.card", card, card->BoxRect());
        place.At("kit.dot", grey);
        place.At("kit.cancel", cancel);
        place.At("kit.save", save);
        // Comes last, so whoever waits for it already has all the "at" lines.
        Say("ready kit");
    });
    // Set before exec(), so it is in place when the loop starts to deliver events. quit() ends the
    // loop and its code becomes the exit code of the page.
    window.OnClosed([](UiWindow&, const std::any&) { QApplication::quit(); });
    return QApplication::exec();
}

// The window kit's controls; choices are reported on standard output.
int WindowKitPage() {
    Base base("Light");
    QtWindow window;
    UiBuilder& b = base.builder;
    QWidget* content = base.Window(window, "gallery", "Галерея: окна", 40);
    window.resize(680, 560);
    content->parentWidget()->setGeometry(0, 0, 680, 560);
    Placer place{window, content};
    // Makes a callback that puts a fixed word before the value: say("chosen") called with "tsc"
    // prints "chosen tsc". Only the pointer is kept, so the word must be a literal or otherwise
    // outlive the control.
    auto say = [](const char* what) {
        return [what](const std::string& value) { Say(std::string(what) + " " + value); };
    };
    // The third argument after the builder is a key from the list, not a label; here it is the
    // second entry.
    UButton* dropdown = WindowKit::Dropdown(
        b, "gallery.printer", {{"tsc", "TSC TE200"}, {"zebra", "Zebra ZD420"}}, "zebra",
        say("chosen"), 180);
    place.Put(dropdown, 20, 20, 200, 28);
    TokenBox* segmented = WindowKit::Segmented(
        b, "gallery.kind", {{"", "Все"}, {"ean", "EAN-13"}, {"dm", "DataMatrix"}}, "", say("select"));
    place.Put(segmented, 20, 64, 330, 28);
    TokenBox* orientation = WindowKit::OrientationChoice(b, "gallery.orientation", "portrait",
                                                         say("select"));
    place.Put(orientation, 20, 108, 200, 28);
    UButton* check = WindowKit::Check(b, "gallery.frame", "Печатать рамку", true,
                                      [] { Say("click check"); });
    place.Put(check, 20, 152, 200, 26);
    QWidget* hint = WindowKit::Hint(b, "gallery.hint", "Коды берутся по порядку.",
                                    "Каждый код печатается один раз; напечатанные отмечаются.",
                                    "Подробнее");
    place.Put(hint, 20, 192, 500, 24);
    auto* width = b.Field("gallery.width.value", "Ширина", "58");
    QWidget* row = WindowKit::Row(b, "gallery.width", "Ширина", width, "мм", false, 120);
    place.Put(row, 20, 228, 400, 32);
    // The outer vector holds rows, the inner ones a widget per column. Each row needs three, to
    // agree with the three widths and the three headings given to the table.
    std::vector<std::vector<QWidget*>> cells;
    const char* codes[][2] = {{"0104600000000017", "Футболка"}, {"0104600000000024", "Кружка"},
                              {"0104600000000031", "Носки"}};
    for (int i = 0; i < 3; ++i) {
        const std::string id = "gallery.codes." + std::to_string(i);
        // The explicit vector type turns the different widget pointers into QWidget*. The click
        // handler copies id, since it runs long after this turn of the loop has ended.
        cells.push_back(std::vector<QWidget*>{
            WindowKit::Cell(b, id + ".code", codes[i][0], "mono"),
            WindowKit::Cell(b, id + ".name", codes[i][1], ""),
            b.Button(id + ".open", "Открыть", [id] { Say("click " + id); })});
    }
    QWidget* table = WindowKit::Table(b, "gallery.", "codes", "180, *, 100",
                                      {"Код", "Товар", ""}, cells);
    // The height is 34 + 1 + 96 + 2 = 133 pixels, with 32 for each of the three rows; a further
    // row needs 32 more.
    place.Put(table, 20, 280, 620, 34 + 1 + 3 * 32 + 2);
    window.Show();
    QTimer::singleShot(400, &window, [&] {
        place.At("windowkit.dropdown", dropdown);
        place.At("windowkit.segmented", segmented);
        // The segments are made inside the kit, so they are looked up as child buttons and
        // reported under their own ids, which lets each be clicked by name.
        for (UButton* segment : segmented->findChildren<UButton*>())
            place.At(segment->Descriptor().Id(), segment);
        place.At("windowkit.table", table);
        Say("ready windowkit");
    });
    window.OnClosed([](UiWindow&, const std::any&) { QApplication::quit(); });
    return QApplication::exec();
}

// Waits for a dialog's answer and prints it. Both parameters are taken by value on purpose: the
// caller goes on while the dialog is still open, and a reference could outlive what it refers to.
Task<void> Report(Task<std::string> task, std::string kind) {
    const std::string answer = co_await std::move(task);
    Say("result " + kind + " " + answer);
}

}  // namespace

// These names must agree with the branches of RunWindowPage. There "tooltips" has no test of its
// own and is what remains at the end, so a name added only here would open the tooltips page.
bool IsWindowPage(const std::string& page) {
    return page == "dialogs" || page == "tooltips" || page == "pick" || page == "kit" ||
           page == "windowkit";
}

// Runs the page named by argv[1], which must be present, and returns the exit code of the process.
// IsWindowPage is the matching test for the name; this function does not reject an unknown page.
int RunWindowPage(int argc, char** argv) {
    const std::string page = argv[1];
    // Qt needs its application object before any widget is made, so this precedes every Base and
    // window.
    UiApplication app(argc, argv);
    // Held until the function returns, so it covers both the building of the page and the whole
    // event loop.
    Executor::Scope queue(QtExecutor::Interface());
    if (page == "dialogs") {
        // Both arguments may be left out: "dialogs" alone opens the message in Light, and "dialogs
        // confirm Dark" sets both.
        const std::string kind = argc > 2 ? argv[2] : "message";
        const std::string theme = argc > 3 ? argv[3] : "Light";
        // An unknown kind has to stop here, because Kinds().at(kind) in the timer below would
        // throw for it.
        if (!Kinds().count(kind) || (theme != "Light" && theme != "Dark")) {
            std::fprintf(stderr, "daduz-uigallery dialogs: unknown kind or theme\n");
            return 2;
        }
        Base base(theme);
        QtWindow owner;
        base.Window(owner, "gallery", "Галерея: диалоги", 60);
        owner.Show();
        // The owner is shown first and the dialog is started from the running loop. Start does not
        // wait for the answer, so "ready dialogs" can come while the dialog is open and the result
        // line follows when it is closed.
        QTimer::singleShot(300, &owner, [&] {
            Say("owner Галерея: диалоги");
            Start(Report(Kinds().at(kind).open(base.context, owner), kind));
            Say("ready dialogs");
        });
        owner.OnClosed([](UiWindow&, const std::any&) { QApplication::quit(); });
        return QApplication::exec();
    }
    if (page == "kit") {
        const std::string theme = argc > 2 ? argv[2] : "Light";
        if (theme != "Light" && theme != "Dark") {
            std::fprintf(stderr, "daduz-uigallery kit: unknown theme\n");
            return 2;
        }
        return KitPage(theme);
    }
    if (page == "windowkit")
        return WindowKitPage();
    if (page == "pick") {
        Base base("Light");
        QtWindow window;
        QWidget* content = base.Window(window, "gallery", "Галерея: выбор", 60);
        // Declared apart from its assignment because the handler refers to it. The handler runs on
        // a click, when the button has long been assigned.
        UButton* anchor = nullptr;
        anchor = base.builder.Async(
            "gallery.pick", "Принтер",
            [&]() -> Task<void> {
                // Built apart: GCC 12 cannot keep a braced list's array inside a co_await.
                PickEntry::Choices choices{{"-", ""},
                                           {"#Принтеры", "Принтеры"},
                                           {"!x", "Нет связи"},
                                           {"tsc", "TSC TE200"},
                                           {"zebra", "Zebra ZD420"}};
                // The tip's key is the key of the entry "!x" without its first character.
                PickEntry::Tips tips{{"x", "Принтер не отвечает"}};
                // The handler is suspended here until the menu is done. The window, the button and
                // Base are held by reference and live until exec() returns.
                const auto key = co_await DataWindowChrome::Pick(
                    window, *anchor, base.builder, "gallery.pick.menu", std::move(choices),
                    std::move(tips));
                // A choice prints its key, for example "result pick tsc"; a menu that ends without
                // one prints "result pick none".
                Say("result pick " + key.value_or("none"));
            },
            std::nullopt, "", "button");
        // Given its parent before the window is shown, the button appears together with it and
        // needs no show() of its own.
        anchor->setParent(content);
        anchor->setGeometry(40, 40, 200, 28);
        window.Show();
        QTimer::singleShot(300, &window, [&] {
            const QPoint at = anchor->mapTo(&window, QPoint(0, 0));
            Say("at gallery.pick " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                std::to_string(anchor->width()) + " " + std::to_string(anchor->height()));
            Say("ready pick");
        });
        window.OnClosed([](UiWindow&, const std::any&) { QApplication::quit(); });
        return QApplication::exec();
    }
    Base base("Light");
    QtWindow one;
    QtWindow two;
    QWidget* content = base.Window(one, "gallery", "Галерея: подсказки", 40);
    // The first window spans x 40 to 460 and this one starts at 520, so they do not overlap and
    // the pointer can move from one to the other.
    base.Window(two, "second", "Галерея: второе окно", 520);
    UButton* button = base.builder.Button("gallery.tip", "Показать подсказку",
                                          [] { Say("click gallery.tip"); }, std::nullopt,
                                          "button", "", 32);
    button->setParent(content);
    button->setGeometry(40, 40, 200, 32);
    button->setToolTip("Подсказка над кнопкой");
    one.Show();
    two.Show();
    QTimer::singleShot(300, &one, [&] {
        // Taken relative to the first window, the one that holds the button.
        const QPoint at = button->mapTo(&one, QPoint(0, 0));
        Say("at gallery.tip " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
            std::to_string(button->width()) + " " + std::to_string(button->height()));
        Say("ready tooltips");
    });
    // Closing the first window ends the page, even while the second is still open.
    one.OnClosed([](UiWindow&, const std::any&) { QApplication::quit(); });
    return QApplication::exec();
}

}  // namespace daduz
