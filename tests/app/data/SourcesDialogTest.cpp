// The sources dialog over a real data library, driven as the user drives it; the marking-
// codes window's entry points over stand-in windows.
#include "app/data/SourcesDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "app/data/CodeWindows.h"
#include "app/data/DataPanelHooks.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "datapanel/CodeStoreView.h"
#include "editor/EditableDocument.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/ChoiceMark.h"
#include "ui/qt/controls/HoverRow.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;
namespace fs = std::filesystem;

// Works the sources dialog over a real table library in a temporary home folder, with the
// marking-code store replaced by functions that return prepared views. Tests store small CSV
// tables, open the dialog through a coroutine, click its rows and buttons, and compare what is
// shown with what is stored. The dialog's "fills" and "repaints" properties tell a rebuilt list
// from one only redrawn. The last test leaves the dialog aside and checks how CodeWindows keeps a
// single codes window and which status text it may clear.
struct NoScene {};

std::vector<std::string> Texts(QWidget* root) {
    std::vector<std::string> out;
    for (TokenText* text : root->findChildren<TokenText*>())
        if (text->isVisibleTo(root))
            out.push_back(text->Text());
    return out;
}

bool Shows(QWidget* root, const std::string& text) {
    const std::vector<std::string> all = Texts(root);
    return std::find(all.begin(), all.end(), text) != all.end();
}

// Null means absent or hidden alike, which is how the tests check that a table has no remove
// button.
UButton* Button(QWidget* root, const std::string& id) {
    for (UButton* button : root->findChildren<UButton*>())
        if (button->Descriptor().Id() == id && button->isVisibleTo(root))
            return button;
    return nullptr;
}

// The whole caption must match, including a count in it, as in "Загруженные раньше (2)".
UButton* Captioned(QWidget* root, const std::string& caption) {
    for (UButton* button : root->findChildren<UButton*>())
        if (button->Daduz() == caption && button->isVisibleTo(root))
            return button;
    return nullptr;
}

// Finds the row of a table or a code file by its id, without looking at visibility. A refill may
// replace rows, so look the row up again after one.
HoverRow* Option(QWidget* root, const std::string& id) {
    return root->findChild<HoverRow*>(QString::fromStdString("data-sources.opt." + id));
}

// Sends a real press and release to the middle of the row. The assertion leaves only this function
// when the row is null; the calling test goes on.
void ClickRow(HoverRow* row) {
    ASSERT_TRUE(row);
    const QPoint at(row->width() / 2, row->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &press);
    // The button state is empty here because on release the left button is no longer held.
    QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row, &release);
}

