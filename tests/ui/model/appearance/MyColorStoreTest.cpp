/*
 * Tests a colour list that is read from a JSON file when the store is built and written back by
 * Add and Remove when they change something. The fixture points the data root at a temporary
 * folder, and tests compare the raw bytes with the list in memory. A file that cannot be read
 * gives an empty list and a problem text, and the store then refuses to write over it.
 */
#include "ui/model/appearance/MyColorStore.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/storage/Paths.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kReadProblemText = "«Мои цвета» не прочитаны. Файл оставлен как есть.";

namespace fs = std::filesystem;

class MyColorStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/daduz-colors-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // mkdtemp has put the real name into the array in place of the X letters.
        dir_ = pattern;
        ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
        // The root is reset after the variable is set and before the path is built, so that the
        // path falls inside the temporary folder.
        Paths::ResetRootForTesting();
        path_ = Paths::At("runtime/profile/my-colors.json");
        fs::create_directories(fs::path(path_).parent_path());
    }
    void TearDown() override {
        Paths::ResetRootForTesting();
        ::unsetenv("XDG_DATA_HOME");
        fs::remove_all(dir_);
    }
    std::string Bytes() const {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // The stream closes at the end of the statement, so the bytes are on disk before a store reads
    // them.
    void Write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }

    std::string dir_;
    std::string path_;
};

TEST_F(MyColorStoreTest, AddRemoveAndTheFileTheyWrite) {
    MyColorStore store(path_);
    EXPECT_TRUE(store.Colors().empty());
    EXPECT_FALSE(store.ReadProblem());
    int changed = 0;
    store.OnChanged([&] { ++changed; });
    store.Add({0.898039, 0.223529, 0.207843, 1});
    // Channels are written with at most four decimals: 0.223529 becomes 0.2235, and 0.898039
    // becomes 0.8980, shown as 0.898.
    EXPECT_EQ(Bytes(), R"({"version":1,"colors":[[0.898,0.2235,0.2078,1]]})");
    EXPECT_EQ(changed, 1);
    store.Add({0.8985, 0.2235, 0.2078, 1});  // within half of 1/255
    // The red values differ by about 0.0005, below the limit of about 0.002, so this counts as a
    // duplicate and raises no event.
    EXPECT_EQ(store.Colors().size(), 1u);
    store.Add({0.123456, 0.5, 0.5, 1});
    EXPECT_EQ(store.Colors()[1][0], 0.123456) << "memory keeps the unrounded value";
    EXPECT_EQ(MyColorStore(path_).Colors()[1][0], 0.1235);
    EXPECT_EQ(changed, 2);

    // Nothing matched: no rewrite, no event.
    const auto before = fs::last_write_time(path_);
    const std::string bytes = Bytes();
    store.Remove({0, 0, 0, 1});
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(Bytes(), bytes);
    EXPECT_EQ(fs::last_write_time(path_), before);
    store.Remove({0.899, 0.2235, 0.2078});  // three values compare on three
    // 0.899 lies about 0.001 from the stored 0.898039, so it matches and the first colour goes.
    EXPECT_EQ(store.Colors().size(), 1u);
    EXPECT_EQ(changed, 3);

    // Steps of 1/30 are wide enough apart to count as different colours. One colour is already
    // stored, so 19 of these fit and the rest are ignored.
    for (int i = 0; i < 30; ++i)
        store.Add({i / 30.0, 0, 1, 1});
    EXPECT_EQ(store.Colors().size(), MyColorStore::kMaxColors);
    EXPECT_NO_THROW(store.Add({2, 0, 0, 1})) << "a list of 20 ignores even a bad colour";
    EXPECT_EQ(store.Colors().size(), MyColorStore::kMaxColors);
}

TEST_F(MyColorStoreTest, ADamagedFileLoadsNothingAndStaysAsItWas) {
    // One colour more than the list may hold, each valid by itself, so the count is what makes the
    // file bad.
    const std::string twentyOne = [] {
        std::string colors;
        for (int i = 0; i < 21; ++i)
            colors += std::string(i ? "," : "") + "[0,0,0,1]";
        return R"({"version":1,"colors":[)" + colors + "]}";
    }();
    const std::string cases[] = {
        R"({"version":2,"colors":[]})",
        R"({"version":1,"colors":[],"extra":0})",
        twentyOne,
        R"({"version":1,"colors":[[0,0,0]]})",
        R"({"version":1,"colors":[[1.2,0,0,1]]})",
        R"({"version":1,"colors":[["0.5",0,0,1]]})",
        "not json",
        std::string(8'193, ' '),
    };
    for (const std::string& bytes : cases) {
        Write(bytes);
        MyColorStore store(path_);
        EXPECT_TRUE(store.Colors().empty()) << bytes.substr(0, 40);
        EXPECT_EQ(store.ReadProblem(), kReadProblemText) << bytes.substr(0, 40);
        // Add has to throw here: writing the empty list plus one colour would destroy what the
        // user might still repair.
        EXPECT_ANY_THROW(store.Add({0.5, 0.5, 0.5, 1})) << "never written over";
        EXPECT_EQ(Bytes(), bytes);
        EXPECT_TRUE(store.Colors().empty());
    }
}

TEST_F(MyColorStoreTest, ALinkInPlaceOfTheFileIsNotRead) {
    const std::string real = fs::path(path_).parent_path().string() + "/real.json";
    // The target is a valid file, so the refusal can come just from the link.
    std::ofstream(real) << R"({"version":1,"colors":[[0,0,0,1]]})";
    fs::create_symlink(real, path_);
    MyColorStore store(path_);
    EXPECT_TRUE(store.Colors().empty());
    EXPECT_TRUE(store.ReadProblem());
    EXPECT_ANY_THROW(store.Add({1, 1, 1, 1}));
    // The link was not replaced by a regular file either.
    EXPECT_TRUE(fs::is_symlink(path_));
}

}  // namespace
}  // namespace daduz
