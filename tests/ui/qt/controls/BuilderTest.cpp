/*
 * Builds buttons, labels, fields and panels through the fixture's builder and checks what happens
 * between a click and its action. A click can be dropped because the button is busy, a native
 * panel is open or the action gate says no, and a router can take it over from the button's own
 * action. Time and completion are driven by hand: the fixture's clock is advanced by set steps, a
 * CompletionSource holds an action or dialog open, and Pump is called before results are read. The
 * remaining tests check element descriptors, menu observation and picking by point.
 */
#include <gtest/gtest.h>

#include <QMenu>
#include <QPointer>

#include <stdexcept>
#include <string>
#include <vector>

#include "ControlsFixture.h"
#include "core/storage/UiMeasurement.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"

namespace daduz {
namespace {

using namespace testing_controls;

// An action that runs until the test ends it.
struct Pending {
    // Counts entries into the action body, so a dropped click can be told from one that ran.
    int started = 0;
    // Empty until the action first runs, so Finish needs a started action. A new run replaces the
    // source of the one before.
    std::optional<CompletionSource<void>> source;
    std::function<Task<void>()> Action() {
        // The lambda holds a bare pointer to this object, which therefore has to stay in place and
        // alive while a click can start the action or a run is suspended in it.
        return [this]() -> Task<void> {
            ++started;
            source.emplace();
            co_await source->Wait();
        };
    }
    // Pumps after completing the wait, so that the caller can check the state after the action's
    // end straight away.
    void Finish() {
        source->SetResult();
        Pump();
    }
};

TEST(BuilderTest, AsyncShowsTheSpinnerOnlyAfter350Ms) {
    // The two durations lie on either side of the 350 limit.
    for (const int64_t duration : {300, 400}) {
        Controls c;
        Pending action;
        UButton* b = c.builder.Async("probe.print", "Печать", action.Action(), std::nullopt,
                                     "primary", "button", &c.window);
        c.window.show();
        Pump();
        b->click();
        Pump();
        ASSERT_EQ(action.started, 1);
        EXPECT_TRUE(UiBuilder::Busy(*b));
        // One millisecond short of the limit, so the spinner must still be off although the button
        // is already busy.
        c.clock.Advance(349);
        EXPECT_FALSE(b->Working());
        c.clock.Advance(duration - 349);
        // With 400 the second step is 400 - 349 = 51, which takes the clock past 350 and turns the
        // spinner on.
        EXPECT_EQ(b->Working(), duration >= 350) << duration;
        // A click while busy does nothing.
        b->click();
        Pump();
        EXPECT_EQ(action.started, 1);
        action.Finish();
        EXPECT_FALSE(b->Working());
        EXPECT_FALSE(UiBuilder::Busy(*b));
        // A timer left behind by a finished action could still turn the spinner on later, so none
        // may be pending.
        EXPECT_EQ(c.clock.PendingTimers(), 0u);
        // The click made while the button was busy isn't counted as an action.
        EXPECT_EQ(c.context.ActionCount(), 1);
    }
}

TEST(BuilderTest, ANativePanelBlocksClicks) {
    Controls c;
    int runs = 0;
    UButton* b = c.builder.Button("probe.go", "Дальше", [&] { ++runs; }, std::nullopt, "button",
                                  "", 32, &c.window);
    // The native dialog stays open until this source completes, which gives the test time to click
    // in between.
    CompletionSource<void> panel;
    Task<void> shown = c.builder.NativeDialog<void>([&]() -> Task<void> { co_await panel.Wait(); });
    Start(std::move(shown));
    Pump();
    ASSERT_EQ(c.context.NativePanelCount(), 1);
    b->click();
    Pump();
    EXPECT_EQ(runs, 0);
    panel.SetResult();
    Pump();
    EXPECT_EQ(c.context.NativePanelCount(), 0);
    b->click();
    Pump();
    // The total is 1 and not 2, so the click made under the panel was dropped, not kept until the
    // panel closed.
    EXPECT_EQ(runs, 1);
}

TEST(BuilderTest, AFailingActionShowsOneFailureAndTheButtonWorksAgain) {
    Controls c;
    c.ShowActive();
    std::vector<UiTraceRecord> seen;
    UiMeasurement::ObserveForTesting([&](const UiTraceRecord& r) { seen.push_back(r); });
    int runs = 0;
    UButton* b = c.builder.Button("probe.fail", "Сломать",
                                  [&] {
                                      ++runs;
                                      throw std::runtime_error("диск полон");
                                  },
                                  std::nullopt, "button", "", 32, &c.window);
    b->click();
    Pump();
    EXPECT_EQ(c.host.built, 1);
    // The exception must still end the busy state, or the button would refuse the second click
    // below.
    EXPECT_FALSE(UiBuilder::Busy(*b));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Text("kind"), "product-action-error");
    EXPECT_EQ(seen[0].Text("id"), "probe.fail");
    // The observer refers to the local vector, so it is taken off here. The second click throws as
    // well, but adds nothing to seen.
    UiMeasurement::ObserveForTesting(nullptr);
    if (c.host.last)
        c.host.last->Close();
    Pump();
    b->click();
    Pump();
    EXPECT_EQ(runs, 2);
}

TEST(BuilderTest, AButtonDeletedWhileItsActionRunsEndsCleanly) {
    Controls c;
    Pending action;
    // QPointer turns null when the button is destroyed, which the last check relies on.
    QPointer<UButton> b = c.builder.Async("probe.gone", "Удалить", action.Action(), std::nullopt,
                                          "", "button", &c.window);
    b->click();
    Pump();
    // 400 is past the 350 limit, so the button is deleted after the spinner was due.
    c.clock.Advance(400);
    // The action is still suspended in its wait here. What follows it runs inside Finish, when the
    // button no longer exists, and must not touch it.
    delete b.data();
    action.Finish();
    EXPECT_TRUE(b.isNull());
}

TEST(BuilderTest, FactoriesDescribeTheirElements) {
    Controls c;
    UButton* b = c.builder.Button("probe.save", "Сохранить", [] {}, std::string("save"), "button",
                                  "primary", 40, &c.window);
    // The window is the part of the id before the dot: probe.save belongs to probe.
    EXPECT_EQ(b->Descriptor().Window(), "probe");
    EXPECT_EQ(b->Descriptor().Family(), "button");
    EXPECT_NE(b->Descriptor().FindPart("icon"), nullptr);
    EXPECT_EQ(b->height(), 40);
    UDaduz* label = c.builder.Daduz("probe.caption", "Подпись", "secondary", std::nullopt,
                                    "caption", &c.window);
    EXPECT_EQ(label->Bound().Descriptor().Name(), "Подпись");
    UField* field = c.builder.Field("probe.field", "Поле", "текст", "", &c.window);
    EXPECT_EQ(field->Descriptor().Family(), "field");
    EXPECT_EQ(field->Text(), "текст");
    UPanel* line = c.builder.Line("probe.line", true, &c.window);
    EXPECT_EQ(line->maximumWidth(), 1);
    EXPECT_EQ(line->Bound().Descriptor().Family(), "separator");
    auto* child = new QWidget;
    // QMarginsF takes left, top, right and bottom. Four different numbers make a swapped side
    // visible, and the bottom one has to come back as 4.
    UPanel* panel = c.builder.Panel("probe.panel", "Панель", child, "", QMarginsF(1, 2, 3, 4),
                                    true, &c.window);
    // Stops the test if there are no metrics, since the next check dereferences them.
    ASSERT_TRUE(panel->Bound().Descriptor().Metrics());
    EXPECT_EQ(*(*panel->Bound().Descriptor().Metrics())->Find("paddingBottom"), 4);

    // Of the four elements placed here, the button alone holds the point (10, 10): it spans 0 to
    // 100 across and 0 to 40 down.
    panel->setGeometry(0, 100, 100, 50);
    label->setGeometry(200, 0, 100, 20);
    field->setGeometry(200, 40, 100, 30);
    b->setGeometry(0, 0, 100, 40);
    c.window.show();
    Pump();
    const std::vector<std::string> hits = UiBuilder::PickCandidates(&c.window, QPointF(10, 10));
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits.front(), "probe.save");
}

