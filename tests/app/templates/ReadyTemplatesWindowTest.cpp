// The ready templates window offscreen over a stand-in main window with a real profile: the
// stars, the search and the selection, the card menus, the categories and the pictures that
// arrive after the window has painted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTest>

#include <filesystem>
#include <memory>

#include "DialogProbes.h"
#include "app/templates/ReadyTemplatesWindow.h"
#include "authoring/BuiltInTables.h"
#include "core/json/ValueRules.h"
#include "core/storage/ManagedStore.h"
#include "templates/ReadyTemplates.h"
#include "templates/TemplateLibrary.h"
#include "templates/TemplatesTestSupport.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/CutTexts.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using test::DialogButton;
using test::DialogTexts;
using test::OpenMenu;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// The owner the window talks to: it lends the test's own builder and library and answers each
// question from the public fields below. A test sets those fields to steer the window and reads
// `asked` and `waiting` to see what the window wanted. Builder and library are held by reference,
// so both must outlive this object.
class StandInReady final : public IReadyTemplatesOwner {
  public:
    StandInReady(UiBuilder& builder, TemplateLibrary& library, const std::string& profile)
        : builder_(builder), library_(library), categories_(profile) {
        // The built-ins come from the application's own sample table, copied into the vector
        // BuildBuiltins takes. With an empty library they are the eight cards the tests count.
        const std::vector<SampleGoods>& table = BuiltInTables::SampleGoodsList();
        builtins_ = ReadyTemplates::BuildBuiltins({table.begin(), table.end()});
    }
    UiBuilder& ReadyBuilder() override { return builder_; }
    TemplateLibrary& Templates() override { return library_; }
    ReadyCategories& Categories() override { return categories_; }
    const std::vector<JsonValue>& ReadyBuiltins() override { return builtins_; }
    std::string MeasurementUnits() const override { return "mm"; }
    QSize MainSize() const override { return {1280, 800}; }
    bool LabelOpen() const override { return labelOpen; }
    // Answers in one of two ways: an id in `cached` gets a black picture at once, any other gets
    // nothing now and its callback is kept. The test calls that callback itself, so it decides
    // when, and whether, a picture arrives.
    std::optional<QImage> Thumbnail(const JsonValue& record,
                                    std::function<void(QImage)> arrived) override {
        const std::string id = ReadyTemplates::Id(record);
        if (cached.contains(id)) {
            QImage image(424, 340, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            return image;
        }
        // Entries are appended and not taken out again, so after a refill the same id can stand
        // here twice, the older callback first.
        waiting.emplace_back(id, std::move(arrived));
        return std::nullopt;
    }
    // The question is recorded before it is answered, so a cancelled choice is seen in `asked`
    // too. An empty `pick` is the cancelled answer.
    Task<std::optional<std::string>> PickSetting(
        UiWindow&, std::string title,
        std::vector<std::pair<std::string, std::string>> choices) override {
        asked.emplace_back(std::move(title), std::move(choices));
        co_return pick;
    }
    // Stores nothing: it just returns the id in `saved`. A test that sets one must have put that
    // record into the library itself.
    Task<std::optional<std::string>> SaveAsReadyTemplate(UiWindow&, std::optional<std::string>) override {
        co_return saved;
    }

    bool labelOpen = false;
    // The id "Сохранить как шаблон" answers with.
    std::optional<std::string> saved;

    // The setting choice answered with `pick`; each question asked.
    std::optional<std::string> pick;
    // One entry for each question: its title, then the choices as pairs of key and caption in the
    // order the window gave them.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> asked;

    // Ids whose picture is ready at once. The window asks while it fills its cards, so this has to
    // be set before it opens.
    std::set<std::string> cached;
    std::vector<std::pair<std::string, std::function<void(QImage)>>> waiting;

  private:
    UiBuilder& builder_;
    TemplateLibrary& library_;
    ReadyCategories categories_;
    std::vector<JsonValue> builtins_;
};

// The first CardPicture anywhere below the card. A null card gives null, so the result of CardOf
// can be passed in unchecked and asserted once.
CardPicture* PictureOf(QWidget* card) {
    if (card)
        for (QWidget* child : card->findChildren<QWidget*>())
            if (auto* picture = dynamic_cast<CardPicture*>(child))
                return picture;
    return nullptr;
}

// Each test gets a fresh profile in a temporary folder, and one library shared by the test and the
// window. The usual order is to put records, set up `owner_` if the defaults won't do, and then
// call Open.
class ReadyWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = folder_.path().toStdString();
        profile_ = test::MakeProfile(home_);
    }
    // Leaves no menu, dialog or window behind even when a test stopped at a failed assertion,
    // since Shown looks through all top-level widgets and would find a leftover in the next test.
    void TearDown() override {
        if (QMenu* menu = OpenMenu())
            menu->close();
        // A window may be waiting on a dialog, so each round cancels the dialog first, then closes
        // the window and lets the event loop finish both. Three rounds allow for one closing only
        // after the other has gone.
        for (int round = 0; round < 3; ++round) {
            if (UButton* cancel = DialogButton("Отмена"))
                cancel->click();
            if (ReadyTemplatesWindow* window = Shown())
                window->Close();
            Pump();
        }
        // The owner goes first because it holds a reference to the library.
        owner_.reset();
        library_.reset();
        test::DropProfile();
    }

    // Made on first use, after SetUp has set the profile path. Records put before Open and the
    // window's own changes go through this one object.
    TemplateLibrary& Library() {
        if (!library_)
            library_ = std::make_unique<TemplateLibrary>(profile_.string());
        return *library_;
    }

    // Finds the window by type among the visible top-level widgets, because Choose creates it
    // inside and hands out no pointer. Null means that none is shown.
    static ReadyTemplatesWindow* Shown() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* w = dynamic_cast<ReadyTemplatesWindow*>(top); w && w->isVisible())
                return w;
        return nullptr;
    }

    // Carries the task's answer into `out`, which tells three states apart: the outer optional is
    // empty while the window is still open, the inner one is empty when it closed without a
    // template, and otherwise it holds the id. The references must live until the task ends, so
    // callers pass members of the fixture.
    static Task<void> Choose(StandInReady& owner, UiWindow& over,
                             std::optional<std::optional<std::string>>& out) {
        Task<std::optional<std::string>> run = ReadyTemplatesWindow::Choose(owner, over);
        out = co_await std::move(run);
    }

    // An owner the test has already made is kept, so its fields are in force from the window's
    // first fill. Returns null, with a failure recorded, when no window shows within five seconds;
    // callers assert on that.
    ReadyTemplatesWindow* Open() {
        if (!owner_)
            owner_ = std::make_unique<StandInReady>(w_.builder, Library(), profile_.string());
        result_.reset();
        Start(Choose(*owner_, w_.owner, result_));
        ReadyTemplatesWindow* window = nullptr;
        // The predicate stores the window as it looks for it, so the pointer is set as soon as the
        // wait succeeds. The Pump after it lets the first layout and paint settle.
        EXPECT_TRUE(PumpUntil([&] { return (window = Shown()) != nullptr; }, 5000));
        Pump();
        return window;
    }

    // Gives the record a known id so that a test can find its card. The record is returned as it
    // was put, to be handed back as the previous version in a later Put.
    JsonValue PutOwn(const std::string& name, const std::string& id) {
        JsonValue record = test::OwnThermal(name, true);
        record.Set("id", JsonValue::String(id));
        Library().Put(record, nullptr);
        return record;
    }

    // Returns "none" when the section has no row at all, which differs from a row that is there
    // and counts "0".
    std::string Count(ReadyTemplatesWindow& window, const std::string& key) {
        for (const ReadyTemplatesWindow::RowText& row : window.SectionRows())
            if (row.Key == key)
                return row.Count;
        return "none";
    }

    QTemporaryDir folder_;
    std::string home_;
    fs::path profile_;
    Windows w_;
    // The library and the owner are declared after `w_`, so they are destroyed before the builder
    // the owner refers to.
    std::unique_ptr<TemplateLibrary> library_;
    std::unique_ptr<StandInReady> owner_;
    std::optional<std::optional<std::string>> result_;
};

