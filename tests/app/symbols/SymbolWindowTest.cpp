#include "app/symbols/SymbolWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/symbols/SymbolFace.h"
#include "app/symbols/SymbolPreview.h"
#include "app/symbols/SymbolThumbnails.h"
#include "core/base/Sha256.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"
#include "templates/SymbolCatalog.h"
#include "templates/SymbolStore.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

using namespace testing_controls;
namespace fs = std::filesystem;

struct Inserted {
    std::vector<uint8_t> Bytes;
    std::string Mime;
    std::string Name;
    bool MinimumSize = false;
};

class FakeOrigin final : public ISymbolOrigin {
  public:
    FakeOrigin(bool* current, std::vector<Inserted>* inserted) : current_(current), inserted_(inserted) {}
    bool IsCurrent() const override { return *current_; }
    void FocusEditor() const override {}
    Task<void> Insert(std::vector<uint8_t> bytes, std::string mime, std::string name,
                      bool minimumSize) override {
        inserted_->push_back({std::move(bytes), std::move(mime), std::move(name), minimumSize});
        co_return;
    }

  private:
    bool* current_;
    std::vector<Inserted>* inserted_;
};

// The main window as the symbol window sees it: a registered window, a profile folder, a
// label that stays open until the test closes it.
class FakeOwner final : public ISymbolWindowOwner {
  public:
    FakeOwner(Controls& c, std::string profile) : c_(c), profile_(std::move(profile)) {}
    UiBuilder& Builder() override { return c_.builder; }
    QtWindow& MainWindow() override { return c_.window; }
    std::string ProfileFolder() override { return profile_; }
    std::unique_ptr<ISymbolOrigin> Origin() override {
        return std::make_unique<FakeOrigin>(&current, &inserted);
    }
    int64_t SubscribeChanged(std::function<void()> changed) override {
        changed_[++last_] = std::move(changed);
        return last_;
    }
    void UnsubscribeChanged(int64_t token) override { changed_.erase(token); }
    void RaiseChanged() {
        auto copy = changed_;
        for (auto& [token, handler] : copy)
            handler();
    }
    bool current = true;
    std::vector<Inserted> inserted;

  private:
    Controls& c_;
    std::string profile_;
    std::map<int64_t, std::function<void()>> changed_;
    int64_t last_ = 0;
};

// A PNG of one colour, `side` pixels square: a file of its own for every colour.
std::vector<uint8_t> ColourPng(uint32_t argb, int side = 8) {
    Bitmap bitmap(side, side, false);
    bitmap.Clear(argb);
    return ImageEncoder::Png(bitmap.View(), false);
}

std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class SymbolWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(profile.isValid());
        c.context.SetDialogHost(&dialogs);
        c.ShowActive();
        SymbolThumbnails::Cache() = SymbolThumbnailCache<SymbolThumbnails::Picture>();
    }
    void TearDown() override {
        if (window && !window->Closed())
            window->Window()->Close();
        Pump();
        window.reset();
        Pump();
    }
    std::string Root() const { return SymbolStore::RootIn(profile.path().toStdString()); }
    // A library of pictures (name, bytes) in the uncategorised part.
    void Library(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& pictures) {
        SymbolIndex index;
        index.Generation = Guid::New();
        const std::string folder = Root() + "/Assets/" + index.Generation.Hyphenated();
        fs::create_directories(folder);
        for (const auto& [name, bytes] : pictures) {
            SymbolAsset asset;
            asset.Id = Guid::New();
            asset.Name = name;
            asset.FileName = asset.Id.Hyphenated() + ".png";
            asset.Mime = "image/png";
            asset.Hash = Sha256::Hex(Text(bytes));
            std::ofstream(folder + "/" + asset.FileName, std::ios::binary) << Text(bytes);
            index.Images.push_back(asset);
        }
        std::ofstream(Root() + "/index.json", std::ios::binary) << index.Serialize();
    }
    // `count` pictures of their own in the library, each of its own colour.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> OwnPictures(uint32_t count) {
        std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
        for (uint32_t i = 0; i < count; ++i)
            pictures.emplace_back("знак " + std::to_string(i), ColourPng(0xFF000000u | (i * 0x030507u)));
        Library(pictures);
        return pictures;
    }
    // A cached picture of its own for any key.
    static SymbolThumbnails::Picture StandIn() {
        return std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32_Premultiplied);
    }
    // The window opened, its library read and its first thumbnails settled.
    void Open(std::string theme = "Light") {
        c.styles.SetTheme(theme);
        window = SymbolWindow::Make(owner);
        window->Open();
        ASSERT_TRUE(PumpUntil([&] { return window->Window()->isVisible() && window->Library(); }, 20000));
        Settle();
    }
    // Until no thumbnail is being made for a while.
    void Settle() {
        for (int quiet = 0; quiet < 20;) {
            Pump();
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            quiet = SymbolThumbnails::Cache().Size() == seen_ ? quiet + 1 : 0;
            seen_ = SymbolThumbnails::Cache().Size();
        }
    }
    std::string PersonalId(size_t i) const {
        return window->Library()->Index().Images.at(i).Id.Hyphenated();
    }

    Controls c{"editor"};
    QtDialogs dialogs{c.builder};
    QTemporaryDir profile;
    FakeOwner owner{c, profile.path().toStdString()};
    std::shared_ptr<SymbolWindow> window;
    size_t seen_ = 0;
};

