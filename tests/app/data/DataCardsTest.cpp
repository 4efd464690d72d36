// The inspector's data card over a real data panel: what it shows for one selected element,
// that it builds only when its key changes, its row pager, its tag buttons, and a slow code
// store that keeps the loop answering.
#include "app/data/DataCardsView.h"

#include <gtest/gtest.h>

#include "core/document/DocumentFields.h"

#include "codes/FieldCounterStore.h"
#include "core/culture/PrintClock.h"
#include "core/json/ValueRules.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <thread>

#include "app/data/DataPanel.h"
#include "app/data/DataPanelHooks.h"
#include "app/data/DataStatus.h"
#include "core/base/FileBytes.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "core/storage/UiMeasurement.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "datapanel/MarketSources.h"
#include "editor/EditableDocument.h"
#include "render/build/BarcodePolicy.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;
namespace fs = std::filesystem;

// Fills the scene parameter of the document template; the cards are tested against the tree alone.
struct NoScene {};

// The shipped label's elements.
constexpr const char* kCode128 = "15bfcb4f-1b7e-5d48-8fcb-f9754159d3da";
constexpr const char* kNumber = "60ecf01b-3f04-556c-abf2-6df90cef95a7";
constexpr const char* kMatrix = "d9b6e7db-afa7-57cb-bea9-f66310c838bb";
constexpr const char* kArticleField = "f272221c-4b98-5c73-a8fe-74b61ec0feff";

// The texts shown under `root`, in widget order: plain texts, paragraphs and captions.
std::vector<std::string> Texts(QWidget* root) {
    std::vector<std::string> out;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Visibility is judged only up to `root`. A widget hidden below it is skipped, but a
        // hidden `root` still yields its texts, which lets a test tell an emptied area from one
        // that is merely hidden.
        if (!widget->isVisibleTo(root))
            continue;
        if (auto* text = qobject_cast<TokenText*>(widget))
            out.push_back(text->Text());
        else if (auto* paragraph = qobject_cast<CardParagraph*>(widget))
            out.push_back(paragraph->Text());
        else if (auto* caption = dynamic_cast<UDaduz*>(widget))
            out.push_back(caption->Text());
    }
    return out;
}

