/*
 * Drives the common presenter of secondary windows with model windows: opening over an owner,
 * completing with a result, refusing, placing, and answering who owns or blocks what. A
 * presentation is a coroutine started by Run, whose outcome object records the value or failure.
 * Closing a window stores its result, but the flow resumes only when the queue is pumped, so
 * checks made before and after RunPending see different states. Windows are found through the
 * registry of the context they belong to, and their registration carries the presented state.
 */
#include "ui/model/windows/AdditionalWindows.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/model/windows/WindowFixture.h"

namespace daduz::testing {
namespace {

using AdditionalWindowsTest = WindowTest;

TEST_F(AdditionalWindowsTest, APresentedWindowCompletesWithTheValueItWasClosedWith) {
    auto editor = Editor();
    // The flow asks for a string, so a closing value of another type counts as no answer: 5 gives
    // the empty string, just as an empty value does.
    struct Case {
        const char* name;
        std::any value;
        std::string expected;
    } cases[] = {
        {"a text", std::string("yes"), "yes"},
        {"another type", 5, ""},
        {"no value (Escape, the close control)", std::any(), ""},
    };
    for (const Case& c : cases) {
        auto dialog = Make("question");
        auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*dialog, *editor));
        ASSERT_FALSE(out->done) << c.name;
        EXPECT_TRUE(dialog->Visible());
        // Held by reference so that the same record can be read again after the close, when the
        // presentation has to be undone in it.
        const auto& registration = *dialog->Registration();
        EXPECT_TRUE(registration.Presented);
        EXPECT_TRUE(registration.Grouped);
        EXPECT_EQ(registration.Owner, editor.get());
        EXPECT_EQ(dialog->GroupOwner(), editor.get());
        EXPECT_FALSE(dialog->CanMinimizeSet());
        EXPECT_FALSE(dialog->CanMaximizeSet());  // 460 wide: no zoom button
        EXPECT_TRUE(AdditionalWindows::BlocksWindowCommand(*dialog, "close"));

        dialog->Close(c.value);
        // The flow resumes only after the close handling, through the queue.
        EXPECT_FALSE(out->done);
        queue_.RunPending();
        ASSERT_TRUE(out->done) << c.name;
        EXPECT_EQ(out->Failure(), "");
        EXPECT_EQ(*out->value, c.expected) << c.name;
        // All traces of the presentation are gone by the time the flow is done: the flags, the
        // owner, the group, the command block and the place among open windows, where the editor
        // alone remains.
        EXPECT_FALSE(registration.Presented);
        EXPECT_FALSE(registration.Grouped);
        EXPECT_EQ(registration.Owner, nullptr);
        EXPECT_EQ(dialog->GroupOwner(), nullptr);
        EXPECT_FALSE(AdditionalWindows::BlocksWindowCommand(*dialog, "close"));
        EXPECT_EQ(context_->OpenWindows().size(), 1u);
    }
}

TEST_F(AdditionalWindowsTest, ResultConversion) {
    // A result is taken only when the stored type matches exactly. An optional is filled from a
    // stored value of its inner type, and a mismatch or an empty value gives the default of the
    // requested type. Nothing is converted: "3" is no int, and the int 1 asked for as a bool gives
    // false.
    EXPECT_EQ(AdditionalWindows::ResultAs<std::optional<bool>>(std::any(true)), true);
    EXPECT_EQ(AdditionalWindows::ResultAs<std::optional<bool>>(std::any()), std::nullopt);
    EXPECT_EQ(AdditionalWindows::ResultAs<std::optional<int>>(std::any(std::string("3"))),
              std::nullopt);
    EXPECT_EQ(AdditionalWindows::ResultAs<std::optional<std::string>>(std::any(std::string("a"))),
              "a");
    EXPECT_EQ(AdditionalWindows::ResultAs<int>(std::any(7)), 7);
    EXPECT_EQ(AdditionalWindows::ResultAs<bool>(std::any(1)), false);
}

