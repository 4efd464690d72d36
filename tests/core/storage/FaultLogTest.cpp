#include "core/storage/FaultLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "core/base/Utf8.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

class FaultLogTest : public StorageTest {
  protected:
    std::string Log() const { return root_ + "/runtime/profile/faults.log"; }
};

TEST_F(FaultLogTest, AStorageWarningOfTheShippedConfigurationReachesTheLog) {
    // The step after the move stands for the folder flush: both are reported the same way,
    // and neither fails the write.
    DocumentsHost::ResetForTesting();
    DocumentsConfiguration::Configure();
    const std::string target = root_ + "/runtime/profile/value.json";
    fs::create_directories(root_ + "/runtime/profile");
    PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view path) {
        if (step == "private.published" && path == target)
            throw IoError("Не удалось сохранить папку: " + target);
    });
    Paths::Atomic(target, "new", 10);
    PersistenceProbe::SetListenerForTesting({});
    EXPECT_EQ(Get(target), "new");
    const std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d private-publication-warning " +
                          target + ": Не удалось сохранить папку: " + target + "\n");
    EXPECT_TRUE(std::regex_match(Get(Log()), line)) << Get(Log());
    EXPECT_EQ(Mode(Log()), 0600u);
}

TEST_F(FaultLogTest, KeepsTheLastCharactersOfWholeRecords) {
    struct Case {
        const char* name;
        std::string before;
        std::string record;
        std::string after;
    } cases[] = {
        {"missing log", "", "first", "first\n"},
        {"appends", "one\n", "two", "one\ntwo\n"},
        // 65,000 + 1,000 characters: the oldest 465 go.
        {"cut", std::string(65'000, 'a'), std::string(1'000, 'b'),
         std::string(64'535, 'a') + std::string(1'000, 'b') + "\n"},
        // Counted in UTF-16 units: Cyrillic is one, an emoji two and never split.
        {"Cyrillic", std::string(65'535, 'x'), "жж", std::string(65'533, 'x') + "жж\n"},
        {"emoji", "ab", std::string(65'533, 'y') + "\xF0\x9F\x98\x80",
         std::string(65'533, 'y') + "\xF0\x9F\x98\x80\n"},
        {"emoji not split", "a\xF0\x9F\x98\x80", std::string(65'534, 'z'),
         std::string(65'534, 'z') + "\n"},
    };
    for (const Case& c : cases) {
        fs::remove(Log());
        if (!c.before.empty())
            Put(Log(), c.before);
        FaultLog::Append(c.record);
        const std::string log = Get(Log());
        EXPECT_EQ(log.size(), c.after.size()) << c.name;
        EXPECT_TRUE(log == c.after) << c.name;
        EXPECT_LE(Utf8::Utf16Length(Get(Log())), FaultLog::kMaxCharacters) << c.name;
    }
    // A log not written by us, too large to read, starts over.
    Put(Log(), std::string(1 << 20, 'q'));
    FaultLog::Append("fresh");
    EXPECT_EQ(Get(Log()), "fresh\n");
}

TEST_F(FaultLogTest, FileFailuresAreSwallowed) {
    // A folder in the log's place, a link on its path: the record is lost, nothing thrown.
    fs::create_directories(Log() + "/inside");
    EXPECT_NO_THROW(FaultLog::Append("lost"));
    fs::remove_all(Log());
    fs::create_directories(temp_ + "/elsewhere");
    fs::remove_all(root_ + "/runtime/profile");
    fs::create_directory_symlink(temp_ + "/elsewhere", root_ + "/runtime/profile");
    EXPECT_NO_THROW(FaultLog::Append("lost"));
    EXPECT_TRUE(Names(temp_ + "/elsewhere").empty());
}

TEST_F(FaultLogTest, AppendsFromManyThreadsAreAllKept) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                FaultLog::Append("thread " + std::to_string(t) + " record " + std::to_string(i));
        });
    }
    for (auto& thread : threads)
        thread.join();
    const std::string log = Get(Log());
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 80);
    for (int t = 0; t < 8; ++t)
        EXPECT_NE(log.find("thread " + std::to_string(t) + " record 9\n"), std::string::npos);
}

}  // namespace
}  // namespace daduz::testing
