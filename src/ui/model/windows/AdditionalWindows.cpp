/*
 * Shows secondary windows over an owner and hands back their result when they close. A window is
 * registered with its WindowSet first; Present then records the owner, places the window, groups
 * it with the owner and waits, and the close handler undoes the presentation. The opening checks
 * read the registration, so it has to be complete before Show. Position is worked out before
 * showing and can be corrected once by Centre, when the real frame may be known. The queries about
 * blockers, topmost windows and command targets rely on the same registrations.
 */
#include "ui/model/windows/AdditionalWindows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ui/model/windows/WindowPlacementValue.h"

namespace daduz {

namespace {

// While set, CheckOpening lets a window of kind Main open without looking at its registration.
bool startupFailure = false;
std::function<void(WindowSet&, std::string_view)>& ToolbarRepaint() {
    static std::function<void(WindowSet&, std::string_view)> repaint;
    return repaint;
}

std::logic_error Refusal(const char* reason, const UiWindow& window) {
    return std::logic_error(std::string(reason) + ": " + window.Tag() + " (" + window.TypeName() +
                            ")");
}

// Matches the direct owner only: a window presented over a child of `owner` does not count.
bool PresentedOver(const UiWindow& window, const UiWindow* owner) {
    const auto& registration = window.Registration();
    return registration && registration->Presented && registration->Owner == owner;
}

// Window sizes are whole logical pixels once placed; sizes past the 32-bit range cannot
// be on a screen and are held at its edge.
int32_t Pixels(double value) {
    // NaN would pass through the clamp and its cast to an integer is undefined, so it is caught
    // here with the infinities. Otherwise 10.5 gives 11 and -3 gives 0.
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    return static_cast<int32_t>(std::clamp(rounded, 0.0, 2147483647.0));
}

// What the window manager's frame adds around a window: its own once the window manager
// has framed it, else the owner's, whose title bar and borders the new window will get too;
// none without either. A window just shown reports its client as its frame until then.
UiSize FrameExtra(const UiWindow& window, const UiWindow* owner) {
    for (const UiWindow* one : {&window, owner}) {
        if (!one)
            continue;
        if (const auto frame = one->FrameSize()) {
            const UiSize client = one->ClientSize();
            // A frame of 816 x 639 around a client of 800 x 600 gives 16 x 39. A frame no larger
            // than the client in either direction counts as not framed yet, and the search goes on
            // to the owner.
            const UiSize extra{std::max(frame->Width - client.Width, 0.0),
                               std::max(frame->Height - client.Height, 0.0)};
            if (extra.Width > 0 || extra.Height > 0)
                return extra;
        }
    }
    return {0, 0};
}

// With no frame known for the window or the owner this is the client size alone, so an early
// result may be too small.
UiSize OuterSize(const UiWindow& window, const UiWindow* owner = nullptr) {
    const UiSize client = window.ClientSize();
    const UiSize extra = FrameExtra(window, owner);
    return {client.Width + extra.Width, client.Height + extra.Height};
}

// A hidden or minimised owner gives no position worth centring over; callers then fall back to a
// screen.
bool Usable(const UiWindow* owner) {
    return owner && owner->Visible() && !owner->Minimised();
}

}  // namespace

// Only references are kept: End with a living child needs the child and its registration to exist,
// while End(false) touches the owner alone.
MacWindowGroup::MacWindowGroup(UiWindow& child, UiWindow& owner, WindowRegistration& registration)
    : child_(child), owner_(owner), registration_(registration) {}

// Without an earlier End the child may already be gone, so only the handler on the owner is taken
// back.
MacWindowGroup::~MacWindowGroup() {
    if (!ended_)
        End(false);
}

void MacWindowGroup::Begin() {
    // Set before Show, because the opened check expects a grouped window to have no toolkit owner.
    registration_.Grouped = true;
    try {
        child_.MarkAuxiliary();
        // Grouped before it is shown: an X11 window manager reads the owner only when the
        // window maps.
        handleKept_ = true;
        // handleKept_ is already true here, so a BeginGroup that fails or throws is still matched
        // by EndGroup in End.
        if (child_.BeginGroup(owner_) != 1)
            throw std::logic_error(AdditionalWindows::kGroupFailed);
        child_.Show();
        ownerClosed_ = owner_.OnClosed([this](UiWindow&, const std::any&) { child_.Close(); });
        // The owner's handler captures this group, so it has to go when the child closes first;
        // otherwise the owner's later closing would call into a child that may no longer exist.
        childClosed_ = child_.OnClosed([this](UiWindow&, const std::any&) {
            owner_.RemoveHandler(ownerClosed_);
            ownerClosed_ = 0;
        });
    } catch (...) {
        End();
        throw;
    }
}

void MacWindowGroup::End(bool childAlive) {
    // Close handling, a failed Begin and the destructor can all lead here; only the first call
    // acts.
    if (ended_)
        return;
    ended_ = true;
    if (ownerClosed_)
        owner_.RemoveHandler(ownerClosed_);
    // A destroyed child took its handlers and its registration with it, so nothing below may run
    // for it.
    if (!childAlive)
        return;
    if (childClosed_)
        child_.RemoveHandler(childClosed_);
    if (handleKept_) {
        child_.EndGroup();
        handleKept_ = false;
    }
    registration_.Grouped = false;
}

void AdditionalWindows::Initialize() {
    // The class handler is installed once per process, however often this is called.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    UiWindow::SetClassOpenedHandler([](UiWindow& window) { CheckOpening(window); });
}

void AdditionalWindows::RecordStartupFailure(bool recorded) {
    startupFailure = recorded;
}

void AdditionalWindows::CheckOpening(UiWindow& window) {
    if (startupFailure && window.Kind() == WindowKind::Main)
        return;
    if (window.Kind() == WindowKind::Startup)
        return;
    const auto& registration = window.Registration();
    // Any window but the editor passes only while Presented is set, so showing a registered window
    // directly, without Present, throws.
    if (registration && (registration->Id == "editor" || registration->Presented))
        return;
    throw Refusal(kOutsidePresenter, window);
}

void AdditionalWindows::Register(UiWindow& window, WindowSet& context, std::string id) {
    // Worked out before `id` is moved into the registration below, which leaves the parameter
    // unusable.
    const bool checkOwner = id != "editor";
    window.Registration() = Registration{&context, std::move(id)};
    if (!checkOwner)
        return;
    // The registration is looked up at opening time because its owner and grouping are filled in
    // only by the presentation, after this call.
    window.OnOpened([](UiWindow& opened) {
        const auto& registration = opened.Registration();
        if (!registration)
            return;
        UiWindow* toolkitOwner = opened.ToolkitOwner();
        // A grouped window is tied to its owner by BeginGroup and must have no toolkit owner. An
        // ungrouped one must have exactly the recorded owner, and none when none is recorded.
        const bool right =
            registration->Grouped ? toolkitOwner == nullptr : toolkitOwner == registration->Owner;
        if (!right)
            throw Refusal(kIncorrectOwner, opened);
    });
}

// For callers that cannot go on without a registration; the queries below read it directly and
// treat its absence as an ordinary answer.
AdditionalWindows::Registration& AdditionalWindows::Registered(UiWindow& window) {
    auto& registration = window.Registration();
    if (!registration)
        throw std::logic_error(std::string(kUnregistered) + window.TypeName());
    return *registration;
}

bool AdditionalWindows::TitleZoomApplies(const UiWindow& window) {
    // A width that is not finite counts as 0 and leaves the decision to the minimum: with a
    // minimum of 640 zooming applies, with 500 it does not.
    const double width = std::isfinite(window.Width()) ? window.Width() : 0;
    return window.Resizable() && std::max(width, window.MinWidth()) >= 600;
}

// Both windows must be registered in the same WindowSet. The result is the value carried by the
// close event; it is empty when the owner has closed, when another window already blocks the
// owner, and for the "data" window.
Task<std::any> AdditionalWindows::Present(UiWindow& window, UiWindow& owner) {
    Registration& registration = Registered(window);
    Registration& ownerRegistration = Registered(owner);
    if (registration.Context != ownerRegistration.Context || &window == &owner)
        throw std::logic_error(kInvalidOwner);
    // An owner that has closed can hold nothing: the window would wait over nobody, so it
    // closes unseen with no result.
    if (owner.HasClosed() || RaiseBlocker(*registration.Context, owner)) {
        window.Close();
        co_return std::any();
    }
    // This window disables its owner while it is open and reports no value, so it has a flow of
    // its own.
    if (registration.Id == "data") {
        co_await OpenBatchData(window, owner, registration);
        co_return std::any();
    }

    CompletionSource<std::any> closed;
    // Taken now, because the source itself moves into the close handler below.
    auto done = closed.Wait();
    int32_t closedToken = 0;
    std::optional<MacWindowGroup> group;
    // Everything that touches the window is undone inside its close handling, while it
    // surely lives: the toolkit may destroy it before this flow resumes.
    auto finish = [&] {
        // The group exists only once both centring and the handler are in place, so a failure
        // before that has nothing to end.
        if (group)
            group->End();
        if (closedToken)
            window.RemoveHandler(closedToken);
        closedToken = 0;
        registration.Presented = false;
        registration.Owner = nullptr;
    };
    try {
        registration.Presented = true;
        // PrepareCentring places the window over this owner, and the opened check compares against
        // it, so it is set before both.
        registration.Owner = &owner;
        PrepareCentring(registration, window, true);
        window.SetCanMinimize(false);
        window.SetCanMaximize(TitleZoomApplies(window));
        // Only the window holds the source: destroyed without closing, it abandons the wait.
        closedToken = window.OnClosed(
            [&finish, closed = std::move(closed)](UiWindow&, const std::any& value) mutable {
                // Undone before the result is set, so whoever the result wakes finds the window no
                // longer presented.
                finish();
                closed.SetResult(value);
            });
        group.emplace(window, owner, registration);
        group->Begin();
    } catch (...) {
        // finish removes the close handler first, so the Close below delivers no result and the
        // caller sees only the exception.
        finish();
        window.Close();
        throw;
    }

    try {
        co_return co_await std::move(done);
    } catch (const AbandonedCompletion&) {
        // The window was destroyed without closing, its registration with it.
        if (group)
            group->End(false);
        throw;
    }
}

// Follows the same steps as Present but also disables the owner for the duration. Every way out
// goes through closePresentation, which gives the owner its earlier state back.
Task<void> AdditionalWindows::OpenBatchData(UiWindow& window, UiWindow& owner,
                                            Registration& registration) {
    registration.Presented = true;
    registration.Owner = &owner;
    PrepareCentring(registration, window, true);
    window.SetCanMinimize(false);
    window.SetCanMaximize(TitleZoomApplies(window));

    CompletionSource<void> closed;
    auto done = closed.Wait();
    // The owner's enabled state is remembered, so one that was disabled before stays disabled
    // after the window closes.
    BatchPresentation batch{&window, &owner, &registration, std::nullopt, owner.Enabled(), false};
    // Points at a local of this coroutine, so it is cleared while closing. While set, it also
    // keeps HasMacModalChild from counting this window.
    registration.Batch = &batch;
    int32_t closedToken = 0;
    auto closePresentation = [&](bool alive) {
        // The close handler, a failed start and an abandoned wait may each call this; the first
        // call does the work.
        if (batch.Closed)
            return;
        batch.Closed = true;
        if (batch.Group)
            batch.Group->End(alive);
        // The owner gets its state back even when the window was destroyed; what follows belongs
        // to the window and is skipped then.
        owner.SetEnabled(batch.OwnerEnabled);
        if (!alive)
            return;
        if (closedToken)
            window.RemoveHandler(closedToken);
        registration.Batch = nullptr;
        registration.Presented = false;
        registration.Owner = nullptr;
    };
    closedToken = window.OnClosed(
        [&closePresentation, closed = std::move(closed)](UiWindow&, const std::any&) mutable {
            closePresentation(true);
            closed.SetResult();
        });
    try {
        if (!batch.Closed) {
            // From here on, a failure that bypassed closePresentation would leave the owner
            // disabled.
            owner.SetEnabled(false);
            batch.Group.emplace(window, owner, registration);
            batch.Group->Begin();
            window.Activate();
        }
    } catch (...) {
        // Drops the close handler and restores the owner before closing, so the Close below does
        // not come back into this flow.
        closePresentation(true);
        window.Close();
        throw;
    }

    try {
        co_await std::move(done);
    } catch (const AbandonedCompletion&) {
        closePresentation(false);
        throw;
    }
}

// A true result has already brought the blocking window forward, so the caller only has to give up
// its own. The list is read from its end, which decides between several windows over the same
// owner.
bool AdditionalWindows::RaiseBlocker(WindowSet& context, UiWindow& owner) {
    const auto& windows = context.OpenWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        UiWindow* window = *it;
        if (window->Visible() && PresentedOver(*window, &owner)) {
            window->Activate();
            return true;
        }
    }
    return false;
}