QColor Token(const std::string& token, const std::string& theme) {
    return QColor(QString::fromUtf8(DesignTokens::Hex(token, theme == "Dark" ? "Dark" : "Light").data()));
}

TEST_F(SymbolWindowTest, FacesFollowTheSelectionInEachTheme) {
    for (const std::string theme : {"Light", "Dark", "Gray"}) {
        Open(theme);
        SymbolFace* tile = window->TileFace("usd");
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->Theme(), theme == "Dark" ? "Dark" : "Light") << theme;
        EXPECT_EQ(tile->BackgroundToken(), "Field");
        EXPECT_EQ(tile->BorderToken(), "Line");
        EXPECT_EQ(tile->BorderWidth(), 1);
        EXPECT_EQ(tile->Padding(), 1);
        // Inside the border, beside the white frame of the picture.
        const QImage before = tile->grab().toImage();
        EXPECT_EQ(QColor(before.pixel(6, before.height() / 2)), Token("Field", theme)) << theme;
        window->Select("usd");
        EXPECT_EQ(tile->BackgroundToken(), "Soft");
        EXPECT_EQ(tile->BorderToken(), "Accent");
        EXPECT_EQ(tile->BorderWidth(), 2);
        EXPECT_EQ(tile->Padding(), 0);
        const QImage after = tile->grab().toImage();
        EXPECT_EQ(QColor(after.pixel(6, after.height() / 2)), Token("Soft", theme)) << theme;
        EXPECT_EQ(QColor(after.pixel(0, after.height() / 2)), Token("Accent", theme)) << theme;
        EXPECT_EQ(window->TileFace("rub")->BackgroundToken(), "Field");
        // Rows: the chosen category soft, the others on the panel colour.
        const QImage row = window->RowFace("all")->grab().toImage();
        EXPECT_EQ(QColor(row.pixel(4, row.height() / 2)), Token("Soft", theme)) << theme;
        EXPECT_EQ(window->RowFace("crypto")->BackgroundToken(), "Panel");
        TearDown();
    }
}

TEST_F(SymbolWindowTest, TwoSymbolsWithOneFileShareOneThumbnail) {
    const std::vector<uint8_t> png = ColourPng(0xFF1673CC);
    Library({{"один", png}, {"другой", png}});
    Open();
    window->ChooseCategory("uncategorized");
    ASSERT_TRUE(PumpUntil([&] {
        SymbolPreview* first = window->Preview(PersonalId(0));
        SymbolPreview* second = window->Preview(PersonalId(1));
        return first && second && first->Shown() && second->Shown();
    }, 20000));
    EXPECT_EQ(window->Preview(PersonalId(0))->Shown(), window->Preview(PersonalId(1))->Shown());
    EXPECT_TRUE(SymbolThumbnails::Cache().Contains(Sha256::Hex(Text(png)) + "/1"));
}

TEST_F(SymbolWindowTest, AThumbnailThatCannotBeMadeIsNamedAndTheOthersStillLoad) {
    // Stored and checked like any PNG, but no picture inside.
    std::vector<uint8_t> broken = ColourPng(0xFF000000);
    broken.resize(broken.size() - 20);
    Library({{"целый", ColourPng(0xFFCC1673)}, {"битый", broken}, {"другой", ColourPng(0xFF73CC16)}});
    Open();
    // Only the personal part: the broken one and the two others.
    window->ChooseCategory("uncategorized");
    ASSERT_TRUE(PumpUntil([&] {
        SymbolPreview* a = window->Preview(PersonalId(0));
        SymbolPreview* b = window->Preview(PersonalId(2));
        return a && b && a->Shown() && b->Shown() && !window->ErrorText().empty();
    }, 20000));
    EXPECT_EQ(window->ErrorText().rfind("Не удалось прочитать символ: ", 0), 0u) << window->ErrorText();
    EXPECT_EQ(window->Preview(PersonalId(1))->Shown(), nullptr);
}