// Compares whole texts, so a fragment of a longer sentence does not count as shown.
bool Shows(QWidget* root, const std::string& text) {
    const std::vector<std::string> all = Texts(root);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// Returns null when no button has the id, so callers assert before clicking. They look a button up
// afresh after a rebuild, since a pointer from an earlier card may no longer be valid.
UButton* ById(QWidget* root, const std::string& id) {
    for (UButton* button : root->findChildren<UButton*>())
        if (button->Descriptor().Id() == id)
            return button;
    return nullptr;
}

// Puts a real data panel and its cards over a label file and a small CSV, inside a temporary home
// folder. Tests steer the cards by changing `selected_` and `typing_`, which the hooks read at the
// moment they are called, and collect removal requests in `removed_`.
class DataCardsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string home = folder_.path().toStdString() + "/home";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // The root is reset after the environment points at the temporary home and before Root()
        // is asked, so that the profile folder lands there and not under the user's own home.
        Paths::ResetRootForTesting();
        profile_ = (fs::path(Paths::Root()) / "runtime" / "profile").string();
        fs::create_directories(profile_);
        csv_ = folder_.path().toStdString() + "/prices.csv";
        // Three rows, so the pager has a first, a middle and a last one, and each article differs
        // to tell the rows apart.
        Write("Артикул;Цена\nA-1;100\nA-2;200\nA-3;300\n");
        DataPanel::Label label;
        // Both callbacks look into `doc_` on each call, so the panel and cards see edits made
        // after this setup.
        label.tree = [this]() -> const JsonValue* { return doc_.View(); };
        label.document = [this]() -> EditableDocumentBase* { return &doc_; };
        doc_.New(StrictJson::ParseComposition(
                     FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/labels/variables.qx", 1 << 24)),
                 false);
        data_ = std::make_unique<ProgramDataWindows>(builder_, w_.owner, profile_, DataPanelHooks{},
                                                     std::move(label));
        // Starts with a readable code store that holds no products. The view carries the same
        // stamp that codesStamp reports, a pairing the slow store test keeps with stamps of its
        // own.
        Panel().loadCodes = [] {
            CodeStoreView view;
            view.Readable = true;
            view.Stamp = "none";
            return view;
        };
        Panel().codesStamp = [] { return std::string("none"); };
        auto* layout = new QVBoxLayout(&column_);
        layout->addWidget(Panel().BuildDataPanel(nullptr));
        // Each section gets one earlier row, so the tests can check where the card is inserted: at
        // index 1 after it for barcodes, at index 0 before it for texts.
        for (QWidget* body : {&textBody_, &barcodeBody_}) {
            auto* rows = new QVBoxLayout(body);
            rows->addWidget(new QWidget);  // a row the section had before
            layout->addWidget(body);
        }
        // The hooks are in place before the cards are built and before the first refresh can ask
        // for the selection.
        Cards().selected = [this] { return selected_; };
        Cards().removeField = [this](const std::string& element, const std::string& field) {
            removed_.emplace_back(element, field);
        };
        Cards().inlineEditing = [this] { return typing_; };
        Cards().BuildDataCards(&textBody_, &barcodeBody_);
        column_.resize(320, 1200);
        column_.show();
        Pump();
    }
    void TearDown() override {
        // Lets the state's poll come to an end while the event loop still runs, before the windows
        // that own the state are destroyed.
        PumpUntil([&] { return !data_->State().poll; });
        // The panel's status area stands in no status bar here: it goes with the panel,
        // before the builder it paints with.
        QPointer<QWidget> area = Panel().DataStatusArea();
        data_.reset();
        // If the area was already destroyed along with the panel, the QPointer is null and the
        // delete does nothing.
        delete area.data();
        Paths::ResetRootForTesting();
    }
    DataPanel& Panel() { return data_->Panel(); }
    DataCardsView& Cards() { return data_->Cards(); }
    void Write(const std::string& text) { std::ofstream(csv_, std::ios::binary) << text; }
    void Connect() {
        // The file is read with its first line as the header, and the table is stored under the
        // name "Цены", which the card's sentences then quote.
        const TableData table = TableReader::CSV(TableReader::ReadCsvFile(csv_), std::nullopt, "", true);
        TableRefresh::StoreConnectedTable(data_->State(), table, csv_, "Цены", {0, 1}, false, true);
        // RebuildNow starts the reading and the loop is pumped until it ends. A failed ASSERT in
        // this helper returns from the helper only; the test body would go on.
        Panel().RebuildNow();
        // Read on the pool: the cards below are built over the read table.
        ASSERT_TRUE(PumpUntil([&] { return !Panel().Reading(); }));
    }
    // An empty id stands for no selection as well as for several elements. The refresh runs at
    // once, but values may arrive later, which is why tests wait with Showing before they look.
    void Select(std::optional<std::string> id) {
        selected_ = std::move(id);
        Cards().RefreshDataCards();
    }
    // Pumps the loop until the text appears or the wait runs out, whereas Shows looks once at the
    // present state.
    bool Showing(QWidget* area, const std::string& text) {
        return PumpUntil([&] { return Shows(area, text); });
    }

    QTemporaryDir folder_;
    Windows w_;
    UiBuilder builder_{{w_.context, w_.styles, w_.clock, w_.clock, nullptr}};
    std::string profile_;
    std::string csv_;
    std::optional<std::string> selected_;
    bool typing_ = false;
    std::vector<std::pair<std::string, std::string>> removed_;
    EditableDocument<NoScene> doc_{[](const JsonValue&) { return NoScene{}; }, [](const JsonValue&) {},
                                   [] { return int64_t{0}; }};
    std::unique_ptr<ProgramDataWindows> data_;
    // The layout makes both bodies children of this column. They are declared after it and so
    // destroyed first, detaching themselves; in the opposite order the column would try to delete
    // members it did not allocate.
    QWidget column_;
    QWidget textBody_;
    QWidget barcodeBody_;
};

