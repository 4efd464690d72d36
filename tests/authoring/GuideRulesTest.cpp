/*
 * Pins how guides are edited in a label document held as JSON, from the menu through the position
 * dialog to the grid step. Most tests build a small document with Doc or WithGuide, run a rule on
 * it and read the JSON back. An edit goes through a draft: OpenDraft fills it, ApplyPosition turns
 * typed text into millimetres, and ApplyDraft writes it to the document and returns the guide's
 * id. Refused input is recognised by the exact text of the InvalidDataError, which Message hands
 * back.
 */
#include "authoring/GuideRules.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/json/JsonReader.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kGridMessageText = "Введите положительный шаг сетки";
const std::string kLimitMessageText =
    "В документе уже 1 000 направляющих. Удалите ненужную направляющую, чтобы добавить новую.";
const std::string kNumberMessageText = "Введите число";

// The extra text is spliced in after the elements array and before the closing brace, so it must
// begin with a comma and hold whole members. With the default empty text the document has no guide
// keys at all, which is how the tests reach the defaults.
JsonValue Doc(std::string_view extra = "") {
    return JsonReader::Parse(std::string(R"({"daduz": {"widthMM": 58, "heightMM": 40}, "elements": [])") +
                             std::string(extra) + "}");
}

// The note is a key the draft does not carry. It is there so that a test can see whether moving a
// guide keeps the rest of its object.
JsonValue WithGuide(double mm, bool locked = false) {
    return Doc(std::string(R"(, "guides": [{"id": "g1", "orientation": "horizontal", "positionMM": )") +
               std::to_string(mm) + R"(, "note": "kept"}], "guidesLocked": )" + (locked ? "true" : "false"));
}

// Returns an empty string when nothing was thrown, so comparing with a real message also fails if
// the call succeeded. Another exception type is not caught here and fails the test by itself.
std::string Message(auto&& f) {
    try {
        f();
    } catch (const InvalidDataError& e) {
        return e.what();
    }
    return "";
}

TEST(GuideRules, MenuEnablesDeleteAndClearOnlyForUnlockedGuides) {
    struct Case {
        const char* name;
        JsonValue doc;
        bool selected;
        bool del, clear;
    };
    // Delete follows the selection and the lock, so it is enabled in the first row even though the
    // document has no guides. Clear follows the guides and the lock, so it is enabled with nothing
    // selected.
    const Case cases[] = {
        {"no guides", Doc(), true, true, false},
        {"guides, none selected", WithGuide(3), false, false, true},
        {"guides, one selected", WithGuide(3), true, true, true},
        {"locked", WithGuide(3, true), true, false, false},
    };
    for (const Case& c : cases) {
        const auto items = GuideRules::Menu(c.doc, c.selected, false);
        // ASSERT stops the test here on a wrong size, because the lines below index the list
        // directly and would read past a shorter one.
        ASSERT_EQ(items.size(), 9u);
        EXPECT_EQ(items[7].Id, "delete");
        EXPECT_EQ(items[7].Enabled, c.del) << c.name;
        EXPECT_EQ(items[8].Enabled, c.clear) << c.name;
        EXPECT_TRUE(items[3].Id.empty());
    }
    // Hiding the guides unchecks the first entry and turns its caption into the offer to show
    // them. The third argument shows up separately, as the check on entry 2.
    const auto hidden = GuideRules::Menu(Doc(R"(, "guidesVisible": false)"), false, true);
    EXPECT_FALSE(hidden[0].Checked);
    EXPECT_TRUE(hidden[2].Checked);
    EXPECT_EQ(hidden[0].Caption, "Показать направляющие");
}

TEST(GuideRules, TogglesReadAbsentFlagsAsDefaultsAndClearRespectsTheLock) {
    JsonValue doc = WithGuide(5);
    // WithGuide writes the lock flag, so it is removed to start with both flags absent. Absent
    // means visible and unlocked, hence the first toggle of each gives hidden and locked.
    doc.Remove("guidesLocked");
    GuideRules::ToggleVisible(doc);
    EXPECT_FALSE(GuideRules::Visible(doc));
    GuideRules::ToggleLocked(doc);
    EXPECT_TRUE(GuideRules::Locked(doc));
    EXPECT_FALSE(GuideRules::Clear(doc));
    EXPECT_EQ(GuideRules::Count(doc), 1u);
    // The id exists, so it is the lock that makes this return false. After unlocking, the unknown
    // id gives the same false for its own reason.
    EXPECT_FALSE(GuideRules::Delete(doc, "g1"));
    GuideRules::ToggleLocked(doc);
    EXPECT_FALSE(GuideRules::Delete(doc, "other"));
    EXPECT_TRUE(GuideRules::Clear(doc));
    EXPECT_EQ(GuideRules::Count(doc), 0u);
    EXPECT_TRUE(GuideRules::KnownAction("grid-step"));
    EXPECT_FALSE(GuideRules::KnownAction("Visible"));
}