TEST_F(SymbolWindowTest, AFullCacheOfPicturesOnScreenLeavesANewTileEmpty) {
    // 64 pictures of their own and 49 built-in symbols fill the 113 places; with "rub" there
    // are 114 tiles, each but "rub" showing its cached picture as it is made.
    const auto pictures = OwnPictures(64);
    auto& cache = SymbolThumbnails::Cache();
    std::vector<std::string> builtins;
    for (const BuiltinSymbol& symbol : SymbolCatalog::Read()) {
        builtins.push_back(symbol.Id);
        if (symbol.Id != "rub")
            ASSERT_TRUE(cache.Add(symbol.Id + "/1", StandIn()));
    }
    for (const auto& [name, bytes] : pictures)
        ASSERT_TRUE(cache.Add(Sha256::Hex(Text(bytes)) + "/1", StandIn()));
    ASSERT_FALSE(cache.Fits());
    Open();
    std::map<std::string, std::string> keys;  // tile → its thumbnail's key
    for (const std::string& id : builtins)
        keys[id] = id + "/1";
    for (size_t i = 0; i < pictures.size(); ++i)
        keys[PersonalId(i)] = Sha256::Hex(Text(pictures[i].second)) + "/1";
    ASSERT_EQ(keys.size(), 114u);
    // Every tile but one shows its cached picture, and the one left has none in the cache.
    // That is "rub", unless its thumbnail came before a cached tile was first in view: that
    // tile's picture then made room for it, and that tile is the one left.
    std::string empty;
    const auto oneLeft = [&] {
        empty.clear();
        for (const auto& [id, key] : keys) {
            SymbolPreview* preview = window->Preview(id);
            if (!preview)
                return false;
            const SymbolThumbnails::Picture* cached = cache.Find(key);
            if (!preview->Shown()) {
                if (!empty.empty() || cached)
                    return false;
                empty = id;
            } else if (!cached || *cached != preview->Shown()) {
                return false;
            }
        }
        return !empty.empty();
    };
    ASSERT_TRUE(PumpUntil(oneLeft, 20000));
    EXPECT_EQ(cache.Size(), 113u);
    EXPECT_EQ(window->ErrorText(), "");
    // While nothing can make room, no thumbnail is made for it, again and again: once the
    // one being made is refused, the repaint pass after it starts none.
    ASSERT_TRUE(PumpUntil([&] { return window->ThumbnailsBeingMade() == 0; }, 20000));
    const int64_t started = window->ThumbnailsStarted();
    Pump();
    EXPECT_EQ(window->ThumbnailsStarted(), started);
    EXPECT_EQ(window->ThumbnailsBeingMade(), 0u);
    EXPECT_TRUE(oneLeft());
    // With room again, the same tile asks and gets it.
    const std::string left = empty;
    cache = SymbolThumbnailCache<SymbolThumbnails::Picture>();
    window->Preview(left)->update();
    EXPECT_TRUE(PumpUntil([&] { return window->Preview(left)->Shown() != nullptr; }, 20000));
}

TEST_F(SymbolWindowTest, PicturesNoTileShowsMakeRoomForTheTilesOldestFirst) {
    const auto pictures = OwnPictures(40);
    // The cache full of pictures of symbols no tile of this window shows.
    auto& cache = SymbolThumbnails::Cache();
    for (int i = 0; cache.Fits(); ++i)
        ASSERT_TRUE(cache.Add("elsewhere-" + std::to_string(i) + "/1", StandIn()));
    const size_t full = cache.Size();
    Open();
    window->ChooseCategory("uncategorized");
    // Every tile in view gets its picture.
    size_t inView = 0;
    ASSERT_TRUE(PumpUntil([&] {
        inView = 0;
        for (size_t i = 0; i < pictures.size(); ++i) {
            SymbolPreview* preview = window->Preview(PersonalId(i));
            if (!preview)
                return false;
            if (!preview->InView())
                continue;
            ++inView;
            if (!preview->Shown() || !cache.Contains(Sha256::Hex(Text(pictures[i].second)) + "/1"))
                return false;
        }
        return inView > 0;
    }, 20000));
    EXPECT_EQ(cache.Size(), full);
    EXPECT_EQ(window->ErrorText(), "");
    // The oldest of the others went, at least one for each of those pictures; the rest stayed.
    size_t first = 0;
    while (first < full && !cache.Contains("elsewhere-" + std::to_string(first) + "/1"))
        ++first;
    EXPECT_GE(first, inView);
    EXPECT_LT(first, full);
    for (size_t i = first; i < full; ++i)
        EXPECT_TRUE(cache.Contains("elsewhere-" + std::to_string(i) + "/1")) << i;
}

