#include "app/documents/ShellDocuments.h"
#include "app/data/DataPanelHooks.h"
#include "app/window/ShellPictures.h"
#include "app/documents/SessionRecovery.h"
#include "app/documents/ShellSession.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/authoring/InspectorPanel.h"
#include "app/canvas/InlineTextEditor.h"
#include "app/data/FieldRow.h"
#include "app/canvas/PaperCanvas.h"
#include "app/window/CanvasAuthoring.h"
#include "authoring/DocumentFiles.h"
#include "codes/FieldCounterStore.h"
#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/document/DocumentValues.h"
#include "core/document/Program.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/DocumentSession.h"
#include "editor/StageEditor.h"
#include "output/NumberedPrint.h"
#include "output/OutputNumbering.h"
#include "output/PrintRun.h"
#include "render/build/SceneBuilder.h"
#include "data/DaduzSourcesFile.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/qt/PortalBus.h"
#include "ui/qt/QtTestSupport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowsFixture.h"
#include "app/commands/AppCommands.h"
#include "output/PrintRun.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "app/documents/SessionOffer.h"
#include <QInputMethodEvent>
#include <QMenu>
#include <QPointer>
#include <map>
#include "authoring/ExitMarker.h"
#include "authoring/RecoveryRules.h"
#include "core/base/Executor.h"
#include "core/base/Guid.h"
#include "core/document/CompleteValues.h"
#include "editor/Codec.h"
#include "ui/qt/base/QtExecutor.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kTitleText = "Восстановление вкладок";

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

class DataRoot final : public ::testing::Environment {
  public:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", dir_.path().toUtf8().constData(), 1);
        ::setenv("HOME", dir_.path().toUtf8().constData(), 1);
        bus_ = std::make_unique<testing_qt::PortalBus>();
        // Saved labels are validated as the program validates them.
        if (!DocumentsHost::Configured())
            DocumentsConfiguration::Configure();
    }
    void TearDown() override { bus_.reset(); }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<testing_qt::PortalBus> bus_;
};
const bool kDataRoot = [] {
    ::testing::AddGlobalTestEnvironment(new DataRoot);
    return true;
}();

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Label(const std::string& name) {
    return std::string(DADUZ_TEST_DATA) + "/labels/" + name;
}

// Runs a flow to its end on the interface queue; its failure comes back.
template <class T>
struct Outcome {
    bool Done = false;
    std::optional<T> Value;
    std::exception_ptr Failure;
    std::string Message() const {
        try {
            if (Failure)
                std::rethrow_exception(Failure);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
};

template <class T>
Task<void> Keep(Task<T> task, std::shared_ptr<Outcome<T>> out) {
    try {
        out->Value = co_await std::move(task);
    } catch (...) {
        out->Failure = std::current_exception();
    }
    out->Done = true;
}

Task<void> KeepVoid(Task<void> task, std::shared_ptr<Outcome<bool>> out) {
    try {
        co_await std::move(task);
        out->Value = true;
    } catch (...) {
        out->Failure = std::current_exception();
    }
    out->Done = true;
}

template <class T>
std::shared_ptr<Outcome<T>> Begin(Task<T> task) {
    auto out = std::make_shared<Outcome<T>>();
    Start(Keep(std::move(task), out));
    return out;
}

std::shared_ptr<Outcome<bool>> BeginVoid(Task<void> task) {
    auto out = std::make_shared<Outcome<bool>>();
    Start(KeepVoid(std::move(task), out));
    return out;
}

Task<std::optional<std::string>> Later(
    std::shared_ptr<CompletionSource<std::optional<std::string>>> answer) {
    auto done = answer->Wait();
    co_return co_await std::move(done);
}

QtDialogWindow* Dialog(const std::string& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<QtDialogWindow*>(w);
            d && d->isVisible() && d->windowTitle().toStdString() == title)
            return d;
    return nullptr;
}

class ShellDocumentsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(files_.isValid());
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        saved_ = PraloShell::Extend();
        ShellDocuments::Install(PraloShell::Extend());
        ShellPictures::Install(PraloShell::Extend());
        shell_ = std::make_unique<PraloShell>(dir_.path().toStdString() + "/profile");
        PraloShell::Extend() = saved_;
        shell_->resize(1280, 800);
        shell_->Show();
        Pump();
        docs_ = ShellDocuments::Of(*shell_);
        ASSERT_NE(docs_, nullptr);
        shell_->DocumentOpened.Subscribe([this](const std::string& p) { opened_.push_back(p); });
        shell_->DocumentSaved.Subscribe([this](const std::string& p) { saved_paths_.push_back(p); });
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
                d->Close();
        Pump();
        shell_.reset();
        Pump();
    }
    std::string Folder() const { return files_.path().toStdString(); }
    // A copy of a fixture in the test's folder.
    std::string Copy(const std::string& name, const std::string& as) {
        const std::string to = Folder() + "/" + as;
        fs::copy_file(Label(name), to, fs::copy_options::overwrite_existing);
        return to;
    }
    void Open(const std::string& path) {
        auto out = BeginVoid(shell_->OpenDocument(path));
        ASSERT_TRUE(PumpUntil([&] { return out->Done; }));
        ASSERT_FALSE(out->Failure) << out->Message();
    }
    std::string OpenFailure(const std::string& path) {
        auto out = BeginVoid(shell_->OpenDocument(path));
        EXPECT_TRUE(PumpUntil([&] { return out->Done; }, 3000)) << path;
        EXPECT_TRUE(out->Failure) << path;
        return out->Message();
    }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (UButton* b : docs_->TabButtons())
            out.push_back(b->Daduz());
        return out;
    }
    size_t CurrentIndex() const {
        for (size_t i = 0; i < docs_->Workspaces().size(); ++i)
            if (docs_->Workspaces()[i].get() == docs_->Current())
                return i;
        return size_t(-1);
    }
    void EditTitle(const std::string& title) {
        shell_->author().Edit(
            [title](JsonValue& d) { d.Set("title", JsonValue::String(title)); });
        Pump();
    }

    static QString Runtime() {
        fs::create_directories(Paths::At("runtime"));
        return QString::fromStdString(Paths::At("runtime") + "/docs-XXXXXX");
    }
    // The profile under the data root; the labels where a user keeps them, outside it.
    QTemporaryDir dir_{Runtime()};
    QTemporaryDir files_;
    PraloShell::Extensions saved_;
    HeadlessDialogs headless_;
    std::unique_ptr<PraloShell> shell_;
    ShellDocuments* docs_ = nullptr;
    std::vector<std::string> opened_;
    std::vector<std::string> saved_paths_;
};

TEST_F(ShellDocumentsTest, LabelsOpenInTabsAndAnOpenFileOnlySwitches) {
    const std::string milk = Copy("text.qx", "milk.qx");
    const std::string shapes = Copy("shapes.qx", "shapes.qx");
    Open(milk);
    Open(shapes);
    ASSERT_EQ(docs_->Workspaces().size(), 2u);
    EXPECT_EQ(CurrentIndex(), 1u);
    EXPECT_EQ(Captions().size(), 2u);
    EXPECT_EQ(Captions()[0], "Молоко 3,2 %");
    ASSERT_NE(docs_->Canvas(), nullptr);
    EXPECT_EQ(shell_->author().VisibleScene(), docs_->Current()->Document->CurrentScene());
    EXPECT_NE(shell_->CanvasControl(), nullptr);
    EXPECT_EQ(shell_->CanvasControl(), docs_->Canvas());

    // Opening the first again switches to it without reading: its bytes are now no label.
    Write(milk, "not a label");
    Open(milk);
    EXPECT_EQ(docs_->Workspaces().size(), 2u);
    EXPECT_EQ(CurrentIndex(), 0u);
    EXPECT_EQ(opened_.size(), 3u);
    EXPECT_EQ(opened_.back(), fs::canonical(milk).string());

    // Two opens of one file started together (a file manager's double click twice) make one
    // tab: the second finds the first still reading.
    const std::string notes = Copy("notes.qx", "notes.qx");
    auto first = BeginVoid(shell_->OpenDocument(notes));
    auto second = BeginVoid(shell_->OpenDocument(notes));
    ASSERT_TRUE(PumpUntil([&] { return first->Done && second->Done; }));
    ASSERT_FALSE(first->Failure) << first->Message();
    ASSERT_FALSE(second->Failure) << second->Message();
    EXPECT_EQ(docs_->Workspaces().size(), 3u);
    EXPECT_EQ(CurrentIndex(), 2u);
}

