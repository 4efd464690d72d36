/*
 * Exercises UiContext, from describing controls and registering windows to fitting sizes to a
 * screen and deciding what a click or Enter does. The fixture's context_ carries the state these
 * tests lean on: the list of open windows, the picker callbacks and the count of native panels. A
 * running picker or an open native panel changes the outcome of Decide and DefaultButton, so
 * several tests ask the same question before, during and after one. Other contexts are built
 * locally where construction or destruction itself is under test, as with the layer request that a
 * new context reads.
 */
#include "ui/model/windows/UiContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "ui/model/windows/WindowFixture.h"

namespace daduz::testing {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kBadLayerRequestText = "Неверный запрос проверки слоёв";

using UiContextTest = WindowTest;

// Parts() is dereferenced unchecked, so pass a descriptor that has parts. The order is kept, which
// makes the comparisons below check the order of parts as well.
std::vector<std::string> PartIds(const UiDescriptor& descriptor) {
    std::vector<std::string> ids;
    for (const PartContract& part : *descriptor.Parts())
        ids.push_back(part.Id());
    return ids;
}

TEST(UiContextDescribeTest, DescriptorsFromDottedIds) {
    std::string broken;
    for (int i = 0; i < 25; ++i)
        broken += "Строка\r\n";  // 200 units, 8 each
    // The window is the text before the first dot: ".odd" gives an empty one, while "shortcuts",
    // having no dot, is its own window.
    struct Case {
        std::string id;
        std::string name;
        std::string window;
        std::string cleaned;
    } cases[] = {
        {"editor.toolbar.root", "Панель", "editor", "Панель"},
        {"home.recents.clear", "Очистить", "home", "Очистить"},
        {"shortcuts", "Сочетания", "shortcuts", "Сочетания"},
        {".odd", "x", "", "x"},
        {"a.b", broken, "a",
         [] {
             // Each of CR and LF becomes one space and runs are not merged, so a line stays 8
             // units long. The cut at 120 therefore leaves 15 of the 25 lines, with the two
             // trailing spaces kept.
             std::string out;
             for (int i = 0; i < 15; ++i)
                 out += "Строка  ";
             return out;
         }()},
        // A surrogate pair across the cut is left out whole, never split.
        {"a.b", std::string(119, 'x') + "\U0001F600" + "y", "a", std::string(119, 'x')},
        {"a.b", std::string(118, 'x') + "\U0001F600" + "y", "a",
         std::string(118, 'x') + "\U0001F600"},
    };
    for (const Case& c : cases) {
        const UiDescriptor d =
            UiContext::Describe(c.id, c.name, "button", "primary", nullptr, false, false, false);
        EXPECT_EQ(d.Id(), c.id);
        EXPECT_EQ(d.Window(), c.window) << c.id;
        EXPECT_EQ(d.Name(), c.cleaned) << c.id;
        // The limit counts UTF-16 units, not bytes. After 119 x the emoji's two units would reach
        // 121, so the name ends at 119; after 118 they end exactly at 120 and just the y is lost.
        EXPECT_LE(Utf8::Utf16Length(d.Name()), 120u);
        EXPECT_TRUE(Utf8::IsValid(d.Name()));
    }

    const UiDescriptor root = UiContext::Describe("editor.left.root", "Левая панель", "panel", "",
                                                  nullptr, false, true, true);
    EXPECT_EQ(root.Role(), std::optional<std::string>(""));  // an empty role, not none
    EXPECT_EQ(root.Parent(), std::nullopt);
    EXPECT_EQ(root.Instance(), "primary");
    EXPECT_EQ(root.Metrics(), std::nullopt);
    EXPECT_EQ(root.StyleOwner(), std::nullopt);
    EXPECT_EQ(PartIds(root), (std::vector<std::string>{"backing", "layout"}));
    // Passing root as the parent fills both Parent and BackgroundOwner with its id; with nullptr
    // above, Parent stayed empty.
    const UiDescriptor button = UiContext::Describe("editor.left.add", "Добавить", "button",
                                                    "secondary", &root, true, false, false);
    EXPECT_EQ(button.Parent(), std::optional<std::string>("editor.left.root"));
    EXPECT_EQ(button.BackgroundOwner(), std::optional<std::string>("editor.left.root"));
    EXPECT_EQ(PartIds(button), (std::vector<std::string>{"backing", "text", "font", "textBacking",
                                                         "icon", "border", "focus"}));
}

TEST_F(UiContextTest, TheLayerPointerRequestIsUsedOnce) {
    const std::string path = UiContext::LayerRequestPath();
    EXPECT_EQ(path, Paths::Root() + "/runtime/temp/layer-pointer-1128.request");
    fs::create_directories(Paths::Root() + "/runtime/temp");
    // The request is read while a context is constructed, so this one, in use before the file is
    // written, has tracing off.
    EXPECT_FALSE(context_->LayerTraceOn());
    EXPECT_FALSE(context_->TakeLayerTrace());

    // The failure is compared as a prefix of the exception's text, and "any" accepts whatever text
    // comes. The size limit is 32 bytes and applies before white space is trimmed: "1128" with 28
    // spaces passes, with 29 it is refused.
    struct Case {
        const char* name;
        Spoil how;
        std::string bytes;
        std::string failure;  // empty: accepted
        bool stays;
    } cases[] = {
        {"the build number", Spoil::Bytes, "1128", "", false},
        {"with white space around it", Spoil::Bytes, " \t1128\r\n\u00A0", "", false},
        {"another build", Spoil::Bytes, "1127", kBadLayerRequestText, true},
        {"empty", Spoil::Bytes, "", kBadLayerRequestText, true},
        {"33 bytes", Spoil::Bytes, "1128" + std::string(29, ' '), kBadLayerRequestText,
         true},
        {"32 bytes", Spoil::Bytes, "1128" + std::string(28, ' '), "", false},
        {"a link", Spoil::Symlink, "1128", "SYMLINK_REFUSED", true},
        {"a FIFO", Spoil::Fifo, "", "any", true},
    };
    for (const Case& c : cases) {
        ProfileTest::Make(path, c.how, c.bytes);
        try {
            UiContext context;
            // Reached when the constructor did not throw, so a row that expects a failure fails
            // here.
            EXPECT_EQ(c.failure, "") << c.name;
            EXPECT_TRUE(context.LayerTraceOn()) << c.name;
        } catch (const std::exception& e) {
            if (c.failure != "any") {
                EXPECT_EQ(std::string(e.what()).substr(0, c.failure.size()), c.failure) << c.name;
            }
        }
        // An accepted request is deleted, which is what makes it work once; a refused one stays on
        // disk. symlink_status looks at the link itself, so a link counts as present even if its
        // target is missing.
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), c.stays) << c.name;
        std::error_code ignored;
        // Clears the path for the next row. The error_code form reports trouble without throwing.
        fs::remove(path, ignored);
    }

    Put(path, "1128");
    UiContext traced;
    int allowed = 0;
    // Asks more often than the allowance: the first 128 calls are granted and the other 72
    // refused.
    for (int i = 0; i < 200; ++i)
        allowed += traced.TakeLayerTrace() ? 1 : 0;
    EXPECT_EQ(allowed, 128);
    EXPECT_FALSE(traced.TakeLayerTrace());
}