TEST_F(SymbolWindowTest, InsertingGivesThePreparedPictureAndClosesTheWindow) {
    Open();
    window->ChooseCategory("product-marking");
    Pump();
    window->Select("eac");
    ASSERT_TRUE(window->AddButton()->isEnabled());
    // Return in the search field inserts the chosen symbol.
    window->FocusSearch();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window->Search()->Editor(), &press);
    ASSERT_TRUE(PumpUntil([&] { return window->Closed(); }, 10000));
    ASSERT_EQ(owner.inserted.size(), 1u);
    const Inserted& got = owner.inserted[0];
    EXPECT_EQ(got.Mime, "image/png");
    EXPECT_EQ(got.Name, "Знак ЕАС");
    EXPECT_TRUE(got.MinimumSize);
    std::ifstream prepared(std::string(DADUZ_BUILD_DIR) + "/Resources/Symbols/Prepared/eac.png",
                           std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(prepared)), {});
    EXPECT_EQ(Text(got.Bytes), file);
}

TEST_F(SymbolWindowTest, ALabelClosedMeanwhileClosesTheWindowAndInsertsNothing) {
    Open();
    window->Select("rub");
    EXPECT_TRUE(window->AddButton()->isEnabled());
    owner.current = false;
    owner.RaiseChanged();
    EXPECT_TRUE(window->Closed());
    EXPECT_FALSE(window->Window()->isVisible());
    EXPECT_EQ(window->ErrorText(), "Исходная этикетка закрыта или заменена.");
    EXPECT_TRUE(owner.inserted.empty());
}

TEST_F(SymbolWindowTest, ADamagedLibraryShowsWhyAndKeepsItsFiles) {
    fs::create_directories(Root());
    const std::string damaged = "{\"version\": 1, \"categories\": [], \"images\": [], \"images\": []}";
    std::ofstream(Root() + "/index.json", std::ios::binary) << damaged;
    Open();
    EXPECT_EQ(window->ErrorText(),
              std::string("Не удалось открыть личную библиотеку. Данные сохранены: ") + "Повторное поле индекса символов.");
    EXPECT_FALSE(window->UploadButton()->isEnabled());
    EXPECT_FALSE(window->CreateButton()->isEnabled());
    // The built-in symbols are still there to insert.
    EXPECT_EQ(window->ShownItems().size(), 50u);
    std::ifstream still(Root() + "/index.json", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(still)), {}), damaged);
}

// A question presented over the window keeps its input: a press on "Добавить" or Return
// behind it inserts nothing until it is answered.
TEST_F(SymbolWindowTest, AQuestionOverTheWindowKeepsItsInput) {
    Open();
    window->Select("rub");
    UButton* add = window->AddButton();
    ASSERT_TRUE(add->isEnabled());
    Start(Dialogs::Message(FlowContext(), c.builder.Context(), *window->Window(), "Символ уже есть.",
                           std::string("Вопрос"), "Понятно"));
    QtDialogWindow* question = testing_windows::Windows::WaitShown("Вопрос");
    ASSERT_NE(question, nullptr);
    auto press = [&] {
        QTest::mousePress(add, Qt::LeftButton, Qt::NoModifier, QPoint(4, add->height() / 2));
        QTest::mouseRelease(add, Qt::LeftButton, Qt::NoModifier, QPoint(4, add->height() / 2));
    };
    press();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(window->Search()->Editor(), &enter);
    Pump();
    EXPECT_TRUE(owner.inserted.empty());
    EXPECT_FALSE(window->Closed());
    question->Close();
    ASSERT_TRUE(PumpUntil([] { return testing_windows::Windows::Shown("Вопрос") == nullptr; }, 3000));
    press();
    ASSERT_TRUE(PumpUntil([&] { return window->Closed(); }, 10000));
    ASSERT_EQ(owner.inserted.size(), 1u);
}

}  // namespace
}  // namespace daduz