// `kTag` is the id of one of the built-ins, there without any Put; `kMine` is the id the tests
// give to a record of their own.
constexpr const char* kTag = "6c1f3a52-0e4b-4f55-9b1a-1a0c5e900008";
constexpr const char* kMine = "0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a70";

TEST_F(ReadyWindowTest, AStarPressIsSavedAndTheCardJoinsTheFavourites) {
    ReadyTemplatesWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ShownRecords().size(), 8u);
    EXPECT_EQ(Count(*window, "favorites"), "0");
    StarToggle* star = window->StarOf(kTag);
    ASSERT_NE(star, nullptr);
    EXPECT_FALSE(star->On());
    EXPECT_EQ(star->toolTip().toStdString(), "В избранное");
    QTest::mouseClick(star, Qt::LeftButton);
    Pump();
    // The press must reach the file in the profile, not just the star on the screen.
    EXPECT_NE(test::Slurp(profile_ / TemplateLibrary::kFavoritesFile).find(kTag), std::string::npos);
    EXPECT_EQ(Count(*window, "favorites"), "1");
    // The star is looked up again instead of using the earlier pointer, so the check holds even if
    // the press rebuilt the cards.
    ASSERT_NE(window->StarOf(kTag), nullptr);
    EXPECT_TRUE(window->StarOf(kTag)->On());
    EXPECT_EQ(window->StarOf(kTag)->toolTip().toStdString(), "Убрать из избранного");
    window->ChooseSection("favorites");
    ASSERT_EQ(window->ShownRecords().size(), 1u);
    EXPECT_EQ(ReadyTemplates::Id(window->ShownRecords()[0]), kTag);
}