TEST_F(AdditionalWindowsTest, ASecondDialogOverTheSameOwnerBringsTheFirstForward) {
    auto editor = Editor();
    auto first = Make("first");
    auto pending = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*first, *editor));
    // Showing may itself activate the window, so the later check counts from here and not from
    // zero.
    const int32_t before = first->Activations();

    auto second = Make("second");
    auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*second, *editor));
    // Done without pumping the queue: the second flow never waits for a close, it ends at once
    // with the default value.
    ASSERT_TRUE(out->done);
    EXPECT_EQ(*out->value, "");
    EXPECT_FALSE(second->HasOpened());  // never shown
    EXPECT_TRUE(second->HasClosed());
    EXPECT_EQ(first->Activations(), before + 1);
    // The refused second dialog must not complete the first one's flow, which still delivers its
    // own answer below.
    EXPECT_FALSE(pending->done);
    first->Close(std::string("ok"));
    queue_.RunPending();
    EXPECT_EQ(*pending->value, "ok");
}

TEST_F(AdditionalWindowsTest, RefusedPresentations) {
    auto editor = Editor();
    UiContext other;
    auto stranger = std::make_unique<UiWindow>();
    other.Window(*stranger, "stranger");
    auto self = Make("self");
    UiWindow unregistered;

    // These checks come before anything is shown, so each window must still be invisible
    // afterwards. The error is held in the outcome rather than thrown out of Run, because it
    // arises inside the coroutine.
    struct Case {
        const char* name;
        UiWindow* window;
        UiWindow* owner;
        std::string failure;
    } cases[] = {
        {"owner of another context", stranger.get(), editor.get(),
         "Invalid supplemental window owner"},
        {"over itself", self.get(), self.get(), "Invalid supplemental window owner"},
        {"unregistered window", &unregistered, editor.get(), "Unregistered window: Window"},
        {"unregistered owner", self.get(), &unregistered, "Unregistered window: Window"},
    };
    for (const Case& c : cases) {
        auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*c.window, *c.owner));
        ASSERT_TRUE(out->done) << c.name;
        EXPECT_EQ(out->Failure(), c.failure) << c.name;
        EXPECT_FALSE(c.window->Visible()) << c.name;
    }
}

TEST_F(AdditionalWindowsTest, AFailedShowingClosesTheWindowAndReachesTheCaller) {
    auto editor = Editor();
    struct Case {
        const char* name;
        std::function<void(UiWindow&)> spoil;
        std::string failure;
    } cases[] = {
        {"the window system refuses the group", [](UiWindow& w) { w.SetGroupAnswer(0); },
         "Unable to group independent Mac window"},
        {"a toolkit owner on a grouped window",
         [&](UiWindow& w) { w.SetToolkitOwner(editor.get()); },
         "Incorrect supplemental owner: spoilt (Window)"},
    };
    for (const Case& c : cases) {
        auto dialog = Make("spoilt");
        c.spoil(*dialog);
        auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*dialog, *editor));
        ASSERT_TRUE(out->done) << c.name;
        EXPECT_EQ(out->Failure(), c.failure) << c.name;
        // The caller gets the error only after the half-made presentation is taken back, so the
        // window is closed and neither its registration nor the group still points at the editor.
        EXPECT_TRUE(dialog->HasClosed()) << c.name;
        EXPECT_FALSE(dialog->Registration()->Presented);
        EXPECT_FALSE(dialog->Registration()->Grouped);
        EXPECT_EQ(dialog->GroupOwner(), nullptr);
        // The owner's close no longer reaches the failed window.
        EXPECT_EQ(context_->OpenWindows().size(), 1u) << c.name;
    }
}

TEST_F(AdditionalWindowsTest, WindowsOpeningOutsideThePresenterAreRefused) {
    auto dialog = Make("settings");
    try {
        // Showing a registered tool window directly throws before it becomes visible; such a
        // window has to go through the presenter.
        dialog->Show();
        FAIL() << "opened";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Opening outside the common presenter: settings (Window)");
    }
    EXPECT_FALSE(dialog->Visible());

    // The editor, the start-up windows, and after a start-up failure the main window.
    auto editor = Make("editor");
    EXPECT_NO_THROW(editor->Show());
    // These windows are not registered, so their kind alone decides whether they may open.
    struct Kinded : UiWindow {
        explicit Kinded(WindowKind kind) : kind(kind) {}
        WindowKind Kind() const override { return kind; }
        std::string TypeName() const override { return "MainWindow"; }
        WindowKind kind;
    };
    Kinded startup(WindowKind::Startup);
    EXPECT_NO_THROW(startup.Show());
    Kinded main(WindowKind::Main);
    EXPECT_THROW(main.Show(), std::logic_error);
    // The record belongs to the class and not to a window, so it takes effect for the main window
    // created next.
    AdditionalWindows::RecordStartupFailure(true);
    Kinded mainAfterFailure(WindowKind::Main);
    EXPECT_NO_THROW(mainAfterFailure.Show());
}

