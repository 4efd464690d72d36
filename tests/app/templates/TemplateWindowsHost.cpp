// A stand-in for the main window that opens the template windows over a real profile, for
// checks on a real display. Usage:
//   daduz-templatewindows layouts [ID]       the sheet layouts window, ID loaded
//   daduz-templatewindows form template|plain a value form of template parameters, or a plain one
// Lines it prints (stdout): "ready", "list <count> <ids...>" after every rebuild of the list,
// "chosen <id> stored|kept", "values <json>", "none", "failed <text>".
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

#include "TemplateWindowsFixture.h"
#include "app/templates/TemplateWindow.h"
#include "app/templates/ValueForms.h"
#include "core/base/Executor.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/ElementOperations.h"
#include "templates/TemplateSections.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/QtDialogs.h"

namespace {

// The flush matters when stdout is a pipe: output is then block-buffered, and a checker waiting
// for "ready" or a "list" line would see nothing until the process ends.
void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace daduz;
    const std::string what = argc > 1 ? argv[1] : "";
    const std::string arg = argc > 2 ? argv[2] : "";
    // The ID after "layouts" is passed on unchecked, while "form" needs exactly one of its two
    // words. A bad call ends with code 2 before any Qt object exists; a profile that cannot be
    // opened ends with 1.
    if (what != "layouts" && !(what == "form" && (arg == "template" || arg == "plain"))) {
        std::fprintf(stderr, "daduz-templatewindows: layouts [ID] | form template|plain\n");
        return 2;
    }
    UiApplication app(argc, argv);
    Executor::Scope queue(QtExecutor::Interface());
    Program::LoadCoreDefinitions();
    DocumentsHost::Configure([](const DiagnosticRecord&) {}, &CompleteValues::Validate);
    // Holds just the interface style file and goes away with the process, so every run starts
    // without a saved style. The profile below lies under Paths::Root() and is not removed here.
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles(
        InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
        folder.filePath("interface-style.json").toStdString());
    styles.SetTheme("Light");
    UiContext context;
    UiBuilder builder({context, styles, UiClock::System(), timers, nullptr});
    QtDialogs dialogs(builder);
    // The dialogs need the builder and the builder needs the context, so the context can be given
    // its dialog host only once all three exist.
    context.SetDialogHost(&dialogs);

    const std::string profile = Paths::Root() + "/runtime/profile";
    std::filesystem::create_directories(profile);
    // A pointer, so that construction can fail inside the try block while the library still lives
    // until the end of main; the owner below keeps a reference to it.
    std::unique_ptr<TemplateLibrary> library;
    try {
        library = std::make_unique<TemplateLibrary>(profile);
    } catch (const std::exception& e) {
        Say(std::string("failed ") + e.what());
        return 1;
    }
    test::StandInOwner owner(builder, *library);

    QtWindow window;
    context.Window(window, "editor");
    window.SetTitle("Daduz Dorvane — раскладки");
    window.resize(1000, 700);
    window.show();

    // Made here, not inside the flow: GCC 12 mishandles lambdas made in a coroutine.
    const std::function<void(TemplateWindow&)> made = [](TemplateWindow& shown) {
        // Two records with ids a and b print "list 2 a b"; an empty list prints "list 0".
        shown.ListRefreshed = [](const TemplateWindow& w) {
            std::string line = "list " + std::to_string(w.ShownRecords().size());
            for (const JsonValue& record : w.ShownRecords())
                line += " " + TemplateSections::Id(record);
            Say(line);
        };
    };
    // A coroutine lambda keeps its captures in the closure object, not in the coroutine frame. The
    // closure must therefore stay a named local of main, which outlives every suspension because
    // main is still inside app.exec().
    auto run = [&]() -> Task<void> {
        try {
            if (what == "layouts") {
                // Stays empty when no ID, or an empty one, was given, which differs from asking
                // for a record with an empty id.
                std::optional<std::string> selected;
                if (!arg.empty())
                    selected = arg;
                Task<std::optional<TemplateWindow::Result>> choose =
                    TemplateWindow::Choose(owner, window, selected, made);
                const std::optional<TemplateWindow::Result> result = co_await std::move(choose);
                if (result)
                    Say("chosen " + ValueRules::S(result->Record, "id") +
                        (result->Stored ? " stored" : " kept"));
                else
                    Say("none");
            } else {
                // The settings are copied within this one expression, while the temporary element
                // that Find points into is still alive.
                JsonValue values = *ElementOperations::Blank(58, 40).Find("daduz");
                std::vector<ValueForms::Field> fields;
                fields.push_back({"widthMM", "Ширина, мм", "number"});
                fields.push_back({"heightMM", "Высота, мм", "number"});
                fields.push_back({"shape", "Форма", "text"});
                // The id is the sole difference between the two form runs; values, fields, unit
                // and scale are the same. Scale 1 shows the stored millimetres as they are, so a
                // width of 58 reads 58.
                const std::string id = arg == "template" ? "template-size" : "label-size";
                Task<std::optional<JsonValue>> edit =
                    ValueForms::Edit(builder, window, id, "Размер этикетки", values, fields, {},
                                     std::string("мм"), 1);
                const std::optional<JsonValue> result = co_await std::move(edit);
                Say(result ? "values " + JsonWriter::Compact(*result) : "none");
            }
        } catch (const std::exception& e) {
            // Control still reaches the exit call below, so the process ends with code 0 here too;
            // the printed line is what tells failure from an answer.
            Say(std::string("failed ") + e.what());
        }
        // The host's work is done once the window gave its answer.
        QCoreApplication::exit(0);
    };
    // The zero timer fires only once app.exec() is running. Started directly, a flow that finished
    // at once would call exit before the loop began, where Qt ignores it, and the process would
    // then keep running.
    QTimer::singleShot(0, [&] {
        Say("ready");
        Start(run());
    });
    return app.exec();
}
