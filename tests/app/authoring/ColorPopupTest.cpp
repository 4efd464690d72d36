/*
 * Tests the colour popup built directly, with its controls set by the test, and opened through
 * ColorPopup::Edit, whose answer is awaited as a caller would. The fixture gathers the live
 * colours in one list and points the data folder at a fresh temporary directory, so the stored
 * colours of the real profile stay out of it. An awaited answer is an optional inside an optional:
 * the outer one tells whether the wait has ended, the inner one whether a colour was chosen. While
 * Edit waits, ColorPopup::Open gives the test the popup on screen.
 */
#include "app/authoring/ColorPopup.h"

#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "ui/model/appearance/MyColorStore.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/PaletteSlider.h"
#include "ui/qt/controls/ProductColorWheel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kCodeErrorText = "Код цвета: # и 6 знаков, цифры и буквы A–F. Например: #2E7AF2";
const std::string kReadProblemText = "«Мои цвета» не прочитаны. Файл оставлен как есть.";

namespace fs = std::filesystem;
using testing_controls::Controls;
using testing_qt::PumpUntil;

// Shown as #2E7AF2: 0.18, 0.48 and 0.95 times 255 round to 46, 122 and 242, which are 2E, 7A and
// F2.
const JsonValue kBlue = JsonReader::Parse(R"({"r": 0.18, "g": 0.48, "b": 0.95, "a": 1})");

class ColorPopupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the six X characters, so the pattern has to be a
        // writable array and not a string literal.
        char pattern[] = "/tmp/daduz-popup-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        // Comes after the variable is set and before Paths::At, so that the path below is worked
        // out from the temporary folder.
        Paths::ResetRootForTesting();
        path = Paths::At("runtime/profile/my-colors.json");
        // A test writes the file itself with an ofstream, which creates no folders.
        fs::create_directories(fs::path(path).parent_path());
        c = std::make_unique<Controls>("editor");
    }
    void TearDown() override {
        // The controls go first, while the folder and the environment they were made in are still
        // there.
        c.reset();
        Paths::ResetRootForTesting();
        ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir);
    }
    // The test owns this popup and destroys it at the end of its body, before TearDown destroys
    // the window given as its parent. Popups from Edit delete themselves instead.
    std::unique_ptr<ColorPopup> Open(MyColorStore* store, const JsonValue& initial = kBlue) {
        return std::make_unique<ColorPopup>(c->builder, store, "Цвет заливки", initial,
                                            [this](const JsonValue& v) { live.push_back(v); }, &c->window);
    }
    // A file that does not exist gives an empty string, so compare with known contents and not
    // with another call's result.
    std::string Bytes() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::string dir, path;
    std::unique_ptr<Controls> c;
    std::vector<JsonValue> live;
};

TEST_F(ColorPopupTest, ControlsShowTheColourAndEveryChangeIsLive) {
    MyColorStore store(path);
    auto popup = Open(&store);
    EXPECT_TRUE(live.empty());  // opening shows nothing live
    EXPECT_EQ(popup->Code()->Text(), "#2E7AF2");
    // Brightness is the largest channel, here blue with 0.95; transparency is one minus alpha, so
    // an opaque colour gives 0.
    EXPECT_NEAR(popup->Brightness()->Value(), 0.95, 1e-3);
    EXPECT_NEAR(popup->Transparency()->Value(), 0, 1e-3);

    popup->Code()->SetText("  ff0000 ");
    EXPECT_EQ(popup->Current(), (Rgba{1, 0, 0, 1}));
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live.back(), JsonReader::Parse(R"({"r": 1, "g": 0, "b": 0, "a": 1})"));
    EXPECT_EQ(popup->Code()->Text(), "  ff0000 ");  // the field typed in is left alone

    // Transparency 0.5 gives alpha 0.5, which is 127.5 of 255, rounded to 128 and written as the
    // last pair, 80. Since the change came from the slider, the code field is rewritten this time.
    popup->Transparency()->SetValue(0.5);
    EXPECT_NEAR(popup->Current().A, 0.5, 1e-9);
    EXPECT_EQ(popup->Code()->Text(), "#FF000080");

    // Half brightness turns red 1 into 0.5 and has to leave alpha as the other slider set it.
    popup->Brightness()->SetValue(0.5);
    EXPECT_NEAR(popup->Current().R, 0.5, 1e-3);
    EXPECT_NEAR(popup->Current().A, 0.5, 1e-9);

    // Letters outside A–F, an empty field and five digits. A refused code sends no live colour, so
    // the caller keeps the last valid one.
    for (const char* bad : {"#GGGGGG", "", "#2E7AF"}) {
        const size_t before = live.size();
        popup->Code()->SetText(bad);
        EXPECT_EQ(popup->ErrorLine()->Text(), kCodeErrorText) << bad;
        EXPECT_FALSE(popup->ApplyButton()->isEnabled());
        EXPECT_EQ(live.size(), before);
    }
    // A colour from another control ends the error: the bad text in the code field is replaced and
    // the popup can be applied again.
    popup->Pick({0, 0, 0, 1});
    EXPECT_TRUE(popup->ApplyButton()->isEnabled());
    EXPECT_EQ(popup->Code()->Text(), "#000000");
}