// Climbs one presentation at a time: with B over A and C over B, starting from A gives C. A window
// with nothing visible over it is returned itself.
UiWindow& AdditionalWindows::Topmost(WindowSet& context, UiWindow& window) {
    UiWindow* current = &window;
    // The bound ends the climb even if owner links should form a ring.
    for (int32_t step = 0; step < kTopmostSteps; ++step) {
        UiWindow* above = nullptr;
        const auto& windows = context.OpenWindows();
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (*it != current && (*it)->Visible() && PresentedOver(**it, current)) {
                above = *it;
                break;
            }
        }
        if (!above)
            break;
        current = above;
    }
    return *current;
}

// Tries the visible active window, then a visible "home" window, then the editor, so a command
// still has a target when no window of the set is active.
UiWindow& AdditionalWindows::CommandOwner(WindowSet& context) {
    const auto& windows = context.OpenWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->Visible() && (*it)->Active())
            return **it;
    }
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if ((*it)->Visible() && (*it)->Tag() == "home")
            return **it;
    }
    UiWindow* editor = nullptr;
    int32_t editors = 0;
    // Visibility is not asked for here, so a hidden editor can still take the command. None, or
    // two or more, leaves no clear target and throws.
    for (UiWindow* window : windows) {
        if (window->Tag() == "editor") {
            editor = window;
            ++editors;
        }
    }
    if (editors != 1)
        throw std::logic_error("No single editor window to receive the command");
    return *editor;
}