// Members are destroyed in reverse order, so the folder outlives all that works in it, and the
// document outlives the panel that points to it.
class SourcesDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string home = folder_.path().toStdString() + "/home";
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // Makes the root be worked out again from the variables just set; it has to come before
        // the first Paths::Root() below.
        Paths::ResetRootForTesting();
        profile_ = (fs::path(Paths::Root()) / "runtime" / "profile").string();
        fs::create_directories(profile_);
        doc_.New(StrictJson::ParseComposition(R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},
            "elements":[]})"), false);
        DataPanel::Label label;
        label.tree = [this]() -> const JsonValue* { return doc_.View(); };
        label.document = [this]() -> EditableDocumentBase* { return &doc_; };
        data_ = std::make_unique<ProgramDataWindows>(builder_, w_.owner, profile_, DataPanelHooks{},
                                                     std::move(label));
        // An empty but readable code store. Its stamp equals the one codesStamp reports, so a view
        // marked "none" counts as up to date.
        data_->Panel().loadCodes = [] {
            CodeStoreView view;
            view.Readable = true;
            view.Stamp = "none";
            return view;
        };
        data_->Panel().codesStamp = [] { return std::string("none"); };
    }
    void TearDown() override {
        // The panel is destroyed only once State().poll is empty, so that no poll is left running
        // on it.
        PumpUntil([&] { return !data_->State().poll; });
        data_.reset();
        // Without this the next user of Paths would keep a root inside the folder that is about to
        // be deleted.
        Paths::ResetRootForTesting();
    }
    // Stores a one-row table with both of its columns and returns its id. Contents are the same
    // for each name; only the name and the file path tell the tables apart.
    std::string Put(const std::string& name) {
        const std::string csv = folder_.path().toStdString() + "/" + name + ".csv";
        std::ofstream(csv, std::ios::binary) << "Артикул;Цена\nB-77;100\n";
        const TableData table = TableReader::CSV(TableReader::ReadCsvFile(csv), std::nullopt, "", true);
        return TableRefresh::StoreConnectedTable(data_->State(), table, csv, name, {0, 1}, false, false);
    }
    // Opens the chooser loop and waits for its dialog.
    QtDialogWindow* Choose() {
        // The loop runs until the dialog closes, holding references to the panel and to done_.
        // done_ is not reset here, so this serves one dialog per test.
        Start([](ProgramDataWindows& data, bool& done) -> Task<void> {
            Task<void> loop = data.Flow().ChooseDaduzSources(std::nullopt);
            co_await std::move(loop);
            done = true;
        }(*data_, done_));
        return Windows::WaitShown("Источники данных");
    }
    // A missing file gives an empty string, so a comparison also notices the file being created.
    std::string Sources() {
        std::ifstream in(profile_ + "/daduz-data.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QTemporaryDir folder_;
    Windows w_;
    // Built from the context, styles and clock of w_, which therefore has to be declared first.
    UiBuilder builder_{{w_.context, w_.styles, w_.clock, w_.clock, nullptr}};
    std::string profile_;
    EditableDocument<NoScene> doc_{[](const JsonValue&) { return NoScene{}; },
                                   [](const JsonValue&) {}, [] { return int64_t{0}; }};
    std::unique_ptr<ProgramDataWindows> data_;
    bool done_ = false;
};

TEST_F(SourcesDialogTest, EarlierTablesAreListedHiddenAndChosen) {
    const std::string a = Put("a"), b = Put("b"), c = Put("c");
    // A false result is the success case. Table b becomes the main one of label L1, which leaves a
    // and c as tables loaded earlier.
    ASSERT_FALSE(data_->Sources().SetDaduzSources("L1", b, {}, {}));
    QtDialogWindow* dialog = Choose();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Shows(dialog, "Магазины не подключены"));
    EXPECT_TRUE(Shows(dialog, "Нет файлов с кодами"));
    EXPECT_FALSE(Shows(dialog, "Файл не выбран"));
    EXPECT_TRUE(Captioned(dialog, "Скрыть загруженные раньше"));
    EXPECT_TRUE(Button(dialog, "data-sources.act.remove." + a));
    EXPECT_TRUE(Button(dialog, "data-sources.act.remove." + c));
    // A chosen table has no remove button; only those loaded earlier can be removed here.
    EXPECT_FALSE(Button(dialog, "data-sources.act.remove." + b));
    // No marking-codes window yet: nothing to load codes with.
    EXPECT_FALSE(Button(dialog, "data-sources.act.codes")->isEnabled());

    // Hidden: the link counts them.
    Captioned(dialog, "Скрыть загруженные раньше")->click();
    ASSERT_TRUE(PumpUntil([&] { return Captioned(dialog, "Загруженные раньше (2)") != nullptr; }))
        << [&] {
               // Evaluated only on failure: the number of fills, then each caption with + for
               // visible or - for hidden.
               std::string all = std::to_string(dialog->property("fills").toInt()) + ":";
               for (UButton* x : dialog->findChildren<UButton*>())
                   all += x->Daduz() + (x->isVisibleTo(dialog) ? "+" : "-") + "|";
               return all;
           }();
    EXPECT_FALSE(Button(dialog, "data-sources.act.remove." + a));
    Captioned(dialog, "Загруженные раньше (2)")->click();
    ASSERT_TRUE(PumpUntil([&] { return Button(dialog, "data-sources.act.remove." + a) != nullptr; }));

    // Choosing an earlier table refills: it moves into the chosen list at its place.
    const int fills = dialog->property("fills").toInt();
    ClickRow(Option(dialog, c));
    ASSERT_TRUE(PumpUntil([&] { return dialog->property("fills").toInt() == fills + 1; }));
    EXPECT_FALSE(Button(dialog, "data-sources.act.remove." + c));
    // The row is looked up anew, as the refill built the list again.
    EXPECT_TRUE(Option(dialog, c)->Selected());
    // Table a is still unchosen, so the link for the earlier tables stays.
    EXPECT_TRUE(Captioned(dialog, "Скрыть загруженные раньше"));

    // "Готово" stores it as an extra table, the main one kept.
    Button(dialog, "data-sources.done")->click();
    ASSERT_TRUE(PumpUntil([&] { return done_; }));
    const std::optional<DaduzChoice> stored = data_->Sources().DaduzSources("L1");
    ASSERT_TRUE(stored);
    // Clicking c added to the choice instead of replacing b.
    EXPECT_EQ(stored->Main, b);
    EXPECT_EQ(*stored->Extra, (std::vector<std::string>{c}));
}