TEST_F(AdditionalWindowsTest, TopmostFollowsPresentedChildrenAtMostSixteenSteps) {
    auto editor = Editor();
    EXPECT_EQ(&AdditionalWindows::Topmost(*context_, *editor), editor.get());
    // The flows keep references to the windows. Each window is owned through a pointer, so growing
    // the vector does not move it.
    std::vector<std::unique_ptr<UiWindow>> chain;
    std::vector<std::shared_ptr<Outcome<std::string>>> flows;
    UiWindow* owner = editor.get();
    for (int i = 0; i < 20; ++i) {
        chain.push_back(Make("chain" + std::to_string(i)));
        flows.push_back(
            Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*chain.back(), *owner)));
        owner = chain.back().get();
        if (i == 2) {
            EXPECT_EQ(&AdditionalWindows::Topmost(*context_, *editor), chain[2].get());
        }
    }
    // The step from the editor to chain[0] is the first, so the sixteenth ends at chain[15]
    // although four more windows lie above it. Starting from chain[15], four steps reach the real
    // top, chain[19].
    EXPECT_EQ(&AdditionalWindows::Topmost(*context_, *editor), chain[15].get());
    EXPECT_EQ(&AdditionalWindows::Topmost(*context_, *chain[15]), chain[19].get());
    // A hidden child does not count.
    chain[19]->SetState(false, false);
    EXPECT_EQ(&AdditionalWindows::Topmost(*context_, *chain[18]), chain[18].get());
    EXPECT_EQ(AdditionalWindows::OwnerOf(*chain[3]), chain[2].get());
    EXPECT_EQ(AdditionalWindows::OwnerOf(*editor), nullptr);

    // Closing the editor closes the chain's first window, which closes the next, and so on.
    editor->Close();
    queue_.RunPending();
    // One pump is enough for all twenty flows, including those of the windows closed through their
    // owner.
    for (auto& flow : flows)
        EXPECT_TRUE(flow->done);
}

TEST_F(AdditionalWindowsTest, CommandsAndOwners) {
    auto editor = Editor();
    auto dialog = Make("dialog");
    auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*dialog, *editor));
    // These three commands are blocked on the presented window and stay available on its owner;
    // quit is not among the blocked ones.
    for (const char* command : {"close", "minimize", "fullscreen"}) {
        EXPECT_TRUE(AdditionalWindows::BlocksWindowCommand(*dialog, command)) << command;
        EXPECT_FALSE(AdditionalWindows::BlocksWindowCommand(*editor, command)) << command;
    }
    EXPECT_FALSE(AdditionalWindows::BlocksWindowCommand(*dialog, "quit"));
    EXPECT_TRUE(AdditionalWindows::HasMacModalChild(*editor));
    EXPECT_FALSE(AdditionalWindows::HasMacModalChild(*dialog));

    // Command owner: the active visible window, else the last visible home, else the editor.
    editor->SetState(true, false);
    // The dialog is active and so wins over the editor, which is visible too.
    dialog->SetState(true, true);
    EXPECT_EQ(&AdditionalWindows::CommandOwner(*context_), dialog.get());
    dialog->SetState(true, false);
    auto home = Make("home");
    home->SetState(true, false);
    EXPECT_EQ(&AdditionalWindows::CommandOwner(*context_), home.get());
    home->SetState(false, false);
    // The dialog is still visible but not active, so it is passed over and the search ends at the
    // editor.
    EXPECT_EQ(&AdditionalWindows::CommandOwner(*context_), editor.get());
    // Another editor may register only while the first is hidden; two editors answer none.
    EXPECT_THROW(Make("editor"), std::logic_error);
    editor->SetState(false, false);
    // Registered while the first editor is hidden. With two editors and no visible window to
    // prefer, the command owner is ambiguous and the call throws instead of picking one.
    auto second = Make("editor");
    EXPECT_THROW(AdditionalWindows::CommandOwner(*context_), std::logic_error);
    // Destroying the second editor takes it out of the registry, so the first can be found as the
    // sole editor again below.
    second.reset();
    editor->SetState(true, false);

    // The first call proves that something is thrown; the try block below has no failure branch of
    // its own and only compares the message.
    EXPECT_THROW(AdditionalWindows::ShowEditorRoot(*home), std::logic_error);
    try {
        AdditionalWindows::ShowEditorRoot(*home);
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Only the editor can be an independent primary window");
    }

    // Closes the presented dialog and activates the editor. The dialog's flow still needs the
    // queue to finish.
    AdditionalWindows::ReturnToEditor(*editor);
    queue_.RunPending();
    EXPECT_TRUE(out->done);
    EXPECT_TRUE(dialog->HasClosed());
    EXPECT_TRUE(editor->Active());
}