UiWindow* AdditionalWindows::OwnerOf(UiWindow& window) {
    const auto& registration = window.Registration();
    // A grouped window has no toolkit owner, so the recorded one is asked first.
    if (registration && registration->Owner)
        return registration->Owner;
    return window.ToolkitOwner();
}

// Only these three commands are held back, and only while the window is presented over an owner;
// every other id passes.
bool AdditionalWindows::BlocksWindowCommand(UiWindow& window, std::string_view commandId) {
    const auto& registration = window.Registration();
    if (!registration || !registration->Presented || !registration->Owner)
        return false;
    return commandId == "close" || commandId == "minimize" || commandId == "fullscreen";
}

bool AdditionalWindows::HasMacModalChild(UiWindow& window) {
    const auto& registration = window.Registration();
    if (!registration || !registration->Context)
        return false;
    for (UiWindow* other : registration->Context->OpenWindows()) {
        const auto& theirs = other->Registration();
        // A window with a Batch is left out: it disables its owner itself and is not treated as a
        // modal child.
        if (other->Visible() && theirs && theirs->Grouped && theirs->Presented &&
            theirs->Owner == &window && theirs->Batch == nullptr)
            return true;
    }
    return false;
}

// Gives the recorded owner while there is one, otherwise an open editor of the same set. The
// editor itself and unregistered windows stay over nothing.
UiWindow* AdditionalWindows::StaysOver(UiWindow& window) {
    const auto& registration = window.Registration();
    if (!registration || registration->Id == "editor")
        return nullptr;
    if (registration->Owner)
        return registration->Owner;
    if (!registration->Context)
        return nullptr;
    for (UiWindow* open : registration->Context->OpenWindows()) {
        const auto& theirs = open->Registration();
        if (open != &window && theirs && theirs->Id == "editor" && !open->HasClosed())
            return open;
    }
    return nullptr;
}

