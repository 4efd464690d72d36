// The gallery's pages of windows: every standard dialog over a registered owner, a pick
// menu, and the tooltips of two windows. Lines on standard output:
//   ready <page>
//   owner <title>                     (the owner window's title, once shown)
//   result <kind> <answer>            (when the dialog's await completes)
//   at <id> <x> <y> <width> <height>  (window coordinates)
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
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/QtDialogs.h"
#include "ui/qt/windows/QtWindows.h"
#include "ui/qt/windows/WindowTooltips.h"

namespace daduz {

namespace {

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

Task<std::string> Text(Task<void> task) {
    co_await std::move(task);
    co_return "closed";
}
Task<std::string> Text(Task<bool> task) {
    co_return (co_await std::move(task)) ? "yes" : "no";
}
Task<std::string> Text(Task<std::optional<std::string>> task) {
    auto value = co_await std::move(task);
    co_return value ? "text:" + *value : "none";
}

struct DialogKind {
    const char* title;
    std::function<Task<std::string>(UiContext&, UiWindow&)> open;
};

// Titles are given, so each dialog is found by its own title whatever the owner's is.
const std::map<std::string, DialogKind>& Kinds() {
    static const std::map<std::string, DialogKind> kinds = {
        {"message",
         {"Сообщение",
          [](UiContext& c, UiWindow& o) {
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

struct Base {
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
        context.SetDialogHost(&dialogs);
        dialogs.SetWindows(&windows);
    }

    // A registered window with a panel filling it.
    QWidget* Window(QtWindow& window, const std::string& id, const std::string& title, int x) {
        windows.Window(window, id);
        window.SetTitle(title);
        window.setGeometry(x, 40, 420, 300);
        auto* content = new QWidget;
        UPanel* root = builder.Panel(id + ".root", title, content, "", {}, false, &window);
        root->setGeometry(0, 0, 420, 300);
        return content;
    }
};

Task<void> Report(Task<std::string> task, std::string kind) {
    const std::string answer = co_await std::move(task);
    Say("result " + kind + " " + answer);
}

}  // namespace

bool IsWindowPage(const std::string& page) {
    return page == "dialogs" || page == "tooltips" || page == "pick";
}

int RunWindowPage(int argc, char** argv) {
    const std::string page = argv[1];
    UiApplication app(argc, argv);
    Executor::Scope queue(QtExecutor::Interface());
    if (page == "dialogs") {
        const std::string kind = argc > 2 ? argv[2] : "message";
        const std::string theme = argc > 3 ? argv[3] : "Light";
        if (!Kinds().count(kind) || (theme != "Light" && theme != "Dark")) {
            std::fprintf(stderr, "daduz-uigallery dialogs: unknown kind or theme\n");
            return 2;
        }
        Base base(theme);
        QtWindow owner;
        base.Window(owner, "gallery", "Галерея: диалоги", 60);
        owner.Show();
        QTimer::singleShot(300, &owner, [&] {
            Say("owner Галерея: диалоги");
            Start(Report(Kinds().at(kind).open(base.context, owner), kind));
            Say("ready dialogs");
        });
        owner.OnClosed([](UiWindow&, const std::any&) { QApplication::quit(); });
        return QApplication::exec();
    }
    if (page == "pick") {
        Base base("Light");
        QtWindow window;
        QWidget* content = base.Window(window, "gallery", "Галерея: выбор", 60);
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
                PickEntry::Tips tips{{"x", "Принтер не отвечает"}};
                const auto key = co_await DataWindowChrome::Pick(
                    window, *anchor, base.builder, "gallery.pick.menu", std::move(choices),
                    std::move(tips));
                Say("result pick " + key.value_or("none"));
            },
            std::nullopt, "", "button");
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
        const QPoint at = button->mapTo(&one, QPoint(0, 0));
        Say("at gallery.tip " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
            std::to_string(button->width()) + " " + std::to_string(button->height()));
        Say("ready tooltips");
    });
    one.OnClosed([](UiWindow&, const std::any&) { QApplication::quit(); });
    return QApplication::exec();
}

}  // namespace daduz
