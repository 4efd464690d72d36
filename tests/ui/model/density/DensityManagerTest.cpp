/*
 * Tests how the density choice is loaded, saved and turned into compact or ordinary decisions for
 * windows. The fixture gives the tests one settings path, one hand-driven clock and one recorder
 * of dialogs, so a manager opened later reads what an earlier one wrote. A choice passes through
 * the settings file before the callbacks run, and a save that throws must leave the state in
 * memory as it was. Window decisions and control baselines are keyed by address and held until
 * they are explicitly dropped. Timer tests move the clock by hand and compare exact times.
 */
#include "ui/model/density/DensityManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/model/text/ManualUiClock.h"
#include "ui/model/ProfileFixture.h"

namespace daduz::testing {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNotSavedText =
    "Выбранная плотность действует до закрытия программы: файл настроек не перезаписывается.";

class DensityManagerTest : public ProfileTest {
  protected:
    // The base SetUp has to run first, because the path is built from the profile folder it
    // prepares.
    void SetUp() override {
        ProfileTest::SetUp();
        path_ = profile_ + "/density-layout.json";
    }
    // Builds a new manager over the same path and recorder, so a second call stands for a restart
    // of the program. The one manual clock fills both clock parameters.
    DensityManager Open() { return DensityManager(path_, clock_, clock_, dialogs_); }