void AdditionalWindows::ReturnToEditor(UiWindow& editor) {
    const Registration& registration = Registered(editor);
    // A copy, since closing a window may change the set while the loop runs.
    const std::vector<UiWindow*> windows = registration.Context->OpenWindows();
    // From the end of the list, so windows added later, such as one presented over another, close
    // before those they stand over.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const auto& theirs = (*it)->Registration();
        if (theirs && theirs->Presented && theirs->Owner)
            (*it)->Close();
    }
    editor.Activate();
}

void AdditionalWindows::ShowEditorRoot(UiWindow& window) {
    Registration& registration = Registered(window);
    if (registration.Id != "editor")
        throw std::logic_error(kOnlyEditor);
    // The editor has no owner to stand over, so it is centred on a screen.
    PrepareCentring(registration, window, false);
    window.Show();
}

void AdditionalWindows::PrepareCentring(Registration& registration, UiWindow& window,
                                        bool overOwner) {
    // Allows Centre one correction for the coming showing, even if the window was centred in an
    // earlier one.
    registration.Centred = false;
    if (registration.Placed)
        return;
    // Serves as the fallback: PlaceBeforeShowing switches to a manual position only when it could
    // work one out.
    window.SetStartupLocation(overOwner ? StartupLocation::CentreOwner
                                        : StartupLocation::CentreScreen);
    PlaceBeforeShowing(window, registration.Owner);
}

