/*
 * Exercises the logic behind barcode authoring without opening its windows: choosing a kind,
 * reporting the status of a code, changing kinds, filling in QR templates and checking typed
 * values. Most tests feed a plain model and compare the result it returns; kind changes and resets
 * instead run inside an editor edit on an opened label, so digest and undo count can be checked as
 * well. The chooser keeps its last group in static state shared by its instances, which its
 * fixture clears before each test. Expected captions are written out in full, so a changed text
 * fails here.
 */
#include <gtest/gtest.h>

#include "authoring/BarcodeChooser.h"
#include "authoring/BarcodeStatus.h"
#include "authoring/QrForm.h"
#include "barcode/BarcodeRules.h"
#include "editor/BarcodeKindGroups.h"
#include "editor/EditorTestSupport.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {
namespace {

using test::Element;
using test::Label;

// Keeps list order and skips headings, which carry no kind.
std::vector<std::string> RowIds(const BarcodeChooser::View& view) {
    std::vector<std::string> ids;
    for (const auto& entry : view.Entries) {
        if (entry.Kind)
            ids.push_back(entry.Kind->Id);
    }
    return ids;
}

// Position of the group with exactly this title, SIZE_MAX when there is none. Callers add 1 to
// reach the group's slot in View::Counts, because slot 0 holds the total.
size_t GroupIndex(std::string_view title) {
    const auto& groups = BarcodeKindGroups::Groups();
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].Title == title)
            return i;
    }
    return SIZE_MAX;
}

// The remembered group outlives a chooser, so without the reset to -1 (no single group) the result
// of one test would depend on which ran before it.
class BarcodeChooserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::Definitions();
        BarcodeChooser::SetLastGroup(-1);
    }
};

TEST_F(BarcodeChooserTest, NewBarcodeOffersTheTemplateFirstAndAtTheEndOfTwoDimensional) {
    // No kind means a new barcode; the tests for an existing one pass its kind instead.
    BarcodeChooser chooser(std::nullopt);
    const auto view = chooser.Fill();
    ASSERT_FALSE(view.Entries.empty());
    const auto& first = view.Entries.front();
    ASSERT_TRUE(first.Kind);
    EXPECT_EQ(first.Kind->Id, "author-choice.options.qr-template-first");
    EXPECT_EQ(first.Kind->Height(), 52);
    EXPECT_EQ(first.Kind->Result, "qrTemplate");
    EXPECT_EQ(first.Kind->Subtitle.value_or(""), "Ссылка, Wi-Fi, визитка, звонок, почта, СМС");
    // The heading after the template row is not the first entry: 18 above it.
    ASSERT_TRUE(view.Entries[1].Heading);
    EXPECT_EQ(view.Entries[1].HeadingTop, 18);

    const size_t twoD = GroupIndex("Двумерные");
    const size_t kinds = BarcodeKindGroups::Groups()[twoD].Kinds.size();
    // The template adds one to the kinds of its group.
    EXPECT_EQ(view.Counts[twoD + 1], std::to_string(kinds + 1));
    size_t total = 0;
    for (const auto& g : BarcodeKindGroups::Groups())
        total += g.Kinds.size();
    // The template has two rows in the list but counts once, hence + 1 and not + 2.
    EXPECT_EQ(view.Counts[0], std::to_string(total + 1));
    // The second template row closes the two-dimensional group, 44 high.
    bool inTwoD = false;
    // Each heading switches the flag on or off, so after the walk this holds the last row under
    // the two-dimensional heading, wherever that group stands in the list.
    std::string lastOfTwoD;
    for (const auto& entry : view.Entries) {
        if (entry.Heading)
            inTwoD = *entry.Heading == "Двумерные";
        else if (inTwoD)
            lastOfTwoD = entry.Kind->Id;
    }
    EXPECT_EQ(lastOfTwoD, "author-choice.options.qr-template");
    // Slot 0, the button for the whole list, is the marked one.
    EXPECT_EQ(view.Marked, 0u);
}

TEST_F(BarcodeChooserTest, ExistingBarcodeStartsInItsGroupWithoutTemplates) {
    BarcodeChooser chooser(std::string("code39"));
    EXPECT_EQ(chooser.Group(), static_cast<int>(GroupIndex("Общие линейные")));
    const auto view = chooser.Fill();
    for (const auto& id : RowIds(view))
        EXPECT_EQ(id.find("qr-template"), std::string::npos);
    // Counted and not just looked for, so that a second row marked as current would fail too.
    int current = 0;
    for (const auto& entry : view.Entries) {
        if (entry.Kind && entry.Kind->Current) {
            ++current;
            EXPECT_EQ(entry.Kind->Id, BarcodeChooser::RowId("code39"));
        }
    }
    EXPECT_EQ(current, 1);
    // Only that group is shown.
    int headings = 0;
    for (const auto& entry : view.Entries)
        headings += entry.Heading ? 1 : 0;
    EXPECT_EQ(headings, 1);
    // A heading that opens the list sits 6 from the top, against 18 when rows come before it.
    EXPECT_EQ(view.Entries.front().HeadingTop, 6);
}

