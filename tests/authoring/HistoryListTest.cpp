/*
 * Checks how the saved versions of a label are listed and read back. Managed versions come as JSON
 * rows and loose files as paths; Items joins both into one list, with Date turning stored times
 * into local ones. Loose files are found by LooseFiles and opened by ReadLoose, which the later
 * tests feed with real files in a temporary profile folder. A bad date is shown as stored, while a
 * bad file or folder name is refused.
 */
#include "authoring/HistoryList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/storage/DocumentHistory.h"
#include "ui/model/ProfileFixture.h"

namespace daduz {
namespace {

// The document rules, read once from the build's resources.
const bool kDefinitions = [] {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    return true;
}();

using testing::ProfileTest;
namespace fs = std::filesystem;

TEST(HistoryListTest, DatesInLocalTimeOrAsStored) {
    const struct {
        std::optional<std::string> stored;
        const char* zone;
        std::optional<std::string> shown;
    } cases[] = {
        {std::nullopt, "UTC", std::nullopt},
        {"2026-01-02T03:04:05.1234567+00:00", "UTC", "02.01.2026 03:04"},
        {"2026-01-02T03:04:05Z", "Europe/Moscow", "02.01.2026 06:04"},
        {"2026-01-02T23:30:00-02:00", "UTC", "03.01.2026 01:30"},
        {"2026-01-01T00:10:00+03:00", "UTC", "31.12.2025 21:10"},
        {"вчера", "UTC", "вчера"},
        {"2026-02-31T10:00:00Z", "UTC", "2026-02-31T10:00:00Z"},
        {"2026-01-02T03:04:05", "UTC", "2026-01-02T03:04:05"},  // no offset
        {"", "UTC", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or("none"));
        EXPECT_EQ(HistoryList::Date(c.stored, c.zone), c.shown);
    }
}

TEST(HistoryListTest, OnlyIdentifiersNameAHistoryFolder) {
    for (const std::string id : {std::string("../x"), std::string("a/b"), std::string(""),
                                 std::string(200, 'a'), std::string("..")}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(HistoryList::HasHistory(id));
        // The constructor refuses the same names that HasHistory rejects, so such an id cannot be
        // joined into a path that leaves the history folder.
        EXPECT_THROW(DocumentHistory("/tmp/no-such-profile", id, 128), InvalidDataError);
    }
    EXPECT_TRUE(HistoryList::HasHistory("0b0c0d0e-0000-4000-8000-000000000001"));
}

TEST(HistoryListTest, NewestFirstThenLooseFiles) {
    const JsonValue rows = JsonReader::Parse(R"([
        {"id": "v1", "createdAt": "2026-03-01T10:00:00Z", "title": "Старая"},
        {"id": "v2", "createdAt": "не дата", "title": "Средняя"},
        {"id": "v3", "createdAt": "2026-03-02T11:15:00Z", "title": "Новая"}])");
    // These pointers refer into rows, which therefore has to outlive them.
    std::vector<const JsonValue*> oldestFirst;
    for (const JsonValue& row : rows.Items())
        oldestFirst.push_back(&row);
    const std::vector<HistoryItem> items =
        HistoryList::Items(oldestFirst, {"/h/z-old.qx", "/h/a-older.qx"}, "UTC");
    // The managed rows are simply reversed and not sorted by date, which is why v2 keeps its
    // middle place with an unreadable date. Loose files follow in the order given, titled by file
    // name without the extension.
    const std::vector<HistoryItem> expected = {
        {"managed:v3", "02.03.2026 11:15 · Новая"},
        {"managed:v2", "не дата · Средняя"},
        {"managed:v1", "01.03.2026 10:00 · Старая"},
        {"/h/z-old.qx", "z-old"},
        {"/h/a-older.qx", "a-older"},
    };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(HistoryList::ManagedId("managed:v3"), "v3");
    EXPECT_EQ(HistoryList::ManagedId("/h/z-old.qx"), std::nullopt);
}

class HistoryFilesTest : public ProfileTest {};

TEST_F(HistoryFilesTest, LooseFilesLeaveOutIdentifiersAndOtherKinds) {
    const std::string folder = temp_ + "/h";
    fs::create_directories(folder);
    for (const char* name : {"b.qx", "a.qx", "0b0c0d0e-0000-4000-8000-000000000001.qx",
                             "index.json", "c.lblx", "d.qx.tmp"}) {
        Put(folder + "/" + name, "{}");
    }
    // The order is by name, descending: b.qx comes first although it was written before a.qx. The
    // file named by an identifier is left out.
    EXPECT_EQ(HistoryList::LooseFiles(folder),
              (std::vector<std::string>{folder + "/b.qx", folder + "/a.qx"}));
    EXPECT_TRUE(HistoryList::LooseFiles(temp_ + "/missing").empty());
    for (int i = 0; i < 130; ++i)
        Put(folder + "/n" + std::to_string(1000 + i) + ".qx", "{}");
    // The 130 new files with a.qx and b.qx make 132, so the list is cut at 128. The highest name,
    // 1000 + 129, stays at the front.
    const std::vector<std::string> many = HistoryList::LooseFiles(folder);
    ASSERT_EQ(many.size(), 128u);
    EXPECT_EQ(many.front(), folder + "/n1129.qx");
}

TEST_F(HistoryFilesTest, LooseFilesThatAreNotLabelsAreRefused) {
    const std::string folder = temp_ + "/h";
    fs::create_directories(folder);
    Put(folder + "/json.qx", "[1, 2]");
    EXPECT_ANY_THROW(HistoryList::ReadLoose(folder + "/json.qx"));
    // Opening a pipe for reading normally waits for a writer, so the refusal also keeps the read
    // from hanging.
    Make(folder + "/fifo.qx", Spoil::Fifo, "");
    EXPECT_ANY_THROW(HistoryList::ReadLoose(folder + "/fifo.qx"));
    Make(folder + "/link.qx", Spoil::Symlink, "{}");
    EXPECT_ANY_THROW(HistoryList::ReadLoose(folder + "/link.qx"));
    {
        // Seeking to the limit and writing one byte makes the file one byte too long without
        // writing the rest. The block closes the stream, so the byte is on disk before the read.
        std::ofstream out(folder + "/big.qx", std::ios::binary);
        out.seekp(HistoryList::kFileLimit);
        out.put('x');
    }
    try {
        HistoryList::ReadLoose(folder + "/big.qx");
        ADD_FAILURE() << "read";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Слишком много данных");
    }
    EXPECT_ANY_THROW(
        HistoryList::ReadLoose(std::string(DADUZ_TEST_DATA) + "/sample-label-duplicate-key.qx"));
    EXPECT_TRUE(
        HistoryList::ReadLoose(std::string(DADUZ_TEST_DATA) + "/labels/honest-sign.qx").IsObject());
}

}  // namespace
}  // namespace daduz