void AdditionalWindows::PlaceBeforeShowing(UiWindow& window, UiWindow* owner) {
    // Without a finite width and height there is nothing to fit yet; the startup location set by
    // the caller stays in force.
    if (window.Visible() || !std::isfinite(window.Width()) || !std::isfinite(window.Height()))
        return;
    if (!Usable(owner))
        owner = nullptr;
    const Target target = CentreTarget(window, owner);
    const ScreenArea& area = target.Screen.WorkingArea;
    if (!target.Found || area.Width <= 0 || area.Height <= 0)
        return;
    // The title bar and borders count: a window whose client alone fills the area would
    // leave its bottom under the screen's edge.
    const UiSize extra = FrameExtra(window, owner);
    // Each minimum is held to the current size: a window 500 wide with a minimum of 600 passes
    // 500, so the minimum handed over never exceeds the size being fitted.
    const WindowPlacement fitted = WindowPlacementValue::Fit(
        {window.Width(), window.Height(), area.X, area.Y}, area, target.Screen.Scaling,
        std::min(window.MinWidth(), window.Width()), std::min(window.MinHeight(), window.Height()),
        extra.Width, extra.Height);
    // A side that follows its content stays automatic, since a fixed number would stop it
    // following. The fitted value is still used for the position below.
    window.SetWidth(window.SizesWidthToContent() ? UiWindow::kAutomatic : fitted.Width);
    window.SetHeight(window.SizesHeightToContent() ? UiWindow::kAutomatic : fitted.Height);
    // Without this the toolkit's own centring could override the Move below.
    window.SetStartupLocation(StartupLocation::Manual);
    const auto position = WindowPlacementValue::Centre(
        Pixels(fitted.Width + extra.Width), Pixels(fitted.Height + extra.Height), target.X,
        target.Y, target.Width, target.Height, area);
    window.Move(position.X, position.Y);
}

