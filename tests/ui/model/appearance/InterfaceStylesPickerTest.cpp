/*
 * Drives the element picker through its complete run: opening, previewing and cycling candidates,
 * pressing and releasing, and the ends caused by time, theme changes or explicit calls. The tests
 * act as the user interface: they pass lists of hit element ids and record what the candidate,
 * pick and terminal hooks receive. A run is identified by the token that OpenPicker returns, and
 * presses, releases and expiries carrying another token have no effect. Time comes from a test
 * clock, so the release timeout is checked to the millisecond without real waiting.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "StylesFixture.h"
#include "ui/model/appearance/InterfaceStyles.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

using Ids = std::vector<std::string>;

// Binds three ordinary buttons, two that belong to protected appearance windows and one hidden
// button, then records each hook call. Tests read those records instead of asking the picker about
// its past.
class Picker : public StylesTest {
  public:
    void SetUp() override {
        StylesTest::SetUp();
        for (const char* id : {"editor.a", "editor.b", "editor.c", "appearance.toolbar.pin",
                               "appearance-actions.cancel"}) {
            // The order matters to later tests: bound_[0] is the control of "editor.a".
            bound_.push_back(Bind(id, "button"));
        }
        hidden_ = Bind("editor.hidden", "button");
        // Hidden after binding, so the element remains catalogued and is refused only because its
        // control is not visible.
        hidden_.control->visible = false;
        Styles().SetCandidatesHook([this](const Ids& ids, size_t index) {
            shown_.push_back(ids);
            index_ = index;
        });
        Styles().SetPickedHook([this](const Ids& ids) { picked_.push_back(ids); });
        Styles().SetTerminalHook([this](const PickerTerminal& t) { ends_.push_back(t); });
        Styles().PickerEnded.Subscribe([this] { ++endedEvents_; });
    }

    Ids Reasons() const {
        Ids out;
        for (const auto& t : ends_) {
            out.push_back(t.Reason());
        }
        return out;
    }

    std::vector<Bound> bound_;
    Bound hidden_;
    std::vector<Ids> shown_;
    // Starts at a value that no test reaches as a candidate index, so a hook that was not called
    // cannot look like index 0.
    size_t index_ = 99;
    std::vector<Ids> picked_;
    std::vector<PickerTerminal> ends_;
    int endedEvents_ = 0;
};

// Without a run the calls must neither throw nor start a timer or reach a hook, so callers need
// not ask first whether the picker is open.
TEST_F(Picker, WithNoRunEveryStepDoesNothing) {
    Styles().PreviewPicker({"editor.a"});
    Styles().CyclePickerCandidate(false);
    EXPECT_FALSE(Styles().ConfirmPicker());
    Styles().Press(1, 1, {"editor.a"});
    EXPECT_FALSE(Styles().Release(1, 1, {"editor.a"}));
    Styles().AccessiblePick("editor.a");
    Styles().ExpirePicker(1, 0);
    Styles().EndPicker("escape");
    // Actions are restricted only during a run; with none open, even an element outside the
    // appearance windows may act.
    EXPECT_TRUE(Styles().PickerActionAllowed("editor.a"));
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(picked_.empty());
    EXPECT_TRUE(ends_.empty());
    EXPECT_EQ(endedEvents_, 0);
    EXPECT_EQ(clock_.PendingTimers(), 0u);
}

TEST_F(Picker, CandidatesArePreviewedOnceAndCycled) {
    Styles().OpenPicker();
    // Of these seven hits, the hidden one, the protected one, the repeated "editor.a" and the
    // unknown one drop out, which leaves a, b and c in hit order.
    const Ids hits{"editor.a", "editor.hidden", "appearance.toolbar.pin", "editor.b",
                   "editor.a", "editor.c",      "editor.unknown"};
    Styles().PreviewPicker(hits);
    // The same hits again must not call the hook a second time.
    Styles().PreviewPicker(hits);
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0], (Ids{"editor.a", "editor.b", "editor.c"}));
    // With true the index moves backwards and wraps, from 0 to 2; the two forward steps that
    // follow go from 2 to 0 and then to 1, which is "editor.b".
    Styles().CyclePickerCandidate(true);
    EXPECT_EQ(index_, 2u);
    Styles().CyclePickerCandidate(false);
    Styles().CyclePickerCandidate(false);
    EXPECT_EQ(Styles().PickerIndex(), 1u);

    EXPECT_TRUE(Styles().ConfirmPicker());
    EXPECT_EQ(Reasons(), Ids{"selected"});
    ASSERT_EQ(picked_.size(), 1u);
    // The chosen candidate moves to the front and the others keep their order, so a, b, c with b
    // chosen is delivered as b, a, c.
    EXPECT_EQ(picked_[0], (Ids{"editor.b", "editor.a", "editor.c"}));
    // The end cleared the candidates and told the hook.
    EXPECT_EQ(shown_.back(), Ids{});
    EXPECT_EQ(endedEvents_, 1);
    EXPECT_FALSE(Styles().PickerOpen());
}

TEST_F(Picker, ConfirmingNothingOrAVanishedChoicePicksNothing) {
    Styles().OpenPicker();
    EXPECT_FALSE(Styles().ConfirmPicker());
    EXPECT_EQ(Reasons(), Ids{"missing-target"});

    Styles().OpenPicker();
    Styles().PreviewPicker({"editor.a"});
    // The control is detached after the preview, so confirming has to check the target again and
    // cannot rely on the candidate list.
    bound_[0].control->attached = false;
    EXPECT_FALSE(Styles().ConfirmPicker());
    EXPECT_EQ(Reasons(), (Ids{"missing-target", "missing-target"}));
    EXPECT_TRUE(picked_.empty());
}

TEST_F(Picker, APickIsDeliveredOnlyWhenNothingHappenedMeanwhile) {
    // The terminal hook opens a new run: the confirmed one's pick is not delivered.
    Styles().SetTerminalHook([&](const PickerTerminal& t) {
        ends_.push_back(t);
        // Opens a new run only at the first end; without this condition each further end would
        // open another one.
        if (ends_.size() == 1) {
            Styles().OpenPicker();
        }
    });
    Styles().OpenPicker();
    Styles().PreviewPicker({"editor.a"});
    // The terminal hook runs before the pick is delivered. As the hook has already opened another
    // run, the confirmation returns false and that new run stays open.
    EXPECT_FALSE(Styles().ConfirmPicker());
    EXPECT_TRUE(picked_.empty());
    EXPECT_TRUE(Styles().PickerOpen());
}

TEST_F(Picker, APressWithoutReleaseExpiresAfter750Milliseconds) {
    // Moves the clock away from zero first, so the recorded tick proves that it is the clock's
    // time and not the time since the press.
    clock_.Advance(1000);
    const uint64_t token = Styles().OpenPicker();
    Styles().Press(token, 7, {"editor.a"});
    EXPECT_TRUE(Styles().PressArmed());
    clock_.Advance(749);
    EXPECT_TRUE(Styles().PickerOpen());
    clock_.Advance(1);
    EXPECT_EQ(Reasons(), Ids{"missing-release"});
    EXPECT_EQ(ends_[0].Token(), token);
    // The tick counts nanoseconds: 1000 + 749 + 1 = 1750 milliseconds.
    EXPECT_EQ(ends_[0].Tick(), 1'750'000'000);
    EXPECT_FALSE(Styles().PressArmed());
    EXPECT_FALSE(Styles().Release(token, 7, {"editor.a"}));
}

TEST_F(Picker, ALaterPressReplacesTheTimer) {
    const uint64_t token = Styles().OpenPicker();
    Styles().Press(token, 7, {"editor.a"});
    clock_.Advance(500);
    Styles().Press(token, 7, {"editor.b"});
    // Now 1000 ms have passed since the first press but only 500 since the second, so the run is
    // open only if the second press restarted the 750 ms.
    clock_.Advance(500);
    EXPECT_TRUE(Styles().PickerOpen());
    // One pending timer means that the first was cancelled, not merely left to fire without
    // effect.
    EXPECT_EQ(clock_.PendingTimers(), 1u);
    EXPECT_TRUE(Styles().Release(token, 7, {"editor.b", "editor.c"}));
    // The pick comes from the hits of the press; "editor.c", which only the release touched, is
    // not delivered.
    EXPECT_EQ(picked_, std::vector<Ids>{Ids{"editor.b"}});
    EXPECT_EQ(clock_.PendingTimers(), 0u);
}

TEST_F(Picker, ReleasesEndTheRunWithTheirReasons) {
    struct Case {
        const char* name;
        Ids pressHits;
        int32_t releasePointer;
        Ids releaseHits;
        std::string reason;
        Ids picked;
    } cases[] = {
        {"a matching release",
         {"editor.a", "editor.b"},
         7,
         {"editor.b", "editor.a"},
         "selected",
         {"editor.a", "editor.b"}},
        {"another pointer", {"editor.a"}, 8, {"editor.a"}, "mismatched-release", {}},
        {"over another element", {"editor.a"}, 7, {"editor.b"}, "mismatched-release", {}},
        {"a press on nothing styled", {}, 7, {"editor.a"}, "missing-target", {}},
        {"a press on a hidden element",
         {"editor.hidden"},
         7,
         {"editor.hidden"},
         "missing-target",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ends_.clear();
        picked_.clear();
        const uint64_t token = Styles().OpenPicker();
        Styles().Press(token, 7, c.pressHits);
        // Release returns true exactly in the cases that deliver a pick. In the first case the
        // release lists its hits in another order, yet the pick keeps the order of the press.
        EXPECT_EQ(Styles().Release(token, c.releasePointer, c.releaseHits), !c.picked.empty());
        EXPECT_EQ(Reasons(), Ids{c.reason});
        EXPECT_EQ(picked_, c.picked.empty() ? std::vector<Ids>{} : std::vector<Ids>{c.picked});
        // Goes well beyond the 750 ms limit to show that the timer of an ended run adds no second
        // terminal.
        clock_.Advance(1000);
        EXPECT_EQ(ends_.size(), 1u);
    }
}

TEST_F(Picker, ThePressesOfOtherRunsAndOfTheAppearanceWindowAreIgnored) {
    const uint64_t token = Styles().OpenPicker();
    Styles().Press(0, 7, {"editor.a"});
    Styles().Press(token + 1, 7, {"editor.a"});
    // A press that hits only protected elements leaves the run open and unarmed, so the appearance
    // window can still be used. A press with no hits at all behaves differently: after its release
    // the run has ended with "missing-target".
    Styles().Press(token, 7, {"appearance.toolbar.pin", "appearance-actions.cancel"});
    EXPECT_FALSE(Styles().PressArmed());
    EXPECT_TRUE(Styles().PickerOpen());
    EXPECT_EQ(clock_.PendingTimers(), 0u);
    EXPECT_FALSE(Styles().Release(token + 1, 7, {"editor.a"}));
    EXPECT_TRUE(ends_.empty());
}

TEST_F(Picker, AThemeChangeWhileArmedEndsTheRunAndTheTimerFindsItGone) {
    const uint64_t token = Styles().OpenPicker();
    Styles().Press(token, 7, {"editor.a"});
    Styles().SetTheme("Gray");
    EXPECT_EQ(Reasons(), Ids{"theme-change"});
    clock_.Advance(1000);
    EXPECT_EQ(Reasons(), Ids{"theme-change"});
    // An expiry for the run at a stale epoch does nothing either.
    const uint64_t next = Styles().OpenPicker();
    // An expiry takes effect only if both its token and its epoch are the current ones; here the
    // token is right and the epoch is one behind.
    Styles().ExpirePicker(next, Styles().ContextEpoch() - 1);
    EXPECT_TRUE(Styles().PickerOpen());
    Styles().ExpirePicker(next, Styles().ContextEpoch());
    EXPECT_EQ(Reasons(), (Ids{"theme-change", "missing-release"}));
}

TEST_F(Picker, ADirectPick) {
    Styles().OpenPicker();
    // Choosing a protected element directly is ignored and the run goes on, whereas choosing the
    // hidden element further down ends the run with "missing-target".
    Styles().AccessiblePick("appearance.toolbar.pin");
    EXPECT_TRUE(Styles().PickerOpen());
    Styles().AccessiblePick("editor.c");
    EXPECT_EQ(Reasons(), Ids{"accessibility-target"});
    EXPECT_EQ(picked_, std::vector<Ids>{Ids{"editor.c"}});
    Styles().OpenPicker();
    Styles().AccessiblePick("editor.hidden");
    EXPECT_EQ(Reasons(), (Ids{"accessibility-target", "missing-target"}));
    EXPECT_EQ(picked_.size(), 1u);
}

TEST_F(Picker, ProtectedWindowsTargetsAndTheActionsLeftUsable) {
    EXPECT_TRUE(InterfaceStyles::PickerProtectedWindow("appearance"));
    EXPECT_TRUE(InterfaceStyles::PickerProtectedWindow("appearance-groups"));
    // A protected name is "appearance" itself or begins with "appearance-"; sharing the first
    // letters is not enough.
    EXPECT_FALSE(InterfaceStyles::PickerProtectedWindow("appearances"));
    Bind("settings.appearance", "button");
    // The catalogued window takes precedence over the id, whose first segment "tools" would not be
    // protected. For ids that are not catalogued, the segment before the first dot decides, which
    // is why "settings.appearance" style names are not protected by their second segment.
    Bind(Element("tools.pin", "button").WithWindow("appearance-x"));
    EXPECT_TRUE(Styles().PickerProtectedTarget("tools.pin"));  // its catalogued window
    EXPECT_FALSE(Styles().PickerProtectedTarget("settings.appearance"));
    EXPECT_TRUE(Styles().PickerProtectedTarget("appearance.never.seen"));
    EXPECT_TRUE(Styles().PickerProtectedTarget("appearance-x.never.seen"));
    EXPECT_FALSE(Styles().PickerTargetAllowed("editor.hidden"));
    EXPECT_FALSE(Styles().PickerTargetAllowed("editor.unknown"));
    EXPECT_TRUE(Styles().PickerTargetAllowed("editor.a"));

    // This id is not among the usable actions by its own name pattern; it is allowed below through
    // its style owner, the pin button.
    Bind(Element("appearance.pin.copy", "button")
             .WithStyleOwner(std::string("appearance.toolbar.pin")));
    Styles().OpenPicker();
    EXPECT_FALSE(Styles().PickerActionAllowed("editor.a"));
    // Belonging to the appearance window is not sufficient: saving is blocked during a run, while
    // pinning, cancelling and choosing from the catalogue or group lists remain possible.
    EXPECT_FALSE(Styles().PickerActionAllowed("appearance.toolbar.save"));
    EXPECT_TRUE(Styles().PickerActionAllowed("appearance-actions.cancel"));
    EXPECT_TRUE(Styles().PickerActionAllowed("appearance.pin.copy"));
    EXPECT_TRUE(Styles().PickerActionAllowed("appearance.catalogue.target.editor.a"));
    EXPECT_TRUE(Styles().PickerActionAllowed("appearance.groups.member.3"));
    EXPECT_TRUE(Styles().PickerActionAllowed("appearance.catalogue.family"));
}

TEST_F(Picker, EveryEndHasOneOfTheKnownReasons) {
    EXPECT_EQ(PickerTerminal::kReasons.size(), 17u);
    Styles().OpenPicker();
    // An unknown reason is rejected before anything changes, so the run is still open afterwards.
    EXPECT_THROW(Styles().EndPicker("cancelled"), std::invalid_argument);
    EXPECT_TRUE(Styles().PickerOpen());
    // The run left open above is ended by the first OpenPicker in the loop, so there are 1 + 17 =
    // 18 ends, and the reason at index i of the list is found at index i + 1 of ends_.
    for (const std::string_view reason : PickerTerminal::kReasons) {
        Styles().OpenPicker();
        Styles().EndPicker(reason);
    }
    // The first run was cancelled explicitly when the next one opened.
    ASSERT_EQ(ends_.size(), 18u);
    EXPECT_EQ(ends_[0].Reason(), "explicit-cancel");
    EXPECT_EQ(ends_[1].Reason(), "selected");
    EXPECT_EQ(ends_[17].Reason(), "app-deactivated");
    EXPECT_EQ(endedEvents_, 18);
    // Tokens count up from 1, so the first run of the loop has token 2; the tick is 0 because the
    // clock was not advanced in this test.
    EXPECT_EQ(ends_[1].ToString(), "PickerTerminal { Token = 2, Reason = selected, Tick = 0 }");
    EXPECT_EQ(ends_[1], PickerTerminal(2, "selected", 0));
}

}  // namespace