TEST_F(DataCardsTest, TheCardOfOneTextOrBarcodeAndNoneForTwo) {
    Connect();
    Select(kCode128);
    QWidget* barcode = Cards().BarcodeArea();
    // Waits for the sentence that needs the table; the checks after it can then look once without
    // pumping.
    ASSERT_TRUE(Showing(barcode, "Поле «Артикул» из Цены, строка 1."));
    EXPECT_TRUE(barcode->isVisibleTo(&column_));
    EXPECT_FALSE(Cards().TextArea()->isVisibleTo(&column_));
    // Second in its section, after the row that stood first.
    EXPECT_EQ(barcodeBody_.layout()->indexOf(barcode), 1);
    EXPECT_TRUE(Shows(barcode, "A-1"));
    EXPECT_TRUE(Shows(barcode, "Строка 1 из 3 · A-1"));
    EXPECT_TRUE(Shows(barcode, "Проверка пройдена: " + BarcodePolicy::Title("code128") + "."));
    EXPECT_TRUE(Shows(barcode, "Артикул"));  // the tag

    // A counter's text: the card of the text section, first in it.
    Select(kNumber);
    QWidget* text = Cards().TextArea();
    ASSERT_TRUE(Showing(text, "Значение для печати"));
    EXPECT_EQ(textBody_.layout()->indexOf(text), 0);
    EXPECT_FALSE(barcode->isVisibleTo(&column_));
    // Only the start and one later phrase of the sentence are fixed, so whatever the card says
    // between them is left open. Searching backwards from position 0 matches at the very beginning
    // only.
    const std::vector<std::string> texts = Texts(text);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.rfind("Поле «Номер»: ", 0) == 0 && t.find("Значение ставится при печати.") != std::string::npos;
    }));
    EXPECT_TRUE(Shows(text, "№ 000001"));
    // A print took the numbers: the card shows the next one, though the label did not change.
    const JsonValue* counter = nullptr;
    for (const JsonValue* variable : DocumentFields::List(*doc_.View()))
        if (DocumentFields::IsCounter(*variable))
            counter = variable;
    ASSERT_NE(counter, nullptr);
    // The next number is set straight in the counter store and the label is left alone, so the
    // refresh has to notice the store as well as the document. The number is padded to six digits:
    // 301 appears as 000301.
    FieldCounterStore::Default().Set({{ValueRules::S(*counter, "id"), 301}});
    Cards().RefreshDataCards();
    EXPECT_TRUE(Shows(text, "№ 000301"));
    // Puts the counter back to 1, the number the card showed at first.
    FieldCounterStore::Default().Set({{ValueRules::S(*counter, "id"), 1}});
    Cards().RefreshDataCards();

    // Two selected, or none: no card.
    Select(std::nullopt);
    EXPECT_FALSE(text->isVisibleTo(&column_));
    EXPECT_FALSE(barcode->isVisibleTo(&column_));
    // Being hidden is not enough: the area's contents must be gone too, because Texts would still
    // list them under a hidden area.
    EXPECT_TRUE(Texts(text).empty());
}