// A label opened while the print screen is up (a window presented over the editor) joins
// the queue: the screen stays and the queue is rebuilt once, after the open. Without print
// mode the opened label brings the editor back and closes what stood over it.
TEST_F(ShellDocumentsTest, ALabelOpenedInPrintModeJoinsTheQueueAndTheScreenStays) {
    struct KeptHooks {
        PrintHooks kept = PrintHooks::Get();
        ~KeptHooks() { PrintHooks::Get() = kept; }
    } keptHooks;
    PrintHooks& hooks = PrintHooks::Get();
    bool printMode = true;
    int builds = 0;
    hooks.PrintModeShown = [&] { return printMode; };
    hooks.BuildQueue = [&] { ++builds; };
    const std::string milk = Copy("text.qx", "milk.qx");
    const std::string shapes = Copy("shapes.qx", "shapes.qx");
    const std::string codes = Copy("variables.qx", "variables.qx");
    Open(milk);
    Pump();
    builds = 0;
    const auto present = [&] {
        auto window = Dialogs::Create(shell_->Context(), "print-screen", "Печать", false, 600, 400);
        auto shown = Begin(AdditionalWindows::OpenAdditionalDialog<bool>(*window, *shell_));
        EXPECT_TRUE(PumpUntil([&] { return window->Visible(); }));
        return std::make_pair(std::move(window), shown);
    };
    auto [screen, shown] = present();
    Open(shapes);
    ASSERT_TRUE(PumpUntil([&] { return builds > 0; }));
    Pump();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(screen->Visible());
    EXPECT_FALSE(shown->Done);
    EXPECT_EQ(docs_->Workspaces().size(), 2u);
    EXPECT_EQ(CurrentIndex(), 1u);

    printMode = false;
    Open(codes);
    EXPECT_TRUE(PumpUntil([&] { return shown->Done; }));
    EXPECT_FALSE(screen->Visible());
    EXPECT_EQ(builds, 1);
}

// A label file dropped anywhere on the window opens in a tab; a picture needs an open label.
TEST_F(ShellDocumentsTest, ADroppedLabelFileOpensInATab) {
    const std::string shapes = Copy("shapes.qx", "shapes.qx");
    const auto drop = [&](const std::string& path) {
        QMimeData data;
        data.setData("text/uri-list",
                     QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded() + "\r\n");
        const QPoint corner(5, 5);
        QDragEnterEvent enter(corner, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(shell_.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(corner), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(shell_.get(), &dropped);
        return dropped.isAccepted();
    };
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const std::string png = Folder() + "/blue.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
    EXPECT_FALSE(drop(png));
    ASSERT_TRUE(drop(shapes));
    // The tab is made before the open is announced: wait for both.
    ASSERT_TRUE(PumpUntil([&] { return docs_->Workspaces().size() == 1 && !opened_.empty(); }));
    EXPECT_EQ(opened_.back(), fs::canonical(shapes).string());
}

TEST_F(ShellDocumentsTest, ACopyOfAnOpenLabelAsksWhichTablesItTakes) {
    const std::string a = Copy("text.qx", "a.qx");
    const std::string b = Copy("text.qx", "b.qx");
    Open(a);
    const std::string id = docs_->Current()->Document->DocumentID().value_or("");
    // Cancelled: no tab.
    auto cancelled = BeginVoid(shell_->OpenDocument(b));
    ASSERT_TRUE(PumpUntil([] { return Dialog("Источники копии") != nullptr; }));
    EXPECT_EQ(Dialog("Источники копии")->MessageText(),
              "У файлов «" + fs::canonical(a).string() + "» и «" + fs::canonical(b).string() +
                  "» один номер этикетки. Какие источники использовать для открываемой копии?");
    Dialog("Источники копии")->Close(std::string("cancel"));
    ASSERT_TRUE(PumpUntil([&] { return cancelled->Done; }));
    EXPECT_EQ(docs_->Workspaces().size(), 1u);

    // Chosen apart: the copy opens under an id of its own, unsaved, its sources entry
    // remembering the id it came from and its file.
    auto apart = BeginVoid(shell_->OpenDocument(b));
    ASSERT_TRUE(PumpUntil([] { return Dialog("Источники копии") != nullptr; }));
    Dialog("Источники копии")->Close(std::string("empty"));
    ASSERT_TRUE(PumpUntil([&] { return apart->Done; }));
    ASSERT_EQ(docs_->Workspaces().size(), 2u);
    const std::string newId = docs_->Current()->Document->DocumentID().value_or("");
    EXPECT_NE(newId, id);
    EXPECT_EQ(newId.size(), 36u);
    EXPECT_EQ(Captions()[1], "• Молоко 3,2 % — b.qx");
    DaduzSourcesFile sources(dir_.path().toStdString() + "/profile/daduz-data.json");
    const JsonValue data = sources.DaduzData();
    const JsonValue* entry = data.Find("labels") ? data.Find("labels")->Find(newId) : nullptr;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Find("legacyId")->AsString(), id);
    EXPECT_EQ(entry->Find("path")->AsString(), fs::canonical(b).string());
}

TEST_F(ShellDocumentsTest, ACopyIsAskedAboutWhenItsLabelIsOpenInAnotherTab) {
    const std::string a = Copy("text.qx", "a.qx");
    const std::string shapes = Copy("shapes.qx", "shapes.qx");
    const std::string b = Copy("text.qx", "b.qx");
    Open(a);
    Open(shapes);
    // The label of "a" is not in the current tab; its file is still the one that holds it.
    auto asked = BeginVoid(shell_->OpenDocument(b));
    ASSERT_TRUE(PumpUntil([] { return Dialog("Источники копии") != nullptr; }));
    EXPECT_NE(Dialog("Источники копии")->MessageText().find(fs::canonical(a).string()),
              std::string::npos);
    Dialog("Источники копии")->Close(std::string("cancel"));
    ASSERT_TRUE(PumpUntil([&] { return asked->Done; }));
    EXPECT_EQ(docs_->Workspaces().size(), 2u);
}

TEST_F(ShellDocumentsTest, EqualTitlesModifiedMarksAndOrder) {
    Open(Copy("text.qx", "a.qx"));
    // The second file carries the first one's label id: it takes the same tables.
    auto second = BeginVoid(shell_->OpenDocument(Copy("text.qx", "b.qx")));
    ASSERT_TRUE(PumpUntil([] { return Dialog("Источники копии") != nullptr; }));
    Dialog("Источники копии")->Close(std::string("copy"));
    ASSERT_TRUE(PumpUntil([&] { return second->Done; }));
    const std::vector<std::string> names = {"Молоко 3,2 %", "• Молоко 3,2 % — b.qx"};
    EXPECT_EQ(Captions(), names);
    EditTitle("Кефир");
    EXPECT_EQ(Captions()[1], "• Кефир");
    EXPECT_EQ(docs_->TabName(*docs_->Current()), "Кефир");
    docs_->MoveTab(*docs_->Current(), -5);
    EXPECT_EQ(CurrentIndex(), 0u);
    EXPECT_EQ(Captions()[0], "• Кефир");
    docs_->MoveTab(*docs_->Current(), 0);
    EXPECT_EQ(CurrentIndex(), 0u);

    // A duplicate opens modified with " копия", in a new tab that becomes current.
    auto copy = BeginVoid(docs_->DuplicateTab());
    ASSERT_TRUE(PumpUntil([&] { return copy->Done; }));
    ASSERT_EQ(docs_->Workspaces().size(), 3u);
    EXPECT_EQ(CurrentIndex(), 2u);
    EXPECT_EQ(Captions()[2], "• Кефир копия");
    EXPECT_NE(docs_->Current()->Document->DocumentID(),
              docs_->Workspaces()[0]->Document->DocumentID());
}

TEST_F(ShellDocumentsTest, ClosingPicksTheRightNeighbourAndAsksAboutChanges) {
    Open(Copy("text.qx", "1.qx"));
    Open(Copy("shapes.qx", "2.qx"));
    Open(Copy("image.qx", "3.qx"));
    auto* first = docs_->Workspaces()[0].get();
    auto* third = docs_->Workspaces()[2].get();
    // The middle one: the right-hand neighbour follows.
    auto close = BeginVoid(docs_->CloseWorkspace(docs_->Workspaces()[1]));
    ASSERT_TRUE(PumpUntil([&] { return close->Done; }));
    ASSERT_EQ(docs_->Workspaces().size(), 2u);
    EXPECT_EQ(docs_->Current(), third);
    // The rightmost: the new rightmost.
    close = BeginVoid(docs_->CloseWorkspace(docs_->Workspaces()[1]));
    ASSERT_TRUE(PumpUntil([&] { return close->Done; }));
    EXPECT_EQ(docs_->Current(), first);

    // A modified tab asks; "Отмена" keeps it, "Не сохранять" closes it.
    EditTitle("Изменено");
    close = BeginVoid(docs_->CloseDocument());
    ASSERT_TRUE(PumpUntil([] { return Dialog("Сохранить изменения") != nullptr; }));
    EXPECT_EQ(Dialog("Сохранить изменения")->MessageText(), "Сохранить изменения в «Изменено»?");
    Dialog("Сохранить изменения")->Close(std::string("cancel"));
    ASSERT_TRUE(PumpUntil([&] { return close->Done; }));
    EXPECT_EQ(docs_->Workspaces().size(), 1u);
    close = BeginVoid(docs_->CloseDocument());
    ASSERT_TRUE(PumpUntil([] { return Dialog("Сохранить изменения") != nullptr; }));
    Dialog("Сохранить изменения")->Close(std::string("discard"));
    ASSERT_TRUE(PumpUntil([&] { return close->Done; }));
    // The last one gone: an empty editor without tabs.
    EXPECT_TRUE(docs_->Workspaces().empty());
    EXPECT_EQ(docs_->Current(), nullptr);
    EXPECT_FALSE(shell_->DocumentOpen());
    EXPECT_TRUE(Captions().empty());
}

TEST_F(ShellDocumentsTest, AnUntitledLabelSavedAsSTakesTheNameAndCarriesItsPicture) {
    JsonValue tree = StrictJson::ParseDocument(Read(Label("text.qx")));
    tree.Set("title", JsonValue::String("Без названия"));
    auto add = Begin(docs_->AddDocument(tree, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return add->Done; }));
    ASSERT_TRUE(add->Value && *add->Value);
    const std::string target = Folder() + "/S.qx";
    std::vector<std::string> asked;
    // The panel answers later, so a second save meanwhile finds the first running.
    auto answer = std::make_shared<CompletionSource<std::optional<std::string>>>();
    docs_->SaveFile = [&asked, answer](std::string suggested) {
        asked.push_back(suggested);
        return Later(answer);
    };
    auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return !asked.empty(); }));
    auto second = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return second->Done; }));
    EXPECT_EQ(second->Value, false);
    EXPECT_EQ(asked, std::vector<std::string>{"Этикетка.qx"});
    answer->SetResult(target);
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    ASSERT_EQ(save->Value, true) << shell_->ErrorText();

    const JsonValue written = StrictJson::ParseDocument(Read(target));
    EXPECT_EQ(written.Find("title")->AsString(), "S");
    const auto png = Base64::Decode(written.Find("previewPNGBase64")->AsString());
    ASSERT_TRUE(png);
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(png->data(), int(png->size()), "PNG"));
    // 58 × 40 mm: the longer side 1024, transparent outside the rounded corner.
    EXPECT_EQ(picture.width(), 1024);
    EXPECT_EQ(picture.height(), 706);
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(512, 353)), 255);
    // The document in the editor is the file, saved.
    EXPECT_FALSE(docs_->Current()->Document->Dirty());
    EXPECT_TRUE(JsonValue::DeepEquals(*docs_->Current()->Document->View(), written));
    EXPECT_EQ(saved_paths_, std::vector<std::string>{fs::canonical(target).string()});
    EXPECT_EQ(Captions()[0], "S");

    // A second save goes to the same file without asking.
    EditTitle("S2");
    auto again = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return again->Done; }));
    EXPECT_EQ(again->Value, true);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(StrictJson::ParseDocument(Read(target)).Find("title")->AsString(), "S2");
}