TEST(BuilderTest, TheActionGateIsAskedFirstAndMayDropTheClick) {
    Controls c;
    int runs = 0;
    std::vector<std::string> asked;
    // The gate captures this by reference, so changing it later changes the reply to the next
    // click.
    bool answer = false;
    c.builder.ActionGate = [&](std::string id) -> Task<bool> {
        asked.push_back(id);
        co_return answer;
    };
    UButton* b = c.builder.Button("probe.gated", "Применить", [&] { ++runs; }, std::nullopt,
                                  "button", "", 32, &c.window);
    b->click();
    Pump();
    EXPECT_EQ(runs, 0);
    // The gate gets the button's id even for a click it then refuses.
    EXPECT_EQ(asked, std::vector<std::string>{"probe.gated"});
    EXPECT_FALSE(UiBuilder::Busy(*b));
    answer = true;
    b->click();
    Pump();
    EXPECT_EQ(runs, 1);
    // Two clicks but one action: the refused click isn't counted.
    EXPECT_EQ(c.context.ActionCount(), 1);
}

TEST(BuilderTest, MenuLayoutsAreObservedOnlyWithAnObserver) {
    Controls c;
    QMenu menu;
    menu.addAction("Вырезать");
    menu.addAction("Вставить");
    c.builder.ObserveMenuLayout(&menu);  // no observer: nothing posted
    std::vector<MenuLayoutObservation> seen;
    c.builder.MenuLayoutObserved = [&](const MenuLayoutObservation& o) { seen.push_back(o); };
    menu.popup(QPoint(10, 10));
    c.builder.ObserveMenuLayout(&menu);
    Pump();
    // ObserveMenuLayout was called twice, yet one observation arrives, so the call made without an
    // observer left nothing to be delivered later.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].IsOpen);
    EXPECT_EQ(seen[0].items.size(), 2u);
    EXPECT_GT(seen[0].items[1].Bounds.y(), seen[0].items[0].Bounds.y());
    menu.hide();
}