TEST_F(DataCardsTest, AnUnchangedKeyBuildsNothingAndThePagerStepsAndWraps) {
    // The card shows the minute: held still, so that no minute turns between the refreshes.
    PrintClock::FixForTesting(PrintMoment::Of(2026, 12, 28, 14, 5, 7));
    // Releases the clock in a destructor, so that an ASSERT returning early does not leave it
    // fixed for later tests.
    struct Unfix {
        ~Unfix() { PrintClock::FixForTesting(std::nullopt); }
    } unfix;
    Connect();
    Select(kCode128);
    QWidget* barcode = Cards().BarcodeArea();
    ASSERT_TRUE(Showing(barcode, "Строка 1 из 3 · A-1"));
    // Counted only once the row's value is on the card, since the arrival of the table's data may
    // itself cause a build.
    const int builds = Cards().Builds();
    for (int i = 0; i < 5; ++i) {
        Cards().RefreshDataCards();
        Panel().Refresh();
    }
    EXPECT_EQ(Cards().Builds(), builds);
    // An emptied key builds once more.
    Cards().ClearKey();
    Cards().RefreshDataCards();
    EXPECT_EQ(Cards().Builds(), builds + 1);

    // Starting from row 1, the steps go to 2, back to 1, back again around the start to 3, and
    // forward around the end to 1. The walk must finish on row 1, because the navigator text is
    // checked for that row afterwards.
    for (const auto& [id, text, value] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {DataCards::kNextId, "Строка 2 из 3 · A-2", "A-2"},
             {DataCards::kPreviousId, "Строка 1 из 3 · A-1", "A-1"},
             {DataCards::kPreviousId, "Строка 3 из 3 · A-3", "A-3"},
             {DataCards::kNextId, "Строка 1 из 3 · A-1", "A-1"}}) {
        // The button is looked up in every step, since the previous click may have rebuilt the
        // card.
        UButton* button = ById(barcode, id);
        ASSERT_TRUE(button) << id;
        button->click();
        EXPECT_TRUE(Showing(barcode, text)) << text;
        EXPECT_TRUE(Shows(barcode, value)) << text;
    }
    // The data panel follows the card's row.
    EXPECT_TRUE(PumpUntil([&] { return Panel().Status().NavigatorText() == "Строка 1 из 3"; }));

    // An edit of the label is a new key.
    const int before = Cards().Builds();
    // Only the label's title changes and not the selected element, yet the card must build again,
    // exactly once.
    doc_.Edit([](JsonValue& tree) { tree.Set("title", JsonValue::String("Новая")); }, std::nullopt);
    Cards().RefreshDataCards();
    EXPECT_EQ(Cards().Builds(), before + 1);
}

TEST_F(DataCardsTest, TagsRemoveTheirFieldAndTheAddButtonLeavesTheTypingItsFocus) {
    Connect();
    Select(kCode128);
    QWidget* barcode = Cards().BarcodeArea();
    ASSERT_TRUE(Showing(barcode, "A-1"));
    // A tag's remove button is found by a prefix followed by the shortened id of its field.
    UButton* remove = ById(barcode, std::string(DataCardPlan::kRemovePrefix) + WindowKit::Short(kArticleField));
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->toolTip().toStdString(), "Убрать поле с объекта");
    remove->click();
    Pump();
    // The click only reports the element and the field, in this order; the hook here records the
    // pair and leaves the label as it is.
    EXPECT_EQ(removed_, (std::vector<std::pair<std::string, std::string>>{{kCode128, kArticleField}}));
    UButton* add = ById(barcode, DataCardPlan::kAddId);
    ASSERT_TRUE(add);
    // Taken before any typing, so the NoFocus policy seen later can be put down to `typing_`.
    EXPECT_NE(add->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(add->toolTip().toStdString(),
              "Вставить поле: дату, счётчик, «годен до», столбец, код «Честного знака»");

    // While a text is typed on the canvas, the button built takes no focus.
    typing_ = true;
    // The focus policy belongs to the button as it is built, so the key is emptied to force a new
    // build under the changed flag.
    Cards().ClearKey();
    Cards().RefreshDataCards();
    add = ById(barcode, DataCardPlan::kAddId);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->focusPolicy(), Qt::NoFocus);
}

