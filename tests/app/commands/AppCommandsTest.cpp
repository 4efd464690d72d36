#include "app/commands/AppCommands.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/commands/QtKeys.h"
#include "core/storage/Paths.h"
#include "ui/model/commands/ShortcutMetadata136.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"

namespace daduz {
namespace {

using namespace testing_controls;

AppCommand Row(std::string id, KeyList keys, bool repeat = false, bool object = false,
               bool plain = false) {
    AppCommand c;
    c.Id = std::move(id);
    c.Title = c.Id;
    c.Win = keys;
    c.Repeat = repeat;
    c.Object = object;
    c.Plain = plain;
    return c;
}

// A main window that can run everything and counts what ran.
struct Owner : IApplicationCommandOwner {
    std::string folder;
    std::map<std::string, int> ran;
    int cancels = 0;
    bool consumeEscape = true;
    std::vector<AppCommand> DefineCommands() override {
        return ShortcutMetadata136::Apply({
            Row("theme", {{Key::Y, kControl | kShift}}),
            Row("nudge.left", {{Key::Left, 0}}, true, true, true),
            Row("copy", {{Key::C, kControl}}, false, true),
            Row("save", {{Key::S, kControl}}),
            Row("accept", {{Key::Return, 0}}),
            Row("semicolon", {{Key::OemSemicolon, kControl}}),
        });
    }
    // A command of this window is running: the others are refused meanwhile.
    bool busy = false;
    // Whether the commands may run at all (a nudge needs a selection).
    bool can = true;
    bool CanCommand(const AppCommand&, QWidget*, bool) override { return can && !busy; }
    bool CommandsBusy(QWidget*) override { return busy; }
    Task<void> ExecuteCommand(const AppCommand& command, QWidget*) override {
        ++ran[command.Id];
        co_return;
    }
    bool CancelCommand(QWidget*, const std::string&) override {
        ++cancels;
        return consumeEscape;
    }
    Task<void> ExecuteRecentMenu(std::string) override { co_return; }
    std::string ProfileFolder() override { return folder; }
};

Task<void> Store(Task<int> task, int& out) { out = co_await std::move(task); }

struct Router {
    Controls c;
    Owner owner;
    std::unique_ptr<AppCommands> router;
    QLineEdit* edit = nullptr;