// A build stages four bytes for each byte of the label's text. A label that only just fits
// is saved without its picture, which would take it past that: the saved file opens.
TEST_F(ShellDocumentsTest, ALabelItsPictureWouldMakeTooLargeToOpenIsSavedWithoutIt) {
    JsonValue tree = StrictJson::ParseDocument(Read(Label("shapes.qx")));
    tree.Set("previewPNGBase64", JsonValue::Null());
    auto& elements = tree.Find("elements")->Items();
    elements.resize(1);  // a rectangle
    // A name is not drawn: the longest one with which the label is still drawn leaves no
    // room for a picture.
    const auto named = [&](size_t length) {
        elements[0].Set("name", JsonValue::String(std::string(length, 'x')));
        try {
            (void)SceneBuilder().Build(tree, &shell_->author().Shaper());
            return true;
        } catch (const PraloError& e) {
            EXPECT_EQ(e.Code(), "OPERATION_STAGING_CAP");
            return false;
        }
    };
    constexpr size_t kStaged = size_t(128) * 1024 * 1024;
    size_t fits = (kStaged - 256 * 1024) / 4 - 64 * 1024, past = kStaged / 4;
    ASSERT_TRUE(named(fits));
    ASSERT_FALSE(named(past));
    while (past - fits > 1) {
        const size_t mid = fits + (past - fits) / 2;
        (named(mid) ? fits : past) = mid;
    }
    ASSERT_TRUE(named(fits));

    auto add = Begin(docs_->AddDocument(tree, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return add->Done; }, 20000));
    ASSERT_TRUE(add->Value && *add->Value) << add->Message() << shell_->ErrorText();
    const std::string target = Folder() + "/full.qx";
    docs_->SaveFile = [target](std::string) -> Task<std::optional<std::string>> { co_return target; };
    auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }, 20000));
    ASSERT_EQ(save->Value, true) << shell_->ErrorText();
    EXPECT_TRUE(StrictJson::ParseDocument(Read(target)).Find("previewPNGBase64")->IsNull());

    // Closed and opened again.
    auto close = BeginVoid(docs_->CloseDocument());
    ASSERT_TRUE(PumpUntil([&] { return close->Done; }));
    auto open = BeginVoid(shell_->OpenDocument(target));
    ASSERT_TRUE(PumpUntil([&] { return open->Done; }, 20000));
    ASSERT_FALSE(open->Failure) << open->Message();
    EXPECT_EQ(Captions().size(), 1u);
}