TEST_F(DataCardsTest, ManyTagsInANarrowInspectorWrapOntoFurtherLinesAndNoneIsCut) {
    Connect();
    // The dates text given every field of the label: five tags.
    constexpr const char* kDates = "94955fbd-2f93-5b16-b9f5-997aec7547a1";
    // Each token in the text becomes one tag, which gives the five tags counted below.
    doc_.Edit(
        [&](JsonValue& tree) {
            for (JsonValue& element : tree.Find("elements")->Items())
                if (element.Find("id")->AsString() == kDates)
                    element.Set("text", JsonValue::String("{Дата} {Время} {Годен до} {Номер} {Артикул}"));
        },
        std::nullopt);
    // The inspector's own width, and a wide one whose value column is at its widest.
    for (const int width : {320, 600}) {
        column_.resize(width, 1200);
        Select(kDates);
        QWidget* text = Cards().TextArea();
        ASSERT_TRUE(Showing(text, "Годен до")) << width;
        QWidget* row = text->findChild<QWidget*>(DataCardPlan::kCaptionId);
        ASSERT_TRUE(row);
        QWidget* area = nullptr;
        // The area that holds the tags is recognised by its accessible name, so this text has to
        // stay in step with the card.
        for (QWidget* widget : row->findChildren<QWidget*>())
            if (widget->accessibleName().toStdString() == "Поля объекта")
                area = widget;
        ASSERT_TRUE(area);
        // Geometry means nothing before the layout has run: the column must have taken the new
        // width and the area must have a size.
        ASSERT_TRUE(PumpUntil([&] { return column_.width() == width && !area->geometry().isEmpty(); })) << width;
        Pump();
        std::vector<QRect> tags;
        // Other boxes may lie in the area, so only those whose object name has the tag prefix are
        // measured.
        for (TokenBox* tag : area->findChildren<TokenBox*>())
            if (tag->objectName().startsWith("editor.property.data.tag."))
                tags.push_back(tag->geometry());
        ASSERT_EQ(tags.size(), 5u) << width;
        std::set<int> lines;
        for (size_t i = 0; i < tags.size(); ++i) {
            // Inside the area, whose row is tall enough to show it, and clear of each other.
            EXPECT_TRUE(area->rect().contains(tags[i])) << width << " tag " << i;
            // The area's bottom edge is converted into the row's coordinates, since tags can fit
            // the area while the row cuts the area off.
            EXPECT_LE(area->mapTo(row, area->rect().bottomRight()).y(), row->height()) << width;
            // Starting `j` at i + 1 compares each pair once: ten pairs for five tags.
            for (size_t j = i + 1; j < tags.size(); ++j)
                EXPECT_FALSE(tags[i].intersects(tags[j])) << width << " tags " << i << ", " << j;
            // Tags on one line share a top edge, so the size of the set is the number of lines: at
            // least three at width 320 and two at 600.
            lines.insert(tags[i].top());
        }
        // Each name shown whole.
        for (TokenText* name : area->findChildren<TokenText*>())
            EXPECT_GE(name->width(), name->sizeHint().width()) << width << " " << name->Text();
        EXPECT_GE(lines.size(), width < 400 ? 3u : 2u) << width;
    }
}

TEST_F(DataCardsTest, AColumnGoneFromTheFileStopsPrintingInTheErrorColours) {
    Connect();
    Select(kCode128);
    QWidget* barcode = Cards().BarcodeArea();
    ASSERT_TRUE(Showing(barcode, "A-1"));
    // The article column disappears from the file while the label's field still refers to it.
    Write("Цена\n100\n200\n");
    const std::optional<std::string> id = Panel().MainSource();
    ASSERT_TRUE(id);
    bool done = false;
    // The lambda captures nothing. What the coroutine needs is passed as parameters, which live in
    // its frame: the id by value, and the references to objects that the test keeps until `done`
    // is set.
    auto refresh = [](ProgramDataWindows& data, std::string which, bool& end) -> Task<void> {
        co_await TableRefresh::RefreshTableFile(data.State(), std::move(which));
        end = true;
    };
    Start(refresh(*data_, *id, done));
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    ASSERT_TRUE(Showing(barcode,
                        "Печать недоступна: в источнике «Цены» нет столбца «Артикул». Выберите другой столбец."));
    EXPECT_FALSE(Shows(barcode, "Значение для печати"));
    // The tag stays on the card although its column is gone, and only its background turns to the
    // error colour.
    const auto* tag = barcode->findChild<TokenBox*>(
        QString::fromStdString("editor.property.data.tag." + WindowKit::Short(kArticleField)));
    ASSERT_TRUE(tag);
    EXPECT_EQ(tag->Background(), "ErrorBack");
}