TEST_F(ColorPopupTest, SavedColoursFillThePanelUpToTwenty) {
    MyColorStore store(path);
    auto popup = Open(&store);
    EXPECT_TRUE(popup->SaveButton()->isEnabled());
    popup->SaveButton()->click();
    EXPECT_EQ(store.Colors().size(), 1u);
    EXPECT_FALSE(popup->SaveButton()->isEnabled());  // already saved
    // Nineteen reds from 0.025 to 0.475, different from one another and from the saved blue, so
    // with it they make exactly 20.
    for (int i = 1; i < 20; ++i) {
        store.Add({i / 40.0, 0, 0, 1});
    }
    EXPECT_EQ(store.Colors().size(), 20u);
    // White is not among the saved colours, so the button is off because the panel is full and not
    // because of a duplicate.
    popup->Pick({1, 1, 1, 1});
    EXPECT_FALSE(popup->SaveButton()->isEnabled());
    EXPECT_TRUE(popup->SaveButton()->isHidden());
    // findChildren also counts nested widgets, hence at least 20 and not exactly 20.
    EXPECT_EQ(popup->SavedPanel()->findChildren<QWidget*>().size() >= 20, true);
}

TEST_F(ColorPopupTest, ADamagedStoreIsShownAndNeverWrittenOver) {
    // Spaces hold no JSON value, so the store cannot read colours from this file.
    const std::string damaged = std::string(8193, ' ');
    std::ofstream(path, std::ios::binary) << damaged;
    MyColorStore store(path);
    auto popup = Open(&store);
    EXPECT_EQ(popup->ErrorLine()->Text(), kReadProblemText);
    EXPECT_FALSE(popup->SaveButton()->isEnabled());
    // A different colour does not bring the button back: saving is blocked by the store's state,
    // not by the colour shown.
    popup->Pick({1, 0, 0, 1});
    EXPECT_FALSE(popup->SaveButton()->isEnabled());
    EXPECT_EQ(Bytes(), damaged);
}

// The task is taken by value, so the coroutine owns it for the whole wait. Until it ends, the
// outer optional of out stays empty.
Task<void> Store(Task<std::optional<JsonValue>> editing, std::optional<std::optional<JsonValue>>* out) {
    *out = co_await std::move(editing);
}

TEST_F(ColorPopupTest, TheWaitEndsWhenThePopupClosesAndThePopupGoesAway) {
    MyColorStore store(path);
    for (bool done : {false, true}) {
        std::optional<std::optional<JsonValue>> result;
        Start(Store(ColorPopup::Edit(c->builder, &store, "Цвет", kBlue,
                                     [this](const JsonValue& v) { live.push_back(v); }, &c->window, nullptr),
                    &result));
        // A QPointer turns null when its object is deleted, which lets the test see the popup go
        // without touching freed memory.
        QPointer<ColorPopup> popup = ColorPopup::Open();
        ASSERT_NE(popup, nullptr) << "the popup is shown at once";
        // Nothing waits inside the call: the test's own queue keeps running.
        bool posted = false;
        QTimer::singleShot(0, [&] { posted = true; });
        PumpUntil([&] { return posted; }, 2000);
        EXPECT_FALSE(result.has_value());
        popup->Code()->SetText("#00FF00");
        done ? popup->ApplyButton()->click() : popup->Cancel();
        // Waits for both the answer and the deletion, since the popup may still exist for a moment
        // after the answer has arrived.
        PumpUntil([&] { return result.has_value() && !popup; }, 2000);
        ASSERT_TRUE(result.has_value());
        // Both rounds typed the same green; applying gives it back, cancelling ends the wait with
        // an empty inner optional.
        EXPECT_EQ(result->has_value(), done);
        if (done) {
            EXPECT_EQ(**result, JsonReader::Parse(R"({"r": 0, "g": 1, "b": 0, "a": 1})"));
        }
        EXPECT_EQ(popup, nullptr) << "a closed popup deletes itself";
    }
}

TEST_F(ColorPopupTest, ASecondOpenWhileOneIsShownGivesNoneAndAnOwnerGoneEndsTheWait) {
    // A window of its own, though a child of the main one, so the test can destroy it while the
    // rest stays up.
    auto owner = std::make_unique<QWidget>(&c->window, Qt::Window);
    std::optional<std::optional<JsonValue>> first, second;
    Start(Store(ColorPopup::Edit(c->builder, nullptr, "Цвет", kBlue, nullptr, owner.get(), nullptr), &first));
    ColorPopup* open = ColorPopup::Open();
    ASSERT_NE(open, nullptr);
    // The second call does not take over the open popup: it ends by itself with no colour, while
    // the first call goes on waiting.
    Start(Store(ColorPopup::Edit(c->builder, nullptr, "Цвет", kBlue, nullptr, owner.get(), nullptr), &second));
    PumpUntil([&] { return second.has_value(); }, 2000);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->has_value());
    EXPECT_EQ(ColorPopup::Open(), open) << "still the one popup";
    // The owner destroyed under the open popup: the wait ends with none, no fault.
    owner.reset();
    PumpUntil([&] { return first.has_value(); }, 2000);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(first->has_value());
    EXPECT_EQ(ColorPopup::Open(), nullptr);
}

}  // namespace
}  // namespace daduz