TEST_F(ReadyWindowTest, TheKindButtonAsksForTheKindAndNarrowsTheCardsAndCounts) {
    // An own label laid several to a sheet beside an own roll label and the eight built-ins.
    PutOwn("Свой рулон", kMine);
    JsonValue sheet = test::OwnThermal("Свой лист", true, 63.5, 38.1);
    sheet.Set("id", JsonValue::String("0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a71"));
    // Find gives a pointer into the record, so the columns and rows are changed in place and have
    // to be set before the record is put. Three by seven makes it a sheet; the roll label above
    // keeps what OwnThermal gave it.
    JsonValue& daduz = *sheet.Find("document")->Find("daduz");
    daduz.Set("columns", JsonValue::Integer(3));
    daduz.Set("rows", JsonValue::Integer(7));
    Library().Put(sheet, nullptr);

    // Made here rather than in Open, so that `labelOpen` is already true when the window is built.
    owner_ = std::make_unique<StandInReady>(w_.builder, Library(), profile_.string());
    owner_->labelOpen = true;
    ReadyTemplatesWindow* window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->KindButton(), nullptr);
    EXPECT_EQ(window->KindButton()->Daduz(), "Все форматы");
    // Eight built-ins, the roll label and the sheet make ten.
    EXPECT_EQ(window->ShownRecords().size(), 10u);

    // Cancelled: nothing changes.
    window->KindButton()->click();
    Pump();
    // `pick` is still empty, so the question is asked and recorded but answered with nothing.
    ASSERT_EQ(owner_->asked.size(), 1u);
    EXPECT_EQ(owner_->asked[0].first, "Тип шаблонов");
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"all", "Все форматы"}, {"thermal", "Термоэтикетки"}, {"sheet", "Листы"}};
    EXPECT_EQ(owner_->asked[0].second, kinds);
    EXPECT_EQ(window->TemplateKind(), "all");
    EXPECT_EQ(window->ShownRecords().size(), 10u);

    owner_->pick = "sheet";
    window->KindButton()->click();
    Pump();
    EXPECT_EQ(window->TemplateKind(), "sheet");
    EXPECT_EQ(window->KindButton()->Daduz(), "Листы");
    ASSERT_EQ(window->ShownRecords().size(), 1u);
    EXPECT_EQ(ReadyTemplates::Name(window->ShownRecords()[0]), "Свой лист");
    EXPECT_EQ(Count(*window, "all"), "1");
    // All the built-ins are roll labels: the section's row stays with a count of 0, and thermal
    // below shows nine, which is these eight and the own roll label.
    EXPECT_EQ(Count(*window, "ready"), "0");
    // The size groups are those of the kind too.
    EXPECT_EQ(Count(*window, ReadyTemplates::SizeKey(63.5, 38.1)), "1");
    // A size with no card of the chosen kind loses its row instead of showing 0.
    EXPECT_EQ(Count(*window, ReadyTemplates::SizeKey(58, 40)), "none");

    window->ChooseKind("thermal");
    EXPECT_EQ(window->KindButton()->Daduz(), "Термоэтикетки");
    EXPECT_EQ(window->ShownRecords().size(), 9u);
    EXPECT_EQ(Count(*window, "mine"), "1");
    window->ChooseKind("all");
    EXPECT_EQ(window->ShownRecords().size(), 10u);

    // A roll label saved while sheets are shown brings every kind back, so it is in sight.
    window->ChooseKind("sheet");
    owner_->saved = kMine;
    window->SaveButton()->click();
    Pump();
    EXPECT_EQ(window->TemplateKind(), "all");
    EXPECT_EQ(window->KindButton()->Daduz(), "Все форматы");
    EXPECT_EQ(window->Section(), "mine");
    EXPECT_EQ(window->Selected(), std::optional<std::string>(kMine));
}