TEST_F(SourcesDialogTest, ACodeFileClickRepaintsWithoutARefill) {
    const std::string a = Put("a");
    ASSERT_FALSE(data_->Sources().SetDaduzSources("L1", a, {}, {"f1"}));
    HonestFile one{"f1", "a.txt"}, two{"f2", "b.txt"};
    // The view as the panel's worker read it, with the store's stamp of then.
    data_->Panel().State().Codes.Stamp = "none";
    // The stamp set above equals codesStamp(), so the dialog takes these files as they are. With
    // another stamp it would load the store again and list nothing.
    data_->Panel().State().Codes.Files = {one, two};
    // Each file has one GTIN, so f1 reads as one product with 10 codes free of 10.
    data_->Panel().State().Codes.GtinCounts = {{"f1", {{"04600000000008", 10, 10}}},
                                               {"f2", {{"04600000000008", 5, 10}}}};
    QtDialogWindow* dialog = Choose();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Shows(dialog, "1 товар · свободно 10 из 10"));
    ASSERT_TRUE(Option(dialog, "f1") && Option(dialog, "f1")->Selected());
    const int fills = dialog->property("fills").toInt();
    ClickRow(Option(dialog, "f2"));
    Pump();
    // Picking a code file changes no list, so the rows stay and one repaint is enough. Table rows
    // differ: choosing one moves it between lists.
    EXPECT_EQ(dialog->property("fills").toInt(), fills);
    EXPECT_EQ(dialog->property("repaints").toInt(), 1);
    // Picking f2 takes f1 off; code files replace one another where tables add up.
    EXPECT_FALSE(Option(dialog, "f1")->Selected());
    EXPECT_TRUE(Option(dialog, "f2")->Selected());
    // The mark is a widget of its own inside the row, so it is checked apart from the row's state.
    EXPECT_TRUE(Option(dialog, "f2")->findChild<ChoiceMark*>()->Checked());
    // A second click on the chosen file takes it off again.
    ClickRow(Option(dialog, "f2"));
    EXPECT_FALSE(Option(dialog, "f2")->Selected());

    // Closed by the title bar: "cancel", nothing stored.
    const std::string before = Sources();
    dialog->Close();
    ASSERT_TRUE(PumpUntil([&] { return done_; }));
    EXPECT_EQ(Sources(), before);
}

