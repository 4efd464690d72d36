// The new-label wizard's pure side: the size tables, keys, favourites file, groups, the
// template of a choice, the custom forms' checks, the preview geometry and the saved sizes.
#include <sys/stat.h>
#include <unistd.h>

#include "TemplatesTestSupport.h"
#include "core/base/TextForms.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "templates/NewLabelWizard.h"
#include "templates/SizeFavorites.h"
#include "templates/WizardPreviews.h"
#include "templates/WizardPrinters.h"

namespace daduz::test {
namespace {

// One expected entry of a size table. SheetId is null for sizes that belong to no sheet, and
// Prefix and Grid are empty strings where nothing is shown.
struct Row {
    const char* Group;
    double W;
    double H;
    const char* Prefix;
    const char* SheetId;
    const char* Grid;
};

// Order is part of the expectation, since tests below pick entries by index: 1 is 101.6 × 152.4, 4
// is 58 × 40 under «Товарные», and 12 is 58 × 40 again under «Маркетплейсы». Inserting a row
// shifts those picks.
const Row kRoll[] = {
    {"Отправления", 100, 150, "", nullptr, ""},   {"Отправления", 101.6, 152.4, "4 × 6″", nullptr, ""},
    {"Отправления", 100, 100, "", nullptr, ""},   {"Отправления", 75, 120, "", nullptr, ""},
    {"Товарные", 58, 40, "", nullptr, ""},        {"Товарные", 58, 30, "", nullptr, ""},
    {"Товарные", 58, 60, "", nullptr, ""},        {"Товарные", 43, 25, "", nullptr, ""},
    {"Товарные", 40, 30, "", nullptr, ""},        {"Товарные", 30, 20, "", nullptr, ""},
    {"Товарные", 40, 60, "", nullptr, ""},        {"Товарные", 70, 100, "", nullptr, ""},
    {"Маркетплейсы", 58, 40, "", nullptr, ""},    {"Маркетплейсы", 75, 120, "", nullptr, ""},
    {"Маркетплейсы", 100, 150, "", nullptr, ""},  {"Маркетплейсы", 43, 25, "", nullptr, ""},
    {"Небольшие", 89, 28, "", nullptr, ""},       {"Небольшие", 54, 25, "", nullptr, ""},
    {"Небольшие", 57, 32, "", nullptr, ""},       {"Небольшие", 25, 25, "", nullptr, ""},
    {"Небольшие", 20, 60, "", nullptr, ""},       {"Небольшие", 10, 20, "", nullptr, ""},
    {"Крупные", 110, 80, "", nullptr, ""},        {"Крупные", 120, 80, "", nullptr, ""},
    {"Крупные", 130, 90, "", nullptr, ""},
};

constexpr const char* kA4 = "Листы A4 с этикетками";
constexpr const char* kWhole = "Целый лист";
// Indices matter here too: 10 is avery-6873 and 17 is the whole A4 sheet. Whole sheets have a
// paper name as prefix and no grid.
const Row kSheet[] = {
    {kA4, 210, 148.5, "", "generic-210x148.5", "1 × 2"},
    {kA4, 105, 148.5, "", "generic-105x148.5", "2 × 2"},
    {kA4, 105, 99, "", "generic-105x99", "2 × 3"},
    {kA4, 105, 74, "", "generic-105x74", "2 × 4"},
    {kA4, 100, 50, "", "generic-100x50", "2 × 5"},
    {kA4, 105, 57, "", "generic-105x57", "2 × 5"},
    {kA4, 105, 48, "", "generic-105x48", "2 × 6"},
    {kA4, 105, 42.3, "", "generic-105x42.3", "2 × 7"},
    {kA4, 105, 37, "", "generic-105x37", "2 × 8"},
    {kA4, 58, 40, "", "generic-58x40", "3 × 7"},
    {kA4, 63.5, 38.1, "", "avery-6873", "3 × 7"},
    {kA4, 70, 42.3, "", "generic-70x42.3", "3 × 7"},
    {kA4, 70, 37, "", "generic-70x37", "3 × 8"},
    {kA4, 70, 29.7, "", "generic-70x29.7", "3 × 10"},
    {kA4, 70, 25.4, "", "generic-70x25.4", "3 × 11"},
    {kA4, 52.5, 29.7, "", "generic-52.5x29.7", "4 × 10"},
    {kA4, 38, 21.2, "", "generic-38x21.2", "5 × 13"},
    {kWhole, 210, 297, "A4", "generic-a4", ""},
    {kWhole, 148, 210, "A5", "generic-a5", ""},
    {kWhole, 297, 420, "A3", "generic-a3", ""},
};

void ExpectTable(const std::vector<WizardSize>& sizes, const Row* rows, size_t count) {
    // The assertion leaves this helper before the loop when the counts differ, so neither the
    // vector nor the row array is read past its end.
    ASSERT_EQ(sizes.size(), count);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const WizardSize& s = sizes[i];
        EXPECT_EQ(s.Group, rows[i].Group);
        EXPECT_EQ(s.W, rows[i].W);
        EXPECT_EQ(s.H, rows[i].H);
        EXPECT_EQ(s.Prefix, rows[i].Prefix);
        // A null pointer must become nullopt; building a std::string from it would be undefined
        // behaviour.
        EXPECT_EQ(s.SheetId, rows[i].SheetId ? std::optional<std::string>(rows[i].SheetId) : std::nullopt);
        EXPECT_EQ(s.Grid, rows[i].Grid);
        EXPECT_FALSE(s.Saved);
    }
}

TEST(NewLabelWizardTables, MatchTheSizeTablesRowByRowAndTheFilterKeepsThemWhole) {
    ExpectTable(BuiltInTables::DaduzSizes(), kRoll, std::size(kRoll));
    ExpectTable(BuiltInTables::SheetSizes(), kSheet, std::size(kSheet));
    // Catalogue returns the tables unfiltered, including sizes repeated under several groups.
    // Duplicates are dropped later, when groups are built.
    EXPECT_EQ(NewLabelWizard::Catalogue("roll"), BuiltInTables::DaduzSizes());
    EXPECT_EQ(NewLabelWizard::Catalogue("sheet"), BuiltInTables::SheetSizes());
}

TEST(NewLabelWizardTables, FavouriteKeysNameTheSize) {
    const std::vector<WizardSize>& roll = BuiltInTables::DaduzSizes();
    EXPECT_EQ(NewLabelWizard::FavKey("roll", roll[4]), "roll|size:58x40");
    EXPECT_EQ(NewLabelWizard::FavKey("roll", roll[1]), "roll|size:101.6x152.4");
    EXPECT_EQ(NewLabelWizard::FavKey("sheet", BuiltInTables::SheetSizes()[10]), "sheet|sheet:avery-6873");
    // The copy keeps its 58 × 40 dimensions, yet its key comes from the saved id: the id takes
    // precedence over the size, so two saved sizes of equal dimensions stay separate favourites.
    WizardSize own = roll[4];
    own.Saved = Parse(R"({"id":"0c1d2e3f-0000-4000-8000-000000000001"})");
    EXPECT_EQ(NewLabelWizard::FavKey("roll", own), "roll|own:0c1d2e3f-0000-4000-8000-000000000001");
    // Unlike the favourite key, this one starts with the group. The last two fields are empty for
    // a plain roll size.
    EXPECT_EQ(NewLabelWizard::Key(roll[1]), "Отправления|101.6|152.4||");
    // Both entries are 58 × 40 and differ just by group, so selection and turning can tell them
    // apart.
    EXPECT_NE(NewLabelWizard::Key(roll[4]), NewLabelWizard::Key(roll[12]));
}

// ---- texts -----------------------------------------------------------------------------------

TEST(NewLabelWizardTexts, LengthsInTheUnitAndTypedNumbers) {
    // Millimetres round to one decimal, while centimetres need two so as not to lose the same
    // precision: 63.5 mm is 6,35 cm.
    EXPECT_EQ(WizardUnits("cm").N(63.5), "6,35");
    EXPECT_EQ(WizardUnits("mm").N(15.15), "15,2");
    EXPECT_EQ(WizardUnits("mm").Dimensions(58, 40), "58 × 40 мм");
    EXPECT_EQ(WizardUnits("in").Dimensions(101.6, 152.4), "4 × 6″");
    struct Case {
        const char* Text;
        std::optional<double> Mm;
    };
    // Surrounding spaces and a trailing comma are accepted. Zero, signs, exponents, hex, inner
    // spaces and a second separator are refused, so a strtod-style parser alone would let too much
    // through.
    const Case cases[] = {{"58", 58},         {" 58,5 ", 58.5},  {"5,", 5},
                          {"0", std::nullopt}, {"1e3", std::nullopt}, {"-5", std::nullopt},
                          {"1 000", std::nullopt}, {"0x10", std::nullopt}, {"NaN", std::nullopt},
                          {"", std::nullopt},  {"1.2.3", std::nullopt}, {",", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(WizardUnits("mm").Parse(c.Text), c.Mm) << c.Text;
    // Parse returns millimetres whatever the unit: 0,5 cm becomes 5.
    EXPECT_EQ(WizardUnits("cm").Parse("0,5"), 5.0);
    // Parse and Fits are separate steps. Fits takes the optional result directly, so an unreadable
    // text and a number out of range both end as false; 200 nines must end there too, without an
    // error.
    EXPECT_FALSE(WizardUnits::Fits(WizardUnits("mm").Parse(std::string(200, '9'))));
    EXPECT_FALSE(WizardUnits::Fits(WizardUnits("mm").Parse("4,9")));
    // The upper limit of 1000 mm is itself allowed.
    EXPECT_TRUE(WizardUnits::Fits(WizardUnits("mm").Parse("1000")));
}

// ---- favourites file -------------------------------------------------------------------------

class SizeFavoritesTest : public TemplatesTest {
  protected:
    fs::path File() const { return profile_ / SizeFavorites::kFile; }
};

// A file that cannot be accepted as a whole yields nothing, not its readable part, and Save then
// leaves it alone. This protects the contents of a damaged file, or of one with another version
// number, from being replaced by a fresh list.
TEST_F(SizeFavoritesTest, RefusedFilesGiveNoFavouritesAndStayUntouched) {
    std::string many = R"({"version":1,"keys":[)";
    // 4097 distinct keys come to less than 80 KB, well under the size tried in the last case, so
    // it is the number of keys that gets this file refused.
    for (int i = 0; i < 4097; ++i)
        many += std::string(i ? "," : "") + "\"roll|size:" + std::to_string(i) + "x1\"";
    many += "]}";
    const std::string cases[] = {
        R"({"version":2,"keys":[]})",
        R"({"version":1,"keys":["roll|size:58x40"],"extra":1})",
        many,
        R"({"version":1,"keys":["roll|size:58x40",5]})",
        R"({"version":1.5,"keys":[]})",
        "{damaged",
        std::string(262'145, ' '),
    };
    for (const std::string& bytes : cases) {
        Put(File(), bytes);
        EXPECT_TRUE(SizeFavorites::Read(profile_.string(), Library()).empty()) << bytes.substr(0, 40);
        SizeFavorites::Save(profile_.string(), {"roll|size:58x40"});
        // Compared byte for byte after the Save; an unchanged key list alone would not show that
        // the file had been rewritten.
        EXPECT_EQ(Slurp(File()), bytes) << bytes.substr(0, 40);
    }
}

// Save and Read must look at what kind of file stands at the path before using it. The link points
// to a perfectly valid list, so the content gives no reason to refuse it.
TEST_F(SizeFavoritesTest, LinksAndFifosAreRefusedAndNeverWrittenThrough) {
    const fs::path target = profile_ / "elsewhere.json";
    Put(target, R"({"version":1,"keys":["roll|size:58x40"]})");
    fs::create_symlink(target, File());
    EXPECT_TRUE(SizeFavorites::Read(profile_.string(), Library()).empty());
    SizeFavorites::Save(profile_.string(), {"sheet|sheet:avery-6873"});
    EXPECT_EQ(Slurp(target), R"({"version":1,"keys":["roll|size:58x40"]})");
    // Replacing the link with a regular file would also keep the target intact, so the link itself
    // is checked as well.
    EXPECT_TRUE(fs::is_symlink(File()));
    // Removes the link, not its target, and frees the name for mkfifo, which fails if the path
    // exists.
    fs::remove(File());
    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    // A plain blocking open of a FIFO waits for a writer, and there is none here. If Read opened
    // it that way, the test would hang instead of failing.
    EXPECT_TRUE(SizeFavorites::Read(profile_.string(), Library()).empty());
    SizeFavorites::Save(profile_.string(), {"sheet|sheet:avery-6873"});
    EXPECT_TRUE(fs::is_fifo(File()));
}

TEST_F(SizeFavoritesTest, KeysAreWrittenSortedAndReadBack) {
    SizeFavorites::Save(profile_.string(), {"sheet|sheet:avery-6873", "roll|size:75x120", "roll|size:58x40"});
    // The keys go in unsorted and come out in byte order with no spaces or final newline, so the
    // same favourites give the same file.
    EXPECT_EQ(Slurp(File()),
              R"({"version":1,"keys":["roll|size:58x40","roll|size:75x120","sheet|sheet:avery-6873"]})");
    EXPECT_EQ(SizeFavorites::Read(profile_.string(), Library()),
              (std::set<std::string>{"roll|size:58x40", "roll|size:75x120", "sheet|sheet:avery-6873"}));
}

// Without a favourites file, Read converts the library's favourite templates to size keys and
// writes them down. A roll template becomes its dimensions, a built-in sheet its sheet id, and a
// user's own template its id.
TEST_F(SizeFavoritesTest, FirstOpeningSeedsFromTheTemplateFavourites) {
    Library().ToggleFavorite("thermal-58x40");
    Library().ToggleFavorite("avery-6873");
    JsonValue own = OwnThermal("Своя", false);
    Library().Put(own, nullptr);
    Library().ToggleFavorite(ValueRules::S(own, "id"));
    const std::set<std::string> seeded = SizeFavorites::Read(profile_.string(), Library());
    EXPECT_EQ(seeded, (std::set<std::string>{"roll|own:" + ValueRules::S(own, "id"),
                                             "roll|size:58x40", "sheet|sheet:avery-6873"}));
    // Read itself creates the file. Without it the next call would seed again and follow the
    // library.
    ASSERT_TRUE(fs::exists(File()));
    // From then on the two sets live apart.
    Library().ToggleFavorite("thermal-58x40");
    // The second toggle removes the thermal template from the library's favourites, yet the stored
    // key stays.
    EXPECT_EQ(SizeFavorites::Read(profile_.string(), Library()), seeded);
}

// ---- groups and templates --------------------------------------------------------------------

class WizardChoiceTest : public TemplatesTest {
  protected:
    // Starts a state the way opening the wizard does: the media is set first, then the usual size
    // is chosen from its catalogue, 58 × 40 for both media.
    WizardState Opened(const std::string& media = "roll") {
        WizardState state;
        state.Media = media;
        NewLabelWizard::ChooseUsual(state, NewLabelWizard::Catalogue(media));
        return state;
    }
    // Passes an empty favourites set, so the groups depend just on the catalogue and the library's
    // own sizes.
    std::vector<SizeGroup> Groups(const WizardState& state) {
        return NewLabelWizard::Groups(state, NewLabelWizard::Catalogue(state.Media),
                                      NewLabelWizard::Mine(Library().All(), state.Media), {});
    }
    // The pointer refers into the given vector, so the vector must outlive it; null means there is
    // no such group.
    static const SizeGroup* Find(const std::vector<SizeGroup>& groups, const std::string& id) {
        for (const SizeGroup& g : groups)
            if (g.Id == id)
                return &g;
        return nullptr;
    }
    // ASSERT_TRUE needs a void function, so a missing template is reported with EXPECT_TRUE and an
    // empty value is returned in its place.
    JsonValue Make(const WizardState& state) {
        std::optional<JsonValue> t = NewLabelWizard::Template(state, Library().Builtins());
        EXPECT_TRUE(t);
        return t ? *t : JsonValue();
    }
    static double Mm(const JsonValue& t, const char* key) {
        return ValueRules::N(*NewLabelWizard::Daduz(t), key);
    }
};

TEST_F(WizardChoiceTest, GroupsDropDuplicatesAndTheSmallGroupsAndKeepOwnSizes) {
    WizardState state = Opened();
    const std::vector<SizeGroup> groups = Groups(state);
    std::vector<std::string> ids;
    for (const SizeGroup& g : groups)
        ids.push_back(g.Id);
    // «Товарные», «Небольшие» and «Крупные» get no group of their own, but their sizes remain
    // under "all". Favourites and own sizes are listed even when empty.
    EXPECT_EQ(ids, (std::vector<std::string>{"all", "favorites", "Отправления", "Маркетплейсы", "mine"}));
    // 25 sizes less the four that repeat 58 × 40, 75 × 120, 100 × 150 and 43 × 25.
    EXPECT_EQ(Find(groups, "all")->Sizes.size(), 21u);
    // The chosen entry may belong to a group that is not listed, so code must not look its group
    // up in the list and expect to find it.
    ASSERT_TRUE(state.Selected);
    EXPECT_EQ(state.Selected->Group, "Товарные");
    // Moves from entry 4 to entry 12: same dimensions, but the selection must be the entry of the
    // chosen group.
    NewLabelWizard::ChooseGroup(state, "Маркетплейсы", groups);
    EXPECT_EQ(*state.Selected, BuiltInTables::DaduzSizes()[12]);
    // The custom form and a selected size exclude each other, so the selection is cleared as the
    // form opens.
    NewLabelWizard::ChooseGroup(state, "custom", groups);
    EXPECT_FALSE(state.Selected);
    EXPECT_TRUE(state.FormOpen);
}

TEST_F(WizardChoiceTest, TurnedAndNamedSizes) {
    WizardState state = Opened();
    // Turning is remembered per size key, not as one switch for the wizard. Template then swaps
    // the sides, 58 × 40 to 40 × 58.
    state.Turned.insert(NewLabelWizard::Key(*state.Selected));
    JsonValue t = Make(state);
    EXPECT_EQ(Mm(t, "widthMM"), 40);
    EXPECT_EQ(Mm(t, "heightMM"), 58);
    EXPECT_EQ(ValueRules::S(t, "name"), "40 × 58 мм");
    // A template made for a new label has no kind; SavedCopy adds "format" when the size is kept.
    EXPECT_FALSE(t.Contains("kind"));
    const std::vector<WizardFact> facts = NewLabelWizard::Facts(state, t);
    // The tape is still 58 mm wide although the label is now 40 mm wide, so the fact reports the
    // tape width and the rotation at printing.
    EXPECT_EQ(facts[1].Caption, "На ленте");
    EXPECT_EQ(facts[1].Value, "ширина 58 мм — с поворотом при печати");
    EXPECT_EQ(facts[0].Value, "1,5 мм");

    // The turned set still holds the key of 58 × 40. It must not affect this size, whose name
    // below keeps 101,6 before 152,4.
    state.Selected = BuiltInTables::DaduzSizes()[1];
    state.Units = "in";
    EXPECT_EQ(NewLabelWizard::Name(state, *state.Selected), "4 × 6″");
    state.Units = "mm";
    EXPECT_EQ(ValueRules::S(Make(state), "name"), "101,6 × 152,4 мм");
    EXPECT_EQ(NewLabelWizard::RowText(state, *state.Selected), "101,6 × 152,4 мм");

    WizardState form = Opened();
    NewLabelWizard::ChooseGroup(form, "custom", {});
    // The shape is set directly, bypassing ChooseShape, so the height is still 50 when the
    // template is made. Template has to use the width for a circle by itself.
    form.Shape = "circle";
    form.Width = 30;
    form.Height = 50;
    t = Make(form);
    EXPECT_EQ(Mm(t, "heightMM"), 30);
    EXPECT_EQ(ValueRules::S(*NewLabelWizard::Daduz(t), "shape"), "circle");
    EXPECT_EQ(ValueRules::S(t, "name"), "30 × 30 мм");
}

// The selected size is linked to its sheet by id. The grid from that sheet ends up in the label's
// own columns and rows as well, and in the template's name.
TEST_F(WizardChoiceTest, SheetSizesTakeTheirBuiltInSheet) {
    WizardState state = Opened("sheet");
    ASSERT_TRUE(state.Selected);
    EXPECT_EQ(state.Selected->SheetId, "generic-58x40");
    JsonValue t = Make(state);
    EXPECT_EQ(ValueRules::S(t, "name"), "58 × 40 мм · 3 × 7");
    EXPECT_EQ(ValueRules::N(*NewLabelWizard::Daduz(t), "columns"), 3);
    EXPECT_EQ(ValueRules::N(*NewLabelWizard::Daduz(t), "rows"), 7);
    EXPECT_EQ(NewLabelWizard::Facts(state, t)[1].Value, "этикетки 3 × 7");
    // Entry 17 is A4 as one label, which is described as a whole sheet and not as a 1 × 1 grid.
    state.Selected = BuiltInTables::SheetSizes()[17];
    EXPECT_EQ(NewLabelWizard::Facts(state, Make(state))[1].Value, "целый лист");
}

TEST_F(WizardChoiceTest, EveryTemplateDocumentIsTitledAsTheTemplateIsNamed) {
    // The built-in a size is copied from must not lend the document its own title.
    WizardState form = Opened();
    // An empty group list is enough for "custom", since the form takes no size from a group.
    NewLabelWizard::ChooseGroup(form, "custom", {});
    form.Width = 62;
    form.Height = 38;
    const JsonValue custom = Make(form);
    EXPECT_EQ(ValueRules::S(custom, "name"), "62 × 38 мм");
    EXPECT_EQ(ValueRules::S(*custom.Find("document"), "title"), "62 × 38 мм");
    // From here the save name wins over the dimensions, in the document's title as well as in the
    // template's name.
    form.SaveName = "Коробка";
    const JsonValue saved = NewLabelWizard::SavedCopy(form, custom);
    EXPECT_EQ(ValueRules::S(*saved.Find("document"), "title"), "Коробка");
    // LoadSaved must come before EditedCopy: it fills the form from the saved size and makes that
    // size the one being edited. The new name is set afterwards.
    NewLabelWizard::LoadSaved(form, saved);
    form.SaveName = "Коробка 2";
    EXPECT_EQ(ValueRules::S(*NewLabelWizard::EditedCopy(form, Make(form)).Find("document"), "title"),
              "Коробка 2");

    WizardState turned = Opened();
    turned.Turned.insert(NewLabelWizard::Key(*turned.Selected));
    EXPECT_EQ(ValueRules::S(*Make(turned).Find("document"), "title"), "40 × 58 мм");
    WizardState sheet = Opened("sheet");
    NewLabelWizard::ChooseGroup(sheet, "custom", {});
    EXPECT_EQ(ValueRules::S(*Make(sheet).Find("document"), "title"), "63,5 × 38,1 мм · 3 × 7");
}

TEST_F(WizardChoiceTest, ACircleIsAsHighAsWideAndNoRoundShapeListsCorners) {
    WizardState form = Opened();
    NewLabelWizard::ChooseGroup(form, "custom", {});
    // Choosing the shape copies the width into the height at once, 58 × 40 to 58 × 58.
    NewLabelWizard::ChooseShape(form, "circle");
    EXPECT_EQ(form.Height, 58);
    // The "40" passed in is the text the field would otherwise show; for a circle the width's text
    // replaces it.
    EXPECT_EQ(NewLabelWizard::FieldText(form, "custom.height", "40"), "58");
    // Equal sides count as portrait.
    EXPECT_EQ(NewLabelWizard::Direction(form.Width, form.Height), "portrait");
    // Whatever the height field held, the check takes the width for it.
    EXPECT_TRUE(NewLabelWizard::CheckThermal(form, "60", "40", "1,5").Ok());
    EXPECT_EQ(form.Height, 60);
    // With a height of 60 the limit is 30. Had the typed 40 been used, it would be 20. The refusal
    // also leaves the radius of 1,5 accepted just before, which the cases below rely on.
    EXPECT_EQ(NewLabelWizard::CheckThermal(form, "60", "40", "31").Message,
              "Скругление — не больше 30 мм (половина меньшей стороны)");

    struct Case {
        const char* Shape;
        const char* Corners;
    };
    const Case cases[] = {
        {"roundedRectangle", "1,5 мм"}, {"ellipse", "нет"}, {"circle", "нет"}, {"", "1,5 мм"}};
    // An empty shape behaves as a rounded rectangle.
    for (const Case& c : cases) {
        WizardState state = form;
        state.Shape = c.Shape;
        const JsonValue t = Make(state);
        EXPECT_EQ(NewLabelWizard::Facts(state, t)[0].Value, c.Corners) << c.Shape;
        // The label keeps its radius for a later change back to a rectangle.
        EXPECT_EQ(Mm(t, "cornerRadiusMM"), 1.5) << c.Shape;
    }
}

// Typed holds raw texts that differ from what the state would show, so a half-typed number is not
// replaced under the cursor. Remember takes the typed text and then the shown one, and forgets the
// entry when they match.
TEST_F(WizardChoiceTest, TypedTextsAreKeptUntilTheyShowTheValueAgain) {
    WizardState state;
    EXPECT_EQ(NewLabelWizard::FieldText(state, "radius", "1,5"), "1,5");
    // "6" then "60": the state may hold 6, the field shows what was typed.
    NewLabelWizard::Remember(state, "radius", "6", "1,5");
    NewLabelWizard::Remember(state, "radius", "60", "1,5");
    EXPECT_EQ(NewLabelWizard::FieldText(state, "radius", "6"), "60");
    EXPECT_TRUE(NewLabelWizard::HasTyped(state, "radius"));
    NewLabelWizard::Remember(state, "radius", "6", "6");
    EXPECT_FALSE(NewLabelWizard::HasTyped(state, "radius"));

    // A circle's height mirrors the width, typed or not, and is never typed itself.
    NewLabelWizard::Remember(state, "custom.height", "35", "40");
    // The stored "35" is dropped with the switch; otherwise it would hide the mirrored width and
    // come back later.
    NewLabelWizard::ChooseShape(state, "circle");
    EXPECT_FALSE(state.Typed.count("custom.height"));
    NewLabelWizard::Remember(state, "custom.width", "7x", "58");
    // Ignored, because a circle's height has no text of its own. The field then shows "7x", the
    // unreadable width text, and counts as typed because the width is.
    NewLabelWizard::Remember(state, "custom.height", "7", "58");
    EXPECT_EQ(NewLabelWizard::FieldText(state, "custom.height", "58"), "7x");
    EXPECT_TRUE(NewLabelWizard::HasTyped(state, "custom.height"));

    // Turning the form's size turns what was typed with it.
    state.Shape = "roundedRectangle";
    state.FormOpen = true;
    state.Width = 58;
    state.Height = 40;
    state.Typed = {{"custom.width", "62"}};
    // The typed 62 has to move from width to height with the value it belongs to. Left in place,
    // it would override the turned width.
    ASSERT_TRUE(NewLabelWizard::Orient(state, "portrait", Library().Builtins()));
    EXPECT_EQ(state.Typed, (std::map<std::string, std::string>{{"custom.height", "62"}}));

    // A saved size loaded for editing shows its own values.
    state.Typed = {{"radius", "60"}};
    // Leftover texts take precedence over the state, so without clearing them the field would show
    // radius 60 for the loaded size.
    NewLabelWizard::LoadSaved(state, Parse(R"({"name":"К","document":{"daduz":{"widthMM":30,"heightMM":30,"shape":"circle"}}})"));
    EXPECT_TRUE(state.Typed.empty());
    EXPECT_EQ(state.Shape, "circle");
}

// ---- checks ----------------------------------------------------------------------------------

TEST_F(WizardChoiceTest, ThermalCheckMessages) {
    struct Case {
        const char* Unit;
        const char* W;
        const char* H;
        const char* R;
        const char* Message;
        const char* Field;
    };
    // Fields are checked in the order width, height, radius, and the first failure is reported
    // with the key of its field. Limits are worded in the current unit: 0,4 cm is 4 mm, below the
    // 5 mm minimum. A radius of exactly half the smaller side passes, and so does zero, which is
    // refused for a length.
    const Case cases[] = {
        {"cm", "0,4", "4", "0", "Ширина — число от 0,5 до 100 см", "custom.width"},
        {"mm", "4,9", "40", "0", "Ширина — число от 5 до 1000 мм", "custom.width"},
        {"mm", "58", "1e3", "0", "Высота — число от 5 до 1000 мм", "custom.height"},
        {"mm", "58", "40", "", "Скругление — число, 0 или больше", "radius"},
        {"mm", "58", "40", "NaN", "Скругление — число, 0 или больше", "radius"},
        {"mm", "58", "40", "-1", "Скругление — число, 0 или больше", "radius"},
        {"mm", "58", "40", "21", "Скругление — не больше 20 мм (половина меньшей стороны)", "radius"},
        {"mm", "58", "40", "20", "", ""},
        {"mm", "58", "40", "0", "", ""},
        {"mm", "58", "40", "0,0", "", ""},
        {"mm", "58", "40", "0.00", "", ""},
    };
    for (const Case& c : cases) {
        WizardState state;
        state.Units = c.Unit;
        const WizardCheck check = NewLabelWizard::CheckThermal(state, c.W, c.H, c.R);
        EXPECT_EQ(check.Message, c.Message) << c.W << " " << c.H << " " << c.R;
        EXPECT_EQ(check.Field, c.Field);
        // An accepted check writes the values to the state; a refused one must leave it as it was.
        // The default width of 58 proves this in the two cases that type another width.
        if (check.Ok())
            EXPECT_EQ(state.Radius, std::stod(TextForms::ReplaceAll(c.R, ",", ".")));
        else
            EXPECT_EQ(state.Width, 58);
    }
}

TEST_F(WizardChoiceTest, SheetFormDefaultsAndRefusals) {
    WizardState state;
    state.Media = "sheet";
    state.FormOpen = true;
    const std::vector<JsonValue> builtins = Library().Builtins();
    // SheetTexts gives the fields as they are displayed, rounded. Checking them unchanged must not
    // feed the rounding back into the state.
    std::vector<NewLabelWizard::SheetText> texts = NewLabelWizard::SheetTexts(state);
    EXPECT_TRUE(NewLabelWizard::CheckSheet(state, texts, builtins).Ok());
    EXPECT_EQ(state.Sheet.MarginTop, 15.15);  // shown as 15,2, kept exact
    const std::optional<JsonValue> t = NewLabelWizard::Template(state, builtins);
    ASSERT_TRUE(t);
    const JsonValue& sheet = *t->Find("sheet");
    // Right and bottom margins are derived, not typed. Down the page, 297 − 7 × 38.1 − 15.15
    // leaves 15.15; with a top margin read back as 15.2 it would be 15.1. Across, 210 − 3 × 63.5
    // leaves 19.5 in total.
    EXPECT_EQ(ValueRules::N(sheet, "marginRightMM"), 9.75);
    EXPECT_EQ(ValueRules::N(sheet, "marginBottomMM"), 15.15);
    EXPECT_EQ(ValueRules::S(sheet, "format"), "A4");
    EXPECT_EQ(ValueRules::S(*t, "name"), "63,5 × 38,1 мм · 3 × 7");
    EXPECT_EQ(ValueRules::N(*NewLabelWizard::Daduz(*t), "marginRightMM"), 9.75);

    // Changes one field of a valid form and checks it on a copy of the state, so the cases do not
    // influence each other.
    auto with = [&](const std::string& key, const std::string& text) {
        std::vector<NewLabelWizard::SheetText> changed = NewLabelWizard::SheetTexts(state);
        for (NewLabelWizard::SheetText& f : changed)
            if (f.Key == key)
                f.Text = text;
        WizardState copy = state;
        return NewLabelWizard::CheckSheet(copy, changed, builtins);
    };
    EXPECT_EQ(with("columns", "0").Message, "Колонок — целое число от 1 до 100");
    EXPECT_EQ(with("columns", "101").Field, "columns");
    EXPECT_EQ(with("page.width", "0").Message, "Ширина листа — число больше 0");
    EXPECT_EQ(with("gap.x", "-1").Message, "Между колонками — число, 0 или больше");
    EXPECT_TRUE(with("gap.x", "0,0").Ok());
    EXPECT_EQ(with("cell.width", "1001").Message, "Ширина этикетки — число больше 0");

    // Both values are valid alone, but 8 × 30 = 240 mm exceeds the 210 mm page. Fit is thus a
    // separate check on the whole grid.
    WizardState eight = state;
    eight.Sheet.Columns = 8;
    eight.Sheet.CellWidth = 30;
    texts = NewLabelWizard::SheetTexts(eight);
    EXPECT_EQ(NewLabelWizard::CheckSheet(eight, texts, builtins).Message, "Этикетки не помещаются на листе — уменьшите их, поля или интервалы");
}

// ---- saved sizes and categories --------------------------------------------------------------

TEST_F(WizardChoiceTest, SavedSizesKeepTheirNameCategoryAndType) {
    WizardState state = Opened();
    NewLabelWizard::ChooseGroup(state, "custom", {});
    // Outer spaces are trimmed, and the label inside the document gets the name too.
    state.SaveName = "  Мини ";
    JsonValue saved = NewLabelWizard::SavedCopy(state, Make(state));
    EXPECT_EQ(ValueRules::S(saved, "name"), "Мини");
    EXPECT_EQ(ValueRules::S(*NewLabelWizard::Daduz(saved), "name"), "Мини");
    EXPECT_EQ(ValueRules::S(saved, "kind"), "format");
    // With no category chosen the key is left out altogether, not stored as an empty array. A roll
    // size likewise carries no sheet.
    EXPECT_FALSE(saved.Contains("categoryIDs"));
    EXPECT_FALSE(saved.Contains("sheet"));
    Library().Put(saved, nullptr);
    const std::vector<WizardSize> mine = NewLabelWizard::Mine(Library().All(), "roll");
    ASSERT_EQ(mine.size(), 1u);
    // Own sizes are filtered by media, so a roll size does not turn up among the sheets.
    EXPECT_TRUE(NewLabelWizard::Mine(Library().All(), "sheet").empty());

    NewLabelWizard::LoadSaved(state, *mine[0].Saved);
    EXPECT_EQ(state.Group, "custom");
    // An empty name while editing means keep the old one. The id must stay as well, so that
    // storing the result replaces the saved size and adds no second one.
    state.SaveName = "";
    state.Category = "0c1d2e3f-0000-4000-8000-000000000009";
    JsonValue edited = NewLabelWizard::EditedCopy(state, Make(state));
    EXPECT_EQ(ValueRules::S(edited, "id"), ValueRules::S(saved, "id"));
    EXPECT_EQ(ValueRules::S(edited, "name"), "Мини");
    EXPECT_EQ(edited.Find("categoryIDs")->Size(), 1u);
}

TEST(NewLabelWizardCategories, TogglesQuestionsAndNames) {
    const JsonValue saved = Parse(R"({"categoryIDs":["a","b","c"]})");
    JsonValue once = saved;
    once.Set("categoryIDs", NewLabelWizard::ToggledCategories(saved, "a"));
    EXPECT_FALSE(NewLabelWizard::In(once, "a"));
    once.Set("categoryIDs", NewLabelWizard::ToggledCategories(once, "a"));
    // Switching a category off and on again appends it, so [a, b, c] becomes [b, c, a]; the order
    // of the ids is not preserved.
    EXPECT_EQ(*once.Find("categoryIDs"), Parse(R"(["b","c","a"])"));
    // The count selects the Russian plural form, «шаблона» for 3. With 0 the second sentence is
    // dropped.
    EXPECT_EQ(NewLabelWizard::DeleteCategoryText("Коробки", 3),
              "Удалить категорию «Коробки»?\nВ ней 3 шаблона. Шаблоны останутся в «Мои шаблоны».");
    EXPECT_EQ(NewLabelWizard::DeleteCategoryText("Коробки", 0), "Удалить категорию «Коробки»?");
    // 120 letters of two bytes each in UTF-8 give 240 bytes, so the limit must count characters.
    std::string name;
    for (int i = 0; i < 120; ++i)
        name += "ж";
    // Trimming comes before measuring: the text is 122 characters with its spaces and still
    // accepted. One letter more throws, while a blank name gives nullopt and no error.
    EXPECT_EQ(NewLabelWizard::CategoryName(" " + name + " "), name);
    EXPECT_EQ(ErrorOf([&] { NewLabelWizard::CategoryName(name + "ж"); }),
              "Название категории слишком длинное");
    EXPECT_EQ(NewLabelWizard::CategoryName("   "), std::nullopt);
}

// ---- printers --------------------------------------------------------------------------------

TEST(WizardPrintersOrder, LabelPrintersFirstTheBoundOneInFront) {
    using Q = WizardPrinters::Queue;
    std::vector<WizardPrinter> list;
    for (const Q& q : {Q{"office", "Офис", true, 600, "office", 210, false},
                       Q{"tspl", "TSPL", false, 203, "label", 104, false},
                       Q{"raw", "Raw", false, std::nullopt, "", 0, true},
                       Q{"plain", "Plain", false, std::nullopt, "", 0, false}})
        list.push_back(WizardPrinters::Describe(q));
    // This queue reports no kind and a width of 0, but its last flag alone makes it a label
    // printer, with 108 mm assumed. The plain queue lacks the flag and falls back to 210.
    EXPECT_EQ(list[2].MaxWidthMm, 108);
    EXPECT_EQ(list[2].Detail, "Принтер этикеток · этикетки");
    EXPECT_EQ(list[0].Detail, "Обычный принтер · листы");
    EXPECT_EQ(list[3].Detail, "Принтер");
    EXPECT_EQ(list[3].MaxWidthMm, 210);
    // The bound printer goes ahead of the other label printer even though it was listed later.
    // Printers not known to be for labels follow.
    WizardPrinters::Order(list, std::string("raw"));
    std::vector<std::string> ids;
    for (const WizardPrinter& p : list)
        ids.push_back(p.Id);
    EXPECT_EQ(ids, (std::vector<std::string>{"raw", "tspl", "office", "plain"}));
    EXPECT_EQ(WizardPrinters::NoPrinter().Name, "Без принтера");
}

// ---- previews --------------------------------------------------------------------------------

TEST(WizardPreviewsGeometry, ScalesMinimaAndEmptyAreas) {
    // Scale is 44 / 20 = 2.2, so the box is 22 × 44. The stored sides are 1 px less, and X is (48
    // − 22) / 2 + 0.5 = 13.5.
    const WizardPreviews::Box thumb = WizardPreviews::Thumb(48, 48, 10, 20, 44);
    EXPECT_DOUBLE_EQ(thumb.W + 1, 22);
    EXPECT_DOUBLE_EQ(thumb.H + 1, 44);
    EXPECT_DOUBLE_EQ(thumb.X, 13.5);
    // At 0.44 px per mm the width would be 0.44 px, so a minimum of 8 px applies and the
    // proportions are given up.
    const WizardPreviews::Box thin = WizardPreviews::Thumb(48, 48, 1, 100, 44);
    EXPECT_DOUBLE_EQ(thin.W + 1, 8);
    // The surroundings take 88 px of width and 68 px of height. With nothing left for the label
    // there is no preview, and callers must test the optional.
    EXPECT_FALSE(WizardPreviews::DaduzOf(88, 300, 58, 40, 1.5));
    EXPECT_FALSE(WizardPreviews::DaduzOf(300, 68, 58, 40, 1.5));
    // 488 − 88 and 468 − 68 leave 400 × 400 px, so 100 mm gives scale 4. A radius of 200 mm would
    // be 800 px, four times the 200 px that half the side allows.
    const auto label = WizardPreviews::DaduzOf(488, 468, 100, 100, 200);
    ASSERT_TRUE(label);
    EXPECT_DOUBLE_EQ(label->Scale, 4);
    EXPECT_DOUBLE_EQ(label->Radius, 200);  // clamped to half the side
    ASSERT_FALSE(label->Bars.empty());
    // The last bar must end within 0.31 of the width right of the centre, here 324 px from the
    // paper's left edge; the tiny addend absorbs rounding.
    EXPECT_LE(label->Bars.back().X + label->Bars.back().W, label->Paper.X + 200 + 0.31 * 400 + 1e-9);

    const JsonValue whole = Parse(
        R"({"pageWidthMM":210,"pageHeightMM":297,"columns":1,"rows":1,"cellWidthMM":210,"cellHeightMM":297})");
    // One cell that covers the page is drawn as bare paper, without a cell outline on top.
    const auto a4 = WizardPreviews::SheetOf(400, 500, whole, 0);
    ASSERT_TRUE(a4);
    EXPECT_TRUE(a4->Cells.empty());
    const JsonValue centred = Parse(
        R"({"pageWidthMM":100,"pageHeightMM":100,"columns":2,"rows":1,"cellWidthMM":40,"cellHeightMM":40,
            "horizontalGapMM":0,"verticalGapMM":0,"marginLeftMM":0,"marginTopMM":0,"automaticallyCentersGrid":true})");
    // The area left is 100 × 100 px, so the scale is 1. The grid is 80 × 40 mm, and centring gives
    // offsets of 10 and 30 in place of the zero margins stored in the sheet.
    const auto grid = WizardPreviews::SheetOf(188, 168, centred, 100);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->Cells.size(), 2u);
    EXPECT_DOUBLE_EQ(grid->Cells[0].X, grid->Paper.X + 10 + 0.5);
    EXPECT_DOUBLE_EQ(grid->Cells[0].Y, grid->Paper.Y + 30 + 0.5);
    // A radius of 100 is cut to 6, well below half the cell's side, which would be 20.
    EXPECT_DOUBLE_EQ(grid->CellRadius, 6);
    EXPECT_EQ(WizardPreviews::Mm(148.5), "148,5 мм");
    EXPECT_EQ(WizardPreviews::Mm(210), "210 мм");
}

// A template made from another (a built-in size turned or resized) is changed through its own
// label: the one it was copied from, which shares its parts until then, stays as it was.
TEST(NewLabelWizardLabel, ChangedThroughACopyLeavesTheTemplateItCameFrom) {
    const std::string text = R"({"name":"58 × 40","document":{"daduz":{"widthMM":58,"heightMM":40}}})";
    JsonValue builtin = JsonReader::Parse(text);
    builtin.Settle();  // as a library keeps its templates
    JsonValue copy = builtin;
    // The non-const overload must separate the path down to the label before handing out a
    // pointer. If it returned the shared part, the Set below would change the built-in template
    // too.
    JsonValue* daduz = NewLabelWizard::Daduz(copy);
    ASSERT_NE(daduz, nullptr);
    daduz->Set("widthMM", JsonValue::Integer(40));
    // The whole text is compared with a fresh parse, so a change anywhere in the source template
    // would show.
    EXPECT_EQ(JsonWriter::Compact(builtin), JsonWriter::Compact(JsonReader::Parse(text)));
    // as_const selects the reading overload, which also has to see the new width in the copy.
    EXPECT_EQ(ValueRules::N(*NewLabelWizard::Daduz(std::as_const(copy)), "widthMM"), 40);
}

}  // namespace
}  // namespace daduz::test