    std::string path_;
    // The start value matters: the timer test below compares absolute times such as 10 650 that
    // count from it.
    ManualUiClock clock_{10'000};
    HeadlessDialogs dialogs_;
};

TEST_F(DensityManagerTest, AChoiceIsSavedAndReadBack) {
    {
        DensityManager density = Open();
        // Nothing has been chosen yet, and that is not a failure: the defaults apply and there is
        // no load warning.
        EXPECT_EQ(density.Policy(), DensityPolicy::Auto);
        EXPECT_FALSE(density.LargeHits());
        EXPECT_EQ(density.LoadWarning(), std::nullopt);
        std::vector<std::string> calls;
        density.SetBeforeChange([&] { calls.push_back("before"); });
        // The callback asks the manager for its policy while it runs, so "apply Compact" also
        // proves that the new policy is in place by then.
        density.SetApplyAll([&] {
            calls.push_back(std::string("apply ") +
                            std::string(DensityPolicies::Name(density.Policy())));
        });
        density.Set(DensityPolicy::Compact);
        EXPECT_EQ(calls, (std::vector<std::string>{"before", "apply Compact"}));
        EXPECT_EQ(Get(path_), R"({"policy":"Compact","largeHits":false})");
        // The policy is the same and only the switch differs, which still has to reach the file.
        density.Set(DensityPolicy::Compact, true);
        EXPECT_EQ(Get(path_), R"({"policy":"Compact","largeHits":true})");
        density.Set(DensityPolicy::Ordinary);  // the switch stays as it is
        EXPECT_TRUE(density.LargeHits());
    }
    // The first manager is gone by now, so these values can only come from the file.
    DensityManager again = Open();
    EXPECT_EQ(again.Policy(), DensityPolicy::Ordinary);
    EXPECT_TRUE(again.LargeHits());
    EXPECT_TRUE(dialogs_.Shown().empty());

    // Values on both sides of the enum's range are rejected, and the policy set before them
    // survives.
    EXPECT_THROW(again.Set(static_cast<DensityPolicy>(3)), std::out_of_range);
    try {
        again.Set(static_cast<DensityPolicy>(-1));
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "policy");
    }
    EXPECT_EQ(again.Policy(), DensityPolicy::Ordinary);
}

TEST_F(DensityManagerTest, FilesThatAreReadOrRefused) {
    const std::string valid = R"({"policy":"Compact","largeHits":true})";
    // Pads the valid text with spaces to exactly 8192 bytes: the text has 37, so 8155 are added.
    // That size is still read, and one more space makes 8193, which is refused.
    const std::string pad(8'192 - valid.size(), ' ');
    struct Case {
        const char* name;
        Spoil how;
        std::string bytes;
        std::optional<DensityPolicy> policy;  // none: refused
        // Compared for accepted files only; a refused one must give false whatever its text says.
        bool largeHits;
    } cases[] = {
        {"valid", Spoil::Bytes, R"({"policy":"Compact","largeHits":true})", DensityPolicy::Compact,
         true},
        {"either order", Spoil::Bytes, R"({"largeHits":false,"policy":"Ordinary"})",
         DensityPolicy::Ordinary, false},
        {"at the cap", Spoil::Bytes, valid + pad, DensityPolicy::Compact, true},
        {"over the cap", Spoil::Bytes, valid + pad + " ", {}, false},
        {"a third member", Spoil::Bytes, R"({"policy":"Auto","largeHits":true,"x":1})", {}, false},
        {"lower case", Spoil::Bytes, R"({"policy":"compact","largeHits":true})", {}, false},
        {"a number text", Spoil::Bytes, R"({"policy":"1","largeHits":true})", {}, false},
        {"a trailing space", Spoil::Bytes, R"({"policy":"Compact ","largeHits":true})", {}, false},
        {"a number", Spoil::Bytes, R"({"policy":2,"largeHits":true})", {}, false},
        {"a quoted switch", Spoil::Bytes, R"({"policy":"Auto","largeHits":"true"})", {}, false},
        {"no switch", Spoil::Bytes, R"({"policy":"Auto","large":true})", {}, false},
        {"twice one name",
         Spoil::Bytes,
         R"({"policy":"Auto","largeHits":true,"largeHits":false})",
         {},
         false},
        {"an array", Spoil::Bytes, "[]", {}, false},
        {"damaged", Spoil::Bytes, R"({"policy":"Auto","largeHi)", {}, false},
        {"empty", Spoil::Bytes, "", {}, false},
        {"a link", Spoil::Symlink, R"({"policy":"Compact","largeHits":true})", {}, false},
        {"a pipe", Spoil::Fifo, "", {}, false},
        {"a folder", Spoil::Folder, "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The case before may have left a file, a link, a pipe or a folder here, so the path is
        // cleared whatever its kind. For a link this removes the link and not its target.
        fs::remove_all(path_, ec);
        Make(path_, c.how, c.bytes);
        // Hides the fixture's recorder on purpose: the count of dialogs has to start at zero for
        // each case.
        HeadlessDialogs dialogs;
        DensityManager density(path_, clock_, clock_, dialogs);
        if (c.policy) {
            EXPECT_EQ(density.LoadWarning(), std::nullopt);
            EXPECT_EQ(density.Policy(), *c.policy);
            EXPECT_EQ(density.LargeHits(), c.largeHits);
            continue;
        }
        EXPECT_EQ(density.LoadWarning(),
                  "Не удалось загрузить настройки. Используются стандартные");
        EXPECT_EQ(density.Policy(), DensityPolicy::Auto);
        EXPECT_FALSE(density.LargeHits());

        // The choice applies for this run, the file is left as it was, and the user is told
        // once, at the first choice.
        density.Set(DensityPolicy::Compact, true);
        // Leaves the switch out, so the true from the call before must be remembered in memory
        // although nothing was written.
        density.Set(DensityPolicy::Ordinary);
        EXPECT_EQ(density.Policy(), DensityPolicy::Ordinary);
        EXPECT_TRUE(density.LargeHits());
        // Must stop the test on a mismatch, since the next checks index the first dialog.
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0].Text,
                  "Не удалось загрузить настройки. Используются стандартные");
        EXPECT_EQ(dialogs.Shown()[0].Second, kNotSavedText);
        EXPECT_EQ(dialogs.Shown()[0].Button, "Понятно");
        // What "left as it was" means depends on the kind of entry. A pipe is checked by its type
        // alone, as opening one for reading normally waits for a writer.
        switch (c.how) {
            case Spoil::Bytes:
                EXPECT_EQ(Get(path_), c.bytes);
                break;
            // Both halves are needed: replacing the file would destroy the link, and writing
            // through it would change the target.
            case Spoil::Symlink:
                EXPECT_TRUE(fs::is_symlink(path_));
                EXPECT_EQ(Get(temp_ + "/elsewhere.json"), c.bytes);
                break;
            case Spoil::Fifo:
                EXPECT_TRUE(fs::is_fifo(path_));
                break;
            case Spoil::Folder:
                EXPECT_TRUE(fs::is_directory(path_));
                break;
        }
        // The refused file was not set aside under a second name either.
        EXPECT_FALSE(fs::exists(path_ + ".previous"));
    }
}

TEST_F(DensityManagerTest, AFailingSaveChangesNothing) {
    DensityManager density = Open();
    density.Set(DensityPolicy::Compact);
    // Another copy of the program wrote the file since this one read it.
    Put(path_, R"({"policy":"Ordinary","largeHits":true})");
    bool before = false;
    // Stays false below, which shows that the save is tried before anyone is told of a change.
    density.SetBeforeChange([&] { before = true; });
    // Asks for a new policy and a new switch at once; neither may stick when the save throws.
    EXPECT_ANY_THROW(density.Set(DensityPolicy::Auto, true));
    EXPECT_FALSE(before);
    EXPECT_EQ(density.Policy(), DensityPolicy::Compact);
    EXPECT_FALSE(density.LargeHits());
    EXPECT_EQ(Get(path_), R"({"policy":"Ordinary","largeHits":true})");
    // The caller learns of this failure from the exception, not from a dialog.
    EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(DensityManagerTest, DecisionsAreKeptPerWindowWithHysteresis) {
    DensityManager density = Open();
    // The manager gets only the addresses of these integers, as keys that tell two windows apart.
    int editor = 0;
    int other = 0;
    EXPECT_EQ(density.DecisionOf(&editor), std::nullopt);
    // 1200 × 720 lies between the enter sizes 1180 × 700 and the leave sizes 1240 × 740. Without
    // an earlier decision that counts as ordinary, while 1170 is below 1180 and so compact.
    EXPECT_FALSE(density.OwnerCompact(&editor, "editor", 1200, 720));
    EXPECT_TRUE(density.OwnerCompact(&editor, "editor", 1170, 720));
    EXPECT_EQ(density.DecisionOf(&editor), std::nullopt);  // not kept

    using D = DensityManager::Decision;
    // The first value is compact, the second says whether there is something new. A first decision
    // counts as new even when it is ordinary.
    EXPECT_EQ(density.Decide(&editor, "editor", 1200, 720), (D{false, true}));
    EXPECT_EQ(density.Decide(&editor, "editor", 1200, 720), (D{false, false}));
    EXPECT_EQ(density.Decide(&editor, "editor", 1170, 720), (D{true, true}));
    // The same size gave ordinary above; now the window was compact before, so it stays compact.
    EXPECT_EQ(density.Decide(&editor, "editor", 1200, 720), (D{true, false}));
    EXPECT_TRUE(density.OwnerCompact(&editor, "editor", 2000, 2000));  // its decision
    EXPECT_EQ(density.Decide(&editor, "editor", 1240, 740), (D{false, true}));
    // A window with another key starts with its own first decision, and "home" stays ordinary
    // however small it is.
    EXPECT_EQ(density.Decide(&other, "home", 100, 100), (D{false, true}));
    density.Closed(&editor);
    EXPECT_EQ(density.DecisionOf(&editor), std::nullopt);
    EXPECT_FALSE(density.Compact(&editor));
}

TEST_F(DensityManagerTest, BaselinesAreTakenOnce) {
    DensityManager density = Open();
    int button = 0;
    int reads = 0;
    // Holds a NaN, which plain comparison never finds equal to itself, so the checks below rely on
    // an equality that accepts two NaNs as the same.
    DensityBaseline now{36, NAN, 0, 16, 20};
    const auto current = [&] {
        ++reads;
        return now;
    };
    EXPECT_EQ(density.Original(&button, current), (DensityBaseline{36, NAN, 0, 16, 20}));
    // The control changes after its first reading, as it does once a density is applied. The
    // stored value must win, or later sizes would be worked out from already changed ones.
    now.H = 44;
    EXPECT_EQ(density.Original(&button, current), (DensityBaseline{36, NAN, 0, 16, 20}));
    EXPECT_EQ(reads, 1);
    // Dropping the entry makes the next call read the control again, which now gives 44.
    density.ForgetControl(&button);
    EXPECT_EQ(density.Original(&button, current).H, 44);
}

TEST_F(DensityManagerTest, SizeChangesSettleFor250MsAndWaitWhileHeld) {
    DensityManager density = Open();
    int window = 0;
    std::vector<int64_t> applied;
    bool held = false;
    density.SetApply([&](DensityManager::Window w) {
        EXPECT_EQ(w, &window);
        applied.push_back(clock_.Now());
    });
    density.SetHeld([&] { return held; });

    // A burst of resizes 100 ms apart: one decision 250 ms after the last.
    for (int i = 0; i < 5; ++i) {
        // Each call restarts the wait. The last one comes at 10 400, so the decision is due at 10
        // 650, and the clock stands at 10 500 after the loop.
        density.SizeChanged(&window);
        clock_.Advance(100);
    }
    EXPECT_TRUE(applied.empty());
    clock_.Advance(149);
    EXPECT_TRUE(applied.empty());
    clock_.Advance(1);
    EXPECT_EQ(applied, (std::vector<int64_t>{10'650}));
    EXPECT_FALSE(density.Pending(&window));

    // While the picker runs the decision waits in steps of 250 ms.
    applied.clear();
    held = true;
    density.SizeChanged(&window);  // at 10 650
    // The wait ends at 10 900, 11 150, 11 400 and 11 650, and each time the held state starts
    // another 250 ms.
    clock_.Advance(1000);
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(density.Pending(&window));
    // Letting go does not apply anything by itself; the step begun at 11 650 still runs out at 11
    // 900.
    held = false;
    clock_.Advance(249);
    EXPECT_TRUE(applied.empty());
    clock_.Advance(1);
    EXPECT_EQ(applied, (std::vector<int64_t>{11'900}));

    // A closed window's timer is cancelled.
    applied.clear();
    density.SizeChanged(&window);
    density.Closed(&window);
    clock_.Advance(1000);
    EXPECT_TRUE(applied.empty());
    // Shows that the timer itself is gone, not just that its result was ignored.
    EXPECT_EQ(clock_.PendingTimers(), 0u);
}

}  // namespace
}  // namespace daduz::testing