// A label saved under another name takes a new id; the tables connected to it follow the
// copy, and the original keeps its own.
TEST_F(ShellDocumentsTest, SaveAsCarriesTheLabelsTablesToItsNewId) {
    const std::string milk = Copy("text.qx", "milk.qx");
    Open(milk);
    const std::string id = docs_->Current()->Document->View()->Find("id")->AsString();
    DaduzSourcesFile& sources = shell_->DataWindows().Sources();
    ASSERT_EQ(sources.SetDaduzSources(id, "set-main", {"set-extra"}, {}), std::nullopt);
    const std::string target = Folder() + "/copy.qx";
    docs_->SaveFile = [target](std::string) -> Task<std::optional<std::string>> { co_return target; };
    auto save = Begin(docs_->SaveDocument(true, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    ASSERT_EQ(save->Value, true) << shell_->ErrorText();
    const std::string copyId = StrictJson::ParseDocument(Read(target)).Find("id")->AsString();
    ASSERT_NE(copyId, id);
    EXPECT_EQ(docs_->Current()->Document->View()->Find("id")->AsString(), copyId);
    for (const std::string& labelId : {id, copyId}) {
        const std::optional<DaduzChoice> choice = sources.DaduzSources(labelId);
        ASSERT_TRUE(choice) << labelId;
        EXPECT_EQ(choice->Main, "set-main") << labelId;
        EXPECT_EQ(*choice->Extra, std::vector<std::string>{"set-extra"}) << labelId;
    }
}

TEST_F(ShellDocumentsTest, SavesThatAskForANameOrRefuse) {
    // A label from ".lblx" always asks, suggesting its own name; ".qx" is required.
    Open(Copy("text.qx", "old.lblx"));
    std::vector<std::string> asked;
    std::optional<std::string> reply = Folder() + "/old.txt";
    docs_->SaveFile = [&](std::string suggested) -> Task<std::optional<std::string>> {
        asked.push_back(suggested);
        co_return reply;
    };
    auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    EXPECT_EQ(save->Value, false);
    // The panel opens in the label's own folder.
    EXPECT_EQ(asked, std::vector<std::string>{Folder() + "/old.lblx"});
    EXPECT_EQ(shell_->ErrorText(), "Сохраните этикетку с расширением .qx");
    EXPECT_FALSE(fs::exists(Folder() + "/old.txt"));
    // Cancelled: nothing, no message.
    shell_->SetErrorText("");
    reply.reset();
    save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    EXPECT_EQ(save->Value, false);
    EXPECT_EQ(shell_->ErrorText(), "");
    // An answer without a local path.
    reply = std::string();
    save = Begin(docs_->SaveDocument(false, true, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    EXPECT_TRUE(save->Failure);
    EXPECT_NE(shell_->ErrorText(), "");
}

TEST_F(ShellDocumentsTest, AnEditWhileThePictureIsDrawnIsSavedNotUndone) {
    // The picture is drawn on the pool: the window keeps taking edits meanwhile, and the
    // save then writes the newest label instead of putting the older copy back.
    const std::string path = Copy("text.qx", "S.qx");
    Open(path);
    EditTitle("Первая");
    auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    EXPECT_FALSE(save->Done);
    shell_->author().Edit([](JsonValue& d) { d.Set("title", JsonValue::String("Вторая")); });
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    EXPECT_EQ(save->Value, true) << shell_->ErrorText();
    const JsonValue written = StrictJson::ParseDocument(Read(path));
    EXPECT_EQ(written.Find("title")->AsString(), "Вторая");
    EXPECT_TRUE(written.Find("previewPNGBase64")->IsString());
    EXPECT_EQ(shell_->author().CurrentDocument().View()->Find("title")->AsString(), "Вторая");
    EXPECT_FALSE(shell_->author().CurrentDocument().Dirty());
}

// A double click on a barcode asks the canvas to edit it: the value dialog opens for it.
TEST_F(ShellDocumentsTest, ABarcodeEditRequestOpensTheValueDialog) {
    const std::string path = Copy("barcodes-retail.qx", "B.qx");
    Open(path);
    auto* canvas = dynamic_cast<PaperCanvas*>(shell_->CanvasControl());
    ASSERT_NE(canvas, nullptr);
    shell_->SetCanvasAuthoring(std::make_unique<CanvasAuthoring>(*shell_, *canvas));
    const auto valueWindow = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QString::fromUtf8("Изменить штрихкод"))
                return w;
        return static_cast<QWidget*>(nullptr);
    };
    ASSERT_EQ(valueWindow(), nullptr);
    canvas->Gesture().BarcodeEditRequested.Raise("b465c4da-a62e-5473-9b69-f0e9e5ec8341");
    ASSERT_TRUE(PumpUntil([&] { return valueWindow() != nullptr; })) << shell_->ErrorText();
    valueWindow()->close();
    EXPECT_TRUE(PumpUntil([&] { return valueWindow() == nullptr; }));
    EXPECT_FALSE(shell_->author().CurrentDocument().Dirty());
}

TEST_F(ShellDocumentsTest, TextTypedOnTheCanvasIsSavedAndAskedAboutOnClose) {
    const std::string path = Copy("text.qx", "S.qx");
    Open(path);
    auto* canvas = dynamic_cast<PaperCanvas*>(shell_->CanvasControl());
    ASSERT_NE(canvas, nullptr);
    shell_->SetCanvasAuthoring(std::make_unique<CanvasAuthoring>(*shell_, *canvas));
    InlineEditing& editing = CanvasAuthoring::Of(*shell_)->Inline();
    const std::string id = "6cf4862a-e171-5f8f-a31d-1097c0d875dd";
    const auto textIn = [&id](const JsonValue& tree) {
        for (const JsonValue& e : tree.Find("elements")->Items())
            if (e.Find("id")->AsString() == id)
                return e.Find("text")->AsString();
        return std::string();
    };
    // Saving ends the edit into the label first.
    editing.Begin(id);
    ASSERT_TRUE(editing.Open());
    editing.Field()->SetText("Кефир");
    auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    EXPECT_EQ(save->Value, true) << shell_->ErrorText();
    EXPECT_FALSE(editing.Open());
    EXPECT_EQ(textIn(StrictJson::ParseDocument(Read(path))), "Кефир");
    // Closing with text still being typed asks about it, and "Отмена" keeps the text.
    editing.Begin(id);
    ASSERT_TRUE(editing.Open());
    editing.Field()->SetText("Ряженка");
    auto close = BeginVoid(docs_->CloseDocument());
    ASSERT_TRUE(PumpUntil([] { return Dialog("Сохранить изменения") != nullptr; }));
    Dialog("Сохранить изменения")->Close(std::string("cancel"));
    ASSERT_TRUE(PumpUntil([&] { return close->Done; }));
    EXPECT_EQ(docs_->Workspaces().size(), 1u);
    EXPECT_EQ(textIn(*shell_->author().CurrentDocument().View()), "Ряженка");
}

// A field dragged from the data panel onto a text being typed goes into the typing where it
// is let go; the label itself changes only when the typing ends, in one step.
TEST_F(ShellDocumentsTest, AFieldDraggedIntoATextBeingTypedBecomesItsChip) {
    Open(Copy("variables.qx", "V.qx"));
    auto* canvas = dynamic_cast<PaperCanvas*>(shell_->CanvasControl());
    ASSERT_NE(canvas, nullptr);
    shell_->SetCanvasAuthoring(std::make_unique<CanvasAuthoring>(*shell_, *canvas));
    InlineEditing& editing = CanvasAuthoring::Of(*shell_)->Inline();
    const std::string id = "60ecf01b-3f04-556c-abf2-6df90cef95a7";
    const auto textIn = [&id](const JsonValue& tree) {
        for (const JsonValue& e : tree.Find("elements")->Items())
            if (e.Find("id")->AsString() == id)
                return e.Find("text")->AsString();
        return std::string();
    };
    const std::string before = JsonWriter::Compact(*shell_->author().CurrentDocument().View());
    editing.Begin(id);
    ASSERT_TRUE(editing.Open());
    editing.Field()->SetText("Партия ");
    editing.Field()->SetCaret(7);
    FieldRow* row = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        return (row = shell_->findChild<FieldRow*>(
                    "editor.left.data.var.b4c59e7f-826e-5d69-8b61-89acd60bed8e")) != nullptr &&
               row->isVisible();
    }));
    // Let go at the far end of the typed text.
    InlineTextEditor* field = editing.Field();
    const QPoint end = row->mapFromGlobal(
        field->mapToGlobal(QPoint(field->width() - 2, field->height() / 2)));
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(row, QPoint(9, 7));
    QTest::mouseMove(row, end);
    QTest::mouseRelease(row, Qt::LeftButton, {}, end);
    Pump();
    ASSERT_TRUE(editing.Open());
    ASSERT_EQ(editing.Field(), field);
    EXPECT_EQ(field->Text().toStdString(), "Партия {Номер}");
    EXPECT_EQ(field->Chips().size(), 1u);
    // The drop did not edit the element under the typing.
    EXPECT_EQ(JsonWriter::Compact(*shell_->author().CurrentDocument().View()), before);
    ASSERT_TRUE(editing.End(false));
    EXPECT_EQ(textIn(*shell_->author().CurrentDocument().View()), "Партия {Номер}");
    shell_->author().CurrentDocument().Undo();
    Pump();
    EXPECT_EQ(JsonWriter::Compact(*shell_->author().CurrentDocument().View()), before);
}

// Values typed into the inspector and not yet applied: a save writes them, a switch asks
// about them, and closing counts them as changes.
TEST_F(ShellDocumentsTest, TypedInspectorValuesAreSavedAndSettledBeforeLeaving) {
    const std::string path = Copy("text.qx", "S.qx");
    Open(path);
    InspectorPanel* inspector = shell_->Inspector();
    ASSERT_NE(inspector, nullptr);
    const std::string id = "6cf4862a-e171-5f8f-a31d-1097c0d875dd";
    const auto widthIn = [](const JsonValue& tree, const std::string& element) {
        for (const JsonValue& e : tree.Find("elements")->Items())
            if (e.Find("id")->AsString() == element)
                return *e.Find("widthMM")->ToDouble();
        return -1.0;
    };
    const auto type = [&](const std::string& text) {
        QLineEdit* line = inspector->FieldOf("object.widthMM")->Edit->LineEditor();
        line->selectAll();
        QTest::keyClicks(line, QString::fromStdString(text));
        ASSERT_TRUE(inspector->DraftPending());
    };
    shell_->author().Select(id);
    Pump();

    type("40");
    auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    EXPECT_EQ(save->Value, true) << shell_->ErrorText();
    EXPECT_DOUBLE_EQ(widthIn(StrictJson::ParseDocument(Read(path)), id), 40);
    EXPECT_DOUBLE_EQ(widthIn(*shell_->author().CurrentDocument().View(), id), 40);
    EXPECT_FALSE(inspector->DraftPending());
    EXPECT_FALSE(shell_->author().CurrentDocument().Dirty());

    // Opening another label switches tabs: asked first, "Отмена" stays with the typed value.
    type("30");
    const std::string other = Copy("barcodes-retail.qx", "T.qx");
    auto opening = BeginVoid(shell_->OpenDocument(other));
    ASSERT_TRUE(PumpUntil([] { return Dialog("Введённые свойства") != nullptr; }));
    Dialog("Введённые свойства")->Close(std::string("cancel"));
    ASSERT_TRUE(PumpUntil([&] { return opening->Done; }));
    EXPECT_EQ(docs_->Workspaces().size(), 1u);
    EXPECT_TRUE(inspector->DraftPending());
    // "Применить" applies it to the label it was typed for, then the other one opens.
    opening = BeginVoid(shell_->OpenDocument(other));
    ASSERT_TRUE(PumpUntil([] { return Dialog("Введённые свойства") != nullptr; }));
    Dialog("Введённые свойства")->Close(std::string("apply"));
    ASSERT_TRUE(PumpUntil([&] { return opening->Done; }));
    ASSERT_EQ(docs_->Workspaces().size(), 2u);
    EXPECT_DOUBLE_EQ(widthIn(*docs_->Workspaces()[0]->Document->View(), id), 30);
    EXPECT_TRUE(docs_->Workspaces()[0]->Document->Dirty());

    // A label without changes but with typed values pending still asks before it closes.
    const std::string barcode = "b465c4da-a62e-5473-9b69-f0e9e5ec8341";
    shell_->author().Select(barcode);
    Pump();
    type("35");
    EXPECT_FALSE(shell_->author().CurrentDocument().Dirty());
    auto close = BeginVoid(docs_->CloseDocument());
    ASSERT_TRUE(PumpUntil([] { return Dialog("Сохранить изменения") != nullptr; }));
    Dialog("Сохранить изменения")->Close(std::string("discard"));
    ASSERT_TRUE(PumpUntil([&] { return close->Done; }));
    EXPECT_EQ(docs_->Workspaces().size(), 1u);
    EXPECT_FALSE(inspector->DraftPending());
    EXPECT_EQ(Read(other), Read(Label("barcodes-retail.qx")));
    EXPECT_DOUBLE_EQ(widthIn(*shell_->author().CurrentDocument().View(), id), 30);
}