// Every window of the registry stays in front of another: a presented one of its owner, a
// tool window shown on its own of the editor; the editor and unknown windows of none.
TEST_F(AdditionalWindowsTest, EveryRegisteredWindowStaysOverItsOwnerOrTheEditor) {
    auto editor = Editor();
    auto tool = Make("printers");
    // The tool window was never presented, so it has no owner and falls back to the editor.
    EXPECT_EQ(AdditionalWindows::StaysOver(*tool), editor.get());
    EXPECT_EQ(AdditionalWindows::StaysOver(*editor), nullptr);
    auto dialog = Make("dialog");
    auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*dialog, *tool));
    EXPECT_EQ(AdditionalWindows::StaysOver(*dialog), tool.get());
    dialog->Close(std::string());
    queue_.RunPending();
    ASSERT_TRUE(out->done);
    // The close cleared the dialog's owner, so the answer changes from the tool window to the
    // editor although the dialog object still exists.
    EXPECT_EQ(AdditionalWindows::StaysOver(*dialog), editor.get());
    UiWindow unknown;
    EXPECT_EQ(AdditionalWindows::StaysOver(unknown), nullptr);
    // With the editor gone there is nothing to stay over.
    editor->Close(std::any());
    EXPECT_EQ(AdditionalWindows::StaysOver(*tool), nullptr);
}

TEST_F(AdditionalWindowsTest, TheDataWindowDisablesItsOwnerAndGivesItsStateBack) {
    // The second pass starts with a disabled owner. It tells giving back the earlier state apart
    // from simply enabling the owner at the end.
    for (bool ownerEnabled : {true, false}) {
        auto editor = Editor();
        editor->SetEnabled(ownerEnabled);
        auto data = Make("data", 900, 600);
        auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*data, *editor));
        EXPECT_FALSE(editor->Enabled());
        EXPECT_TRUE(data->Active());
        // A batch is attached to the registration for as long as the data window is up, and is
        // gone again once the flow has ended.
        EXPECT_NE(data->Registration()->Batch, nullptr);
        EXPECT_TRUE(data->CanMaximizeSet());  // resizable and 900 wide
        // The data window is no modal child of its owner.
        EXPECT_FALSE(AdditionalWindows::HasMacModalChild(*editor));
        // Escape closes this window as well and ends the flow with the default value, so the
        // owner's state is restored on this path too.
        EXPECT_TRUE(AdditionalWindows::Escape(*data, false));
        queue_.RunPending();
        ASSERT_TRUE(out->done);
        EXPECT_EQ(*out->value, "");
        EXPECT_EQ(editor->Enabled(), ownerEnabled);
        EXPECT_EQ(data->Registration()->Batch, nullptr);
        EXPECT_FALSE(data->Registration()->Presented);
        editor->Close();
    }
}

TEST_F(AdditionalWindowsTest, EscapeClosesAPresentedWindowOnlyWhenNothingHoldsIt) {
    auto editor = Editor();
    bool picker = false;
    // The callback reads the local flag by reference, so changing the flag below changes what the
    // context sees.
    context_->SetPicker([&] { return picker; }, {});
    auto dialog = Make("dialog");
    auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*dialog, *editor));

    EXPECT_FALSE(AdditionalWindows::Escape(*dialog, true));  // composing input-method text
    picker = true;
    EXPECT_FALSE(AdditionalWindows::Escape(*dialog, false));
    picker = false;
    // The panel count is raised while the body runs and lowered when it ends, so Escape is refused
    // from inside. The body never suspends, which is why its value can be read without pumping the
    // queue.
    auto panel = Run(context_->NativeDialog<int>([&]() -> Task<int> {
        EXPECT_EQ(context_->NativePanelCount(), 1);
        EXPECT_FALSE(AdditionalWindows::Escape(*dialog, false));
        co_return 4;
    }));
    EXPECT_EQ(*panel->value, 4);
    EXPECT_EQ(context_->NativePanelCount(), 0);
    EXPECT_FALSE(AdditionalWindows::Escape(*editor, false));  // not presented
    // None of the refusals above may have completed the dialog; the next call succeeds because
    // nothing holds the window any longer.
    EXPECT_FALSE(out->done);
    EXPECT_TRUE(AdditionalWindows::Escape(*dialog, false));
    queue_.RunPending();
    EXPECT_EQ(*out->value, "");
}