TEST_F(UiContextTest, OneVisibleWindowPerId) {
    auto first = Make("shortcuts");
    // Registered but hidden: a second one may register.
    auto hidden = Make("shortcuts");
    EXPECT_EQ(context_->OpenWindows().size(), 2u);
    hidden->Close();
    EXPECT_EQ(context_->OpenWindows().size(), 1u);
    // From here the id is held by a visible window, which is what makes the next registration
    // throw.
    first->SetState(true, false);
    UiWindow second;
    try {
        context_->Window(second, "shortcuts");
        FAIL() << "registered";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Это окно уже открыто.");
    }
    EXPECT_TRUE(first->Active());
    // A refused registration must leave the window untouched, without tag or registration, so that
    // the same object can be registered once the first has closed.
    EXPECT_EQ(second.Tag(), "");
    EXPECT_FALSE(second.Registration().has_value());
    first->Close();
    EXPECT_NO_THROW(context_->Window(second, "shortcuts"));
    EXPECT_EQ(second.Tag(), "shortcuts");
    EXPECT_EQ(context_->OpenWindows(), (std::vector<UiWindow*>{&second}));

    // A window destroyed without closing leaves the list too.
    auto gone = Make("gone");
    // The list holds plain pointers, so a window has to take itself out when destroyed or a
    // dangling entry would remain.
    gone.reset();
    EXPECT_EQ(context_->OpenWindows().size(), 1u);
    // And a window that outlives its context is not harmed by it.
    auto survivor = std::make_unique<UiWindow>();
    {
        UiContext brief;
        // The context ends first here. The window's destructor must then cope with a registration
        // whose context is already gone.
        brief.Window(*survivor, "brief");
    }
    survivor.reset();
}