TEST_F(ShellDocumentsTest, ClosingATabRewritesTheRecoveryRecordAtOnce) {
    ShellSession session(*shell_, *docs_);
    SessionRecovery& recovery = session.Recovery();
    Open(Copy("text.qx", "1.qx"));
    Open(Copy("shapes.qx", "2.qx"));
    EditTitle("Изменено");
    recovery.WriteNow();
    const auto tabs = [&] {
        const auto record = RecoveryFiles::Load(recovery.SessionsFolder(), "current.json", true);
        return record ? record->Tabs.size() : size_t(-1);
    };
    ASSERT_EQ(tabs(), 2u);
    auto close = BeginVoid(docs_->CloseWorkspace(docs_->Workspaces()[0]));
    ASSERT_TRUE(PumpUntil([&] { return close->Done; }));
    ASSERT_EQ(docs_->Workspaces().size(), 1u);
    EXPECT_EQ(tabs(), 1u);  // not left to the timer: a fault now must not bring it back
}

TEST_F(ShellDocumentsTest, AFileChangedElsewhereAsksAndCopySuggestsTheCopysName) {
    const std::string path = Copy("text.qx", "S.qx");
    Open(path);
    EditTitle("Моя");
    // Another program rewrites the file meanwhile.
    Write(path, Read(Label("shapes.qx")));
    std::vector<std::string> asked;
    docs_->SaveFile = [&](std::string suggested) -> Task<std::optional<std::string>> {
        asked.push_back(suggested);
        co_return std::optional<std::string>();
    };
    auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([] { return Dialog("Сохранение") != nullptr; }));
    EXPECT_EQ(Dialog("Сохранение")->MessageText().rfind(
                  "Файл изменён на другом компьютере\nФайл «S.qx» сохранён в ", 0),
              0u);
    Dialog("Сохранение")->Close(std::string("copy"));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    EXPECT_EQ(asked, std::vector<std::string>{Folder() + "/S (копия).qx"});
    EXPECT_EQ(save->Value, false);
    // The other program's file is untouched.
    EXPECT_EQ(Read(path), Read(Label("shapes.qx")));

    // "Перезаписать" writes over it.
    save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([] { return Dialog("Сохранение") != nullptr; }));
    Dialog("Сохранение")->Close(std::string("overwrite"));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    EXPECT_EQ(save->Value, true) << shell_->ErrorText();
    EXPECT_EQ(StrictJson::ParseDocument(Read(path)).Find("title")->AsString(), "Моя");
}

TEST_F(ShellDocumentsTest, BadFilesAreRefusedWithTheirNameAndNoTab) {
    Open(Copy("text.qx", "good.qx"));
    const std::string folder = Folder();
    Write(folder + "/plain.qx", R"({"hello": 1})");
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label-duplicate-key.qx",
                  folder + "/dup.qx");
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label-array-root.qx",
                  folder + "/array.qx");
    ASSERT_EQ(::mkfifo((folder + "/fifo.qx").c_str(), 0600), 0);
    fs::create_directory(folder + "/x.qx");
    {
        std::ofstream big(folder + "/big.qx", std::ios::binary);
        big.seekp(64 * 1024 * 1024);
        big.put(' ');
    }
    Write(folder + "/locked.qx", Read(Label("text.qx")));
    ::chmod((folder + "/locked.qx").c_str(), 0);
    const bool root = ::geteuid() == 0;
    std::vector<std::string> names = {"plain.qx", "dup.qx", "array.qx", "fifo.qx",
                                      "x.qx", "big.qx", "missing.qx"};
    if (!root)
        names.push_back("locked.qx");
    const std::string before = docs_->Current()->Identifier;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string message = OpenFailure(folder + "/" + name);
        EXPECT_EQ(message.rfind("Не удалось открыть «" + name + "»: ", 0), 0u) << message;
        // A file that is gone says so, not that it could not be read.
        if (name == "missing.qx")
            EXPECT_EQ(message, "Не удалось открыть «missing.qx»: файл не найден.");
        EXPECT_EQ(docs_->Workspaces().size(), 1u);
        EXPECT_EQ(docs_->Current()->Identifier, before);
    }
    ::chmod((folder + "/locked.qx").c_str(), 0600);
    // Nothing of the refused files was touched.
    EXPECT_EQ(Read(folder + "/plain.qx"), R"({"hello": 1})");
}

TEST_F(ShellDocumentsTest, TheCanvasFollowsTheWindowsOptions) {
    Open(Copy("text.qx", "a.qx"));
    ASSERT_NE(docs_->Canvas(), nullptr);
    EXPECT_TRUE(docs_->Canvas()->View().RulersShown());
    shell_->SetCanvasOption([](CanvasOptions& o) {
        o.Rulers = false;
        o.Grid = true;
    });
    EXPECT_FALSE(docs_->Canvas()->View().RulersShown());
    EXPECT_TRUE(docs_->Canvas()->View().GridShown());
    // The status line tells the label's size once the tab is fitted.
    ASSERT_TRUE(PumpUntil([&] { return shell_->Parts().Status->Text().rfind("58 × 40 мм", 0) == 0; }))
        << shell_->Parts().Status->Text();
}

TEST_F(ShellDocumentsTest, ZoomCommandsChangeTheCanvasOfTheOpenLabel) {
    const auto run = [&](const char* id) {
        auto out = Begin(shell_->Commands().Invoke(id, shell_.get(), "menu"));
        EXPECT_TRUE(PumpUntil([&] { return out->Done; })) << id;
        return out->Value.value_or(-1);
    };
    // No label: nothing to zoom, and nothing breaks.
    run("zoom-in");
    Open(Copy("text.qx", "a.qx"));
    ASSERT_NE(docs_->Canvas(), nullptr);
    const CanvasView& view = docs_->Canvas()->View();
    ASSERT_TRUE(PumpUntil([&] { return view.Zoom() > 0; }));
    EXPECT_EQ(run("actual"), 0);
    EXPECT_DOUBLE_EQ(view.Zoom(), 1);
    EXPECT_EQ(run("zoom-in"), 0);
    EXPECT_NEAR(view.Zoom(), 1.2, 1e-9);
    EXPECT_EQ(run("zoom-out"), 0);
    EXPECT_EQ(run("zoom-out"), 0);
    EXPECT_NEAR(view.Zoom(), 1 / 1.2, 1e-9);
    // Fit: the 58 mm label fills most of the visible width, whatever the zoom was.
    EXPECT_EQ(run("fit"), 0);
    const double fitted = view.Zoom();
    EXPECT_GT(fitted, 1);
    run("actual");
    run("fit");
    EXPECT_DOUBLE_EQ(view.Zoom(), fitted);
}