TEST_F(BarcodeChooserTest, SearchCountsPerGroupAndMarksNoGroup) {
    BarcodeChooser chooser(std::nullopt);
    // The group is chosen first to show that a search looks through the other groups as well and
    // leaves no button marked.
    chooser.Choose(static_cast<int>(GroupIndex("Двумерные")));
    chooser.SetSearch("ean");
    auto view = chooser.Fill();
    EXPECT_FALSE(view.Marked);
    size_t sum = 0;
    // Starts at 1 because slot 0 is the total being checked.
    for (size_t i = 1; i < view.Counts.size(); ++i)
        sum += std::stoul(view.Counts[i]);
    EXPECT_EQ(view.Counts[0], std::to_string(sum));
    EXPECT_GE(sum, 2u);  // EAN-13 and EAN-8 at least, whatever group was chosen
    const auto ids = RowIds(view);
    EXPECT_NE(std::find(ids.begin(), ids.end(), BarcodeChooser::RowId("ean13")), ids.end());

    // Case does not matter, Cyrillic included; "Wi-Fi" finds only the template entry.
    chooser.SetSearch("wi-fi");
    view = chooser.Fill();
    // Both template rows are found, yet the count is 1, as in the unfiltered list.
    EXPECT_EQ(RowIds(view), (std::vector<std::string>{"author-choice.options.qr-template-first",
                                                      "author-choice.options.qr-template"}));
    EXPECT_EQ(view.Counts[0], "1");
    chooser.SetSearch("КНИГИ");
    EXPECT_EQ(RowIds(chooser.Fill()), (std::vector<std::string>{BarcodeChooser::RowId("isbn")}));
    chooser.SetSearch("нет такого кода");
    view = chooser.Fill();
    EXPECT_TRUE(view.Empty());
    EXPECT_EQ(view.Counts[0], "0");
    // A group button clears the search.
    EXPECT_TRUE(chooser.Choose(-1));
    EXPECT_EQ(chooser.Search(), "");
    // The group is already -1 and the search already empty, so there is nothing to change and
    // Choose reports false.
    EXPECT_FALSE(chooser.Choose(-1));
}

TEST_F(BarcodeChooserTest, UnsupportedKindIsCutAtTheDashAndSaysSo) {
    BarcodeChooser chooser(std::nullopt);
    chooser.SetSearch("opc");
    bool seen = false;
    // Fill returns a temporary, but binding its Entries member in the range keeps the whole view
    // alive for the loop.
    for (const auto& entry : chooser.Fill().Entries) {
        if (entry.Kind && entry.Kind->Kind == "opc") {
            seen = true;
            EXPECT_EQ(entry.Kind->Title.find(" — "), std::string::npos);
            EXPECT_NE(entry.Kind->Hint.find("; пока не поддерживается"), std::string::npos);
            EXPECT_EQ(entry.Kind->Tooltip(), entry.Kind->Title + " — " + entry.Kind->Hint);
        }
    }
    // Without this the test would pass if the search found no such row at all.
    EXPECT_TRUE(seen);
}

TEST_F(BarcodeChooserTest, GroupIsRememberedAfterAChoiceOnly) {
    {
        BarcodeChooser chooser(std::nullopt);
        // Choose alone changes this chooser only; the group is stored for later ones by Chosen, as
        // the next block shows.
        chooser.Choose(2);
        // closed without a choice
    }
    EXPECT_EQ(BarcodeChooser(std::nullopt).Group(), -1);
    {
        BarcodeChooser chooser(std::nullopt);
        chooser.Choose(3);
        chooser.Chosen();
    }
    EXPECT_EQ(BarcodeChooser(std::nullopt).Group(), 3);
    // Not for an existing barcode, which starts in its own group.
    EXPECT_EQ(BarcodeChooser(std::string("ean13")).Group(), static_cast<int>(GroupIndex("Товарные")));
    // Only the length is pinned: the prefix is followed by 16 characters, however short the kind's
    // own name is.
    EXPECT_EQ(BarcodeChooser::RowId("ean13").size(), std::string("author-choice.options.").size() + 16);
    EXPECT_EQ(BarcodeChooser::GroupId(0), "author-choice.groups.all");
    // GroupId takes the button's position, where 0 is the whole list, so button 3 carries group
    // index 2. Choose and Group work with the group index itself, where -1 means the whole list.
    EXPECT_EQ(BarcodeChooser::GroupId(3), "author-choice.groups.2");
}

