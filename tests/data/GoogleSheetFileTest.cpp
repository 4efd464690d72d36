/*
 * Covers the life of a downloaded sheet's file on disk: it exists with its bytes while its object
 * lives, goes with the object, and a sweep clears such files that nobody holds. Both tests work in
 * a profile folder under the fixture's root.
 */
#include "data/GoogleSheetFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class GoogleSheetFileTest : public StorageTest {};

TEST_F(GoogleSheetFileTest, HeldWhileTheConnectionRunsAndGoneAfter) {
    const std::string profile = root_ + "/runtime/profile";
    fs::create_directories(profile);
    std::string path;
    {
        GoogleSheetFile file(profile, "a;b\n1;2\n");
        path = file.Path();
        EXPECT_TRUE(GoogleSheetFile::OwnName(fs::path(path).filename().string()));
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a;b\n1;2\n");
        // Another copy's start-up tidy leaves a held file alone.
        EXPECT_EQ(GoogleSheetFile::SweepUnheld(profile), 0);
        EXPECT_TRUE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(GoogleSheetFileTest, TheTidyRemovesOnlyUnheldSheetFiles) {
    const fs::path profile = root_ + "/runtime/profile";
    fs::create_directories(profile);
    // The form the sweep takes for its own: "google-", 32 hex digits, ".csv".
    const std::string left = "google-0123456789abcdef0123456789abcdef.csv";
    std::ofstream(profile / left) << "a\n1\n";                // a killed copy's file
    std::ofstream(profile / "google-notes.csv") << "keep";    // not one of ours
    std::ofstream(profile / "target.csv") << "keep";
    // The link's name fits the pattern, yet neither it nor its target may go, so the count below
    // stays 1.
    fs::create_symlink(profile / "target.csv", profile / "google-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.csv");
    EXPECT_EQ(GoogleSheetFile::SweepUnheld(profile.string()), 1);
    EXPECT_FALSE(fs::exists(profile / left));
    EXPECT_TRUE(fs::exists(profile / "google-notes.csv"));
    EXPECT_TRUE(fs::is_symlink(profile / "google-aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.csv"));
    EXPECT_TRUE(fs::exists(profile / "target.csv"));
    // A missing folder counts as nothing to remove, not as an error.
    EXPECT_EQ(GoogleSheetFile::SweepUnheld((profile / "missing").string()), 0);
}

}  // namespace
}  // namespace daduz::testing
