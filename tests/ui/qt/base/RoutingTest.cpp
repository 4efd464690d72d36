/*
 * Drives real key presses, closes and failures through QtWindow and EventGuard and checks who sees
 * them and in which order. A key goes to the window's tunnelling handlers, then to the focused
 * widget and its parents, and to the bubbling handlers if no widget accepted it; Enter and Escape
 * have their own outcome at the window. The dialog tests follow a close or a deletion to the
 * coroutine that awaits the window, which resumes through the executor and so needs the loop
 * pumped. The last tests replace the process-wide failure handler and restore it afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <any>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/qt/QtTestSupport.h"
#include "core/base/Task.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/WindowSet.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {
namespace {

using testing_qt::Pump;
using testing_qt::PumpUntil;

// A widget that writes down the keys it is given and accepts them or not.
class KeyWidget final : public QWidget {
  public:
    // The trace is kept by reference and shared by several widgets, so that one string shows the
    // order across them; it must be alive whenever a key arrives.
    KeyWidget(std::string name, bool accepts, std::string& trace, QWidget* parent = nullptr)
        : QWidget(parent), name_(std::move(name)), accepts_(accepts), trace_(trace) {
        // A plain QWidget takes no focus by default, and setFocus() would then have no effect.
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    // Qt offers an ignored key to the parent widget next, while an accepted one stops here; the
    // trace thus shows how far a key travelled.
    void keyPressEvent(QKeyEvent* event) override {
        trace_ += name_ + " ";
        if (accepts_)
            event->accept();
        else
            event->ignore();
    }

  private:
    std::string name_;
    bool accepts_;
    std::string& trace_;
};

// Takes over the guard's failure handler for its own lifetime and keeps the texts in the order
// they were caught. The handler captures this object's address, so the object must not be moved or
// copied while installed. It catches std::exception types alone, which is what the tests using it
// throw.
class Failures {
  public:
    Failures() {
        previous_ = EventGuard::SetHandler([this](const std::exception_ptr& failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                texts.push_back(e.what());
            }
            return true;
        });
    }
    ~Failures() { EventGuard::SetHandler(std::move(previous_)); }
    std::vector<std::string> texts;

  private:
    EventGuard::Handler previous_;
};

struct Shown {
    QtWindow window;
    std::string trace;
    KeyWidget* outer;
    KeyWidget* inner;

    // window > outer (ignores) > inner (accepts or not, focused)
    explicit Shown(bool innerAccepts) {
        // Each widget belongs to its parent, so the window deletes both; the plain pointers are
        // for the tests to aim at.
        outer = new KeyWidget("outer", false, trace, &window);
        inner = new KeyWidget("inner", innerAccepts, trace, outer);
        window.resize(200, 100);
        window.show();
        // A widget gets the keyboard focus only in the active window, so the window is shown and
        // activated before setFocus().
        QApplication::setActiveWindow(&window);
        inner->setFocus();
    }
};

TEST(RoutingTest, TunnellingHandlersSeeAKeyFirstAndOncePerEvent) {
    Shown shown(false);
    int calls = 0;
    shown.window.AddTunnelHandler([&](RoutedEvent& e) {
        // keyClick sends a press and a release; without this test on the type, the release could
        // be counted as well.
        if (e.Event->type() == QEvent::KeyPress) {
            ++calls;
            shown.trace += "tunnel ";
            EXPECT_EQ(e.Target, shown.inner);
        }
    });
    QTest::keyClick(shown.inner, Qt::Key_F5);
    // Qt passes the ignored key on to the parents; the tunnelling handler saw it once,
    // before any of them.
    EXPECT_EQ(shown.trace, "tunnel inner outer ");
    EXPECT_EQ(calls, 1);
    // An event's address cannot identify it: the second event may be built where the first one
    // was, and must still be reported.
    QTest::keyClick(shown.inner, Qt::Key_F5);
    EXPECT_EQ(calls, 2) << "the next press at the same address is a new event";
}

// The first handler sees the key unhandled and marks it, the second is still called and finds it
// marked, hence {false, true}. The inner widget would accept the key, so an empty trace shows that
// the mark alone kept it away.
TEST(RoutingTest, AHandledEventStopsThereYetEveryTunnellingHandlerSeesIt) {
    Shown shown(true);
    std::vector<bool> seen;
    shown.window.AddTunnelHandler([&](RoutedEvent& e) {
        if (e.Event->type() != QEvent::KeyPress)
            return;
        seen.push_back(e.Handled);
        e.Handled = true;
    });
    shown.window.AddTunnelHandler([&](RoutedEvent& e) {
        if (e.Event->type() == QEvent::KeyPress)
            seen.push_back(e.Handled);
    });
    QTest::keyClick(shown.inner, Qt::Key_A);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_EQ(shown.trace, "") << "no widget got the handled key";
}

// With an accepting inner widget the trace ends at "inner ". Otherwise inner and outer both ignore
// the key, it reaches the window, and "bubble " follows. The handler does not look at the event
// type, so the single "bubble " also shows that the release of the same click does not bubble.
TEST(RoutingTest, BubblingHandlersSeeOnlyKeysNoWidgetAccepted) {
    for (const bool accepts : {true, false}) {
        Shown shown(accepts);
        shown.window.AddBubbleHandler([&](RoutedEvent& e) {
            EXPECT_EQ(e.Target, &shown.window);
            shown.trace += "bubble ";
        });
        QTest::keyClick(shown.inner, Qt::Key_B);
        EXPECT_EQ(shown.trace, accepts ? "inner " : "inner outer bubble ");
    }
}

TEST(RoutingTest, EnterPressesTheDefaultButtonUnlessAButtonHasTheFocus) {
    QtWindow window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* other = new QPushButton("Другая", &window);
    auto* hidden = new QPushButton("Скрытая", &window);
    auto* primary = new QPushButton("Готово", &window);
    layout->addWidget(field);
    layout->addWidget(other);
    layout->addWidget(hidden);
    layout->addWidget(primary);
    hidden->hide();
    // Two buttons carry the default mark and the hidden one comes first in the layout, so taking
    // the first marked button without regard to visibility would press the wrong one.
    QtWindow::MarkDefault(*hidden, true);
    QtWindow::MarkDefault(*primary, true);
    std::string pressed;
    QObject::connect(other, &QPushButton::clicked, [&] { pressed += "other "; });
    QObject::connect(hidden, &QPushButton::clicked, [&] { pressed += "hidden "; });
    QObject::connect(primary, &QPushButton::clicked, [&] { pressed += "primary "; });
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();

    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(pressed, "primary ");
    // The keypad's Enter is a different key code and carries KeypadModifier; it counts as plain,
    // whereas Shift below does not.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressed, "primary primary ");
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(pressed, "primary primary ") << "only a plain Enter";
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(pressed, "primary primary ") << "a focused button keeps its own Enter";
}

TEST(RoutingTest, EscapeClosesAClosingWindowWithNoResultAndOthersNot) {
    for (const bool closes : {true, false}) {
        QtWindow window;
        window.SetEscapeCloses(closes);
        auto* field = new QLineEdit(&window);
        // Stays empty if the callback never runs, which keeps "closed without a value" (true)
        // apart from "not closed at all".
        std::optional<bool> closedEmpty;
        window.OnClosed(
            [&](UiWindow&, const std::any& value) { closedEmpty = !value.has_value(); });
        window.show();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(window.HasClosed(), closes);
        EXPECT_EQ(window.isVisible(), !closes);
        if (closes) {
            ASSERT_TRUE(closedEmpty);
            EXPECT_TRUE(*closedEmpty);
        }
    }
}

// The registry's windows are made through a builder context; a test needs only its list.
class TestWindows final : public WindowSet {};

// The outer optional tells whether the flow has finished, the inner one what the dialog returned.
// The reference parameters are not copied into the coroutine, so the caller's result and watch
// must outlive it. The dialog reference may dangle after the await, so the code then asks the
// QPointer, which Qt clears when the window is deleted.
Task<void> AwaitDialog(QtWindow& dialog, QtWindow& owner,
                       std::optional<std::optional<std::string>>& out, QPointer<QtWindow>& watch) {
    std::optional<std::string> result =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(dialog, owner);
    // The window may be gone by now: nothing here touches it unless it still exists.
    if (watch)
        watch->setWindowTitle("checked");
    out = result;
}

TEST(RoutingTest, AWindowDestroyedWhileAwaitedEndsTheAwaitWithNoResult) {
    // Declared before the windows registered in it and therefore destroyed after them.
    TestWindows windows;
    QtWindow owner;
    auto* dialog = new QtWindow;
    AdditionalWindows::Register(owner, windows, "owner");
    AdditionalWindows::Register(*dialog, windows, "dialog");
    owner.show();
    std::optional<std::optional<std::string>> result;
    QPointer<QtWindow> watch(dialog);
    Start(AwaitDialog(*dialog, owner, result, watch), testing_qt::QtEnvironment::Ui());
    Pump();
    ASSERT_TRUE(dialog->isVisible());
    ASSERT_FALSE(result);
    // Deleting the dialog completes the await, but the continuation is posted to the executor. The
    // result is thus still empty on the next line and is filled once the loop runs, with an empty
    // inner value.
    delete dialog;
    EXPECT_FALSE(result) << "the flow resumes after the deletion, never inside it";
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
}

TEST(RoutingTest, AnEscapeOnAPresentedWindowClosesItWithNoResult) {
    TestWindows windows;
    QtWindow owner;
    QtWindow dialog;
    AdditionalWindows::Register(owner, windows, "owner");
    AdditionalWindows::Register(dialog, windows, "dialog");
    owner.show();
    std::optional<std::optional<std::string>> result;
    QPointer<QtWindow> watch(&dialog);
    Start(AwaitDialog(dialog, owner, result, watch), testing_qt::QtEnvironment::Ui());
    Pump();
    ASSERT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    // This dialog is closed but not deleted, so the QPointer still holds it and the flow could set
    // the title.
    EXPECT_EQ(dialog.windowTitle(), "checked");
}

// A window that asks before it closes refuses the close event until it may close.
class AskingWindow final : public QtWindow {
  public:
    bool mayClose = false;

  protected:
    // Ignoring the close event makes Qt keep the window open. The base handler is skipped in that
    // case, and HasClosed() stays false.
    void closeEvent(QCloseEvent* event) override {
        if (!mayClose) {
            event->ignore();
            return;
        }
        QtWindow::closeEvent(event);
    }
};

TEST(RoutingTest, AnEscapeAWindowRefusesLeavesItOpenAndItsAwaitRunning) {
    TestWindows windows;
    QtWindow owner;
    AskingWindow dialog;
    AdditionalWindows::Register(owner, windows, "owner");
    AdditionalWindows::Register(dialog, windows, "dialog");
    owner.show();
    std::optional<std::optional<std::string>> result;
    QPointer<QtWindow> watch(&dialog);
    Start(AwaitDialog(dialog, owner, result, watch), testing_qt::QtEnvironment::Ui());
    Pump();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    // Gives a wrongly completed await the chance to resume; without this the empty result below
    // would prove nothing.
    Pump();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.HasClosed());
    EXPECT_FALSE(result);
    dialog.mayClose = true;
    // The same await now ends with this value, so the refused Escape left no empty result behind.
    dialog.Close(std::string("done"));
    ASSERT_TRUE(PumpUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::optional<std::string>("done"));
}

// A widget whose paint fails every time, inside the guard as all our paints are, and one
// whose event handler fails outside it, where only the application's guard stands.
class FaultyPaint final : public QWidget {
  public:
    int paints = 0;

  protected:
    // The painter lives inside the guarded function, so unwinding ends it before the guard catches
    // the failure and before control returns to Qt, whose code exceptions must not cross. The
    // throw comes after the fill, so the red pixels show that what was drawn before the failure
    // remains.
    void paintEvent(QPaintEvent*) override {
        EventGuard::Run("paint", [&] {
            ++paints;
            QPainter painter(this);
            painter.fillRect(rect(), Qt::red);
            throw std::runtime_error("paint failed");
        });
    }
};

class FaultyEvent final : public QObject {
  public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User)
            throw std::runtime_error("handler failed");
        return QObject::event(e);
    }
};

TEST(RoutingTest, AFailureInPaintOrInAHandlerIsRecordedAndTheLoopGoesOn) {
    Failures failures;
    // The count runs on for the whole process, so the test compares the difference: two paints and
    // one handler make 3.
    const int64_t before = EventGuard::Count();
    FaultyPaint faulty;
    faulty.resize(40, 40);
    // Each grab() renders the widget anew, so two grabs give two paints and show that a failed
    // paint does not stop the next.
    const QImage first = faulty.grab().toImage();
    const QImage second = faulty.grab().toImage();
    EXPECT_EQ(faulty.paints, 2);
    EXPECT_EQ(testing_qt::Pixel(second, 20, 20), qRgb(255, 0, 0));

    FaultyEvent receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    int after = 0;
    // Queued behind the failing event: when this has run, the loop has got past the failure.
    testing_qt::QtEnvironment::Ui().Post([&] { ++after; });
    ASSERT_TRUE(PumpUntil([&] { return after == 1; }));
    EXPECT_EQ(failures.texts,
              (std::vector<std::string>{"paint failed", "paint failed", "handler failed"}));
    EXPECT_EQ(EventGuard::Count() - before, 3);
}

// The handler itself throws while it is given the failure of the first item. The second item must
// run nevertheless, so the guard has to contain both exceptions.
TEST(RoutingTest, AFailingFaultCaptureStillLeavesTheLoopRunning) {
    EventGuard::Handler previous = EventGuard::SetHandler(
        [](const std::exception_ptr&) -> bool { throw std::runtime_error("capture failed"); });
    bool ran = false;
    testing_qt::QtEnvironment::Ui().Post([] { throw std::logic_error("first"); });
    testing_qt::QtEnvironment::Ui().Post([&] { ran = true; });
    // An EXPECT and not an ASSERT, so that a failure here still reaches the line that puts the
    // previous handler back for later tests.
    EXPECT_TRUE(PumpUntil([&] { return ran; }));
    EventGuard::SetHandler(std::move(previous));
}

}  // namespace
}  // namespace daduz