BarcodeIssue Issue(std::string id, std::string level, std::string message) {
    BarcodeIssue issue;
    issue.ElementId = std::move(id);
    issue.Level = std::move(level);
    issue.Message = std::move(message);
    return issue;
}

TEST(BarcodeStatusTest, TitlesRolesAndListedIssues) {
    // The error belongs to another element, so the status of "b" is not affected by it.
    EXPECT_EQ(BarcodeStatus::Of({Issue("other", "error", "x")}, "b").Title, "Проверка пройдена");
    const auto passed = BarcodeStatus::Of({}, "b");
    EXPECT_EQ(passed.Icon, "validation-success");
    EXPECT_EQ(passed.Disclosure, "");

    const auto warned = BarcodeStatus::Of({Issue("b", "warning", "w1")}, "b");
    EXPECT_EQ(warned.Title, "Требует внимания");
    EXPECT_EQ(warned.Role, "barcodeWarning");
    EXPECT_EQ(warned.Disclosure, "1 замечание");

    // One error outranks the warnings on both sides of it: they are dropped from the list and from
    // the count, so three issues read as one error.
    const auto failed = BarcodeStatus::Of(
        {Issue("b", "warning", "w1"), Issue("b", "error", "e1"), Issue("b", "warning", "w2")}, "b");
    EXPECT_EQ(failed.Title, "Штрихкод некорректен");
    EXPECT_EQ(failed.Role, "barcodeError");
    EXPECT_EQ(failed.Icon, "validation-error");
    EXPECT_EQ(failed.Issues, (std::vector<std::string>{"e1"}));
    EXPECT_EQ(failed.Disclosure, "1 ошибка");
}

