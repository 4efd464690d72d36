/*
 * Checks the move of a user's data from an earlier folder, old_, to the data root, root_. Run
 * copies the tree into a side folder named root_ plus ".moving", calls back so that the key is
 * carried into it, and then renames it to root_. When the data root already holds something, only
 * the key callback happens. The fixture records the callback's arguments, so a test can tell the
 * two paths apart by the target; Copy, Verify, Hash and HasLink are also tried on their own.
 */
#include "app/shell/CustomerDataMove.h"

#include <sys/stat.h>

#include "app/shell/ShellTestSupport.h"
#include "codes/CodeVault.h"
#include "core/base/Errors.h"

namespace daduz::testing {
namespace {

class CustomerDataMoveTest : public ShellTest {
  protected:
    // The sample tree holds things a copy could easily lose: a hidden file, a name outside ASCII,
    // a file of 200,000 bytes, an empty file and an empty folder.
    void SetUp() override {
        ShellTest::SetUp();
        Put(old_ + "/runtime/profile/settings.json", R"({"theme":"Dark"})");
        Put(old_ + "/runtime/profile/.hidden", "h");
        Put(old_ + "/runtime/documents/Этикетка.qx", std::string(200'000, 'q'));
        Put(old_ + "/evidence/empty", "");
        fs::create_directories(old_ + "/runtime/temp/empty-folder");
    }
    // The arguments are recorded before the key is copied, so a call is seen even if CopyKey
    // throws.
    void Move() {
        CustomerDataMove::Run(root_, [this](const std::string& source, const std::string& final,
                                            const std::string& target) {
            carried_.push_back({source, final, target});
            CodeVault::CopyKey(source, final, target);
        });
    }
    // Returns the text of the exception, or an empty string when nothing was thrown, so comparing
    // with an expected message also fails if the call succeeds.
    std::string Message(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // One entry per key callback: source profile, final profile, and the folder written to now.
    // Entries pile up over repeated moves in a test.
    std::vector<std::vector<std::string>> carried_;
};

TEST_F(CustomerDataMoveTest, TheEarlierFolderArrivesWholeAndStaysUnchanged) {
    const auto before = Tree(old_);
    Move();
    EXPECT_EQ(Tree(root_), before);
    EXPECT_EQ(Tree(old_), before);
    EXPECT_FALSE(fs::exists(root_ + ".moving"));
    // The key goes into the side folder, for the profile it will become.
    ASSERT_EQ(carried_.size(), 1u);
    EXPECT_EQ(carried_[0],
              (std::vector<std::string>{old_ + "/runtime/profile", root_ + "/runtime/profile",
                                        root_ + ".moving/runtime/profile"}));
    struct stat st {};
    ASSERT_EQ(::stat(root_.c_str(), &st), 0);
    // No permission bit may be left for group or others: 0700 passes, while 0755 would leave 055.
    EXPECT_EQ(st.st_mode & 077, 0u);
    // A second start finds the data root holding data: only the key, again.
    Move();
    EXPECT_EQ(carried_.size(), 2u);
    EXPECT_EQ(carried_[1][2], root_ + "/runtime/profile");
}

TEST_F(CustomerDataMoveTest, LastWriteTimesCarryOver) {
    const std::string file = old_ + "/runtime/profile/settings.json";
    // Access and modification time are both set to a fixed moment long past, so a copy stamped
    // with the time of copying cannot match by chance.
    const struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    Move();
    struct stat st {};
    ASSERT_EQ(::stat((root_ + "/runtime/profile/settings.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1'600'000'000);
}

TEST_F(CustomerDataMoveTest, WhatTheDataRootHoldsDecides) {
    // Folders alone count as no data, however deep. One file, even hidden and empty, or one link
    // is enough to keep the data root as it is.
    struct Case {
        const char* name;
        std::function<void()> make;
        bool moved;
    } cases[] = {
        {"no data root", [] {}, true},
        {"only empty folders",
         [this] { fs::create_directories(root_ + "/runtime/profile/sessions"); }, true},
        {"one hidden file", [this] { Put(root_ + "/runtime/.keep", ""); }, false},
        {"a link",
         [this] {
             fs::create_directories(root_);
             // The link points nowhere, so a check that followed it would find nothing and take
             // the folder for empty.
             fs::create_symlink("/nonexistent", root_ + "/l");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a data root; the tree moved by the one before would otherwise
        // count as data.
        fs::remove_all(root_);
        c.make();
        const auto held = Tree(root_);
        carried_.clear();
        Move();
        if (c.moved) {
            EXPECT_EQ(Tree(root_), Tree(old_));
        } else {
            EXPECT_EQ(Tree(root_), held);
            ASSERT_EQ(carried_.size(), 1u);
            EXPECT_EQ(carried_[0][2], root_ + "/runtime/profile");
        }
    }
}

TEST_F(CustomerDataMoveTest, NothingToMoveWithoutAnEarlierFolder) {
    fs::remove_all(old_);
    Move();
    EXPECT_FALSE(fs::exists(root_));
    EXPECT_TRUE(carried_.empty());
    // A plain file under the earlier folder's name is treated like a missing folder.
    Put(old_, "a file, not a folder");
    Move();
    EXPECT_FALSE(fs::exists(root_));
}

// Links are neither copied nor followed, FIFOs and sockets never opened (a FIFO would stall
// the copy), and nothing reached only through a link is compared.
TEST_F(CustomerDataMoveTest, LinksAndSpecialFilesStayBehind) {
    const std::string outside = temp_ + "/outside";
    Put(outside + "/secret.txt", "not ours");
    fs::create_symlink(outside, old_ + "/runtime/linked-folder");
    fs::create_symlink(outside + "/secret.txt", old_ + "/runtime/profile/linked.txt");
    ASSERT_EQ(::mkfifo((old_ + "/runtime/profile/pipe").c_str(), 0600), 0);
    Move();
    const auto tree = Tree(root_);
    EXPECT_FALSE(tree.contains("runtime/linked-folder"));
    EXPECT_FALSE(tree.contains("runtime/profile/linked.txt"));
    EXPECT_FALSE(tree.contains("runtime/profile/pipe"));
    EXPECT_EQ(tree.at("runtime/documents/Этикетка.qx"), std::string(200'000, 'q'));
    // A link anywhere below the given root counts, whether it is a folder on the way, as here, or
    // the last name, as in the next check.
    EXPECT_TRUE(CustomerDataMove::HasLink(old_ + "/runtime/linked-folder/secret.txt", old_));
    EXPECT_TRUE(CustomerDataMove::HasLink(old_ + "/runtime/profile/linked.txt", old_));
    EXPECT_FALSE(CustomerDataMove::HasLink(old_ + "/runtime/profile/settings.json", old_));
}

TEST_F(CustomerDataMoveTest, AnEarlierFolderThatIsALinkIsResolved) {
    const std::string elsewhere = temp_ + "/moved-by-user";
    fs::rename(old_, elsewhere);
    fs::create_symlink(elsewhere, old_);
    Move();
    EXPECT_EQ(Tree(root_), Tree(elsewhere));
    // The key's source is the resolved path, not the link's.
    EXPECT_EQ(carried_.at(0)[0], elsewhere + "/runtime/profile");
}

TEST_F(CustomerDataMoveTest, OneByteOffNamesTheFile) {
    const std::string copy = temp_ + "/copy";
    CustomerDataMove::Copy(old_, copy);
    EXPECT_NO_THROW(CustomerDataMove::Verify(old_, copy));
    std::string bytes = Get(copy + "/runtime/documents/Этикетка.qx");
    // The size stays the same, so only comparing contents can find this change. The next two
    // checks cover a file one byte longer and a missing one, all with the same message.
    bytes[123'456] = 'r';
    Put(copy + "/runtime/documents/Этикетка.qx", bytes);
    const std::string expected =
        "Копия данных программы не совпала с оригиналом: runtime/documents/Этикетка.qx";
    EXPECT_EQ(Message([&] { CustomerDataMove::Verify(old_, copy); }), expected);
    Put(copy + "/runtime/documents/Этикетка.qx", bytes + "x");
    EXPECT_EQ(Message([&] { CustomerDataMove::Verify(old_, copy); }), expected);
    fs::remove(copy + "/runtime/documents/Этикетка.qx");
    EXPECT_EQ(Message([&] { CustomerDataMove::Verify(old_, copy); }), expected);
    // A file copied twice is a failure, not an overwrite.
    EXPECT_THROW(CustomerDataMove::Copy(old_, copy), IoError);
}

// Whatever fails between the copy and the rename, neither the side folder nor a data root
// remains, and the next start tries again.
TEST_F(CustomerDataMoveTest, FailuresLeaveNoSideFolderAndNoDataRoot) {
    // Stands in for a key that cannot be carried, which must undo the copy already made.
    const auto failingKey = [](const std::string&, const std::string&, const std::string&) {
        throw InvalidDataError("Ключ для кодов «Честного знака» не перенесён.");
    };
    EXPECT_THROW(CustomerDataMove::Run(root_, failingKey), InvalidDataError);
    EXPECT_FALSE(fs::exists(root_ + ".moving"));
    EXPECT_FALSE(fs::exists(root_));
    // A data root that appears while we copy (another program made it) is never replaced.
    const auto rootAppears = [this](const std::string&, const std::string&, const std::string&) {
        fs::create_directories(root_);
        Put(root_ + "/theirs", "keep");
    };
    EXPECT_THROW(CustomerDataMove::Run(root_, rootAppears), IoError);
    EXPECT_FALSE(fs::exists(root_ + ".moving"));
    EXPECT_EQ(Get(root_ + "/theirs"), "keep");
    // With the foreign folder gone, an ordinary move succeeds, so the two failures left nothing
    // that blocks a retry.
    fs::remove_all(root_);
    Move();
    EXPECT_EQ(Tree(root_), Tree(old_));
}

TEST_F(CustomerDataMoveTest, ALeftoverSideFolderIsRemovedFirst) {
    // half.qx has no counterpart in the earlier folder, so it would show up as an extra file in
    // the result. The second leftover shares a name with a real file, and Copy throws on a file
    // that already exists.
    Put(root_ + ".moving/runtime/documents/half.qx", "half");
    Put(root_ + ".moving/runtime/documents/Этикетка.qx", "partial");
    Move();
    EXPECT_EQ(Tree(root_), Tree(old_));
    EXPECT_FALSE(fs::exists(root_ + ".moving"));
}

TEST_F(CustomerDataMoveTest, AnEmptyFolderThatCannotBeRemovedFails) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root removes folders regardless of permissions";
    }
    fs::create_directories(root_ + "/runtime/locked/inner");
    // Without write permission on "locked", its child "inner" cannot be removed, so the data root
    // cannot be cleared although it holds only folders.
    fs::permissions(root_ + "/runtime/locked", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(Move(), IoError);
    // Gives the permission back so that the folders can be deleted afterwards.
    fs::permissions(root_ + "/runtime/locked", fs::perms::owner_all);
}

TEST_F(CustomerDataMoveTest, HashIsTheFilesSha256) {
    Put(temp_ + "/abc", "abc");
    const auto digest = CustomerDataMove::Hash(temp_ + "/abc");
    // Only the first and last of the 32 bytes are compared with the known digest of "abc".
    EXPECT_EQ(digest[0], 0xba);
    EXPECT_EQ(digest[31], 0xad);
    fs::create_symlink(temp_ + "/abc", temp_ + "/link");
    // The link leads to the very file just hashed, so it is refused for being a link, not for its
    // contents.
    EXPECT_THROW(CustomerDataMove::Hash(temp_ + "/link"), PraloError);
}

}  // namespace
}  // namespace daduz::testing