// Runs `look` as each widget of `area` is about to paint: every state of the card that
// reached the screen is looked at, however briefly it stood.
class PaintWatch final : public QObject {
  public:
    // The filter sits on the application, so it also catches widgets created after the watch
    // began, such as those of a rebuilt card.
    PaintWatch(QWidget* area, std::function<void()> look) : area_(area), look_(std::move(look)) {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

  protected:
    // Runs before the widget receives the event, so `look` sees the state that is about to be
    // drawn. Returning false lets the painting go on as usual.
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Paint && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (widget == area_ || area_->isAncestorOf(widget))
                look_();
        }
        return false;
    }

  private:
    QWidget* area_;
    std::function<void()> look_;
};

// A stand-in for the shop goods: the one data set it names is a shop's goods, named by
// its service.
class OneShop final : public MarketSources {
  public:
    explicit OneShop(std::string id) : id_(std::move(id)) {}
    // Any other data set gets no answer and so remains an ordinary table.
    std::optional<Info> MarketOf(const std::string& id) override {
        if (id != id_)
            return std::nullopt;
        return Info{"ozon", std::nullopt, 3, 0};
    }
    std::optional<std::string> OwnShopName(const std::string&) override { return std::nullopt; }
    std::string MarketTitle(const std::string&) override { return "Ozon"; }
    std::string ShopName(const std::string&) override { return {}; }
    // Finishes at once with nothing, as do the other requests here, since the test needs only the
    // title and the wording.
    Task<std::optional<std::string>> ConnectShop(std::string, std::string, bool) override { co_return std::nullopt; }
    Task<void> RefreshMarket(std::string) override { co_return; }

  private:
    std::string id_;
};

TEST_F(DataCardsTest, AColumnOfAShopsGoodsCountsGoodsNotRows) {
    Connect();
    const std::optional<std::string> id = Panel().MainSource();
    ASSERT_TRUE(id);
    // Installed after the table has its id and before the first selection, so the card is built
    // with the shop already known.
    Panel().SetMarkets(std::make_unique<OneShop>(*id));
    Select(kCode128);
    QWidget* barcode = Cards().BarcodeArea();
    // The row is the same as for a plain table, but the service's title replaces the table's name
    // and the number counts goods.
    ASSERT_TRUE(Showing(barcode, "Поле «Артикул» из Ozon, товар 1."));
    EXPECT_TRUE(Shows(barcode, "A-1"));
    UButton* next = ById(barcode, DataCards::kNextId);
    ASSERT_TRUE(next);
    next->click();
    EXPECT_TRUE(Showing(barcode, "Поле «Артикул» из Ozon, товар 2."));
    EXPECT_TRUE(Shows(barcode, "A-2"));
}