AdditionalWindows::Target AdditionalWindows::CentreTarget(UiWindow& window, UiWindow* owner) {
    // The owner's screen comes first so that both windows share a display; without an owner the
    // primary screen is preferred to the window's own. The later steps only fill in when a screen
    // is not reported.
    std::optional<UiScreen> screen = owner ? owner->Screen() : window.PrimaryScreen();
    if (!screen)
        screen = window.Screen();
    if (!screen)
        screen = window.PrimaryScreen();
    if (!screen)
        return {};
    Target target{true, *screen};
    // Over an owner the target is its outer rectangle, title bar included, while Screen still
    // supplies the working area. Without one the target is the working area itself.
    if (owner) {
        const UiSize size = OuterSize(*owner);
        target.X = owner->X();
        target.Y = owner->Y();
        target.Width = Pixels(size.Width);
        target.Height = Pixels(size.Height);
    } else {
        target.X = screen->WorkingArea.X;
        target.Y = screen->WorkingArea.Y;
        target.Width = screen->WorkingArea.Width;
        target.Height = screen->WorkingArea.Height;
    }
    return target;
}

void AdditionalWindows::Centre(UiWindow& window) {
    auto& registration = window.Registration();
    // Acts at most once per showing, and not at all for a window marked Placed, so later calls do
    // not pull back a window that has been moved.
    if (!registration || registration->Placed || registration->Centred || !window.Visible())
        return;
    // Set before the screen is looked up, so a showing for which no screen is found is not tried
    // again.
    registration->Centred = true;
    UiWindow* owner = Usable(registration->Owner) ? registration->Owner : nullptr;
    const Target target = CentreTarget(window, owner);
    if (!target.Found)
        return;
    // The frame may be known by now, which can shift the result from the one worked out before
    // showing.
    const UiSize size = OuterSize(window, owner);
    const auto position =
        WindowPlacementValue::Centre(Pixels(size.Width), Pixels(size.Height), target.X, target.Y,
                                     target.Width, target.Height, target.Screen.WorkingArea);
    // Skips the move when the earlier placement was already right.
    if (position.X != window.X() || position.Y != window.Y())
        window.Move(position.X, position.Y);
}

// Ignores the registration, its owner and the Placed and Centred marks, so it recentres a visible
// window on each call.
void AdditionalWindows::CentreOnScreen(UiWindow& window) {
    if (!window.Visible())
        return;
    std::optional<UiScreen> screen = window.Screen();
    if (!screen)
        screen = window.PrimaryScreen();
    if (!screen)
        return;
    const ScreenArea& area = screen->WorkingArea;
    const UiSize size = OuterSize(window);
    const auto position = WindowPlacementValue::Centre(
        Pixels(size.Width), Pixels(size.Height), area.X, area.Y, area.Width, area.Height, area);
    if (position.X != window.X() || position.Y != window.Y())
        window.Move(position.X, position.Y);
}

bool AdditionalWindows::Escape(UiWindow& window, bool fieldComposing) {
    const auto& registration = window.Registration();
    // False means the key was not used here. During composition it belongs to the field, and
    // closing would lose the text being composed.
    if (!registration || !registration->Presented || fieldComposing)
        return false;
    // An open native panel or picker gets the key first, so one press does not close the window
    // beneath it.
    if (registration->Context &&
        (registration->Context->NativePanelCount() > 0 || registration->Context->PickerActive()))
        return false;
    window.Close();
    return true;
}

void AdditionalWindows::VisibilityChanged(UiWindow& window) {
    const auto& registration = window.Registration();
    // Showing and hiding take the same path; without a repaint hook there is nothing to tell.
    if (!registration || !registration->Context || !ToolbarRepaint())
        return;
    // Only these two windows have a toolbar item to repaint: "templates" gives
    // "editor.toolbar.templates".
    if (registration->Id == "templates" || registration->Id == "data")
        ToolbarRepaint()(*registration->Context, "editor.toolbar." + registration->Id);
}

void AdditionalWindows::SetToolbarRepaint(
    std::function<void(WindowSet&, std::string_view)> repaint) {
    ToolbarRepaint() = std::move(repaint);
}

}  // namespace daduz