TEST_F(ReadyWindowTest, ASearchThatHidesTheSelectedCardDisablesOpen) {
    ReadyTemplatesWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->OpenButton()->isEnabled());
    QWidget* card = window->CardOf(kTag);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    Pump();
    EXPECT_EQ(window->Selected(), std::optional<std::string>(kTag));
    EXPECT_TRUE(window->OpenButton()->isEnabled());
    // This query still matches the selected card, so the selection and the button stay. The next
    // one hides the card, and the selection is dropped with it.
    window->SearchField()->SetText("ценник");
    Pump();
    EXPECT_TRUE(window->OpenButton()->isEnabled());
    window->SearchField()->SetText("штрихкод");
    Pump();
    EXPECT_FALSE(window->Selected());
    EXPECT_FALSE(window->OpenButton()->isEnabled());
    window->SearchField()->SetText("нет такого");
    Pump();
    EXPECT_TRUE(window->EmptyHolder()->isVisible());
    // Double-clicking a card closes the window with its id.
    window->SearchField()->SetText("");
    Pump();
    QTest::mouseDClick(window->CardOf(kTag), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    // Waits for the outer optional: the window's task has ended. The inner value is then the id it
    // closed with.
    ASSERT_TRUE(PumpUntil([&] { return result_.has_value(); }, 5000));
    EXPECT_EQ(*result_, std::optional<std::string>(kTag));
}