TEST_F(AdditionalWindowsTest, AWindowDestroyedWhilePresentedEndsTheFlow) {
    auto editor = Editor();
    auto dialog = Make("dialog");
    auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*dialog, *editor));
    // Destroyed without a close, so no result was ever stored. The waiting flow has to end with an
    // error instead of hanging.
    dialog.reset();
    queue_.RunPending();
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->Failure(), "completion source dropped without a result");
    EXPECT_EQ(context_->OpenWindows().size(), 1u);

    // Closed, then destroyed by the toolkit before the flow resumes.
    auto closing = Make("closing");
    auto closed = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*closing, *editor));
    closing->Close(std::string("yes"));
    // Here the result was stored by the close, so it survives the window and the flow still
    // returns it.
    closing.reset();
    queue_.RunPending();
    ASSERT_TRUE(closed->done);
    EXPECT_EQ(*closed->value, "yes");

    // The editor's close no longer reaches the destroyed windows.
    editor->Close();
}

TEST_F(AdditionalWindowsTest, PlacementBeforeShowingAndCentringOnOpening) {
    const UiScreen primary{{0, 0, 1920, 1040}, 1};
    // Without a usable owner the dialog is centred on the area: (1920 - 500) / 2 = 710 and (1040 -
    // 300) / 2 = 370. Over the owner it is 100 + (1200 - 500) / 2 = 450 and 50 + (800 - 300) / 2 =
    // 300. At the edge the sums 2050 and 1150 leave the area and are pulled back to 1920 - 500 =
    // 1420 and 1040 - 300 = 740.
    struct Case {
        const char* name;
        bool ownerVisible;
        bool ownerMinimised;
        int32_t ownerX, ownerY;
        double width, height;
        int32_t x, y;
        // The owner's title bar, which the dialog's frame will have too (0: no frame known).
        double ownerTitle = 0;
        double fittedHeight = -1;  // -1: as asked
    } cases[] = {
        // Owner minimised: the primary screen's working area.
        {"owner minimised", true, true, 100, 100, 500, 300, 710, 370},
        {"owner hidden", false, false, 100, 100, 500, 300, 710, 370},
        // Over the owner's frame (1200 × 800 at 100, 50).
        {"over the owner", true, false, 100, 50, 500, 300, 450, 300},
        // Owner at the right edge: kept inside the working area.
        {"owner at the edge", true, false, 1700, 900, 500, 300, 1420, 740},
        // Larger than the area: fitted into it.
        {"too large", true, false, 0, 0, 3000, 2000, 0, 0},
        // A dialog as tall as the area under an owner with a 26-pixel title bar: its own title
        // bar is left room for, so its bottom stays on the screen.
        {"tall under a title bar", true, false, 0, 0, 1200, 1040, 0, 0, 26, 1014},
        {"centred with its title bar", true, false, 100, 50, 500, 300, 450, 300, 26, 300},
    };
    for (const Case& c : cases) {
        auto editor = Make("editor", 1200, 800);
        editor->Show();
        editor->Move(c.ownerX, c.ownerY);
        // The owner's position, state, screens and frame have to be set before the dialog opens,
        // because the place is worked out during the opening.
        editor->SetState(c.ownerVisible, true, c.ownerMinimised);
        editor->SetScreens(primary, primary);
        if (c.ownerTitle > 0)
            editor->SetFrameSize(UiSize{1200, 800 + c.ownerTitle});
        auto dialog = Make("dialog", c.width, c.height);
        auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*dialog, *editor));
        EXPECT_EQ(dialog->X(), c.x) << c.name;
        EXPECT_EQ(dialog->Y(), c.y) << c.name;
        if (c.fittedHeight >= 0)
            EXPECT_EQ(dialog->Height(), c.fittedHeight) << c.name;
        // The bottom edge is checked with the title bar added: in the tall row 1014 + 26 is
        // exactly 1040.
        EXPECT_LE(dialog->Y() + dialog->Height() + c.ownerTitle, 1040) << c.name;
        EXPECT_EQ(dialog->StartupLocationSet(), StartupLocation::Manual) << c.name;
        EXPECT_LE(dialog->Width(), 1920) << c.name;
        EXPECT_LE(dialog->Height(), 1040) << c.name;
        EXPECT_TRUE(dialog->Registration()->Centred) << c.name;
        dialog->Close();
        editor->Close();
        queue_.RunPending();
    }

    // An automatic width is left to the startup location.
    auto editor = Editor();
    // No left edge can be computed from an unknown width, so the first call leaves the position at
    // 5 and the location at Manual, and the second hands the centring to the toolkit by choosing
    // CentreOwner.
    auto automatic = Make("auto", UiWindow::kAutomatic, 300);
    automatic->Move(5, 6);
    AdditionalWindows::PlaceBeforeShowing(*automatic, editor.get());
    EXPECT_EQ(automatic->X(), 5);
    EXPECT_EQ(automatic->StartupLocationSet(), StartupLocation::Manual);
    AdditionalWindows::PrepareCentring(*automatic->Registration(), *automatic, true);
    EXPECT_EQ(automatic->StartupLocationSet(), StartupLocation::CentreOwner);
    EXPECT_EQ(automatic->X(), 5);

    // A window the caller placed itself is not centred.
    auto placed = Make("placed");
    // Set before opening, so the presenter keeps 7 and 8 and does not mark the window as centred.
    placed->Registration()->Placed = true;
    placed->Move(7, 8);
    auto out = Run(AdditionalWindows::OpenAdditionalDialog<std::string>(*placed, *editor));
    EXPECT_EQ(placed->X(), 7);
    EXPECT_EQ(placed->Y(), 8);
    EXPECT_FALSE(placed->Registration()->Centred);
    placed->Close();

    // With no screen at all nothing is placed.
    auto lost = Make("lost");
    // The result says that no target was found, so a caller has to look at Found before using the
    // position.
    lost->SetScreens(std::nullopt, std::nullopt);
    EXPECT_FALSE(AdditionalWindows::CentreTarget(*lost, nullptr).Found);
}