TEST(BarcodeStatusTest, RussianPluralForms) {
    // The last digit picks the form, except that 11 to 14 take the plural of many. So 21 reads
    // like 1 and 22 like 2, while 111 ends in 11 and reads like 5; 104 ends in 4 and takes the
    // form for few.
    const struct {
        int64_t n;
        bool errors;
        const char* text;
    } cases[] = {
        {1, true, "1 ошибка"},        {21, true, "21 ошибка"},       {2, true, "2 ошибки"},
        {22, false, "22 замечания"},  {5, false, "5 замечаний"},     {11, true, "11 ошибок"},
        {12, false, "12 замечаний"},  {14, false, "14 замечаний"},   {111, true, "111 ошибок"},
        {104, false, "104 замечания"}, {0, false, "0 замечаний"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BarcodeStatus::Disclosure(c.n, c.errors), c.text) << c.n;
}

// Channels run from 0 to 1 and the colour is opaque. std::to_string writes six decimals, so 200 /
// 255 arrives as 0.784314.
JsonValue Colour(double r, double g, double b) {
    return JsonReader::Parse("{\"r\":" + std::to_string(r) + ",\"g\":" + std::to_string(g) +
                             ",\"b\":" + std::to_string(b) + ",\"a\":1}");
}

TEST(BarcodeStatusTest, PrintNotesForAnglesColoursAndInversion) {
    const std::string angle = "Под углом, не кратным 90°, штрихи печатаются лесенкой.";
    const std::string colour = "Цветной штрихкод: сканер может его не прочитать.";
    const std::string inverse = "Белый на чёрном: не все сканеры прочитают такой код.";
    const JsonValue plain = JsonReader::Parse("{}");
    const JsonValue inverting = JsonReader::Parse("{\"invertsOutput\":true}");
    // An angle passes when it is a multiple of 90° or very close to one: 89.995 is 0.005 off and
    // gets no note, 45 does. A light grey of 200 counts as inverse, not as coloured. Output
    // inversion swaps the outcome: the default foreground then gets the inverse note, while white
    // bars turn dark again and get none.
    const struct {
        double rotation;
        std::optional<JsonValue> foreground;
        bool inverts;
        std::optional<std::string> note;
    } cases[] = {
        {180, {}, false, {}},
        {-270, {}, false, {}},
        {89.995, {}, false, {}},
        {45, {}, false, angle},
        {0, Colour(1, 0, 0), false, colour},
        {0, Colour(200 / 255.0, 200 / 255.0, 200 / 255.0), false, inverse},
        {0, {}, true, inverse},
        {0, Colour(1, 1, 1), true, {}},
    };
    for (const auto& c : cases) {
        JsonValue element = JsonReader::Parse("{\"kind\":\"ean13\"}");
        element.Set("rotation", JsonValue::Number(c.rotation));
        // Left out when the case has none, so those cases also cover an element without a
        // foreground.
        if (c.foreground)
            element.Set("foreground", *c.foreground);
        EXPECT_EQ(BarcodeStatus::PrintNote(element, c.inverts ? inverting : plain), c.note)
            << c.rotation << " " << c.inverts;
    }
}

TEST(BarcodeStatusTest, ResolutionCaptionsAndShownNumbers) {
    // A stored resolution is shown as it is; 0 stands for automatic and shows the resolved value
    // after the prefix.
    EXPECT_EQ(BarcodeStatus::DpiCaption(300, 203), "300");
    EXPECT_EQ(BarcodeStatus::DpiCaption(0, BarcodeStatus::AutomaticDpi(std::nullopt, {300, 600})),
              "Авто · 203");
    // A single resolution in the list is taken, while the two in {300, 600} above lead to 203,
    // which is not among them.
    EXPECT_EQ(BarcodeStatus::AutomaticDpi(std::nullopt, {300}), 300);
    // A value given as the first argument wins, even though the list does not contain it.
    EXPECT_EQ(BarcodeStatus::AutomaticDpi(600, {300, 203}), 600);

    const JsonValue bare = JsonReader::Parse("{\"heightMM\":20,\"barcodeFitMM\":null}");
    // An element without the value still shows a number. The bar height depends on the element: 15
    // at a height of 20, but 1 when no height is stored. A null barcodeFitMM is shown as 0, and a
    // stored number, such as the spacing of 2.5, is shown unchanged.
    EXPECT_DOUBLE_EQ(BarcodeStatus::DisplayedNumber(bare, "barcodeBarWidthMM"), 0.33);
    EXPECT_DOUBLE_EQ(BarcodeStatus::DisplayedNumber(bare, "barcodeBarHeightMM"), 15);
    EXPECT_DOUBLE_EQ(BarcodeStatus::DisplayedNumber(bare, "barcodeSpacing"), 1);
    EXPECT_DOUBLE_EQ(BarcodeStatus::DisplayedNumber(bare, "barcodeFitMM"), 0);
    EXPECT_DOUBLE_EQ(BarcodeStatus::DisplayedNumber(JsonReader::Parse("{}"), "barcodeBarHeightMM"), 1);
    EXPECT_DOUBLE_EQ(
        BarcodeStatus::DisplayedNumber(JsonReader::Parse("{\"barcodeSpacing\":2.5}"), "barcodeSpacing"),
        2.5);
}

class BarcodeKindChangeTest : public test::StageFixture {
  protected:
    // Runs the change as one editor edit and lets the editor build the element that supplies the
    // new kind's defaults. An exception from ChangeKind passes through Edit to the caller, which
    // the test of unknown kinds relies on.
    void Change(const std::string& id, const std::string& kind) {
        editor->Edit([&](JsonValue& tree) {
            BarcodeStatus::ChangeKind(tree, id, kind,
                                      [&](std::string_view k) { return editor->NewElement(k); });
        });
    }
};

TEST_F(BarcodeKindChangeTest, ValuesFollowWhatTheNewKindEncodes) {
    // An empty label is open while the editor makes the elements; the second Open then replaces it
    // with the label under test and returns the ids to address them by.
    Open(Label(58, 40));
    JsonValue ean = editor->NewElement("ean13");
    const std::string digits = ean.Find("barcodeValue")->AsString();
    JsonValue qr = editor->NewElement("qr");
    qr.Set("barcodeValue", JsonValue::String("https://example.ru/товар"));
    const auto ids = Open(Label(58, 40, {ean, qr}));

    Change(ids[0], "qr");
    EXPECT_EQ(ById(ids[0])->Find("kind")->AsString(), "qr");
    // A QR code can hold the digits of an EAN, so the value is kept.
    EXPECT_EQ(ById(ids[0])->Find("barcodeValue")->AsString(), digits);
    EXPECT_TRUE(ById(ids[0])->Find("keepAspect")->AsBool());
    EXPECT_EQ(ById(ids[0])->Find("name")->AsString(), BarcodePolicy::Title("qr"));

    Change(ids[1], "ean13");
    // EAN-13 cannot hold a web address, so the value falls back to the one a new EAN-13 starts
    // with. The aspect lock and the name follow the new kind as well.
    EXPECT_EQ(ById(ids[1])->Find("barcodeValue")->AsString(),
              editor->NewElement("ean13").Find("barcodeValue")->AsString());
    EXPECT_FALSE(ById(ids[1])->Find("keepAspect")->AsBool());
    EXPECT_NO_THROW(BarcodeRules::Encode(*ById(ids[1])));
}

TEST_F(BarcodeKindChangeTest, LockedTextAndUnknownKindsChangeNothing) {
    Open(Label(58, 40));
    JsonValue locked = editor->NewElement("code128");
    locked.Set("locked", JsonValue::Bool(true));
    const auto ids = Open(Label(58, 40, {locked, Element("text", 2, 2, 10, 5)}));
    const std::string before = Digest();
    const size_t undo = editor->CurrentDocument().UndoCount();
    // A locked barcode, an element that is no barcode and an id that does not exist are passed
    // over silently, unlike an unknown kind, which throws.
    Change(ids[0], "qr");
    Change(ids[1], "qr");
    Change("missing", "qr");
    EXPECT_EQ(Digest(), before);
    // A kind outside the list fails the edit: nothing is written, no undo step.
    JsonValue code = editor->NewElement("code128");
    const auto more = Open(Label(58, 40, {code}));
    // Digest and undo count are taken again because Open has brought in another label.
    const std::string opened = Digest();
    const size_t openedUndo = editor->CurrentDocument().UndoCount();
    EXPECT_ANY_THROW(Change(more[0], "ean99"));
    EXPECT_EQ(Digest(), opened);
    EXPECT_EQ(editor->CurrentDocument().UndoCount(), openedUndo);
    (void)undo;
}

TEST_F(BarcodeKindChangeTest, ResetClearsSizesAndCaptionFontOnlyForLinear) {
    Open(Label(58, 40));
    JsonValue linear = editor->NewElement("code128");
    JsonValue matrix = editor->NewElement("qr");
    // Goes through pointers so that the two elements themselves are changed, not copies.
    for (JsonValue* e : {&linear, &matrix}) {
        e->Set("barcodeBarWidthMM", JsonValue::Number(0.5));
        e->Set("barcodeSpacing", JsonValue::Number(2));
        e->Set("barcodeCaptionFontAuto", JsonValue::Bool(false));
    }
    const auto ids = Open(Label(58, 40, {linear, matrix}));
    editor->Edit([&](JsonValue& tree) {
        BarcodeStatus::Reset(tree, ids[0]);
        BarcodeStatus::Reset(tree, ids[1]);
    });
    for (const auto& id : ids) {
        // The keys stay in the element with a null value; Reset does not remove them, so Find
        // still returns a value to ask.
        EXPECT_TRUE(ById(id)->Find("barcodeBarWidthMM")->IsNull());
        EXPECT_TRUE(ById(id)->Find("barcodeSpacing")->IsNull());
        EXPECT_TRUE(ById(id)->Find("barcodeBottomOffsetMM")->IsNull());
    }
    EXPECT_TRUE(ById(ids[0])->Find("barcodeCaptionFontAuto")->AsBool());
    // A matrix code keeps its caption font setting, although its sizes are cleared.
    EXPECT_FALSE(ById(ids[1])->Find("barcodeCaptionFontAuto")->AsBool());
}

// A QR code of the label holds at most a few thousand bytes; the form only asks whether
// the content fits, the window draws it.
QrForm::Fits Under(size_t bytes) {
    // The limit is captured by value because the form calls this after Under has returned. It
    // counts bytes, so a Cyrillic letter in UTF-8 takes two.
    return [bytes](const std::string& content) { return content.size() <= bytes; };
}

TEST(QrFormTest, WifiContentIsReadBackWithItsChoices) {
    // The form recognises the template from the stored content and splits it into fields, so
    // editing an existing code starts from its own values.
    QrForm form("WIFI:T:WEP;S:Склад 2;P:секрет;H:true;;", Under(1000));
    EXPECT_EQ(form.Template(), "wifi");
    EXPECT_EQ(form.Value("ssid"), "Склад 2");
    EXPECT_EQ(form.Value("password"), "секрет");
    EXPECT_EQ(form.Security(), "WEP");
    EXPECT_EQ(form.Value("hidden"), "true");
    EXPECT_TRUE(form.PasswordEnabled());
    // An open network has no password, so the field is switched off.
    form.SetSecurity("nopass");
    EXPECT_FALSE(form.PasswordEnabled());
    form.ToggleHidden();
    EXPECT_EQ(form.Value("hidden"), "false");
    // Another template keeps its own values; coming back shows what was typed.
    form.Show("phone");
    form.Type("phone", "+7 999 123-45-67");
    form.Show("wifi");
    EXPECT_EQ(form.Value("ssid"), "Склад 2");
    form.Show("phone");
    // The number is typed with spaces and dashes; they are left out of the content, while the
    // leading plus stays.
    EXPECT_EQ(form.Draw().Content, "tel:+79991234567");
}

TEST(QrFormTest, PayloadIsShortenedAndOverflowMarksTheLongField) {
    QrForm form(std::nullopt, Under(400));
    EXPECT_EQ(form.Template(), "link");
    auto preview = form.Draw();
    // An empty form shows a placeholder, which is neither a finished symbol nor an overflow.
    EXPECT_TRUE(preview.Placeholder);
    EXPECT_FALSE(preview.Overflow);

    form.Show("text");
    // One character past the 300 that are shown, yet under the limit of 400: the text beside the
    // code is cut while the code itself is drawn from the full content.
    form.Type("text", std::string(301, 'x'));
    preview = form.Draw();
    EXPECT_EQ(preview.Payload, std::string(300, 'x') + "…");
    EXPECT_TRUE(preview.Symbol);
    // Exactly 300 characters are not shortened, so no ellipsis is added.
    EXPECT_EQ(QrForm::Shorten(std::string(300, 'x')), std::string(300, 'x'));
    // The limit counts characters, not bytes: two letters remain, which take four bytes in UTF-8.
    // Cutting by bytes could split a letter.
    EXPECT_EQ(QrForm::Shorten("ёжик", 2), "ёж…");

    form.Show("email");
    form.Type("to", "shop@example.ru");
    // Far over the limit of 400 bytes, whatever the rest of the mail content adds.
    form.Type("subject", std::string(10'000, 'y'));
    preview = form.Draw();
    EXPECT_TRUE(preview.Overflow);
    EXPECT_FALSE(preview.Symbol);
    EXPECT_EQ(form.LongField(), "subject");  // the field typed in last
    EXPECT_TRUE(form.Mark("subject").Error);
    EXPECT_EQ(form.Mark("subject").Note.value_or(""), "Текст не помещается в QR-код");
    EXPECT_FALSE(form.Mark("to").Error);
    // Content that does not fit is not handed over for insertion either.
    EXPECT_FALSE(form.Confirm().Content);
    // Without an edit in this template the last multiline field is the long one.
    form.Show("email");
    // Showing the template again, even the one already open, forgets which field was typed in
    // last, so the choice moves from "subject" to "body".
    EXPECT_EQ(form.LongField(), "body");
    form.Show("link");
    EXPECT_EQ(form.LongField(), "url");
}

TEST(QrFormTest, ConfirmReportsTheMissingFieldThenReturnsTheContent) {
    QrForm form(std::nullopt, Under(1000));
    form.Show("wifi");
    auto insert = form.Confirm();
    EXPECT_FALSE(insert.Content);
    ASSERT_TRUE(insert.Focus);
    // Confirm names the field to put the cursor in, so the window need not work out which one is
    // missing.
    EXPECT_EQ(*insert.Focus, "ssid");
    const auto mark = form.Mark("ssid");
    EXPECT_TRUE(mark.Error);
    ASSERT_TRUE(mark.Note);
    EXPECT_FALSE(mark.Note->empty());
    // The note stands under a field as a short phrase, without a closing full stop.
    EXPECT_NE(mark.Note->back(), '.');
    // Typing only white space keeps the report; a name clears it.
    form.Type("ssid", "  ");
    EXPECT_TRUE(form.ErrorKey());
    form.Type("ssid", "Склад");
    EXPECT_FALSE(form.ErrorKey());
    // The semicolon separates fields in Wi-Fi content, so it has to be escaped when written.
    // Parsing the result back shows that the password survives whole.
    form.Type("password", "p@ss;word");
    insert = form.Confirm();
    ASSERT_TRUE(insert.Content);
    EXPECT_EQ(QrTemplates::Parse(*insert.Content).second.at("password"), "p@ss;word");
}

}  // namespace
}  // namespace daduz

#include "authoring/BarcodeValueCheck.h"

namespace daduz {
namespace {

TEST_F(BarcodeKindChangeTest, ValueCheckRefusesWhatThePrintCouldNotEncode) {
    Open(Label(58, 40));
    const JsonValue ean = editor->NewElement("ean13");
    const JsonValue qr = editor->NewElement("qr");
    const JsonValue gs1 = editor->NewElement("gs1DataMatrix");
    // The values cover a correct EAN-13, an empty one, one of the right length but with letters,
    // text too long for the largest QR code, and GS1 data in and out of form. The elements are
    // held by pointer and must outlive the table.
    const struct {
        const JsonValue* element;
        std::string value;
        bool ok;
    } cases[] = {
        {&ean, "4601234567893", true},
        {&ean, "", false},
        {&ean, "ABCDEFGHIJKLM", false},
        {&qr, "https://example.ru", true},
        {&qr, std::string(10'000, 'z'), false},
        {&gs1, "(01)04601234567893(21)ABC", true},
        {&gs1, "(99)1(777)x", false},
    };
    for (const auto& c : cases) {
        const auto check = BarcodeValueCheck::Of(*c.element, c.value);
        // Exactly one of the two results is present: a candidate ready to store or a problem to
        // show.
        EXPECT_EQ(check.Candidate.has_value(), c.ok) << c.value.substr(0, 40);
        EXPECT_EQ(check.Problem.has_value(), !c.ok) << c.value.substr(0, 40);
        if (check.Candidate) {
            EXPECT_EQ(check.Candidate->Find("barcodeValue")->AsString(), c.value);
            // An accepted candidate must also pass the encoder, so the check cannot be more
            // lenient than the encoding itself.
            EXPECT_NO_THROW(BarcodeRules::Encode(*check.Candidate));
        } else {
            EXPECT_FALSE(check.Problem->empty());
        }
    }
    // For GS1 data the value is also split at its bracketed identifiers for reading; a plain EAN
    // has no such parts.
    EXPECT_EQ(BarcodeValueCheck::Of(gs1, "(01)04601234567893(21)ABC").Parts.value_or(""),
              "(01) 04601234567893 · (21) ABC");
    EXPECT_FALSE(BarcodeValueCheck::Of(ean, "4601234567893").Parts);
}

// A label whose variables are a counter, a print date, a table column and a marking code.
JsonValue FieldsLabel() {
    // The order matters: the counter is the third variable, and the test that sets its start reads
    // it by index 2.
    return JsonReader::Parse(R"({"variables":[
        {"id":"v-col","kind":"column","name":"Артикул","column":"Артикул поставщика","sample":"A-1"},
        {"id":"v-hs","kind":"honestSign","name":"Код","gtin":"04601234567893"},
        {"id":"v-cnt","kind":"counter","name":"Номер","start":7,"step":1,"digits":5},
        {"id":"v-date","kind":"printDate","name":"Дата","format":"yyMMdd"}]})");
}

TEST(BarcodeValueBindingTest, OnlyAWholeTokenOfAnOrdinaryVariableIsBound) {
    test::Definitions();
    const JsonValue doc = FieldsLabel();
    const PrintMoment moment = PrintMoment::Of(2025, 1, 5);
    // Returns 41 while the label says the counter starts at 7, so the expected 00041 shows that
    // the number comes from this callback. The counter's five digits pad it.
    const auto counters = [](const JsonValue&) -> int64_t { return 41; };
    // The token has to be the whole value and match the name exactly, letter case included. The
    // date sample follows yyMMdd, so 5 January 2025 becomes 250105.
    const struct {
        const char* value;
        const char* name;  // "" = not bound
        bool counter;
        const char* sample;
    } cases[] = {
        {"{Номер}", "Номер", true, "00041"},
        {"{Дата}", "Дата", false, "250105"},
        {"№{Номер}", "", false, ""},       // only contains it
        {"{Артикул}", "", false, ""},      // a column
        {"{Код}", "", false, ""},          // a marking code
        {"{номер}", "", false, ""},        // another name
        {"", "", false, ""},
    };
    for (const auto& c : cases) {
        const auto bound = BarcodeValueCheck::Bound(doc, c.value, moment, counters);
        // An empty name in the table stands for a value that must not be bound.
        ASSERT_EQ(bound.has_value(), *c.name != 0) << c.value;
        if (!bound)
            continue;
        EXPECT_EQ(bound->Name, c.name);
        EXPECT_EQ(bound->Counter, c.counter) << c.value;
        EXPECT_EQ(bound->Sample, c.sample) << c.value;
        if (c.counter)
            EXPECT_EQ(bound->Shown, 41);
    }
}

TEST(BarcodeValueBindingTest, CounterNumbersAreOneToTwelveDigitsAndPreviewInTheCountersDigits) {
    test::Definitions();
    const JsonValue doc = FieldsLabel();
    const auto bound = BarcodeValueCheck::Bound(doc, "{Номер}", PrintMoment::Of(2025, 1, 5),
                                                [](const JsonValue&) -> int64_t { return 41; });
    ASSERT_TRUE(bound);
    JsonValue code = test::Element("code128", 1, 1, 40, 15);
    code.Set("barcodeValue", JsonValue::String("{Номер}"));
    // The typed text is read as a number and padded to the counter's five digits: 0012 becomes 12
    // and then 00012. Twelve digits are longer than the padding and are kept whole, while a
    // thirteenth is refused.
    const struct {
        const char* typed;
        const char* preview;  // "" = refused
    } cases[] = {
        {"0012", "00012"}, {"41", "00041"}, {"999999999999", "999999999999"},
        {"", ""},          {"12a", ""},     {"1234567890123", ""},
        {"-5", ""},        {"１２", ""},  // full-width digits are not ASCII
    };
    for (const auto& c : cases) {
        const auto check = BarcodeValueCheck::OfBound(code, *bound, c.typed);
        if (!*c.preview) {
            EXPECT_EQ(check.Problem.value_or(""), "Номер счётчика — только цифры.") << c.typed;
            EXPECT_FALSE(check.Candidate) << c.typed;
            // The number parser on its own refuses the same texts, so both ways in agree.
            EXPECT_FALSE(BarcodeValueCheck::CounterNumber(c.typed)) << c.typed;
            continue;
        }
        ASSERT_TRUE(check.Candidate) << c.typed;
        // The label keeps the token; only the picture shows the number.
        EXPECT_EQ(check.Candidate->Find("barcodeValue")->AsString(), "{Номер}");
        EXPECT_EQ(check.Preview->Find("barcodeValue")->AsString(), c.preview);
    }
    // A sample the kind cannot encode is the kind's problem, not the token's.
    JsonValue ean = test::Element("ean13", 1, 1, 30, 20);
    ean.Set("barcodeValue", JsonValue::String("{Дата}"));
    // No counter callback is passed, since a print date has no number to look up.
    const auto date = BarcodeValueCheck::Bound(doc, "{Дата}", PrintMoment::Of(2025, 1, 5), nullptr);
    ASSERT_TRUE(date);
    // The sample 250105 has six digits, too few for EAN-13. The typed text is empty because only
    // counters take a number.
    EXPECT_NE(BarcodeValueCheck::OfBound(ean, *date, "").Problem.value_or(""), "");
}

TEST(BarcodeValueBindingTest, ALowerCounterNumberIsAskedForAndTheStartIsSet) {
    const JsonValue counter = JsonReader::Parse(R"({"id":"v-cnt","kind":"counter","name":"Номер","digits":4})");
    // Staying at 41 or going forward cannot repeat a number, so nothing is asked.
    EXPECT_FALSE(BarcodeValueCheck::CounterBackQuestion(counter, 41, 41));
    EXPECT_FALSE(BarcodeValueCheck::CounterBackQuestion(counter, 50, 41));
    // Going from 41 back to 40 puts one number at risk, so the singular text is used; it is padded
    // to the counter's four digits.
    EXPECT_EQ(BarcodeValueCheck::CounterBackQuestion(counter, 40, 41).value_or(""),
              "Уменьшить следующий номер?\nНомер 0040 уже мог быть на напечатанной этикетке. "
              "Следующая этикетка получит тот же номер.");
    // The range runs from the new number to one below the current next: with 41 next, 12 gives
    // 0012–0040.
    EXPECT_EQ(BarcodeValueCheck::CounterBackQuestion(counter, 12, 41).value_or(""),
              "Уменьшить следующий номер?\nНомера 0012–0040 уже могли быть на напечатанных "
              "этикетках. Счётчик снова начнёт с 0012.");

    JsonValue tree = FieldsLabel();
    // The largest twelve-digit number, which does not fit in 32 bits and must be stored without
    // loss.
    EXPECT_TRUE(BarcodeValueCheck::SetCounterStart(tree, "v-cnt", 999'999'999'999));
    EXPECT_EQ(tree.Find("variables")->Items()[2].Find("start")->ToInt64().value_or(0),
              999'999'999'999);
    EXPECT_FALSE(BarcodeValueCheck::SetCounterStart(tree, "v-gone", 3));
    // Here "variables" is an object and not a list; the call reports false, as it does for an
    // unknown id, and does not throw.
    JsonValue none = JsonReader::Parse(R"({"variables":{}})");
    EXPECT_FALSE(BarcodeValueCheck::SetCounterStart(none, "v-cnt", 3));
}

}  // namespace
}  // namespace daduz