// The toolbar's and the tool column's buttons follow the tabs as they open, switch and
// close; "close" closes the tab only from the main window, and without a tab the window.
TEST_F(ShellDocumentsTest, ButtonsAndCommandsFollowTheTabs) {
    const auto button = [&](const std::string& id) {
        UButton* found = testing_windows::ById<UButton>(shell_.get(), id);
        EXPECT_NE(found, nullptr) << id;
        return found;
    };
    const auto enabled = [&](const std::vector<std::string>& ids) {
        std::vector<std::string> on;
        for (const std::string& id : ids)
            if (UButton* b = button(id); b && b->isEnabled())
                on.push_back(id);
        return on;
    };
    const std::vector<std::string> labelButtons = {
        "editor.toolbar.save",   "editor.toolbar.export",   "editor.toolbar.zoomIn",
        "editor.toolbar.fit",    "editor.tools.select",     "editor.tools.rectangle",
        "editor.tools.align0",   "editor.tools.alignDistributeX"};
    const std::vector<std::string> allOn = labelButtons;
    const std::vector<std::string> nothingSelected = {
        "editor.toolbar.save", "editor.toolbar.export", "editor.toolbar.zoomIn",
        "editor.toolbar.fit",  "editor.tools.select",   "editor.tools.rectangle"};
    const auto run = [&](const char* id, QWidget* window) {
        auto out = Begin(shell_->Commands().Invoke(id, window, "menu"));
        EXPECT_TRUE(PumpUntil([&] { return out->Done; })) << id;
        return out->Value.value_or(-1);
    };
    EXPECT_TRUE(enabled(labelButtons).empty());
    EXPECT_TRUE(button("editor.toolbar.open")->isEnabled());

    Open(Copy("shapes.qx", "shapes.qx"));
    EXPECT_EQ(enabled(labelButtons), nothingSelected);
    EXPECT_EQ(run("all", shell_.get()), 0);
    EXPECT_EQ(enabled(labelButtons), allOn);
    // A second tab comes with nothing selected; back on the first, its selection returns.
    Open(Copy("text.qx", "text.qx"));
    EXPECT_EQ(enabled(labelButtons), nothingSelected);
    auto back = Begin(docs_->SwitchWorkspace(docs_->Workspaces()[0]));
    ASSERT_TRUE(PumpUntil([&] { return back->Done; }));
    EXPECT_EQ(enabled(labelButtons), allOn);

    // The tool that is active is marked.
    shell_->author().RotateMode = true;
    shell_->author().Notify();
    EXPECT_TRUE(button("editor.tools.rotate")->Selected());
    EXPECT_FALSE(button("editor.tools.select")->Selected());
    shell_->SetArmedTool([] { return std::string("oval"); });
    shell_->author().Notify();
    EXPECT_TRUE(button("editor.tools.oval")->Selected());
    EXPECT_FALSE(button("editor.tools.rotate")->Selected());
    shell_->SetArmedTool(nullptr);
    shell_->author().RotateMode = false;
    shell_->author().Notify();
    EXPECT_TRUE(button("editor.tools.select")->Selected());

    // From the home window "close" closes that window, not the label's tab, and the label's
    // own commands are the main window's.
    shell_->ShowHome();
    Pump();
    QWidget* home = dynamic_cast<QWidget*>(shell_->Home());
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(shell_->Commands().Can("save", home));
    EXPECT_TRUE(shell_->Commands().Can("save", shell_.get()));
    EXPECT_EQ(run("close", home), 0);
    EXPECT_TRUE(PumpUntil([&] { return shell_->Home() == nullptr; }));
    EXPECT_EQ(docs_->Workspaces().size(), 2u);

    // Closing both tabs from the main window leaves every label button off.
    EXPECT_EQ(run("close", shell_.get()), 0);
    EXPECT_EQ(docs_->Workspaces().size(), 1u);
    EXPECT_EQ(enabled(labelButtons), nothingSelected);
    EXPECT_EQ(run("close", shell_.get()), 0);
    EXPECT_TRUE(docs_->Workspaces().empty());
    EXPECT_TRUE(enabled(labelButtons).empty());
    EXPECT_FALSE(shell_->Commands().Can("save", shell_.get()));
    // With no tab left "close" is still there: it closes the window itself.
    EXPECT_TRUE(shell_->Commands().Can("close", shell_.get()));
    EXPECT_EQ(run("close", shell_.get()), 0);
    EXPECT_TRUE(PumpUntil([&] { return !shell_->isVisible(); }));
}

// "Дублировать вкладку" of the menu copies the current tab while one is open.
// A tab that comes back shows its counter as it is now: another tab moved it meanwhile.
TEST_F(ShellDocumentsTest, ATabComingBackShowsItsCounterAsItIsNow) {
    Open(Copy("counter-barcode.qx", "numbered.qx"));
    const JsonValue* counter = &docs_->Current()->Document->View()->Find("variables")->Items()[0];
    const std::string shown = shell_->author().VisibleScene()->Digest();
    Open(Copy("shapes.qx", "shapes.qx"));
    FieldCounterStore::Default().Set({{counter->Find("id")->AsString(), 200}});
    auto back = Begin(docs_->SwitchWorkspace(docs_->Workspaces()[0]));
    ASSERT_TRUE(PumpUntil([&] { return back->Done; }));
    EXPECT_NE(shell_->author().VisibleScene()->Digest(), shown);
    FieldCounterStore::Default().Set({{counter->Find("id")->AsString(), 1}});
    auto again = Begin(docs_->SwitchWorkspace(docs_->Workspaces()[1]));
    ASSERT_TRUE(PumpUntil([&] { return again->Done; }));
    auto first = Begin(docs_->SwitchWorkspace(docs_->Workspaces()[0]));
    ASSERT_TRUE(PumpUntil([&] { return first->Done; }));
    EXPECT_EQ(shell_->author().VisibleScene()->Digest(), shown) << "number 1 again, as it was first drawn";
}

TEST_F(ShellDocumentsTest, TheDuplicateTabCommandCopiesTheCurrentLabel) {
    EXPECT_FALSE(shell_->Commands().Can("tab-duplicate", shell_.get()));
    Open(Copy("text.qx", "milk.qx"));
    ASSERT_TRUE(shell_->Commands().Can("tab-duplicate", shell_.get()));
    auto out = Begin(shell_->Commands().Invoke("tab-duplicate", shell_.get(), "menu"));
    ASSERT_TRUE(PumpUntil([&] { return out->Done; }));
    EXPECT_EQ(out->Value, 0);
    ASSERT_EQ(docs_->Workspaces().size(), 2u);
    EXPECT_EQ(CurrentIndex(), 1u);
    EXPECT_EQ(Captions()[1], "• Молоко 3,2 % копия");
}

// A command is a new action: the failure an earlier one left on the status line goes when
// it starts (a save or a copied tab that went through no longer shows it).
TEST_F(ShellDocumentsTest, ACommandTakesTheEarlierFailureOffTheStatusLine) {
    Open(Copy("text.qx", "milk.qx"));
    for (const char* command : {"save", "tab-duplicate"}) {
        SCOPED_TRACE(command);
        shell_->SetErrorText("Путь содержит символическую ссылку");
        auto out = Begin(shell_->Commands().Invoke(command, shell_.get(), "menu"));
        ASSERT_TRUE(PumpUntil([&] { return out->Done; }));
        EXPECT_EQ(out->Value, 0);
        EXPECT_EQ(shell_->ErrorText(), "");
    }
    EXPECT_EQ(docs_->Workspaces().size(), 2u);
}

TEST_F(ShellDocumentsTest, DraggingATabMovesItAndAShortPressSwitches) {
    Open(Copy("text.qx", "1.qx"));
    Open(Copy("shapes.qx", "2.qx"));
    Open(Copy("image.qx", "3.qx"));
    Pump();
    const std::vector<std::string> before = Captions();
    auto press = [&](size_t tab, QPoint from, QPoint to, bool escape) {
        UButton* button = docs_->TabButtons().at(tab);
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(button, to);
        if (escape)
            QTest::keyClick(shell_.get(), Qt::Key_Escape);
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, to);
        Pump();
    };
    // Under 4 units: a click on the first tab makes it current, the order stays.
    press(0, QPoint(20, 10), QPoint(22, 11), false);
    EXPECT_EQ(CurrentIndex(), 0u);
    EXPECT_EQ(Captions(), before);
    // The strip is rebuilt when the current tab changes: the buttons are found again.
    const auto onThird = [&] {
        const std::vector<UButton*> tabs = docs_->TabButtons();
        return tabs.at(0)->mapFromGlobal(tabs.at(2)->mapToGlobal(QPoint(10, 10)));
    };
    // Escape during a drag moves nothing.
    press(0, QPoint(20, 10), onThird(), true);
    EXPECT_EQ(Captions(), before);
    // Dropped over the third tab: the first moves to the end.
    press(0, QPoint(20, 10), onThird(), false);
    const std::vector<std::string> moved = {before[1], before[2], before[0]};
    EXPECT_EQ(Captions(), moved);
}

// The tabs of a run before, as a recovery record on disk.
class RecordedTabs final : public IRecoverableTabs {
  public:
    std::vector<Tab> List;
    std::vector<Tab> RecoverableTabs() const override { return List; }
    std::optional<std::string> CurrentTabId() const override {
        return List.empty() ? std::nullopt : std::optional<std::string>(List.back().Id);
    }
};

