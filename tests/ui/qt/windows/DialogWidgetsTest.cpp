/*
 * Opens the dialogs as coroutines over a fixture window, drives them with key presses, clicks and
 * closes, and checks the answer each await ends with. A test starts a task, waits for the window
 * with the expected title, acts on it and pumps events until the answer is stored. The general
 * tests run over one table of dialog kinds, whose different result types are turned into strings
 * so that they can be compared alike. The coroutines write into the test's locals by reference,
 * which is why several tests close their dialog and wait for the answer before they return.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <functional>
#include <optional>
#include <string>

#include "core/base/Task.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UPanel.h"
#include "WindowsFixture.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {
namespace {

using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// One dialog kind started over the owner; `answer` renders its result once it completes.
struct Kind {
    const char* name;
    const char* title;
    // Takes the flow from the test, so one entry can be started repeatedly, with a plain flow or a
    // quiet one.
    std::function<Task<std::string>(Windows&, FlowContext)> start;
    const char* noResult;  // the answer of Escape / the close control
};

// The overloads of `Said` bring the result types to one string type, so a single `Kind::start`
// signature fits all the dialogs. The task is taken by value and so lives in this coroutine's
// frame until it has finished.
Task<std::string> Said(Task<void> task) {
    co_await std::move(task);
    co_return "done";
}
// A bool cannot tell a refusal from a closed dialog: both read as "no".
Task<std::string> Said(Task<bool> task) {
    co_return (co_await std::move(task)) ? "yes" : "no";
}
// The prefix keeps an entered text apart from no result: a typed "none" would read "text:none".
Task<std::string> Said(Task<std::optional<std::string>> task) {
    auto value = co_await std::move(task);
    co_return value ? "text:" + *value : "none";
}

// Built on the first call and shared from then on. Callers may take `begin()` and `end()` from
// separate calls, which needs the same vector each time.
const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"message", "Сообщение",
         [](Windows& w, FlowContext f) {
             return Said(Dialogs::Message(f, w.context, w.owner, "Этикетка сохранена.",
                                          std::nullopt, "Закрыть"));
         },
         "done"},
        {"failure", "Ошибка",
         [](Windows& w, FlowContext f) {
             return Said(Dialogs::Failure(f, w.context, w.owner, "Не удалось сохранить файл.",
                                          "errno 28", std::string("Ошибка")));
         },
         "done"},
        {"confirm", "Подтверждение",
         [](Windows& w, FlowContext f) {
             return Said(Dialogs::Confirm(f, w.context, w.owner, "confirm-test", "Продолжить?",
                                          "Продолжить", false, std::nullopt));
         },
         "no"},
        {"careful", "Удаление",
         [](Windows& w, FlowContext f) {
             // No `Said` here: this dialog, like the choice and the pick, already answers with a
             // string, the id of the chosen action.
             return Dialogs::Careful(f, w.context, w.owner, "careful-test", "Удаление",
                                     "Удалить этикетку?", "delete", "Удалить", "Отмена");
         },
         "cancel"},
        {"choice", "Выбор",
         [](Windows& w, FlowContext f) {
             return Dialogs::Choice(f, w.context, w.owner, "choice-test", "Выбор", "Что сделать?",
                                    {{"save", "Сохранить"}, {"cancel", "Отмена"}});
         },
         "cancel"},
        {"pick", "Список",
         [](Windows& w, FlowContext f) {
             // Neither entry is called "cancel", yet Escape answers "cancel": that id stands for
             // no choice even when the list lacks it.
             return Dialogs::Pick(f, w.context, w.owner, "pick-test", "Список", "Выберите принтер",
                                  {{"a", "Первый"}, {"b", "Второй"}});
         },
         "cancel"},
        {"input", "Название",
         [](Windows& w, FlowContext f) {
             return Said(Dialogs::Input(f, w.context, w.owner, "template", "Название", "Этикетка"));
         },
         "none"},
    };
    return kinds;
}

// An empty answer means that the dialog is still awaited; tests poll it to learn when the task has
// ended.
struct Running {
    std::optional<std::string> answer;
};

// Holds `running` by reference across the await, so the caller's object has to outlive the dialog.
Task<void> Keep(Task<std::string> task, Running& running) {
    running.answer = co_await std::move(task);
}

// Keys go where a real press would: to the focused widget, from which Qt passes an unhandled key
// up to its parents. With nothing focused the dialog itself gets the key.
QWidget* KeyTarget(QtDialogWindow& dialog) {
    QWidget* focus = dialog.focusWidget();
    return focus ? focus : &dialog;
}

TEST(DialogWidgets, EveryKindOpensOverItsOwnerAndEscapeGivesNoResult) {
    for (const Kind& kind : Kinds()) {
        Windows w;
        Running running;
        Start(Keep(kind.start(w, FlowContext()), running));
        QtDialogWindow* dialog = Windows::WaitShown(kind.title);
        ASSERT_NE(dialog, nullptr) << kind.name;
        // The native window exists only once the dialog has been shown, and the check of the
        // transient parent reads through it.
        ASSERT_NE(dialog->windowHandle(), nullptr) << kind.name;
        EXPECT_EQ(dialog->windowHandle()->transientParent(), w.owner.windowHandle()) << kind.name;
        EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMinimizeButtonHint) << kind.name;
        // Nothing has been pressed yet, so an answer here would mean that the task did not wait
        // for the user.
        EXPECT_FALSE(running.answer) << kind.name;
        QTest::keyClick(KeyTarget(*dialog), Qt::Key_Escape);
        ASSERT_TRUE(PumpUntil([&] { return running.answer.has_value(); }, 3000)) << kind.name;
        EXPECT_EQ(*running.answer, kind.noResult) << kind.name;
        EXPECT_EQ(Windows::Shown(kind.title), nullptr) << kind.name;

        // The window manager's close control gives no result either.
        Running again;
        // Started over the same owner on purpose: an owner with a dialog still open refuses
        // another one, so this also shows that Escape left nothing behind.
        Start(Keep(kind.start(w, FlowContext()), again));
        dialog = Windows::WaitShown(kind.title);
        ASSERT_NE(dialog, nullptr) << kind.name;
        // `close()` sends the dialog a close event, as the title bar's button does.
        dialog->close();
        ASSERT_TRUE(PumpUntil([&] { return again.answer.has_value(); }, 3000)) << kind.name;
        EXPECT_EQ(*again.answer, kind.noResult) << kind.name;
    }
}

TEST(DialogWidgets, QuietFlowsCreateNoWindow) {
    for (const Kind& kind : Kinds()) {
        Windows w;
        auto quiet = std::make_shared<QuietList>();
        // `topLevelWidgets` also lists hidden windows, so a dialog that was built but never shown
        // would change the count.
        const qsizetype before = QApplication::topLevelWidgets().size();
        Running running;
        Start(Keep(kind.start(w, FlowContext().WithQuietList(quiet)), running));
        // Only the end of the await matters here; which answer a quiet flow gives is not compared.
        ASSERT_TRUE(PumpUntil([&] { return running.answer.has_value(); }, 3000)) << kind.name;
        EXPECT_EQ(QApplication::topLevelWidgets().size(), before) << kind.name;
        EXPECT_EQ(Windows::Shown(kind.title), nullptr) << kind.name;
    }
}

TEST(DialogWidgets, EnterPressesTheDefaultAndCarefulEnterCancels) {
    struct Case {
        const char* kind;
        const char* expected;
    };
    // Enter and Escape differ for "confirm" (yes against no) and "choice" (save against cancel),
    // but agree for "careful": its default is the action that deletes nothing.
    for (const Case c : {Case{"message", "done"}, Case{"confirm", "yes"}, Case{"careful", "cancel"},
                         Case{"choice", "save"}, Case{"input", "text:Этикетка"}}) {
        // The names are compared as strings, not as pointers. A case has to use a name from the
        // table, because the iterator is dereferenced at once.
        const Kind& kind = *std::find_if(Kinds().begin(), Kinds().end(),
                                         [&](const Kind& k) { return k.name == std::string(c.kind); });
        Windows w;
        Running running;
        Start(Keep(kind.start(w, FlowContext()), running));
        QtDialogWindow* dialog = Windows::WaitShown(kind.title);
        ASSERT_NE(dialog, nullptr) << c.kind;
        dialog->activateWindow();
        // Focus settles only after the window becomes active. The outcome is not asserted, since
        // `KeyTarget` falls back to the dialog when nothing has focus.
        PumpUntil([&] { return dialog->isActiveWindow() && dialog->focusWidget(); }, 2000);
        QTest::keyClick(KeyTarget(*dialog), Qt::Key_Return);
        ASSERT_TRUE(PumpUntil([&] { return running.answer.has_value(); }, 3000)) << c.kind;
        EXPECT_EQ(*running.answer, c.expected) << c.kind;
    }
}

TEST(DialogWidgets, EnterDoesNothingWhileTheDefaultIsDisabledOrAMenuIsOpen) {
    Windows w;
    Running running;
    Start(Keep(Said(Dialogs::Input(FlowContext(), w.context, w.owner, "template", "Название", "")),
               running));
    QtDialogWindow* dialog = Windows::WaitShown("Название");
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    PumpUntil([&] { return dialog->isActiveWindow() && dialog->focusWidget(); }, 2000);
    // An empty name: the save action is disabled and Enter leaves the dialog open.
    QTest::keyClick(KeyTarget(*dialog), Qt::Key_Return);
    // Gives a wrongly accepted Enter time to deliver its answer; checked at once, the line below
    // could pass too early.
    Pump();
    EXPECT_FALSE(running.answer);
    EXPECT_NE(Windows::Shown("Название"), nullptr);
    auto* line = dialog->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    line->setText("Коробка");
    Pump();
    // The same key now answers, so it was the empty name that held it back and not a key that
    // never arrived.
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_TRUE(PumpUntil([&] { return running.answer.has_value(); }, 3000));
    EXPECT_EQ(*running.answer, "text:Коробка");
}

TEST(DialogWidgets, FrameWidthsAreMeasuredOnTheRealWidgets) {
    struct Case {
        const char* name;
        std::string title;
        Dialogs::Choices choices;
        int width;
        // Left empty where the footer's height is not part of the case.
        std::optional<int> footer;
    };
    // The last case keeps the width at 440 and expects a footer 128 high against 56 for the short
    // captions: long actions make the footer taller, not the dialog wider.
    const std::vector<Case> cases = {
        {"short", "Выбор", {{"yes", "Да"}, {"cancel", "Отмена"}}, 440, 56},
        {"long title", std::string(2000, 'W'), {{"yes", "Да"}}, 640, std::nullopt},
        {"wide actions", "Выбор",
         {{"a", "Сохранить все изменения в этикетке"},
          {"b", "Закрыть без сохранения изменений"},
          {"cancel", "Отмена"}},
         440, 92 + 36},
    };
    for (const Case& c : cases) {
        Windows w;
        Running running;
        Start(Keep(Dialogs::Choice(FlowContext(), w.context, w.owner, "width-test", c.title,
                                   "Текст", c.choices),
                   running));
        QtDialogWindow* dialog = Windows::WaitShown(c.title);
        ASSERT_NE(dialog, nullptr) << c.name;
        // 640 is an upper limit, not an exact width: a title of 2000 letters would ask for far
        // more. The other widths have to match to the pixel.
        if (c.width == 640)
            EXPECT_LE(dialog->width(), 640) << c.name;
        else
            EXPECT_EQ(dialog->width(), c.width) << c.name;
        // The footer's object name is the dialog's id with ".footer" added.
        auto* footer = dialog->findChild<QWidget*>("width-test.footer");
        ASSERT_NE(footer, nullptr) << c.name;
        if (c.footer)
            EXPECT_EQ(footer->height(), *c.footer) << c.name;
        // Every action lies inside the footer.
        for (auto* button : footer->findChildren<UButton*>())
            EXPECT_TRUE(footer->rect().contains(button->geometry())) << c.name;
        dialog->Close();
        // The task writes into this pass's `running`, so it has to end before the pass does.
        PumpUntil([&] { return running.answer.has_value(); }, 3000);
    }
}

TEST(DialogWidgets, OutsideTextIsPlainAndCapped) {
    Windows w;
    const std::string markup = "<b>x</b><img src=a.png>";
    Running running;
    Start(Keep(Said(Dialogs::Message(FlowContext(), w.context, w.owner, markup, std::nullopt,
                                     "Закрыть")),
               running));
    QtDialogWindow* dialog = Windows::WaitShown("Сообщение");
    ASSERT_NE(dialog, nullptr);
    auto* headline = dialog->findChild<QLabel*>("message.text");
    ASSERT_NE(headline, nullptr);
    // The format is what keeps the tags from being rendered: under QLabel's default,
    // `Qt::AutoText`, this string would be taken for rich text. The text check alone would pass
    // either way.
    EXPECT_EQ(headline->textFormat(), Qt::PlainText);
    EXPECT_EQ(headline->text().toStdString(), markup);
    EXPECT_FALSE(headline->openExternalLinks());
    // Selectable once it is on screen.
    PumpUntil([&] { return bool(headline->textInteractionFlags() & Qt::TextSelectableByMouse); },
              2000);
    EXPECT_TRUE(headline->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(headline->textInteractionFlags() & Qt::TextSelectableByKeyboard);

    // A longer message rewrites the open body; the shown text stops at the cap.
    dialog->SetMessageText(std::string(70'000, 'a'));
    Pump();
    // Summed over the dialog's labels, so the cap is checked wherever the body puts the text. The
    // lower bound below catches a body that was emptied or cut far too early.
    qsizetype shown = 0;
    for (auto* label : dialog->findChildren<QLabel*>())
        shown += label->text().size();
    EXPECT_LE(shown, static_cast<qsizetype>(Dialogs::kMessageCap));
    EXPECT_GT(shown, 60'000);
    // However long the message, the window may not outgrow the work area of its screen.
    const QRect area = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->height(), area.height());
    dialog->Close();
    PumpUntil([&] { return running.answer.has_value(); }, 3000);
}

// "Подробнее" shows the details whole: the dialog grows by them instead of leaving them
// under its fold, and hiding them gives the height back.
TEST(DialogWidgets, ShownDetailsGrowTheFailureDialog) {
    Windows w;
    Running running;
    Start(Keep(Said(Dialogs::Failure(FlowContext(), w.context, w.owner, "Не удалось прочитать или записать файл",
                                     "IOException: /home/a/x.pdf (Is a directory)", std::string("Ошибка"))),
               running));
    QtDialogWindow* dialog = Windows::WaitShown("Ошибка");
    ASSERT_NE(dialog, nullptr);
    auto* link = ById<UButton>(dialog, Dialogs::kDetailsLinkId);
    auto* details = dialog->findChild<QPlainTextEdit*>();
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_TRUE(link && details && scroll);
    Pump();
    // Taken after the pump, once the first layout has settled: hiding the details later has to
    // restore exactly this height.
    const int before = dialog->height();
    link->click();
    ASSERT_TRUE(PumpUntil([&] { return details->isVisible() && dialog->height() > before; }, 2000))
        << before << " → " << dialog->height();
    Pump();
    // The details' foot stands inside the scroll area's view: nothing to scroll for.
    const QPoint foot = details->mapTo(scroll->viewport(), QPoint(0, details->height()));
    EXPECT_LE(foot.y(), scroll->viewport()->height());
    link->click();
    EXPECT_TRUE(PumpUntil([&] { return !details->isVisible() && dialog->height() == before; }, 2000))
        << dialog->height();
    // Low on its screen, the dialog grown by its details moves up into the work area: its
    // buttons stay within reach.
    const QRect area = dialog->screen()->availableGeometry();
    // Puts the dialog's foot 8 pixels above the end of the work area. With an area of 1000 from 0
    // and a height of 300 it stands at 692 and ends at 992, so growing by more than 8 would take
    // it off the area.
    dialog->move(dialog->x(), area.y() + area.height() - before - 8);
    // The window system may apply a move later, so the position is waited for before the dialog
    // grows.
    ASSERT_TRUE(PumpUntil([&] { return dialog->y() == area.y() + area.height() - before - 8; }, 2000));
    link->click();
    ASSERT_TRUE(PumpUntil([&] { return details->isVisible() && dialog->height() > before; }, 2000));
    // Waited for apart from the growth, as the move up may follow a turn after it.
    EXPECT_TRUE(PumpUntil([&] { return dialog->y() + dialog->height() <= area.y() + area.height(); }, 2000))
        << dialog->y() << " + " << dialog->height() << " in " << area.y() << " + " << area.height();
    dialog->Close();
    PumpUntil([&] { return running.answer.has_value(); }, 3000);
}

// A name too long for its field brings up the note under it, and the dialog grows to show it
// whole, without a scroll; a name short enough again takes the note and the room away.
TEST(DialogWidgets, TheNoteOfATooLongNameGrowsTheDialog) {
    Windows w;
    Running running;
    Start(Keep(Said(Dialogs::Input(FlowContext(), w.context, w.owner, "template-category-name",
                                   "Добавить категорию", "")),
               running));
    // For this id the window is found under its own title, not under the text passed to `Input`.
    QtDialogWindow* dialog = Windows::WaitShown("Новая категория");
    ASSERT_NE(dialog, nullptr);
    auto* line = dialog->findChild<QLineEdit*>();
    auto* scroll = dialog->findChild<QScrollArea*>();
    ASSERT_TRUE(line && scroll);
    Pump();
    const int before = dialog->height();
    // Found by the end of its object name, so the test does not depend on the id in front of it.
    QWidget* note = nullptr;
    for (QWidget* each : dialog->findChildren<QWidget*>())
        if (each->objectName().endsWith(".note"))
            note = each;
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());

    // 32 letters are the longest name that brings up no note; the key typed next makes it 33.
    line->setText(QString(32, QChar(u'к')));
    Pump();
    EXPECT_FALSE(note->isVisible());
    QTest::keyClick(line, Qt::Key_K);
    ASSERT_TRUE(PumpUntil([&] { return note->isVisible(); }, 2000));
    // Laid out at last: the note's place and the scroll's range follow a turn later.
    Pump();
    // Found by its caption. It has to be disabled as long as the note is shown, so a name that is
    // too long cannot be submitted.
    UButton* create = nullptr;
    for (UButton* b : dialog->findChildren<UButton*>())
        if (b->Daduz() == "Создать")
            create = b;
    ASSERT_NE(create, nullptr);
    EXPECT_FALSE(create->isEnabled());
    // The note's foot stands inside the scroll area's view and the dialog: nothing to scroll.
    const auto whole = [&] {
        const QPoint foot = note->mapTo(scroll->viewport(), QPoint(0, note->height()));
        return foot.y() <= scroll->viewport()->height() && scroll->verticalScrollBar()->maximum() == 0 &&
               note->mapTo(dialog, QPoint(0, note->height())).y() <= dialog->height();
    };
    Pump();
    EXPECT_TRUE(whole()) << before << " → " << dialog->height();
    EXPECT_GT(dialog->height(), before);

    // Back to 32 letters: the note goes and the height has to return to the exact starting value,
    // not just shrink.
    QTest::keyClick(line, Qt::Key_Backspace);
    EXPECT_TRUE(PumpUntil([&] { return !note->isVisible() && dialog->height() == before; }, 2000))
        << dialog->height();
    dialog->Close();
    PumpUntil([&] { return running.answer.has_value(); }, 3000);
}

TEST(DialogWidgets, ASecondDialogOverTheSameOwnerRaisesTheFirst) {
    Windows w;
    Running first;
    Start(Keep(Said(Dialogs::Confirm(FlowContext(), w.context, w.owner, "first", "Первый?", "Да",
                                     false, std::string("Первый"))),
               first));
    ASSERT_NE(Windows::WaitShown("Первый"), nullptr);
    // Made with `Create` and opened by hand, so the test owns the window and can watch its await
    // directly.
    std::unique_ptr<DialogWindow> second = Dialogs::Create(w.context, "second", "Второй", false, 460, 240);
    // Empty while the await runs, then false for an end without a result and true for one with a
    // result.
    std::optional<bool> secondDone;
    // Captures nothing and gets everything as parameters: parameters are kept in the coroutine's
    // frame, while captures would stay in the lambda object.
    auto awaitSecond = [](FlowContext flow, UiWindow& window, UiWindow& owner,
                          std::optional<bool>& done) -> Task<void> {
        auto value = co_await Dialogs::Open<std::optional<std::string>>(flow, window, owner);
        done = value.has_value();
    };
    Start(awaitSecond(FlowContext(), *second, w.owner, secondDone));
    // The second await ends by itself, with no key or click, while the first dialog stays open and
    // unanswered.
    ASSERT_TRUE(PumpUntil([&] { return secondDone.has_value(); }, 3000));
    EXPECT_FALSE(*secondDone);
    EXPECT_EQ(Windows::Shown("Второй"), nullptr);
    EXPECT_NE(Windows::Shown("Первый"), nullptr);
    EXPECT_FALSE(first.answer);
}

TEST(DialogWidgets, AnOwnerClosedWhileItsDialogIsAwaitedEndsTheAwait) {
    Windows w;
    Running running;
    // Starts with a valid text, "x", so the "none" below shows that closing the owner discards the
    // entry instead of submitting it.
    Start(Keep(Said(Dialogs::Input(FlowContext(), w.context, w.owner, "template", "Название", "x")),
               running));
    ASSERT_NE(Windows::WaitShown("Название"), nullptr);
    w.owner.Close();
    ASSERT_TRUE(PumpUntil([&] { return running.answer.has_value(); }, 3000));
    EXPECT_EQ(*running.answer, "none");
    EXPECT_EQ(Windows::Shown("Название"), nullptr);
}

TEST(DialogWidgets, ADialogOverAClosedOwnerLeavesNoWindowBehind) {
    Windows w;
    w.owner.Close();
    Pump();
    // Two ends are accepted: an exception, kept here, or the answer "no". What matters is that the
    // await ends and no window is left.
    std::optional<std::string> failure;
    Running running;
    // Captures by reference, so the named lambda and the locals it uses have to live until the
    // coroutine ends. The exception is caught inside it, which lets the test wait for either end
    // in the same way.
    auto ask = [&]() -> Task<void> {
        try {
            running.answer = co_await Said(Dialogs::Confirm(FlowContext(), w.context, w.owner, "late",
                                                            "Продолжить?", "Да", false,
                                                            std::string("Поздно")));
        } catch (const std::exception& e) {
            failure = e.what();
        }
    };
    Start(ask());
    ASSERT_TRUE(PumpUntil([&] { return running.answer || failure; }, 3000));
    // A window that opens late, after the await has ended, would appear during this pump.
    Pump();
    EXPECT_EQ(Windows::Shown("Поздно"), nullptr);
    if (running.answer)
        EXPECT_EQ(*running.answer, "no");
}

TEST(DialogWidgets, AProgressDialogFollowsItsStatusAndCancels) {
    Windows w;
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(w.context, "printing", "Печать", false, 460, 240);
    int cancels = 0;
    // Fills the window before `Open` shows it. The caller keeps `made`, because the later status
    // changes and the close go through it.
    Dialogs::Progress(FlowContext(), w.context, w.owner, *made, "printing", "Печать",
                      "Отправлено 3 из 12", [&] { ++cancels; });
    std::optional<bool> closed;
    auto open = [](FlowContext flow, UiWindow& window, UiWindow& owner,
                   std::optional<bool>& done) -> Task<void> {
        co_await Dialogs::Open<std::optional<std::string>>(flow, window, owner);
        done = true;
    };
    Start(open(FlowContext(), *made, w.owner, closed));
    QtDialogWindow* dialog = Windows::WaitShown("Печать");
    ASSERT_NE(dialog, nullptr);
    auto* status = dialog->findChild<QLabel*>("printing.status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text().toStdString(), "Отправлено 3 из 12");
    made->SetMessageText("Отправлено 6 из 12");
    // Read with no pump in between: the new status has to reach the label within the call itself.
    EXPECT_EQ(status->text().toStdString(), "Отправлено 6 из 12");
    auto* cancel = dialog->findChild<UButton*>();
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->Descriptor().Id(), "printing.cancel");
    cancel->click();
    Pump();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(closed) << "cancel asks the work to stop; the caller closes the window";
    // Closing is left to the owner of the window: the click above only raised the count, and the
    // await ends here.
    made->Close();
    ASSERT_TRUE(PumpUntil([&] { return closed.has_value(); }, 3000));
}

TEST(DialogWidgets, TheBodyIsDrawnOnThePanelTokenInBothThemes) {
    for (const char* theme : {"Light", "Dark"}) {
        Windows w(theme);
        Running running;
        Start(Keep(Said(Dialogs::Message(FlowContext(), w.context, w.owner, "Готово.",
                                         std::nullopt, "Закрыть")),
                   running));
        QtDialogWindow* dialog = Windows::WaitShown("Сообщение");
        ASSERT_NE(dialog, nullptr) << theme;
        Pump();
        // `grab` draws the dialog into an image of its own, so windows lying over it do not affect
        // the pixel.
        const QImage image = dialog->grab().toImage();
        // Below the sign, left of the text: nothing but the body's backing.
        const QColor at = image.pixelColor(8, 60);
        auto* root = ChildOf<UPanel>(*dialog);
        ASSERT_NE(root, nullptr);
        // The colour that the styles give the root panel's backing under the fixture's theme. The
        // pixel is compared with it first and then with a fixed colour, so a wrong style cannot
        // pass just by agreeing with what was drawn from it.
        const PaintValue backing =
            w.styles.Resolve(root->Bound().Descriptor(), "backing", "normal", "color").Value;
        EXPECT_EQ(at.name(), QtDefaults::Color(backing).name()) << theme;
        // Dark bodies sit on the "Panel" token; Light ones on the lighter dialog white.
        EXPECT_EQ(at.name(), std::string(theme) == "Dark" ? QtPaint::Token("Panel", theme).name()
                                                          : QColor(Qt::white).name())
            << theme;
        dialog->Close();
        PumpUntil([&] { return running.answer.has_value(); }, 3000);
    }
}

}  // namespace
}  // namespace daduz
