// daduz-uigallery: one page of the program's controls in a window of its own, for checks on
// a real display. Every user action prints one line on standard output:
//   ready <page>
//   at <id> <x> <y> <width> <height>      (window coordinates, once shown)
//   click <id>
//   focus <id> keyboard|pointer
//   text <id> <text>
//   pick <id> <red> <green> <blue> <alpha>   (a colour the colour controls hand over)
#include <QApplication>
#include <QFocusEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ListPages.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/BusySpinner.h"
#include "ui/qt/controls/ColorChip.h"
#include "ui/qt/controls/PaletteSlider.h"
#include "ui/qt/controls/ProductColorWheel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "WindowPages.h"

namespace daduz {
namespace {

// Callers pass the text without a line feed, because it is added here. The flush matters when
// standard output is a pipe: the stream is then buffered in blocks, and a reader waiting for one
// line would see nothing until the buffer filled or the process ended.
void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Reports focus changes of the gallery's widgets, and how the focus came.
class FocusReporter final : public QObject {
  public:
    // Works on a widget once this object is installed as its event filter. The name comes from the
    // widget's galleryId property, so a watched widget without one gains focus silently.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            auto* focus = static_cast<QFocusEvent*>(event);
            // Tab and Backtab alone count as keyboard. Each other reason prints "pointer", so
            // focus that comes from the window's activation is reported that way too, not just a
            // mouse press.
            const bool keyboard = focus->reason() == Qt::TabFocusReason ||
                                  focus->reason() == Qt::BacktabFocusReason;
            const QVariant id = watched->property("galleryId");
            if (id.isValid())
                Say("focus " + id.toString().toStdString() + (keyboard ? " keyboard" : " pointer"));
        }
        // False lets the event travel on to the widget, so being watched does not change how it
        // takes focus.
        return false;
    }
};