TEST_F(AdditionalWindowsTest, CentreOnScreen) {
    auto home = Make("home", 900, 560);
    home->SetScreens(std::nullopt, UiScreen{{100, 0, 1000, 700}, 2});
    AdditionalWindows::CentreOnScreen(*home);  // not visible: nothing
    EXPECT_EQ(home->X(), 0);
    home->SetState(true, false);
    // Centring uses the frame and not the 900 by 560 content: 100 + (1000 - 920) / 2 = 140 and
    // (700 - 600) / 2 = 50. The screen's trailing 2 does not enter the sums.
    home->SetFrameSize(UiSize{920, 600});
    AdditionalWindows::CentreOnScreen(*home);
    EXPECT_EQ(home->X(), 140);
    EXPECT_EQ(home->Y(), 50);
}

TEST_F(AdditionalWindowsTest, TheToolbarButtonOfTemplatesAndDataFollowsTheirVisibility) {
    std::vector<std::string> repainted;
    AdditionalWindows::SetToolbarRepaint(
        [&](WindowSet&, std::string_view id) { repainted.emplace_back(id); });
    auto templates = Make("templates");
    auto data = Make("data");
    auto other = Make("symbols");
    // The windows are not shown here; the notification is called directly. The symbols window has
    // no entry in the expected list, so its change must cause no repaint.
    AdditionalWindows::VisibilityChanged(*templates);
    AdditionalWindows::VisibilityChanged(*data);
    AdditionalWindows::VisibilityChanged(*other);
    EXPECT_EQ(repainted,
              (std::vector<std::string>{"editor.toolbar.templates", "editor.toolbar.data"}));
    // The callback is shared by the class and captures the local list by reference, so it is
    // removed before that list goes away.
    AdditionalWindows::SetToolbarRepaint({});
}

}  // namespace
}  // namespace daduz::testing
