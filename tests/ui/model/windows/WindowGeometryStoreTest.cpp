/*
 * Checks how window geometry is saved, restored and refused, using a real file in the test
 * profile. A test builds a store on path_, saves entries and compares the file's whole text, or
 * spoils the file first and watches the store refuse it. What the user would see is read from
 * HeadlessDialogs, whose list of shown messages lets a test tell one message from none or two.
 */
#include "ui/model/windows/WindowGeometryStore.h"

#include <gtest/gtest.h>

#include "core/json/JsonReader.h"
#include "ui/model/ProfileFixture.h"
#include "ui/model/windows/WindowPlacementValue.h"

namespace daduz::testing {
namespace {

class WindowGeometryStoreTest : public ProfileTest {
  protected:
    void SetUp() override {
        ProfileTest::SetUp();
        path_ = profile_ + "/window-geometry.json";
    }
    std::string path_;
    HeadlessDialogs dialogs_;
    // Only its address matters: it is the window handle given to Save and Opened, and the one
    // expected back in the message request.
    int window_ = 0;
};

TEST_F(WindowGeometryStoreTest, CapsAndFloors) {
    struct Case {
        const char* id;
        double width;
        double height;
        double cappedWidth;
        double cappedHeight;
    } cases[] = {
        {"appearance", 1500, 900, 1200, 760}, {"appearance", 1000, 700, 1000, 700},
        {"shortcuts", 1000, 700, 920, 640},   {"notices", 1000, 700, 920, 640},
        {"symbols", 1000, 700, 920, 640},     {"imported-data", 1000, 700, 920, 640},
        {"home", 700, 500, 900, 560},         {"home", 1400, 900, 1400, 900},
        {"editor", 9000, 9000, 9000, 9000},   {"data", 130, 100, 130, 100},
    };
    for (const Case& c : cases) {
        // The flag picks the axis, true for width and false for height. For "home" the rule is a
        // floor, 700 becoming 900 while 1400 stays; for "appearance" it is a ceiling, 1500
        // becoming 1200 while 1000 stays. The "editor" and "data" sizes come back unchanged.
        EXPECT_EQ(WindowGeometryStore::Cap(c.id, true, c.width), c.cappedWidth) << c.id;
        EXPECT_EQ(WindowGeometryStore::Cap(c.id, false, c.height), c.cappedHeight) << c.id;
    }
}

TEST_F(WindowGeometryStoreTest, EachSaveReplacesOneEntryOfTheWholeFile) {
    {
        // This store ends with the block, so the one built after it can know only what the file
        // holds.
        WindowGeometryStore store(path_, dialogs_);
        EXPECT_EQ(store.Saved("editor"), std::nullopt);
        EXPECT_EQ(store.RestoredSize("editor"), std::nullopt);
        EXPECT_TRUE(store.Save("editor", {1200.5, 800, -20, 40}, 1.5, &window_, true));
        // Comparing the text and not the parsed value also fixes the member order and the number
        // format: 1200.5 keeps its fraction and 800 gets none.
        EXPECT_EQ(
            Get(path_),
            R"({"version":1,"windows":{"editor":{"width":1200.5,"height":800,"x":-20,"y":40,"scaling":1.5}}})");
        EXPECT_TRUE(store.Save("home", {700, 500, 0, 0}, 1, &window_, true));
        // The second save of "editor" replaces all five of its numbers and leaves the entry in its
        // place before "home".
        EXPECT_TRUE(store.Save("editor", {1000, 700, 5, 6}, 2, &window_, true));
        // Windows whose geometry is not kept are never written.
        EXPECT_FALSE(store.Save("print-window", {1000, 700, 5, 6}, 2, &window_, true));
    }
    WindowGeometryStore store(path_, dialogs_);
    EXPECT_EQ(
        Get(path_),
        R"({"version":1,"windows":{"editor":{"width":1000,"height":700,"x":5,"y":6,"scaling":2},"home":{"width":700,"height":500,"x":0,"y":0,"scaling":1}}})");
    // The file still says 700 × 500 for "home"; the floor is applied when the size is restored,
    // not when it is saved.
    EXPECT_EQ(store.RestoredSize("home"), std::make_pair(900.0, 560.0));
    EXPECT_EQ(store.RestoredSize("editor"), std::make_pair(1000.0, 700.0));
    EXPECT_EQ(store.Saved("editor"),
              JsonReader::Parse(R"({"width":1000,"height":700,"x":5,"y":6,"scaling":2})"));
    store.Opened(&window_, true);
    EXPECT_TRUE(dialogs_.Shown().empty());
}

TEST_F(WindowGeometryStoreTest, RefusedFilesAreNeverWrittenAndShownOnce) {
    struct Case {
        const char* name;
        Spoil how;
        // What Spoil::Bytes writes. The row over the cap is well-formed JSON followed by 65,536
        // spaces, so its length is the only thing wrong with it.
        std::string bytes;
        // Left empty where only the presence of an error is checked and not its wording.
        std::string message;
    } cases[] = {
        {"a third member", Spoil::Bytes, R"({"version":1,"windows":{},"x":0})",
         "Неверное хранилище положения окон"},
        {"version 2", Spoil::Bytes, R"({"version":2,"windows":{}})",
         "Неверное хранилище положения окон"},
        {"an unknown window", Spoil::Bytes,
         R"({"version":1,"windows":{"print-window":{"width":900,"height":600,"x":0,"y":0,"scaling":1}}})",
         "Неверное окно в настройках положения"},
        {"a wrong size", Spoil::Bytes,
         R"({"version":1,"windows":{"editor":{"width":127.5,"height":600,"x":0,"y":0,"scaling":1}}})",
         "Недопустимые размеры или координаты окна"},
        {"damaged", Spoil::Bytes, R"({"version":1,"wind)", "Файл положения окон повреждён"},
        {"over the cap", Spoil::Bytes, R"({"version":1,"windows":{}})" + std::string(65'536, ' '),
         "Настройки превышают предел"},
        {"a link", Spoil::Symlink, R"({"version":1,"windows":{}})", ""},
        {"a pipe", Spoil::Fifo, "", ""},
        {"a folder", Spoil::Folder, "", "Вместо настроек обнаружена папка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // The row before may have left a file, a link, a pipe or a folder here, and remove_all
        // takes each of them. The error code keeps a failure from throwing.
        fs::remove_all(path_, ec);
        Make(path_, c.how, c.bytes);
        // New for each row, so that the count of one message below belongs to this row alone.
        HeadlessDialogs dialogs;
        WindowGeometryStore store(path_, dialogs);
        // An assertion that stops the test, because the lines below dereference the error.
        ASSERT_TRUE(store.LoadError());
        if (!c.message.empty()) {
            EXPECT_EQ(*store.LoadError(), c.message);
        }
        EXPECT_EQ(store.RestoredSize("editor"), std::nullopt);

        // An invisible window shows nothing; the first visible one that opens shows the
        // load error once.
        store.Opened(&window_, false);
        EXPECT_TRUE(dialogs.Shown().empty());
        store.Opened(&window_, true);
        store.Opened(&window_, true);
        // A store that failed to load also refuses a valid save, and does so without a second
        // message: the count below is still one.
        EXPECT_FALSE(store.Save("editor", {1000, 700, 0, 0}, 1, &window_, true));
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        EXPECT_EQ(dialogs.Shown()[0],
                  (MessageRequest{&window_, "Положение окон не сохранено.\n" + *store.LoadError(),
                                  std::nullopt, "Понятно"}));
        // Only these rows have bytes to compare: a folder has none, and opening a pipe for reading
        // can block when nobody writes to it.
        if (c.how == Spoil::Bytes) {
            EXPECT_EQ(Get(path_), c.bytes);
        }
        if (c.how == Spoil::Symlink) {
            EXPECT_TRUE(fs::is_symlink(path_));
        }
        // The refused file is not set aside under another name either.
        EXPECT_FALSE(fs::exists(path_ + ".previous"));
    }
}

TEST_F(WindowGeometryStoreTest, AFailingSaveIsShownOnceAndChangesNothing) {
    WindowGeometryStore store(path_, dialogs_);
    // A good save first, so that there is an entry which the failing saves could damage.
    ASSERT_TRUE(store.Save("editor", {1000, 700, 0, 0}, 1, &window_, true));
    const std::string before = Get(path_);
    // A size the file may not hold is refused by the file's own check.
    EXPECT_FALSE(store.Save("editor", {12'000, 700, 0, 0}, 1, &window_, true));
    // The same refusal again: the single message counted below covers both calls. A width of
    // 12,000 is past the 10,000 that the file format accepts.
    EXPECT_FALSE(store.Save("editor", {12'000, 700, 0, 0}, 1, &window_, true));
    EXPECT_EQ(Get(path_), before);
    ASSERT_EQ(dialogs_.Shown().size(), 1u);
    EXPECT_EQ(dialogs_.Shown()[0].Text,
              "Положение окон не сохранено.\nНедопустимые размеры или координаты окна");
    // Another copy changed the file meanwhile: refused, not overwritten.
    Put(path_, R"({"version":1,"windows":{}})");
    EXPECT_FALSE(store.Save("home", {1000, 700, 0, 0}, 1, &window_, true));
    // The outside text stays whole: neither "home" nor the "editor" entry saved earlier through
    // this store is put back.
    EXPECT_EQ(Get(path_), R"({"version":1,"windows":{}})");
}

TEST_F(WindowGeometryStoreTest, MergedKeepsOtherEntries) {
    const JsonValue current = JsonReader::Parse(
        R"({"version":1,"windows":{"home":{"width":900,"height":600,"x":1,"y":2,"scaling":1}}})");
    // Works on values alone, with no store or file. "sheets" is not in the current value, so it is
    // added, and the numbers of "home" stay as they were.
    const JsonValue merged = WindowGeometryStore::Merged(current, "sheets", {800, 600, 3, 4}, 1.25);
    EXPECT_EQ(merged, JsonReader::Parse(R"({"version":1,"windows":{
        "home":{"width":900,"height":600,"x":1,"y":2,"scaling":1},
        "sheets":{"width":800,"height":600,"x":3,"y":4,"scaling":1.25}}})"));
    // The merged value has to pass the check that a loaded file goes through, or the next start
    // would refuse what was saved.
    EXPECT_NO_THROW(WindowPlacementValue::Validate(merged));
}

}  // namespace
}  // namespace daduz::testing