TEST_F(ShellDocumentsTest, QuittingWaitsWhileTextIsStillBeingComposed) {
    ShellSession session(*shell_, *docs_);
    Open(Copy("text.qx", "S.qx"));
    EditTitle("Изменено");
    auto* canvas = dynamic_cast<PaperCanvas*>(shell_->CanvasControl());
    ASSERT_NE(canvas, nullptr);
    shell_->SetCanvasAuthoring(std::make_unique<CanvasAuthoring>(*shell_, *canvas));
    InlineEditing& editing = CanvasAuthoring::Of(*shell_)->Inline();
    editing.Begin("6cf4862a-e171-5f8f-a31d-1097c0d875dd");
    ASSERT_TRUE(editing.Open());
    shell_->activateWindow();
    editing.Field()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return editing.Field()->hasFocus(); }));
    QInputMethodEvent composing("кеф", {});
    QApplication::sendEvent(editing.Field(), &composing);
    ASSERT_TRUE(editing.Field()->Composing());

    // Nothing is asked and nothing closes while the input method holds text.
    session.RequestQuit(false);
    Pump(300);
    EXPECT_EQ(Dialog("Сохранить изменения"), nullptr);
    EXPECT_FALSE(session.Closed());
    EXPECT_TRUE(editing.Open());
    EXPECT_EQ(docs_->Workspaces().size(), 1u);

    // Once the composition is committed, the same quit asks about the changes.
    QInputMethodEvent committed;
    committed.setCommitString("кефир");
    QApplication::sendEvent(editing.Field(), &committed);
    ASSERT_FALSE(editing.Field()->Composing());
    session.RequestQuit(false);
    ASSERT_TRUE(PumpUntil([] { return Dialog("Сохранить изменения") != nullptr; }));
    Dialog("Сохранить изменения")->Close(std::string("cancel"));
    ASSERT_TRUE(PumpUntil([] { return Dialog("Сохранить изменения") == nullptr; }));
    Pump(100);
    EXPECT_FALSE(session.Closed());
    EXPECT_EQ(docs_->Workspaces().size(), 1u);
}

TEST_F(ShellDocumentsTest, ARecoveredTabThatCannotBeDrawnStaysOutAndTheOthersComeBack) {
    RecordedTabs last;
    const auto add = [&](const std::string& fixture, const std::string& title,
                         const std::function<void(JsonValue&)>& spoil) {
        JsonValue tree = Codec::Read(Read(Label(fixture)));
        tree.Set("id", JsonValue::String(Guid::New().Hyphenated()));
        tree.Set("title", JsonValue::String(title));
        if (spoil)
            spoil(tree);
        RecordedTabs::Tab tab;
        tab.Id = Guid::New().Hyphenated();
        tab.Tree = std::make_shared<const JsonValue>(std::move(tree));
        tab.Dirty = true;
        last.List.push_back(std::move(tab));
    };
    add("text.qx", "Целая", nullptr);
    // The label rules take a text of any length; one too long to lay out cannot be drawn.
    add("text.qx", "Длинная", [](JsonValue& tree) {
        JsonValue elements = JsonValue::MakeArray();
        for (const JsonValue& e : tree.Find("elements")->Items()) {
            JsonValue element = e;
            if (element.Find("kind")->AsString() == "text")
                element.Set("text", JsonValue::String(std::string(100'001, 'a')));
            elements.Push(std::move(element));
        }
        tree.Set("elements", std::move(elements));
    });
    add("shapes.qx", "Третья", nullptr);
    ASSERT_NO_THROW(CompleteValues::Validate(*last.List[1].Tree));
    {
        SessionRecovery::Hooks hooks;
        hooks.IsOurProgram = [](pid_t) { return false; };
        SessionRecovery before(shell_->ProfileFolder(), last, hooks, QtExecutor::Interface(),
                               Executor::Pool());
        before.WriteNow();
    }
    ASSERT_EQ(ExitMarker::Write(ExitMarker::PathIn(shell_->ProfileFolder()), "keep"),
              std::nullopt);
    const auto files = [&] {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(shell_->ProfileFolder() + "/sessions"))
            if (e.is_regular_file() && e.path().filename() != "last-exit")
                out[e.path().string()] = Read(e.path().string());
        return out;
    };
    const auto before = files();

    ShellSession session(*shell_, *docs_);
    auto offer = BeginVoid(SessionOffer::Run(session.Recovery(), session, false));
    ASSERT_TRUE(PumpUntil([] { return Dialog(kTitleText) != nullptr; }))
        << shell_->ErrorText() << " tabs " << docs_->Workspaces().size() << " done "
        << offer->Done << offer->Message();
    const std::string message = Dialog(kTitleText)->MessageText();
    EXPECT_NE(message.find("Некоторые вкладки не восстановлены"), std::string::npos) << message;
    EXPECT_NE(message.find("Длинная: "), std::string::npos) << message;
    EXPECT_EQ(message.find("Целая"), std::string::npos) << message;
    Dialog(kTitleText)->Close(std::string("ok"));
    ASSERT_TRUE(PumpUntil([&] { return offer->Done; }));
    ASSERT_FALSE(offer->Failure) << offer->Message();
    std::vector<std::string> titles;
    for (const auto& w : docs_->Workspaces())
        titles.push_back(w->Document->View()->Find("title")->AsString());
    EXPECT_EQ(titles, (std::vector<std::string>{"Целая", "Третья"}));
    EXPECT_TRUE(session.Recovery().Enabled());
    EXPECT_TRUE(shell_->ErrorText().empty()) << shell_->ErrorText();
    EXPECT_EQ(files(), before);  // the copy left out is still on disk for a later try
}

TEST_F(ShellDocumentsTest, TheTabMenuActsOnItsTabWhileThatIsStillCurrent) {
    Open(Copy("text.qx", "1.qx"));
    Open(Copy("shapes.qx", "2.qx"));
    Pump();
    const auto menuOf = [&](size_t tab) -> QMenu* {
        const std::string id = docs_->Workspaces().at(tab)->Identifier;
        QTest::mouseClick(docs_->TabButtons().at(tab), Qt::RightButton);
        QMenu* menu = nullptr;
        PumpUntil([&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() &&
                    m->objectName().toStdString() == "editor.tabs.items." + id + ".menu")
                    menu = m;
            return menu != nullptr;
        });
        return menu;
    };
    const auto row = [](QMenu* menu, const std::string& key) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->objectName().toStdString() == menu->objectName().toStdString() + "." + key)
                return a;
        return nullptr;
    };
    // Its rows, all enabled, from a right click that also makes the tab current.
    QPointer<QMenu> menu = menuOf(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CurrentIndex(), 0u);
    std::vector<std::string> texts;
    for (QAction* a : menu->actions()) {
        texts.push_back(a->text().toStdString());
        EXPECT_TRUE(a->isEnabled());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Переименовать", "Дублировать", "Удалить"}));
    // Chosen after another tab was made current, a row does nothing (the menu may be gone
    // with the strip it hung under).
    QPointer<QAction> stale = row(menu, "delete");
    ASSERT_NE(stale, nullptr);
    auto select = Begin(docs_->SwitchWorkspace(docs_->Workspaces()[1]));
    ASSERT_TRUE(PumpUntil([&] { return select->Done; }));
    if (stale)
        stale->trigger();
    Pump();
    EXPECT_EQ(docs_->Workspaces().size(), 2u);
    if (menu)
        menu->close();
    // "Дублировать" on the second tab, then "Удалить" on the first.
    menu = menuOf(1);
    ASSERT_NE(menu, nullptr);
    row(menu, "duplicate")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return docs_->Workspaces().size() == 3u; }));
    if (menu)
        menu->close();
    Pump();
    menu = menuOf(0);
    ASSERT_NE(menu, nullptr);
    row(menu, "delete")->trigger();
    ASSERT_TRUE(PumpUntil([&] { return docs_->Workspaces().size() == 2u; }));
    EXPECT_TRUE(shell_->ErrorText().empty()) << shell_->ErrorText();
}