TEST(BuilderTest, TheAppearanceEditorsOwnWindowHasNoPickCandidates) {
    Controls c("appearance");
    UButton* b = c.builder.Button("appearance.toolbar.cancel", "Отмена", [] {}, std::nullopt,
                                  "button", "", 32, &c.window);
    b->setGeometry(0, 0, 100, 32);
    c.window.show();
    Pump();
    // The button covers (10, 10) in a shown window, as in the factory test where the same point
    // finds probe.save. Here the window's id is appearance, and the list has to be empty.
    EXPECT_TRUE(UiBuilder::PickCandidates(&c.window, QPointF(10, 10)).empty());
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

using namespace testing_controls;

// Routes the buttons whose id it knows, as the program's router does for commands.
struct FakeRouter : ICommandRouter {
    std::vector<std::string> routed;
    std::vector<std::string> described;
    int boundaries = 0;
    void Attach(QWidget&) override {}
    Task<bool> RouteButton(std::string id, QWidget* control) override {
        EXPECT_NE(control, nullptr);
        // False hands the click back to the button's own action, and true means that the router
        // has dealt with it.
        if (id != "editor.toolbar.save")
            co_return false;
        routed.push_back(id);
        co_return true;
    }
    void DescribeButton(std::string_view id, UButton& button) override {
        described.emplace_back(id);
        button.setToolTip("Сохранить (Ctrl+S)");
    }
    void NativePanelBoundary() override { ++boundaries; }
    QWidget* Field(QWidget&) override { return nullptr; }
};

TEST(BuilderRouterTest, ButtonsWithACommandRunThroughTheRouter) {
    Controls c;
    FakeRouter router;
    c.builder.SetRouter(&router);
    int own = 0;
    UButton* save = c.builder.Button("editor.toolbar.save", "Сохранить", [&] { ++own; },
                                     std::nullopt, "button", "", 32, &c.window);
    UButton* other = c.builder.Button("probe.other", "Другое", [&] { ++own; }, std::nullopt,
                                      "button", "", 32, &c.window);
    // Buttons are described as they are built, before the window is shown, and this includes
    // probe.other, which the router won't route.
    EXPECT_EQ(router.described, (std::vector<std::string>{"editor.toolbar.save", "probe.other"}));
    EXPECT_EQ(save->toolTip(), "Сохранить (Ctrl+S)");
    c.window.show();
    Pump();
    save->click();
    Pump();
    EXPECT_EQ(router.routed.size(), 1u);
    // A routed click replaces the button's own callback; the two don't both run.
    EXPECT_EQ(own, 0);
    other->click();
    Pump();
    EXPECT_EQ(own, 1);
    // The routed click and the one that ran its own callback both count as actions.
    EXPECT_EQ(c.context.ActionCount(), 2);

    CompletionSource<void> panel;
    Start(c.builder.NativeDialog<void>([&]() -> Task<void> { co_await panel.Wait(); }));
    Pump();
    panel.SetResult();
    Pump();
    // One dialog that opens and ends makes two boundary calls.
    EXPECT_EQ(router.boundaries, 2);
    // The router is declared after the fixture and so is destroyed first. Detaching it keeps the
    // builder from holding a pointer to a dead object.
    c.builder.SetRouter(nullptr);
}

}  // namespace
}  // namespace daduz