    explicit Router(const std::function<void()>& prepare = {}) {
        // The profile folder under a data root of the test's own.
        const std::string home = c.folder.path().toStdString() + "/home";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        Paths::ResetRootForTesting();
        owner.folder = Paths::Root() + "/runtime/profile";
        std::filesystem::create_directories(owner.folder);
        if (prepare)
            prepare();
        router = std::make_unique<AppCommands>(owner, c.builder);
        c.builder.SetRouter(router.get());
        c.builder.AttachWindow(c.window);
        auto* layout = new QVBoxLayout(&c.window);
        edit = new QLineEdit(&c.window);
        layout->addWidget(edit);
        c.ShowActive();
    }
    ~Router() {
        c.builder.SetRouter(nullptr);
        Paths::ResetRootForTesting();
    }
    void Send(QEvent::Type type, int key, Qt::KeyboardModifiers mods, bool repeat = false,
              quint32 code = 0, QWidget* to = nullptr) {
        QKeyEvent event(type, key, mods, code, 0, 0, QString(), repeat);
        QApplication::sendEvent(to ? to : c.window.focusWidget() ? c.window.focusWidget()
                                                                   : &c.window,
                                &event);
        Pump();
    }
    void Press(int key, Qt::KeyboardModifiers mods = {}, quint32 code = 0) {
        Send(QEvent::KeyPress, key, mods, false, code);
        Send(QEvent::KeyRelease, key, mods, false, code);
    }
};

TEST(AppCommandsTest, AHeldKeyRunsOnceUnlessTheCommandRepeats) {
    Router r;
    r.c.window.setFocus();
    for (const auto& [key, mods, id, runs] :
         {std::tuple{int(Qt::Key_Y), Qt::ControlModifier | Qt::ShiftModifier, "theme", 1},
          std::tuple{int(Qt::Key_Left), Qt::KeyboardModifiers(), "nudge.left", 4}}) {
        r.Send(QEvent::KeyPress, key, mods);
        // X11 repeats a held key as release/press pairs marked as auto-repeat.
        for (int i = 0; i < 3; ++i) {
            r.Send(QEvent::KeyRelease, key, mods, true);
            r.Send(QEvent::KeyPress, key, mods, true);
        }
        r.Send(QEvent::KeyRelease, key, mods);
        EXPECT_EQ(r.owner.ran[id], runs) << id;
    }
    EXPECT_EQ(r.router->HeldKeys(), 0u);
    // Equal modifiers only.
    r.Press(Qt::Key_Y, Qt::ControlModifier);
    r.Press(Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(r.owner.ran["theme"], 1);
}

TEST(AppCommandsTest, LettersAndPunctuationMatchByPosition) {
    Router r;
    r.c.window.setFocus();
    // X key codes of a pc105 keyboard: 29 is Y, 47 the semicolon key; a Russian layout
    // sends Cyrillic keys from them.
    EXPECT_EQ(QtKeys::AtKeyCode(29), Key::Y);
    EXPECT_EQ(QtKeys::AtKeyCode(39), Key::S);
    EXPECT_EQ(QtKeys::AtKeyCode(47), Key::OemSemicolon);
    EXPECT_EQ(QtKeys::AtKeyCode(65), Key::Space);
    EXPECT_FALSE(QtKeys::AtKeyCode(0));
    EXPECT_FALSE(QtKeys::AtKeyCode(100'000));
    r.Press(0x041D /* Н */, Qt::ControlModifier | Qt::ShiftModifier, 29);
    r.Press(0x0416 /* Ж */, Qt::ControlModifier, 47);
    EXPECT_EQ(r.owner.ran["theme"], 1);
    EXPECT_EQ(r.owner.ran["semicolon"], 1);
    // An unknown key code leaves the key as typed.
    r.Press(Qt::Key_S, Qt::ControlModifier, 100'000);
    EXPECT_EQ(r.owner.ran["save"], 1);
}

TEST(AppCommandsTest, FieldsKeepTheirKeys) {
    Router r;
    r.edit->setFocus();
    ASSERT_EQ(r.router->Field(r.c.window), r.edit);
    r.Press(Qt::Key_C, Qt::ControlModifier);   // an object command: the field copies
    r.Press(Qt::Key_S, Qt::ControlModifier);   // not an object command: it runs
    EXPECT_EQ(r.owner.ran["copy"], 0);
    EXPECT_EQ(r.owner.ran["save"], 1);

    // Escape while the field composes input-method text is the field's.
    r.edit->setProperty(UField::kComposingProperty, true);
    r.Press(Qt::Key_Escape);
    EXPECT_EQ(r.owner.cancels, 0);
    r.edit->setProperty(UField::kComposingProperty, false);
    r.Press(Qt::Key_Escape);
    EXPECT_EQ(r.owner.cancels, 1);

    // A text input of our own (the text typed on the canvas) is a field too.
    auto* own = new QWidget(&r.c.window);
    own->setFocusPolicy(Qt::StrongFocus);
    own->setProperty(UField::kTextInputProperty, true);
    own->show();
    own->setFocus();
    Pump();
    ASSERT_EQ(r.router->Field(r.c.window), own);
    r.Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(r.owner.ran["copy"], 0);
    r.edit->setFocus();

    // A window recording a shortcut gets its keys untouched.
    r.router->StartRecording(r.c.window);
    r.Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(r.owner.ran["save"], 1);
    r.router->StopRecording(r.c.window);
    r.Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(r.owner.ran["save"], 2);
}

// A key of an object command refused while another runs is dropped: handed on, an arrow
// under a long nudge scrolled the canvas's view. A field keeps its keys, and a key of no such
// command or of one refused for another reason goes on to the focused control.
TEST(AppCommandsTest, AKeyRefusedWhileACommandRunsIsDropped) {
    struct Control : QWidget {
        int keys = 0;
        void keyPressEvent(QKeyEvent* event) override {
            ++keys;
            event->ignore();
        }
    };
    Router r;
    auto* control = new Control;
    control->setFocusPolicy(Qt::StrongFocus);
    r.c.window.layout()->addWidget(control);
    control->show();
    r.edit->setText("abc");
    const struct {
        const char* name;
        bool busy;
        bool can;
        bool field;
        int key;
        int reached;  // presses the focused control got
    } cases[] = {
        {"a nudge while busy", true, true, false, Qt::Key_Left, 0},
        {"a key of no command while busy", true, true, false, Qt::Key_F, 1},
        {"a nudge without a selection", false, false, false, Qt::Key_Left, 1},
        {"a field's arrow while busy", true, true, true, Qt::Key_Left, 1},
        // A window's own key of no object command (a dialog's Return) is the control's.
        {"Return while busy", true, true, false, Qt::Key_Return, 1},
    };
    for (const auto& c : cases) {
        r.owner.busy = c.busy;
        r.owner.can = c.can;
        control->keys = 0;
        r.edit->setCursorPosition(3);
        (c.field ? static_cast<QWidget*>(r.edit) : control)->setFocus();
        Pump();
        r.Press(c.key);
        if (c.field)
            EXPECT_EQ(r.edit->cursorPosition(), 2) << c.name;
        else
            EXPECT_EQ(control->keys, c.reached) << c.name;
        EXPECT_EQ(r.owner.ran["nudge.left"], 0) << c.name;
    }
    // Idle again with a selection, the arrow nudges.
    r.owner.busy = false;
    r.owner.can = true;
    control->keys = 0;
    control->setFocus();
    r.Press(Qt::Key_Left);
    EXPECT_EQ(r.owner.ran["nudge.left"], 1);
    EXPECT_EQ(control->keys, 0);
}

TEST(AppCommandsTest, ButtonsAndShortcutChangesFollowTheTable) {
    Router r;
    UButton* b = r.c.builder.Button("editor.toolbar.save", "Сохранить", [] {}, std::string("save"),
                                    "button", "", 32, &r.c.window);
    EXPECT_EQ(b->toolTip().toStdString(), "Сохранить (Ctrl+S)");
    b->show();
    Pump();
    b->click();
    Pump();
    EXPECT_EQ(r.owner.ran["save"], 1);
    int changed = 0;
    r.router->ShortcutsChanged([&changed] { ++changed; });
    r.router->Commands().AssignShortcut("save", KeyList{{Key::S, kControl | kAlt}});
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(b->toolTip().toStdString(), "Сохранить (Ctrl+Alt+S)");
    r.c.window.setFocus();
    r.Press(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(r.owner.ran["save"], 2);
    int code = -1;
    Start(Store(r.router->Invoke("no.such", &r.c.window, "route"), code));
    Pump();
    EXPECT_EQ(code, 1);
}

TEST(AppCommandsTest, AShortcutChangeAfterButtonsWentDescribesThoseLeft) {
    Router r;
    std::vector<UButton*> buttons;
    for (int i = 0; i < 6; ++i)
        buttons.push_back(r.c.builder.Button("editor.toolbar.save", "Сохранить", [] {},
                                             std::string("save"), "button", "", 32, &r.c.window));
    // Buttons of a closed window go first, between the ones that stay.
    delete buttons[0];
    delete buttons[2];
    delete buttons[3];
    r.router->Commands().AssignShortcut("save", KeyList{{Key::S, kControl | kAlt}});
    for (int i : {1, 4, 5})
        EXPECT_EQ(buttons[size_t(i)]->toolTip().toStdString(), "Сохранить (Ctrl+Alt+S)") << i;
}

TEST(AppCommandsTest, TheInputTraceRequestIsTakenOnlyWhenExact) {
    namespace fs = std::filesystem;
    enum Form { Bytes, Link, Fifo };
    struct Case {
        Form form;
        std::string bytes;
        bool tracing;
        bool removed;
    } cases[] = {
        {Bytes, "1128", true, true},
        {Bytes, "1128\n", false, false},
        {Bytes, std::string(33, '1'), false, false},
        {Bytes, "1127", false, false},
        {Link, "1128", false, false},
        {Fifo, "", false, false},
    };
    for (const Case& c : cases) {
        std::string path;
        Router r([&] {
            path = Paths::At(AppCommands::kTraceRequest);
            fs::create_directories(fs::path(path).parent_path());
            if (c.form == Link) {
                const std::string target = fs::path(path).parent_path() / "elsewhere";
                std::FILE* f = std::fopen(target.c_str(), "w");
                std::fputs(c.bytes.c_str(), f);
                std::fclose(f);
                fs::create_symlink(target, path);
            } else if (c.form == Fifo) {
                ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            } else {
                std::FILE* f = std::fopen(path.c_str(), "w");
                std::fputs(c.bytes.c_str(), f);
                std::fclose(f);
            }
        });
        EXPECT_EQ(r.router->TracingInput(), c.tracing) << c.bytes << c.form;
        EXPECT_EQ(!fs::exists(fs::symlink_status(path)), c.removed) << c.bytes << c.form;
    }
}

}  // namespace
}  // namespace daduz