struct Page {
    std::string title;
    std::vector<QWidget*> shown;
};

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    using namespace daduz;
    const std::string page = argc > 1 ? argv[1] : "buttons";
    // Window pages receive the whole argument list and leave here, before this function builds an
    // application object of its own. Their return value becomes the exit code.
    if (IsWindowPage(page))
        return RunWindowPage(argc, argv);
    const std::map<std::string, std::string> titles = {
        {"buttons", "кнопки"}, {"fields", "поля"}, {"scroll", "прокрутка"}, {"spinner", "ожидание"},
        {"colors", "цвета"}};
    // A misspelt page ends with code 2 before the application object exists, so no display is
    // needed to get the message. The check also guarantees that a name absent from the table has a
    // ListPageTitle, which the window title below dereferences directly.
    if (!titles.count(page) && !ListPageTitle(page)) {
        std::fprintf(stderr, "daduz-uigallery: unknown page (buttons, fields, scroll, spinner, colors, "
                             "table, rows)\n");
        return 2;
    }
    // The order of these locals matters, since they are destroyed in reverse: the window goes
    // first, then the builder, context, styles and timers it was built with, and the application
    // object last.
    UiApplication app(argc, argv);
    Executor::Scope queue(QtExecutor::Interface());
    // The style file's path points into a new, empty folder, so no style saved by an earlier run
    // exists there. The folder is removed when main returns.
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles(
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString());
    // The theme is fixed because the display tests resolve their expected colours for "Light".
    styles.SetTheme("Light");
    UiContext context;
    UiBuilder builder({context, styles, UiClock::System(), timers, nullptr});
    FocusReporter focus;

    QtWindow window;
    context.Window(window, "gallery");
    window.SetTitle("Галерея: " + (titles.count(page) ? titles.at(page) : *ListPageTitle(page)));
    window.resize(480, 360);
    auto* content = new QWidget;
    UPanel* root = builder.Panel("gallery.root", "Галерея", content, "", {}, false, &window);
    // No layout ties the panel to the window, so this size repeats the one given to resize above;
    // change both together.
    root->setGeometry(0, 0, 480, 360);

    // Keeps the order of the place calls. The "at" lines follow that order, and the fields page
    // relies on its first entry being the size field.
    std::vector<QWidget*> placed;
    // Puts a finished control on the page. Coordinates are those of content, hence the parent is
    // set before the geometry: on a parentless widget they would mean a position on the screen.
    // The id stored here serves both the focus lines and the "at" lines.
    auto place = [&](QWidget* widget, int x, int y, int w, int h, const std::string& id) {
        widget->setParent(content);
        widget->setGeometry(x, y, w, h);
        widget->setProperty("galleryId", QString::fromStdString(id));
        widget->installEventFilter(&focus);
        placed.push_back(widget);
    };
    // The click action captures the id by value, since it runs long after this call has returned.
    auto button = [&](const std::string& id, const std::string& caption, const char* family,
                      const char* role, std::optional<std::string> icon) {
        return builder.Button(id, caption, [id] { Say("click " + id); }, std::move(icon), family,
                              role, 32);
    };
    // Stays empty for the pages built in this function. A list page fills it with the step that
    // has to wait until the window is shown.
    std::function<void(QWidget*)> listReady;
    if (ListPageTitle(page)) {
        // Hands over what follows the page name: "table 500 20" makes argc 4 and passes {"500",
        // "20"}. With the page name alone, max gives argv + 2 for both ends, an empty range.
        listReady = BuildListPage(page, std::vector<std::string>(argv + 2, argv + std::max(argc, 2)),
                                  builder, content, Say);
    } else if (page == "buttons") {
        place(button("gallery.buttons.primary", "Печать", "button", "primary", std::nullopt), 40,
              40, 140, 32, "gallery.buttons.primary");
        place(button("gallery.buttons.secondary", "Отмена", "button", "productDialogSecondary",
                     std::nullopt),
              200, 40, 140, 32, "gallery.buttons.secondary");
        place(button("gallery.buttons.icon", "Закрыть", "icon", "", std::string("close")), 360,
              40, 32, 32, "gallery.buttons.icon");
        UButton* check = button("gallery.buttons.check", "Печатать рамку", "toggle", "", std::nullopt);
        check->ChangeLook([](UButton::Look& l) { l.Checkbox = true; });
        // The handler flips whatever state the button holds at the moment of the click, so a
        // second click restores the first state.
        QObject::connect(check, &QAbstractButton::clicked, check,
                         [check](bool) { check->SetSelected(!check->Selected()); });
        place(check, 40, 100, 200, 32, "gallery.buttons.check");
        UButton* drop = button("gallery.buttons.drop", "Принтер", "button", "", std::nullopt);
        drop->ChangeLook([](UButton::Look& l) { l.Dropdown = true; });
        place(drop, 260, 100, 160, 32, "gallery.buttons.drop");
        UButton* row = button("gallery.buttons.row", "Этикетка 58×40", "row", "", std::nullopt);
        row->SetSelected(true);
        place(row, 40, 160, 380, 32, "gallery.buttons.row");
        UButton* work = builder.Async(
            "gallery.buttons.work", "Отправить",
            []() -> Task<void> {
                // Printed before the first suspension, so the click is reported when the work
                // starts and not 1.5 seconds later when it ends.
                Say("click gallery.buttons.work");
                CompletionSource<void> done;
                // The task stays pending until this timer fires. The lambda owns a copy of the
                // completion source, and mutable is needed to call SetResult on that copy.
                QTimer::singleShot(1500, [done]() mutable { done.SetResult(); });
                co_await done.Wait();
            },
            std::nullopt, "", "button");
        place(work, 40, 220, 140, 32, "gallery.buttons.work");
    } else if (page == "fields") {
        UField* size = builder.Field("gallery.fields.size", "Размер", "", "numericField");
        size->Numeric("gallery.fields.size");
        place(size, 40, 40, 112, 28, "gallery.fields.size");
        // The editor is a widget of its own, so focus landing on it does not pass the filter
        // installed on the outer field. Giving it the same id makes either one report the same
        // name.
        size->Editor()->setProperty("galleryId", "gallery.fields.size");
        size->Editor()->installEventFilter(&focus);
        // textChanged is emitted for changes made by code as well as for typing, which is how a
        // press on a step button also yields a text line.
        QObject::connect(size->LineEditor(), &QLineEdit::textChanged, size,
                         [](const QString& t) {
                             Say("text gallery.fields.size " + t.toStdString());
                         });
        UField* name = builder.Field("gallery.fields.name", "Название", "", "");
        name->SetPlaceholder("Название этикетки");
        place(name, 40, 90, 260, 32, "gallery.fields.name");
        UField* search = builder.Field("gallery.fields.search", "Поиск", "", "");
        search->ChangeLook([](UField::Look& l) { l.Search = true; });
        place(search, 40, 140, 260, 32, "gallery.fields.search");
        // The value is shaped like markup, so anything that rendered it as rich text would visibly
        // differ from a field showing the literal characters.
        UField* bad = builder.Field("gallery.fields.bad", "Ошибка", "<img src=x>", "");
        bad->SetInvalid(true);
        place(bad, 40, 190, 260, 32, "gallery.fields.bad");
    } else if (page == "scroll") {
        auto* scroll = new UScroll(builder, "gallery.scroll");
        auto* lines = new QWidget;
        // The last of the 30 lines starts at 10 + 29 * 38 = 1112 and ends at 1132, inside the
        // 1200. The viewer is 300 tall, so there is plenty to scroll.
        lines->resize(280, 1200);
        for (int i = 0; i < 30; ++i) {
            UDaduz* line = builder.Daduz("gallery.scroll.line" + std::to_string(i),
                                         "Строка " + std::to_string(i + 1), "", std::nullopt,
                                         "caption", lines);
            line->setGeometry(10, 10 + i * 38, 260, 20);
        }
        scroll->setWidget(lines);
        QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll,
                         [](int v) { Say("scroll gallery.scroll " + std::to_string(v)); });
        place(scroll, 20, 20, 300, 300, "gallery.scroll");
    } else if (page == "colors") {
        // std::to_string writes six decimals, so opaque red becomes "1.000000 0.000000 0.000000
        // 1.000000". A reader comparing values has to allow for that rounding.
        auto picked = [](const std::string& id, const std::vector<double>& rgba) {
            std::string line = "pick " + id;
            for (double v : rgba)
                line += " " + std::to_string(v);
            Say(line);
        };
        auto* wheel = new ProductColorWheel(
            [picked](const ColorWheelModel::Rgba& rgba) {
                picked("gallery.colors.wheel", {rgba.begin(), rgba.end()});
                return true;
            },
            {1, 0, 0, 1});
        wheel->SetMinimumPictureBrightness(0.4);
        place(wheel, 20, 20, 170, 210, "gallery.colors.wheel");
        place(ColorChip::Presets([picked](const std::vector<double>& rgba) {
                  picked("gallery.colors.presets", rgba);
              }),
              210, 20, 250, 26, "gallery.colors.presets");
        place(new ColorChip("Полупрозрачный синий", {0.18, 0.478, 0.949, 0.5}), 210, 60, 60, 26,
              "gallery.colors.translucent");
        auto* brightness = new PaletteSlider(builder, "gallery.colors.brightness");
        // Set before the signal is connected, so the starting value prints no line.
        brightness->SetValue(1);
        QObject::connect(brightness, &QSlider::valueChanged, brightness, [brightness, wheel](int) {
            // The signal's integer is ignored in favour of Value(), which gives the brightness as
            // a fraction. The new colour keeps the wheel's hue, saturation and alpha. At 0 the
            // result is black whatever the hue.
            const double v = brightness->Value();
            const ColorWheelModel::Rgba shown = ColorWheelModel::Rgb(
                wheel->Model().Hue(), wheel->Model().Saturation(), v, wheel->Model().Alpha());
            wheel->Value({shown.begin(), shown.end()});
            Say("text gallery.colors.brightness " + std::to_string(v));
        });
        place(brightness, 210, 100, 240, 28, "gallery.colors.brightness");
        auto* alpha = new PaletteSlider(builder, "gallery.colors.alpha");
        alpha->setAccessibleName("Прозрачность");
        alpha->SetValue(0.5);
        place(alpha, 210, 140, 240, 28, "gallery.colors.alpha");
    } else {
        // The name was checked at the start, so "spinner" is the one page that can reach this
        // branch.
        place(new BusySpinner(builder), 40, 40, 18, 18, "gallery.spinner");
        place(BusySpinner::Line(builder, "gallery.spinner.line", "Подключение к принтеру…"), 40,
              80, 300, 24, "gallery.spinner.line");
    }
    window.show();
    // Positions are read a little after show, when the window has had time to be laid out. The
    // window is the timer's context, so the callback is dropped if the window is gone. Capturing
    // by reference works because main's locals live until exec returns.
    QTimer::singleShot(100, &window, [&] {
        for (QWidget* w : placed) {
            // place took coordinates inside content; mapping to the window gives the ones a
            // pointer or a photograph of the window needs.
            const QPoint at = w->mapTo(&window, QPoint(0, 0));
            Say("at " + w->property("galleryId").toString().toStdString() + " " +
                std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                std::to_string(w->width()) + " " + std::to_string(w->height()));
        }
        if (page == "fields") {
            UField* size = dynamic_cast<UField*>(placed.front());
            // The step halves belong to the field and never went through place, so they are
            // reported here under their own descriptor ids.
            for (UButton* half : {size->StepUp(), size->StepDown()}) {
                const QPoint at = half->mapTo(&window, QPoint(0, 0));
                Say("at " + half->Descriptor().Id() + " " + std::to_string(at.x()) + " " +
                    std::to_string(at.y()) + " " + std::to_string(half->width()) + " " +
                    std::to_string(half->height()));
            }
        }
        if (listReady)
            listReady(&window);
        // Comes last on purpose: whoever has read "ready" already has every "at" line and the
        // output of listReady.
        Say("ready " + page);
    });
    window.OnClosed([](UiWindow&, const std::any&) { QApplication::quit(); });
    return QApplication::exec();
}