TEST_F(ReadyWindowTest, BuiltInCardsHaveNoMenuOwnOnesDo) {
    PutOwn("Мой ценник", kMine);
    ReadyTemplatesWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // Own templates stand before the built-ins.
    EXPECT_EQ(ReadyTemplates::Id(window->ShownRecords()[0]), kMine);
    QWidget* builtin = window->CardOf(kTag);
    ASSERT_NE(builtin, nullptr);
    // A right press selects the card even though no menu follows, so the selection shows that the
    // press did arrive and that the missing menu is not a missed click.
    QTest::mousePress(builtin, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    Pump();
    EXPECT_EQ(window->Selected(), std::optional<std::string>(kTag));
    EXPECT_EQ(OpenMenu(), nullptr);
    bool more = false;
    // Compared by prefix, because the rest of the button's id differs from card to card.
    for (UButton* b : builtin->findChildren<UButton*>())
        more = more || b->Descriptor().Id().starts_with("ready-templates.card.more.");
    EXPECT_FALSE(more);

    QWidget* own = window->CardOf(kMine);
    ASSERT_NE(own, nullptr);
    QTest::mousePress(own, Qt::RightButton, Qt::NoModifier, QPoint(40, 40));
    ASSERT_TRUE(PumpUntil([] { return OpenMenu() != nullptr; }, 3000));
    std::vector<std::string> captions;
    for (QAction* action : OpenMenu()->actions())
        if (!action->isSeparator())
            captions.push_back(action->text().toStdString());
    // The profile has no categories here, so the menu holds just these two actions, although the
    // button's hint mentions categories.
    EXPECT_EQ(captions, (std::vector<std::string>{"Переименовать", "Удалить"}));
    OpenMenu()->close();
    Pump();
    // The card's "Ещё" opens the same menu.
    UButton* moreButton = nullptr;
    for (UButton* b : own->findChildren<UButton*>())
        if (b->Descriptor().Id().starts_with("ready-templates.card.more."))
            moreButton = b;
    ASSERT_NE(moreButton, nullptr);
    EXPECT_EQ(moreButton->toolTip().toStdString(), "Переименовать, удалить, категории");
    moreButton->click();
    EXPECT_TRUE(PumpUntil([] { return OpenMenu() != nullptr; }, 3000));
}

// An empty section's title and explanation are read whole at the window's own size, each
// on the lines it needs: an own category with no template yet, the favourites, a search.
TEST_F(ReadyWindowTest, AnEmptySectionsTextsAreShownWhole) {
    const testing_windows::WiderFont desktop;
    const std::string category = "0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a72";
    // The category is written to the profile before the window opens, through a separate object
    // over the same path as the owner's.
    ReadyCategories(profile_.string()).Mutate([&](JsonValue::Array& items) {
        items.push_back(test::Parse(R"({"id":")" + category + R"(","name":"Новая категория"})"));
    });
    ReadyTemplatesWindow* window = Open();
    ASSERT_NE(window, nullptr);
    struct Case {
        std::string section;
        std::string search;
        std::string text;
    };
    // The first two sections are empty by themselves. "all" holds the eight built-ins, so there it
    // is the search alone that empties it, and the text quotes the query.
    const Case cases[] = {
        {category, "", "Сохраните этикетку командой «Сохранить как шаблон»."},
        {"favorites", "", "Отметьте шаблон звёздочкой ☆, чтобы он появился здесь."},
        {"all", "этикетка для коробок с замороженной продукцией",
         "По запросу «этикетка для коробок с замороженной продукцией» шаблонов нет. Измените запрос."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + " " + c.search);
        window->ChooseSection(c.section);
        window->SearchField()->SetText(c.search);
        Pump();
        ASSERT_TRUE(window->ShownRecords().empty());
        ASSERT_TRUE(window->EmptyHolder()->isVisible());
        QWidget* state = window->EmptyHolder()->findChild<QWidget*>("ready-templates.empty");
        ASSERT_NE(state, nullptr);
        std::vector<std::string> texts;
        for (const TokenText* text : state->findChildren<TokenText*>()) {
            texts.push_back(text->Text());
            // Inside the state's own padding, not over its edge.
            EXPECT_TRUE(state->layout()->contentsRect().contains(text->geometry())) << text->Text();
        }
        // The title comes first and the explanation second; the explanation is the one compared.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1], c.text);
        EXPECT_EQ(testing_windows::CutTexts(*window->EmptyHolder()), std::vector<std::string>{});
    }
}

TEST_F(ReadyWindowTest, DeletingTheCurrentCategoryShowsMyTemplatesAndKeepsTheTemplate) {
    JsonValue record = PutOwn("Мой ценник", kMine);
    ReadyCategories categories(profile_.string());
    const std::string category = "0f6b8a4e-3c2d-4e5f-9a1b-2c3d4e5f6a71";
    categories.Mutate([&](JsonValue::Array& items) {
        items.push_back(test::Parse(R"({"id":")" + category + R"(","name":"Чай"})"));
    });
    JsonValue inCategory = ReadyTemplates::ToggledCategory(record, category);
    // Passing the earlier record as the previous version makes this a replacement: the library
    // still holds one row, now in the category.
    Library().Put(inCategory, &record);
    ReadyTemplatesWindow* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Count(*window, category), "1");
    window->ChooseSection(category);
    Pump();
    ASSERT_EQ(window->ShownRecords().size(), 1u);
    UButton* remove = nullptr;
    // Visibility is checked as well as the id, so a hidden button is not the one pressed.
    for (UButton* b : window->findChildren<UButton*>())
        if (b->isVisible() && b->Descriptor().Id() == "ready-templates.categories.delete")
            remove = b;
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    ASSERT_TRUE(PumpUntil([] { return DialogButton("Удалить") != nullptr; }, 5000));
    // The question names the number of templates, one here, and where they stay.
    EXPECT_NE(DialogTexts().find("В ней 1 шаблон. Шаблоны останутся в «Мои шаблоны»."),
              std::string::npos)
        << DialogTexts();
    DialogButton("Удалить")->click();
    ASSERT_TRUE(PumpUntil([&] { return window->Section() == "mine"; }, 5000));
    EXPECT_EQ(Count(*window, category), "none");
    ASSERT_EQ(window->ShownRecords().size(), 1u);
    // Read from the library's index rather than from the window: the row must still exist, with
    // the deleted category gone from it.
    const std::vector<JsonValue> rows = ManagedStore::SnapshotRows(Library().Store().Index());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(ReadyTemplates::InCategory(rows[0], category));
    // A new object over the profile shows that the category is gone from what is stored, not just
    // from the owner's copy.
    EXPECT_TRUE(ReadyCategories(profile_.string()).Read().empty());
}