// Work that kept a window's address asks whether it still exists, registered or not.
TEST(UiWindowTest, AWindowExistsFromItsMakingToItsEnd) {
    EXPECT_FALSE(UiWindow::Exists(nullptr));
    auto window = std::make_unique<UiWindow>();
    const UiWindow* kept = window.get();
    EXPECT_TRUE(UiWindow::Exists(kept));
    // Closing does not end existence; just destruction does.
    window->Close();
    EXPECT_TRUE(UiWindow::Exists(kept));
    window.reset();
    // The pointer dangles by now, so Exists has to answer from the address alone, without reading
    // through it.
    EXPECT_FALSE(UiWindow::Exists(kept));
}

TEST_F(UiContextTest, ClosingEndsThePicker) {
    std::vector<std::string> reasons;
    // The first callback tells whether a picker runs, and here it says yes throughout, so each
    // event that ends a picker is reported with its reason.
    context_->SetPicker([] { return true; },
                        [&](std::string_view reason) { reasons.emplace_back(reason); });
    auto window = Make("editor");
    window->Show();
    window->Close();
    // The dialog's body does nothing: starting a native panel is enough to end the picker.
    auto panel = Run(context_->NativeDialog<void>([]() -> Task<void> { co_return; }));
    EXPECT_EQ(reasons, (std::vector<std::string>{"window-destroyed", "native-panel"}));
}

TEST_F(UiContextTest, ScreenFitOnOpening) {
    const UiScreen screen{{0, 0, 1440, 900}, 1};
    using S = UiContext::WindowSizes;
    // For "message" the height limit is the screen's height less 36, so 900 gives 864, and a
    // height of 20 would give -16, which is raised to 1. Width may fill the whole screen. Minimums
    // shrink along with the sizes, "home" is not fitted at all, and without a screen nothing
    // changes.
    struct Case {
        const char* id;
        S sizes;
        std::optional<UiScreen> screen;
        S fitted;
    } cases[] = {
        {"message", {360, 180, 460, 2000}, screen, {360, 180, 460, 864}},
        {"message", {2000, 1000, 3000, 2000}, screen, {1440, 864, 1440, 864}},
        {"home", {900, 560, 3000, 2000}, screen, {900, 560, 3000, 2000}},
        {"message", {360, 180, 460, 2000}, std::nullopt, {360, 180, 460, 2000}},
        {"message",
         {0, 0, UiWindow::kAutomatic, UiWindow::kAutomatic},
         screen,
         {0, 0, UiWindow::kAutomatic, UiWindow::kAutomatic}},
        {"message", {360, 180, 460, 240}, UiScreen{{0, 0, 300, 20}, 1}, {300, 1, 300, 1}},
    };
    for (const Case& c : cases) {
        const S fitted = UiContext::ScreenFit(c.id, c.sizes, c.screen);
        EXPECT_EQ(fitted.MinWidth, c.fitted.MinWidth) << c.id;
        EXPECT_EQ(fitted.MinHeight, c.fitted.MinHeight) << c.id;
        // An automatic size is a NaN, which never equals itself, so two of them have to be matched
        // with isnan.
        EXPECT_TRUE(fitted.Width == c.fitted.Width ||
                    (std::isnan(fitted.Width) && std::isnan(c.fitted.Width)))
            << c.id;
        EXPECT_TRUE(fitted.Height == c.fitted.Height ||
                    (std::isnan(fitted.Height) && std::isnan(c.fitted.Height)))
            << c.id;
    }
    EXPECT_TRUE(UiContext::DarkVariant("Dark"));
    EXPECT_FALSE(UiContext::DarkVariant("Gray"));
    EXPECT_FALSE(UiContext::DarkVariant("dark"));
}

