/*
 * Checks how the list of earlier prints is put together: the computer name read from a
 * machine-info file, the merge of local jobs with codes printed elsewhere, and the test for an
 * unreachable service. Local jobs become entries first and AddPool then adds to that same list, so
 * the merge cases call the two in that order. The name cases use real files in a temporary
 * directory, because a missing path, a FIFO and a directory must all lead to the same fallback.
 */
#include "output/ReprintEntries.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "codes/HonestCodeStore.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// The last assignment wins, so First followed by Second gives Second, and blanks before the
// variable name are accepted. An empty or blank value counts as no name, just like a commented-out
// line. The final newline may be missing.
TEST(ReprintEntriesTest, ThePrettyHostNameIsReadAsTheShellWritesIt) {
    struct Case {
        const char* text;
        std::optional<std::string> name;
    } cases[] = {
        {"PRETTY_HOSTNAME=\"Касса у входа\"\nICON_NAME=computer\n", "Касса у входа"},
        {"PRETTY_HOSTNAME='Склад \"Б\"'\n", "Склад \"Б\""},
        {"PRETTY_HOSTNAME=Kassa\\ 2\n", "Kassa 2"},
        {"PRETTY_HOSTNAME=\"Say \\\"hi\\\"\"", "Say \"hi\""},
        {"# PRETTY_HOSTNAME=Old\nCHASSIS=desktop\n", std::nullopt},
        {"PRETTY_HOSTNAME=\"\"\n", std::nullopt},
        {"PRETTY_HOSTNAME=\"  \"\n", std::nullopt},
        {"  PRETTY_HOSTNAME=First\nPRETTY_HOSTNAME=Second\n", "Second"},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReprintEntries::PrettyHostname(c.text), c.name) << c.text;
}

TEST(ReprintEntriesTest, TheComputerNameFallsBackToTheHostNameForAnythingButAFile) {
    // The process id keeps parallel runs apart. What an earlier run with the same id left behind
    // is removed first, since mkfifo fails on a path that exists.
    const fs::path dir = fs::temp_directory_path() / ("reprint-entries-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The fallback depends on the machine running the test, so the expected value is asked for and
    // not written out.
    const std::string host = HonestCodeStore::ComputerName();
    std::ofstream(dir / "machine-info") << "PRETTY_HOSTNAME=\"Касса 1\"\n";
    EXPECT_EQ(ReprintEntries::ComputerName(dir / "machine-info"), "Касса 1");
    EXPECT_EQ(ReprintEntries::ComputerName(dir / "missing"), host);
    // A FIFO would block a reader: it is refused without a wait.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReprintEntries::ComputerName(dir / "fifo"), host);
    EXPECT_EQ(ReprintEntries::ComputerName(dir), host);
    // A file past the cap is not read at all.
    std::ofstream(dir / "huge") << "PRETTY_HOSTNAME=Big\n"
                                << std::string(ReprintEntries::kMachineInfoLimit, '#');
    // The filler alone fills the limit, so the name line puts the file 20 bytes over it. That line
    // stands first and is valid: a reader that merely cut the text at the limit would return Big.
    EXPECT_EQ(ReprintEntries::ComputerName(dir / "huge"), host);
    fs::remove_all(dir);
}

// The serial is derived from the key, so two codes made with one key differ only by day and by the
// own flag.
ReprintPoolCode Printed(std::string key, int day, bool own = false) {
    ReprintPoolCode code;
    code.Key = std::move(key);
    code.Gtin = "04600000000008";
    code.Serial = "S" + code.Key;
    code.Computer = "Склад";
    code.OwnStation = own;
    code.At.Moment = PrintMoment::Of(2025, 12, day, 10, 0);
    return code;
}

TEST(ReprintEntriesTest, PoolCodesOfOtherComputersJoinTheLocalJobsNewestFirst) {
    const std::string salt = "c2FsdC1vZi10aGUtcG9vbA";
    // The literal is split after \x1d because a hex escape takes in all hex digits that follow it,
    // and 93Ab1c consists of nothing else.
    const std::string code = "0104600000000008215aBcDeFgHiJkL\x1d" "93Ab1c";
    ReprintJob job;
    job.Id = "print-1";
    job.Title = "Сыр";
    job.At.Moment = PrintMoment::Of(2025, 12, 10, 10, 0);
    ReprintDaduz label;
    label.Position = 1;
    label.Codes = {{"m", code}};
    job.Labels = {label};
    std::vector<ReprintEntry> entries = ReprintEntries::Local({job});

    ReprintPoolView view;
    view.Pooled = true;
    view.Salt = salt;
    // The digest under the view's salt ties a pool code to a code that a local job already holds.
    const std::string local = *ReprintEntries::Digest(salt, code);
    // Of these five, "own" is left out as this station's and the digest as already held by
    // print-1, while the two "a" codes make one entry. That leaves "a" above print-1 of the 10th,
    // and "b" of the 5th below it.
    view.Printed = {Printed("a", 12), Printed("b", 5), Printed("own", 20, true), Printed(local, 25),
                    Printed("a", 13)};
    ReprintEntries::AddPool(entries, view, [](const std::string& gtin) -> std::optional<std::string> {
        return gtin == "04600000000008" ? std::optional<std::string>("Молоко") : std::nullopt;
    });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Job.Id, "pool-a");
    EXPECT_EQ(entries[0].Job.Title, "Молоко");
    ASSERT_EQ(entries[0].Job.Labels.size(), 1u);
    EXPECT_EQ(entries[0].Job.Labels[0].Position, 1);
    // A pool entry offers a position to choose but carries no code text.
    EXPECT_TRUE(entries[0].Job.Labels[0].Codes.empty());
    EXPECT_EQ(entries[1].Job.Id, "print-1");
    EXPECT_FALSE(entries[1].Pool());
    EXPECT_EQ(entries[2].Job.Id, "pool-b");

    // Without the pool in use the store's codes are not matched: every other code shows.
    std::vector<ReprintEntry> alone = ReprintEntries::Local({job});
    view.Pooled = false;
    ReprintEntries::AddPool(alone, view, nullptr);
    // The local job plus "a", "b" and the digest make four: the own code stays out and "a" is
    // still merged.
    EXPECT_EQ(alone.size(), 4u);
    // Without a name lookup the title falls back to the GTIN.
    EXPECT_EQ(alone[0].Job.Title, "04600000000008");
    // A salt that does not read gives no digest rather than a failure.
    EXPECT_EQ(ReprintEntries::Digest("%%%", code), std::nullopt);
}

// All three conditions must hold together. Each later case breaks just one: the list has an entry,
// the pool is not in use, or the service did not fail.
TEST(ReprintEntriesTest, OnlyAPooledEmptyHistoryWithoutTheServiceIsUnreachable) {
    ReprintPoolView view;
    view.Pooled = true;
    view.Failed = true;
    EXPECT_TRUE(ReprintEntries::Unreachable({}, view));
    ReprintEntry one;
    EXPECT_FALSE(ReprintEntries::Unreachable({one}, view));
    view.Pooled = false;
    EXPECT_FALSE(ReprintEntries::Unreachable({}, view));
    view.Pooled = true;
    view.Failed = false;
    EXPECT_FALSE(ReprintEntries::Unreachable({}, view));
}

}  // namespace
}  // namespace daduz