// The codes window or the code tool loaded a file after the panel last read the store: the
// dialog lists the store as it stands, not as the panel saw it.
TEST_F(SourcesDialogTest, TheCodeFilesListedAreTheStoreAsItStands) {
    const std::string a = Put("a");
    ASSERT_FALSE(data_->Sources().SetDaduzSources("L1", a, {}, {}));
    // The view as the panel's worker read it: no files yet.
    data_->Panel().State().Codes.Stamp = "none";
    // Shared with both functions, which the panel keeps, so changing the string later changes what
    // they report.
    auto stamp = std::make_shared<std::string>("none");
    data_->Panel().codesStamp = [stamp] { return *stamp; };
    data_->Panel().loadCodes = [stamp] {
        CodeStoreView view;
        view.Readable = true;
        view.Stamp = *stamp;
        // The file exists only in the view made after the stamp changes; finding it in the dialog
        // proves the store was read again.
        if (*stamp == "loaded") {
            view.Files = {HonestFile{"f1", "новые-коды.txt"}};
            view.GtinCounts = {{"f1", {{"04600000000008", 7, 7}}}};
        }
        return view;
    };
    *stamp = "loaded";
    // By now the panel's view is marked "none" and the store says "loaded", and this difference is
    // what calls for a new read.
    QtDialogWindow* dialog = Choose();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(Shows(dialog, "новые-коды.txt"));
    EXPECT_TRUE(Shows(dialog, "1 товар · свободно 7 из 7"));
    EXPECT_FALSE(Shows(dialog, "Нет файлов с кодами"));
    dialog->Close();
    ASSERT_TRUE(PumpUntil([&] { return done_; }));
}

TEST_F(SourcesDialogTest, RemovingAnEarlierTableRefillsOnlyAfterTheAnswer) {
    const std::string a = Put("a"), b = Put("b");
    ASSERT_FALSE(data_->Sources().SetDaduzSources("L1", a, {}, {}));
    QtDialogWindow* dialog = Choose();
    ASSERT_TRUE(dialog);
    const int fills = dialog->property("fills").toInt();
    // Looks for a visible top-level dialog, other than the sources one, with a delete button. It
    // searches on each call, so it gives null once the question is closed.
    auto confirm = [&]() -> QtDialogWindow* {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d != dialog && d->isVisible() &&
                                                             Captioned(d, "Удалить"))
                return d;
        return nullptr;
    };
    Button(dialog, "data-sources.act.remove." + b)->click();
    ASSERT_TRUE(PumpUntil([&] { return confirm() != nullptr; }));
    // Closing the question counts as a refusal: no refill, and the table stays in the library.
    confirm()->Close();
    Pump();
    EXPECT_EQ(dialog->property("fills").toInt(), fills);
    EXPECT_TRUE(data_->State().Library().Find(b));

    Button(dialog, "data-sources.act.remove." + b)->click();
    ASSERT_TRUE(PumpUntil([&] { return confirm() != nullptr; }));
    Captioned(confirm(), "Удалить")->click();
    // One refill and no more, and it comes after the table has been deleted.
    ASSERT_TRUE(PumpUntil([&] { return dialog->property("fills").toInt() == fills + 1; }));
    EXPECT_FALSE(data_->State().Library().Find(b));
    EXPECT_FALSE(Button(dialog, "data-sources.act.remove." + b));
    // Table b was the only one loaded earlier, so the link goes along with its row.
    EXPECT_FALSE(Captioned(dialog, "Скрыть загруженные раньше"));
    dialog->Close();
    ASSERT_TRUE(PumpUntil([&] { return done_; }));
}

// Counts characters, not bytes, by skipping UTF-8 continuation bytes, which have the form
// 10xxxxxx. The sign "…" takes three bytes and counts as one; a Cyrillic letter takes two.
size_t Utf8Length(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// A stand-in for the marking-codes window: a plain dialog whose notes are kept.
class StandIn : public CodeWindow {
  public:
    StandIn(UiBuilder& builder, const std::string& id, const std::string& title,
            std::vector<std::string>* notes = nullptr)
        : window_(Dialogs::Create(builder.Context(), id, title, true, 400, 300)), notes_(notes) {}
    UiWindow& Window() override { return *window_; }
    // Finishes when the dialog closes, whatever its result, which is dropped.
    Task<void> Open(UiWindow& owner) override {
        Task<std::optional<std::string>> shown =
            AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*window_, owner);
        co_await std::move(shown);
    }
    // Notes are optional: without a list the text is ignored.
    void SetNote(const std::string& note) override {
        if (notes_)
            notes_->push_back(note);
    }

  private:
    std::unique_ptr<UiWindow> window_;
    // Borrowed from the test, so the list has to outlive the window.
    std::vector<std::string>* notes_;
};