TEST_F(UiContextTest, EnterPressesTheFirstUsableDefaultButton) {
    using B = UiContext::ButtonState;
    const std::vector<B> buttons{{false, true, true},
                                 {true, false, true},
                                 {true, true, false},
                                 {true, true, true},
                                 {true, true, true}};
    // A button is usable when all three flags are set. Indexes 3 and 4 both qualify and the lower
    // one wins.
    EXPECT_EQ(context_->DefaultButton({}, buttons), 3u);
    EXPECT_EQ(context_->DefaultButton({}, {{true, false, true}, {true, true, false}}),
              std::nullopt);
    // Each row departs in a single flag from false, true, true and four times false, so every
    // condition is shown to block Enter by itself.
    struct Case {
        const char* name;
        UiContext::EnterKey key;
    } refused[] = {
        {"handled", {true, true, true, false, false, false, false}},
        {"with a modifier", {false, false, true, false, false, false, false}},
        {"window inactive", {false, true, false, false, false, false, false}},
        {"focus on a button", {false, true, true, true, false, false, false}},
        {"multi-line field", {false, true, true, false, true, false, false}},
        {"composing", {false, true, true, false, false, true, false}},
        {"context menu open", {false, true, true, false, false, false, true}},
    };
    for (const Case& c : refused)
        EXPECT_EQ(context_->DefaultButton(c.key, buttons), std::nullopt) << c.name;
    bool picker = true;
    // The callback is asked on each call, so changing the captured variable is enough to start or
    // end the picker for the context.
    context_->SetPicker([&] { return picker; }, {});
    EXPECT_EQ(context_->DefaultButton({}, buttons), std::nullopt);
    picker = false;
    // Asks from inside an open native panel, where Enter is refused; the check after it shows that
    // the refusal ends with the panel.
    auto during = Run(context_->NativeDialog<bool>(
        [&]() -> Task<bool> { co_return context_->DefaultButton({}, buttons).has_value(); }));
    EXPECT_EQ(*during->value, false);
    EXPECT_EQ(context_->DefaultButton({}, buttons), 3u);
}

TEST_F(UiContextTest, ClickChecks) {
    using C = UiContext::Click;
    bool picker = false;
    context_->SetPicker([&] { return picker; }, {});
    // A handled, busy or disabled click is ignored outside picking. While picking, a disabled
    // control can still be picked, and a protected one is never picked: it runs if allowed and is
    // ignored if not.
    struct Case {
        const char* name;
        bool picking;
        UiContext::ClickState click;
        C result;
    } cases[] = {
        {"a click", false, {}, C::Run},
        {"already handled", false, {true, false, false, false, true}, C::Ignore},
        {"busy", false, {false, true, false, false, true}, C::Ignore},
        {"disabled", false, {false, false, false, false, false}, C::Ignore},
        {"picking: becomes a pick", true, {}, C::Pick},
        {"picking: protected and allowed", true, {false, false, true, true, true}, C::Run},
        {"picking: protected, not allowed", true, {false, false, true, false, true}, C::Ignore},
        {"picking: a disabled pick target", true, {false, false, false, false, false}, C::Pick},
    };
    for (const Case& c : cases) {
        picker = c.picking;
        EXPECT_EQ(context_->Decide(c.click), c.result) << c.name;
    }
    picker = false;
    // The default click, which gives Run above, is ignored while a native panel is open.
    auto during = Run(context_->NativeDialog<int>(
        [&]() -> Task<int> { co_return static_cast<int>(context_->Decide({})); }));
    EXPECT_EQ(*during->value, static_cast<int>(C::Ignore));
    // Decide leaves the count alone, even when it answers Run; it grows through CountAction.
    EXPECT_EQ(context_->ActionCount(), 0);
    context_->CountAction();
    EXPECT_EQ(context_->ActionCount(), 1);
}

TEST_F(UiContextTest, ANativePanelThatFailsStillRestoresTheCount) {
    int boundaries = 0;
    context_->SetNativePanelBoundary([&] { ++boundaries; });
    auto failed = Run(context_->NativeDialog<int>([&]() -> Task<int> {
        EXPECT_EQ(context_->NativePanelCount(), 1);
        // Nested panels add up, so the count is 2 inside and has to fall back step by step.
        auto inner = co_await context_->NativeDialog<int>([&]() -> Task<int> {
            EXPECT_EQ(context_->NativePanelCount(), 2);
            co_return 1;
        });
        // The inner result goes into the text, so the check on Failure() also proves that the
        // value 1 came back through the nested call.
        throw IoError("Панель не открылась " + std::to_string(inner));
    }));
    ASSERT_TRUE(failed->done);
    EXPECT_EQ(failed->Failure(), "Панель не открылась 1");
    EXPECT_EQ(context_->NativePanelCount(), 0);
    // Two panels, each with a start and an end, make four boundary calls, the one that ends by an
    // exception included.
    EXPECT_EQ(boundaries, 4);
}

}  // namespace
}  // namespace daduz::testing