TEST(GuideRules, PositionShownRoundedAndAnUnchangedTextKeepsTheExactPosition) {
    struct Case {
        const char* unit;
        double positionMM;
        const char* shown;
        const char* typed;
        double storedMM;
    };
    // Shown texts use a decimal comma and are rounded: 12.3456 mm is 1.23456 cm and shows as
    // 1,235. Typed numbers are converted back to millimetres, so 1.5 in becomes 1.5 * 25.4 = 38.1.
    const Case cases[] = {
        {"mm", 12.34, "12", "12", 12.34},   // unchanged text keeps 12.34
        {"mm", 12.34, "12", " 12 ", 12},    // typed again differently: the number
        {"mm", 12.34, "12", "13", 13},
        {"cm", 0, "0", "1,5", 15},          // decimal comma
        {"in", 0, "0", "1.5", 38.1},
        {"cm", 12.3456, "1,235", "1,235", 12.3456},
        {"in", 25.4, "1", "-1", -25.4},     // no range on a position
    };
    for (const Case& c : cases) {
        JsonValue doc = WithGuide(c.positionMM);
        GuideRules::Draft draft = GuideRules::OpenDraft(doc, GuideRules::Find(doc, "g1"), c.unit);
        EXPECT_EQ(draft.Orientation, "horizontal");
        const std::string shown = GuideRules::PositionText(draft.Position, c.unit);
        EXPECT_EQ(shown, c.shown) << c.unit << c.positionMM;
        // The typed text is compared with the shown text as a string. An exact match returns the
        // draft's position untouched, so opening the dialog and accepting it does not round 12.34
        // to 12.
        draft.Position = GuideRules::ApplyPosition(c.typed, shown, draft.Position, c.unit);
        EXPECT_EQ(GuideRules::ApplyDraft(doc, draft, "g1", c.unit), "g1");
        const JsonValue& guide = *GuideRules::Find(doc, "g1");
        EXPECT_NEAR(*guide.Find("positionMM")->ToDouble(), c.storedMM, 1e-9) << c.typed;
        EXPECT_EQ(guide.Find("note")->AsString(), "kept");
        EXPECT_EQ(GuideRules::Count(doc), 1u);
    }
}

TEST(GuideRules, PositionsThatDoNotReadAreRefusedBeforeAnyEdit) {
    for (const char* typed : {"", "abc", "1,2,3", "nan", "inf", "1e400", "10001", "-10001", "1 2"}) {
        EXPECT_EQ(Message([&] { GuideRules::ApplyPosition(typed, "0", 0, "mm"); }),
                  kNumberMessageText)
            << typed;
    }
    // The bound applies after conversion: 394 in is 10007.6 mm and is refused, although 394 mm
    // would be well inside it.
    EXPECT_EQ(Message([&] { GuideRules::ApplyPosition("394", "0", 0, "in"); }),
              kNumberMessageText);
    EXPECT_DOUBLE_EQ(GuideRules::ApplyPosition("1e1", "0", 0, "mm"), 10);
}

TEST(GuideRules, NewGuideAtZeroShowsGuidesAndTakesTheDialogColour) {
    JsonValue doc = Doc(R"(, "guidesVisible": false, "guidesLocked": true)");
    const JsonValue before = doc;
    // A null guide opens a draft for a new one, and the empty id given to ApplyDraft below makes
    // it add a guide instead of moving one.
    GuideRules::Draft draft = GuideRules::OpenDraft(doc, nullptr, "mm");
    EXPECT_EQ(draft.Color, GuideRules::DefaultColor());
    draft.Color = JsonReader::Parse(R"({"r": 1, "g": 0, "b": 0, "a": 1})");
    const std::string id = GuideRules::ApplyDraft(doc, draft, "", "mm");
    EXPECT_TRUE(Guid::ParseHyphenated(id).has_value());
    EXPECT_EQ(id.size(), 36u);
    // The whole array is compared, so an extra key in the new guide would fail. The colour goes to
    // the document's guideColor and not into the guide.
    EXPECT_EQ(*doc.Find("guides"),
              JsonReader::Parse(R"([{"id": ")" + id + R"(", "orientation": "vertical", "positionMM": 0}])"));
    EXPECT_TRUE(GuideRules::Visible(doc));
    EXPECT_EQ(*doc.Find("guideColor"), draft.Color);
    EXPECT_NE(doc, before);
}

TEST(GuideRules, TheThousandthGuideIsTheLastAndTheDocumentStaysWhole) {
    JsonValue doc = Doc();
    GuideRules::Draft draft;
    draft.Color = GuideRules::DefaultColor();
    for (size_t i = 0; i < GuideRules::kGuideLimit; ++i) {
        draft.Position = static_cast<double>(i) / 10;
        GuideRules::ApplyDraft(doc, draft, "", "mm");
    }
    const JsonValue full = doc;
    EXPECT_EQ(Message([&] { GuideRules::ApplyDraft(doc, draft, "", "mm"); }), kLimitMessageText);
    // The refusal must come before the document is touched, so it still equals the copy taken when
    // it was full.
    EXPECT_EQ(doc, full);
    // Moving one of them is still allowed.
    const std::string first = doc.Find("guides")->Items()[0].Find("id")->AsString();
    draft.Position = 7;
    EXPECT_EQ(GuideRules::ApplyDraft(doc, draft, first, "mm"), first);
    EXPECT_EQ(GuideRules::Count(doc), GuideRules::kGuideLimit);
}

// The step is shown with a point, unlike a position, but is read with either separator. 1 mm is
// 0.03937 in and shows as 0.0394.
TEST(GuideRules, GridStepShownWithAPointAndReadPositive) {
    EXPECT_EQ(GuideRules::GridStepText(2.5, "mm"), "2.5");
    EXPECT_EQ(GuideRules::GridStepText(2.5, "cm"), "0.25");
    EXPECT_EQ(GuideRules::GridStepText(1, "in"), "0.0394");
    EXPECT_DOUBLE_EQ(GuideRules::ReadGridStep(" 2,5 ", "mm"), 2.5);
    EXPECT_DOUBLE_EQ(GuideRules::ReadGridStep("0.5", "cm"), 5);
    EXPECT_DOUBLE_EQ(GuideRules::ReadGridStep("+1e0", "mm"), 1);
    for (const char* typed : {"0", "-1", "", "шаг", "nan", "inf", "10000.5", "1e308"}) {
        EXPECT_EQ(Message([&] { GuideRules::ReadGridStep(typed, "mm"); }), kGridMessageText)
            << typed;
    }
}

}  // namespace
}  // namespace daduz