// A name put in from outside is shown as one plain line: a bidirectional override, a bell,
// an escape and a line break cannot reorder or break what the card reads.
TEST_F(ReadyWindowTest, ACardShowsItsNameAsOnePlainLine) {
    const std::string hostile = "Имя\u202eтхет\a\x1b[31mRED\r\nстрока <b>жирный</b>";
    PutOwn(hostile, kMine);
    ReadyTemplatesWindow* window = Open();
    ASSERT_NE(window, nullptr);
    window->ChooseSection("mine");
    Pump();
    // Each control character becomes one U+FFFD, so the carriage return and the line feed give
    // two. The printable rest of the escape sequence, "[31m", stays, and the tags are shown as
    // letters, not applied.
    const std::string shown = "Имя\uFFFDтхет\uFFFD\uFFFD[31mRED\uFFFD\uFFFDстрока <b>жирный</b>";
    bool found = false;
    for (TokenText* text : window->findChildren<TokenText*>())
        found = found || text->Text() == shown;
    EXPECT_TRUE(found);
    // The accessible name is what a screen reader reads, so it must be the same cleaned line.
    // "RED" picks out this one card among the others.
    for (QWidget* card : window->findChildren<QWidget*>())
        if (card->objectName().startsWith("ready-templates.card.") && !card->accessibleName().isEmpty() &&
            card->accessibleName().contains(QString::fromUtf8("RED"))) {
            EXPECT_EQ(card->accessibleName().toStdString(), shown);
            EXPECT_FALSE(card->accessibleName().contains(QChar(0x202E)));
        }
}

TEST_F(ReadyWindowTest, APictureNotYetMadeArrivesIntoItsCardAfterThePaint) {
    owner_ = std::make_unique<StandInReady>(w_.builder, Library(), profile_.string());
    owner_->cached = {kTag};
    ReadyTemplatesWindow* window = Open();
    ASSERT_NE(window, nullptr);
    // Eight cards less the cached one leave seven, each with a callback kept by the owner.
    EXPECT_EQ(window->PicturesPending(), 7u);
    EXPECT_EQ(owner_->waiting.size(), 7u);
    CardPicture* tag = PictureOf(window->CardOf(kTag));
    ASSERT_NE(tag, nullptr);
    EXPECT_TRUE(tag->HasPicture());
    const std::string first = owner_->waiting.front().first;
    CardPicture* later = PictureOf(window->CardOf(first));
    ASSERT_NE(later, nullptr);
    EXPECT_FALSE(later->HasPicture());
    QImage image(424, 340, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // No Pump follows: the picture must be in its card as soon as the callback returns, and the
    // pending count falls from seven to six.
    owner_->waiting.front().second(image);
    EXPECT_TRUE(later->HasPicture());
    EXPECT_EQ(window->PicturesPending(), 6u);
    // A refill asks again; a picture for a card that is gone changes nothing.
    auto stale = owner_->waiting.back().second;
    window->Refill();
    stale(image);
    // The refilled cards ask for seven pictures again. Had the old callback been counted, this
    // would be six.
    EXPECT_EQ(window->PicturesPending(), 7u);
}

}  // namespace
}  // namespace daduz