TEST_F(SourcesDialogTest, OneCodesWindowAtATimeAwaitedItself) {
    CodeWindows windows;
    int made = 0;
    std::vector<std::string> notes;
    windows.factories.honestCodes = [&](UiWindow&, std::function<void(const std::string&)>) {
        // Counts how often a window is really made, as opposed to an open one being handed out
        // again.
        ++made;
        return std::make_unique<StandIn>(builder_, "honest-codes", "Коды маркировки", &notes);
    };
    std::string status = "Готово";
    // Reading and writing share one string, so a report can be compared with what the status line
    // shows at that moment.
    windows.statusShown = [&] { return status; };
    windows.setStatus = [&](const std::string& text) { status = text; };

    UiWindow* first = windows.ShowHonestCodes(w_.owner);
    ASSERT_TRUE(first);
    ASSERT_TRUE(Windows::WaitShown("Коды маркировки"));
    // While the window is open, a second request returns the same one and does not call the
    // factory.
    EXPECT_EQ(windows.ShowHonestCodes(w_.owner), first);
    EXPECT_EQ(made, 1);

    // Another window opened after it is the last one shown: the wait still ends with the
    // codes window alone.
    std::unique_ptr<UiWindow> other = Dialogs::Create(builder_.Context(), "printers", "Принтеры", true, 400, 300);
    other->Show();
    ASSERT_TRUE(Windows::WaitShown("Принтеры"));
    bool ended = false;
    // The codes window is already open, so this joins it and makes no second one.
    Start([](CodeWindows& c, UiWindow& owner, bool& end) -> Task<void> {
        Task<void> waiting = c.ShowHonestCodesAndWait(owner);
        co_await std::move(waiting);
        end = true;
    }(windows, w_.owner, ended));
    Pump();
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(ended);
    // The window closed is the one shown last. A wait tied to that one would end here.
    other->Close();
    Pump();
    EXPECT_FALSE(ended);
    windows.ReportCodesFile("Загружено 10 кодов");
    EXPECT_EQ(status, "Загружено 10 кодов");
    first->Close();
    ASSERT_TRUE(PumpUntil([&] { return ended; }));

    // Made anew after the close, with the last report in its note line.
    notes.clear();
    ASSERT_TRUE(windows.ShowHonestCodes(w_.owner));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(notes, (std::vector<std::string>{"Загружено 10 кодов"}));
    // An empty report clears only its own text.
    status = "Сохранено";
    windows.ReportCodesFile("");
    EXPECT_EQ(status, "Сохранено");
    // A report of every line of a huge file reaches the status line cut (with its "…"),
    // which an empty report then clears as its own; a short one keeps its line breaks.
    std::string huge;
    for (int i = 1; i <= 100'000; ++i)
        huge += "Пропущена 1 строка (" + std::to_string(i) + "): повтор.\n";
    windows.ReportCodesFile(huge);
    // The limit counts characters and the ellipsis comes on top of it. Cut by bytes, Cyrillic text
    // would come out at about half the length.
    EXPECT_EQ(Utf8Length(status), CodeWindows::kStatusChars + 1);
    EXPECT_TRUE(status.starts_with("Пропущена 1 строка (1): повтор.\nПропущена 1 строка (2)"))
        << status.substr(0, 80);
    EXPECT_TRUE(status.ends_with("…"));
    // Works only if the cut text is what was remembered as the last report; the full text would
    // not equal what the status line shows.
    windows.ReportCodesFile("");
    EXPECT_EQ(status, "");
    windows.ReportCodesFile("a.txt — Пропущена 1 строка (3): пустая строка.\nb.txt — Пропущена 1 строка (1): повтор.");
    EXPECT_EQ(status, "a.txt — Пропущена 1 строка (3): пустая строка.\nb.txt — Пропущена 1 строка (1): повтор.");
    // The second codes window is still open and writes to notes. It is closed, and its events
    // handled, while the locals it uses still exist.
    windows.HonestWindow()->Close();
    Pump();
}

}  // namespace
}  // namespace daduz