TEST_F(DataCardsTest, ASlowCodeStoreShowsItsLoadingAndNeverAShortage) {
    // The literal is split after the separator because a hex escape takes every hex digit that
    // follows; joined, it would swallow "93d" as well.
    const std::string code = "0104600000000008215abcdefghijkl\x1D" "93dGVz";
    // A read of the store as it was before codes came in is still on its way: its view
    // has none of them, and lands while the new codes are read.
    Panel().codesStamp = [] { return std::string("before"); };
    // This view is readable and has no products. If it were accepted as current, the card would
    // report a shortage that does not exist.
    Panel().loadCodes = [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        CodeStoreView view;
        view.Readable = true;
        view.Stamp = "before";
        return view;
    };
    Panel().RebuildNow();
    // From here the stamp is "slow", so the earlier view stamped "before" no longer matches. That
    // read sleeps 600 ms and this one 1500 ms, so the outdated answer lands while the new one is
    // still awaited.
    Panel().codesStamp = [] { return std::string("slow"); };
    // The code is captured by copy, so the loader depends on no local of the test.
    Panel().loadCodes = [code] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        CodeStoreView view;
        view.Readable = true;
        view.Products = {HonestProduct{"04600000000008", "Вода", 3, 3}};
        view.FirstFree = {{"04600000000008", code}};
        view.Stamp = "slow";
        return view;
    };
    // The code shown goes into no trace of the interface.
    std::vector<std::string> traced;
    // Gathers the text members of the trace records, to be searched at the end for the code's
    // serial part.
    UiMeasurement::ObserveForTesting([&](const UiTraceRecord& record) {
        for (const auto& [name, value] : record.Members)
            if (const auto* text = std::get_if<std::string>(&value))
                traced.push_back(*text);
    });
    // The timer fires only while the event loop runs. At 16 ms a tick, the 1500 ms read leaves
    // room for some ninety, so more than 20 shows that the loading did not block the loop.
    int ticks = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start(16);
    Panel().RebuildNow();
    Select(kMatrix);
    QWidget* barcode = Cards().BarcodeArea();
    // Every paint of the card while the store loads: the product has free codes, so no
    // shortage and no verdict may show before the store's answer.
    std::vector<std::string> verdicts;
    int loadingPaints = 0;
    const std::string free = "Коды «Честного знака» товара «Вода». Свободно: 3 из 3.";
    // The optional builds the watch in place, as a QObject can be neither copied nor moved, and
    // lets it be ended by reset while its captured locals are still alive.
    std::optional<PaintWatch> watch(std::in_place, barcode, [&] {
        const bool answered = Shows(barcode, free);
        loadingPaints += Shows(barcode, "Загрузка кодов") ? 1 : 0;
        // A claim of no free codes is wrong at any moment; a passed or refused verdict is wrong
        // only until the product's count is on the card.
        for (const std::string& text : Texts(barcode))
            if (text.find("нет свободных кодов") != std::string::npos ||
                (!answered && (text.starts_with("Проверка пройдена") || text.starts_with("Печать недоступна"))))
                verdicts.push_back(text);
    });
    EXPECT_TRUE(Showing(barcode, "Загрузка кодов"));
    // Given a longer limit than the other waits, because the loader alone sleeps for a second and
    // a half.
    ASSERT_TRUE(PumpUntil([&] { return Shows(barcode, free); }, 10000));
    watch.reset();
    // Without a single painted loading state, an empty list of verdicts would prove nothing.
    EXPECT_GT(loadingPaints, 0);
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(verdicts.empty()) << verdicts.front();
    EXPECT_GT(ticks, 20);
    // The unprintable separator is shown as a visible sign, and the rest of the code is unchanged.
    EXPECT_TRUE(Shows(barcode, "0104600000000008215abcdefghijkl␝93dGVz"));
    EXPECT_TRUE(Shows(barcode, "Код товара (GTIN)"));
    EXPECT_TRUE(Shows(barcode, "14 цифр"));
    // Builds the card once more with the code on it, so that the traces also cover a full build
    // that has the code to show.
    Cards().ClearKey();
    Cards().RefreshDataCards();
    Pump();
    // The observer writes into `traced`, a local, so it is taken off before the list is read and
    // the test ends.
    UiMeasurement::ObserveForTesting({});
    for (const std::string& text : traced)
        EXPECT_EQ(text.find("abcdefghijkl"), std::string::npos) << text;
}

}  // namespace
}  // namespace daduz
