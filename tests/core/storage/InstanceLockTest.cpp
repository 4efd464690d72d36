#include "core/storage/InstanceLock.h"

#include <fcntl.h>

#include <chrono>

#include "core/base/Errors.h"
#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

class InstanceLockTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        fs::create_directories(root_ + "/runtime/profile");
        path_ = root_ + "/runtime/profile/instance.lock";
    }
    std::string path_;
};

TEST_F(InstanceLockTest, OneHolderAtATimeAndNeverInherited) {
    auto first = InstanceLock::TakeAt(path_);
    ASSERT_TRUE(first);
    EXPECT_TRUE(::fcntl(first->Get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(fs::file_size(path_), 0u);
    // Another open of the same file is another holder, as another process would be.
    EXPECT_FALSE(InstanceLock::TakeAt(path_));
    EXPECT_TRUE(InstanceLock::HeldByAnother(path_));
    first.reset();
    EXPECT_FALSE(InstanceLock::HeldByAnother(path_));
    EXPECT_TRUE(InstanceLock::TakeAt(path_));
}

TEST_F(InstanceLockTest, AHolderKilledLeavesALockTheNextTakes) {
    Helper holder({"instance-lock", path_});
    ASSERT_EQ(holder.Said(), "ready\n");
    EXPECT_FALSE(InstanceLock::TakeAt(path_));
    EXPECT_TRUE(InstanceLock::HeldByAnother(path_));
    holder.Kill();
    EXPECT_TRUE(fs::exists(path_));
    EXPECT_FALSE(InstanceLock::HeldByAnother(path_));
    EXPECT_TRUE(InstanceLock::TakeAt(path_));
}

// What the holder started (a printer tool, the program started again) outlives it without
// keeping the lock.
TEST_F(InstanceLockTest, AChildOfTheHolderNeverKeepsTheLock) {
    Helper holder({"instance-lock-child", path_, "30"});
    const pid_t child = std::stoi(holder.Said());
    ASSERT_GT(child, 0) << holder.Said();
    holder.Kill();
    EXPECT_EQ(::kill(child, 0), 0);
    EXPECT_FALSE(InstanceLock::HeldByAnother(path_));
    EXPECT_TRUE(InstanceLock::TakeAt(path_));
    ::kill(child, SIGKILL);
}

// A process that only looks (the print client) never keeps a starting copy from its lock.
TEST_F(InstanceLockTest, ProbesNeverMakeTakeFail) {
    Put(path_, "");
    Helper prober({"probe-loop", path_});
    ASSERT_EQ(prober.Said(), "ready\n");
    for (int i = 0; i < 300; ++i) {
        auto lock = InstanceLock::TakeAt(path_);
        ASSERT_TRUE(lock) << "attempt " << i;
    }
    EXPECT_EQ(prober.Stop(), 0);
}

TEST_F(InstanceLockTest, ProbeAnswersFalseWhenNothingHoldsIt) {
    EXPECT_FALSE(InstanceLock::HeldByAnother(path_));  // missing: no copy ever ran
    Put(temp_ + "/elsewhere", "");
    fs::create_symlink(temp_ + "/elsewhere", path_);
    EXPECT_FALSE(InstanceLock::HeldByAnother(path_));
    try {
        InstanceLock::TakeAt(path_);
        ADD_FAILURE() << "a link was taken";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "SYMLINK_REFUSED");
    }
}

TEST_F(InstanceLockTest, AFolderAtTheNameIsAFailureNotAnotherCopy) {
    fs::create_directories(path_);
    EXPECT_THROW(InstanceLock::TakeAt(path_), IoError);
}

}  // namespace
}  // namespace daduz::testing