// A bar width typed into the inspector and saved without leaving the field: the barcode is
// encoded again at that width, and a barcode that cannot be encoded is refused with its own
// message, the file left as it was.
TEST_F(ShellDocumentsTest, ATypedBarWidthIsEncodedAgainWhenSaved) {
    const std::string good = "66dc7d2b-0b0e-5b96-b44e-7eef525b5da5";  // Code 128
    const std::string bad = "cdd94d72-850c-5573-9c05-8ed9366e4b0b";   // Interleaved 2 of 5
    JsonValue doc = StrictJson::ParseDocument(Read(Label("barcodes-linear.qx")));
    for (JsonValue& e : doc.Find("elements")->Items()) {
        const std::string id = e.Find("id")->AsString();
        if (id == good || id == bad)
            e.Set("barcodeUseCustomSize", JsonValue::Bool(true));
        if (id == bad)
            e.Set("barcodeValue", JsonValue::String("12A4"));
    }
    const std::string path = Folder() + "/B.qx";
    Write(path, JsonWriter::Indented(doc));
    Open(path);
    InspectorPanel* inspector = shell_->Inspector();
    ASSERT_NE(inspector, nullptr);
    const auto element = [](const JsonValue& tree, const std::string& id) {
        for (const JsonValue& e : tree.Find("elements")->Items())
            if (e.Find("id")->AsString() == id)
                return e;
        return JsonValue::Null();
    };
    const auto type = [&](const std::string& id, const std::string& text) {
        shell_->author().Select(id);
        Pump();
        UField* field = inspector->FieldOf("object.barcodeBarWidthMM")->Edit;
        ASSERT_TRUE(field->isEnabled());
        QLineEdit* line = field->LineEditor();
        line->selectAll();
        QTest::keyClicks(line, QString::fromStdString(text));
        ASSERT_TRUE(inspector->DraftPending());
    };
    const auto saveWidth = [&](const std::string& text) {
        type(good, text);
        auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
        EXPECT_TRUE(PumpUntil([&] { return save->Done; }));
        EXPECT_EQ(save->Value, true) << shell_->ErrorText();
        const JsonValue written = element(StrictJson::ParseDocument(Read(path)), good);
        EXPECT_TRUE(JsonValue::DeepEquals(
            written, element(*shell_->author().CurrentDocument().View(), good)));
        EXPECT_FALSE(inspector->DraftPending());
        return std::pair(*written.Find("barcodeBarWidthMM")->ToDouble(),
                         *written.Find("widthMM")->ToDouble());
    };
    // The frame follows the encoding at the typed width: half the bars, half the width.
    const auto wide = saveWidth("0,5");
    const auto narrow = saveWidth("0,25");
    EXPECT_DOUBLE_EQ(wide.first, 0.5);
    EXPECT_DOUBLE_EQ(narrow.first, 0.25);
    EXPECT_NEAR(wide.second, 2 * narrow.second, 1e-9);

    const std::string before = Read(path);
    std::string message;
    try {
        DocumentSession::CheckBarcode(element(doc, bad));
    } catch (const PraloError& e) {
        message = e.Field();
    }
    ASSERT_FALSE(message.empty());
    type(bad, "0,5");
    shell_->SetErrorText("");
    auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    EXPECT_EQ(save->Value, false);
    EXPECT_NE(shell_->ErrorText().find(message), std::string::npos) << shell_->ErrorText();
    EXPECT_EQ(Read(path), before);
    EXPECT_TRUE(inspector->DraftPending());
}

// A save over the label's own file keeps what the file held as a version (written on the
// pool before the file is replaced), beside the version of what was saved.
TEST_F(ShellDocumentsTest, ASaveOverItsOwnFileKeepsTheFormerContentAsAVersion) {
    ShellSession session(*shell_, *docs_);
    const std::string path = Copy("text.qx", "S.qx");
    const JsonValue original = StrictJson::ParseDocument(Read(path));
    const std::string folder = shell_->ProfileFolder() + "/history/" +
                               original.Find("id")->AsString();
    const auto versions = [&] {
        std::vector<JsonValue> out;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".qx")
                out.push_back(StrictJson::ParseDocument(Read(entry.path().string())));
        return out;
    };
    Open(path);
    EditTitle("Изменено");
    auto save = Begin(docs_->SaveDocument(false, false, std::nullopt, false));
    ASSERT_TRUE(PumpUntil([&] { return save->Done; }));
    ASSERT_EQ(save->Value, true) << shell_->ErrorText();
    const JsonValue saved = StrictJson::ParseDocument(Read(path));
    EXPECT_EQ(saved.Find("title")->AsString(), "Изменено");
    const std::vector<JsonValue> kept = versions();
    ASSERT_EQ(kept.size(), 2u);
    const auto has = [&](const JsonValue& tree) {
        return std::any_of(kept.begin(), kept.end(),
                           [&](const JsonValue& v) { return JsonValue::DeepEquals(v, tree); });
    };
    EXPECT_TRUE(has(original));
    EXPECT_TRUE(has(saved));
}

// The appearance editor's unsaved draft is asked about before the window goes: "Отмена"
// keeps the program as it was, "Не сохранять" throws the draft away and the quit goes on.
TEST_F(ShellDocumentsTest, LeavingAsksAboutAnUnsavedAppearanceDraft) {
    ShellSession session(*shell_, *docs_);
    Open(Copy("text.qx", "S.qx"));
    InterfaceStyles& styles = shell_->Styles();
    styles.EditDraft().SetLocatorEnabled(!styles.Saved().LocatorEnabled());
    ASSERT_TRUE(styles.Dirty());
    const bool profileBefore = fs::exists(styles.Path());
    const auto question = [] { return Dialog("Редактор оформления"); };
    const std::vector<std::pair<std::string, std::function<void()>>> leaving = {
        {"quit", [&] { session.RequestQuit(false); }},
        {"quit-keep", [&] { session.RequestQuit(true); }},
        {"background", [&] { session.CloseToBackground(); }},
    };
    for (const auto& [name, leave] : leaving) {
        leave();
        ASSERT_TRUE(PumpUntil([&] { return question() != nullptr; })) << name;
        EXPECT_EQ(question()->MessageText(), "Сохранить изменения оформления?");
        question()->Close(std::string("cancel"));
        ASSERT_TRUE(PumpUntil([&] { return question() == nullptr; })) << name;
        Pump(100);
        EXPECT_FALSE(session.Closed()) << name;
        EXPECT_FALSE(session.InBackground()) << name;
        EXPECT_EQ(docs_->Workspaces().size(), 1u) << name;
        EXPECT_TRUE(styles.Dirty()) << name;
    }

    session.RequestQuit(false);
    ASSERT_TRUE(PumpUntil([&] { return question() != nullptr; }));
    question()->Close(std::string("discard"));
    ASSERT_TRUE(PumpUntil([&] { return session.Closed(); })) << shell_->ErrorText();
    EXPECT_FALSE(styles.Dirty());
    EXPECT_EQ(fs::exists(styles.Path()), profileBefore);
}

// A run to a printer whose send ends when `sent` is given its result. Made in plain
// functions: GCC 12 mishandles lambdas made inside a coroutine's awaited expressions.
NumberedPrint::Send SendUntil(std::shared_ptr<CompletionSource<bool>> sent) {
    return [sent](NumberedPrint::Progress) -> Task<bool> { co_return co_await sent->Wait(); };
}

Task<void> PrintUntil(FieldNumbering& numbering, std::shared_ptr<CompletionSource<bool>> sent, bool& ended) {
    Task<bool> printing = NumberedPrint::Run(numbering, true, SendUntil(std::move(sent)), {}, {}, {});
    co_await std::move(printing);
    ended = true;
}

// Print mode's queue run holds the program as a running command does: a quit, a quit that
// keeps the tabs and the close to the background leave it running, the quits saying why;
// so does a run to a printer from the print window; once they have ended the quit goes on.
TEST_F(ShellDocumentsTest, AQueueRunUnderWayHoldsTheQuit) {
    ShellSession session(*shell_, *docs_);
    Open(Copy("text.qx", "S.qx"));
    bool running = true;
    PrintHooks::Get().QueueRunning = [&running] { return running; };
    struct Reset {
        ~Reset() { PrintHooks::Get().QueueRunning = nullptr; }
    } reset;
    const std::vector<std::pair<std::string, std::function<void()>>> leaving = {
        {"quit", [&] { session.RequestQuit(false); }},
        {"quit-keep", [&] { session.RequestQuit(true); }},
        {"background", [&] { session.CloseToBackground(); }},
    };
    for (const auto& [name, leave] : leaving) {
        shell_->SetErrorText("");
        leave();
        Pump(200);
        EXPECT_FALSE(session.Closed()) << name;
        EXPECT_FALSE(session.InBackground()) << name;
        EXPECT_EQ(docs_->Workspaces().size(), 1u) << name;
        if (name != "background")
            EXPECT_EQ(shell_->ErrorText(), QuitPlan::kBusy) << name;
    }
    running = false;

    // A run to a printer from the print window holds it the same way until it settles.
    std::unique_ptr<FieldNumbering> numbering = OutputNumbering::NewNumbering(false, {});
    auto sent = std::make_shared<CompletionSource<bool>>();
    bool ended = false;
    Start(PrintUntil(*numbering, sent, ended));
    ASSERT_EQ(NumberedPrint::PhysicalRuns(), 1);
    shell_->SetErrorText("");
    session.RequestQuit(false);
    Pump(200);
    EXPECT_FALSE(session.Closed());
    EXPECT_EQ(shell_->ErrorText(), QuitPlan::kBusy);
    sent->SetResult(true);
    ASSERT_TRUE(PumpUntil([&] { return ended; }));
    EXPECT_EQ(NumberedPrint::PhysicalRuns(), 0);

    session.RequestQuit(true);
    EXPECT_TRUE(PumpUntil([&] { return session.Closed(); })) << shell_->ErrorText();
}

}  // namespace
}  // namespace daduz
