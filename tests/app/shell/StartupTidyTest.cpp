#include "app/shell/StartupTidy.h"

#include <sys/stat.h>

#include "app/shell/ShellTestSupport.h"

namespace daduz::testing {
namespace {

using Clock = std::chrono::system_clock;

class StartupTidyTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        temp_folder_ = temp_ + "/runtime-temp";
        fs::create_directories(temp_folder_);
        now_ = Clock::from_time_t(1'700'000'000);
    }
    // Sets the last-write time, hours before now, without following a link.
    void Age(const std::string& path, double hours) {
        const auto when = now_ - std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double, std::ratio<3600>>(hours));
        const auto since = when.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        const struct timespec t {
            seconds.count(),
                static_cast<long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())
        };
        const struct timespec times[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    std::string At(const std::string& name) const { return temp_folder_ + "/" + name; }

    std::string temp_folder_;
    Clock::time_point now_;
};

TEST_F(StartupTidyTest, OlderThanADayGoes) {
    Put(At("23h.pdf"), "x");
    Age(At("23h.pdf"), 23);
    Put(At("25h.pdf"), "x");
    Age(At("25h.pdf"), 25);
    // A folder written three days ago with one file written an hour ago stays whole.
    Put(At("old-with-new/deep/fresh.png"), "x");
    Put(At("old-with-new/stale.png"), "x");
    Age(At("old-with-new/deep/fresh.png"), 1);
    Age(At("old-with-new/stale.png"), 72);
    Age(At("old-with-new/deep"), 72);
    Age(At("old-with-new"), 72);
    Put(At("all-old/a/b.png"), "x");
    Age(At("all-old/a/b.png"), 30);
    Age(At("all-old/a"), 30);
    Age(At("all-old"), 30);
    // A link goes whatever its age; its target stays.
    Put(temp_ + "/target.txt", "keep");
    fs::create_symlink(temp_ + "/target.txt", At("fresh-link"));
    fs::create_symlink(temp_, At("folder-link"));
    Age(At("fresh-link"), 0);
    StartupTidy::Run(temp_folder_, now_);
    std::vector<std::string> left;
    for (const auto& [name, kind] : Tree(temp_folder_)) {
        left.push_back(name);
    }
    EXPECT_EQ(left,
              (std::vector<std::string>{"23h.pdf", "old-with-new", "old-with-new/deep",
                                        "old-with-new/deep/fresh.png", "old-with-new/stale.png"}));
    EXPECT_EQ(Get(temp_ + "/target.txt"), "keep");
}

TEST_F(StartupTidyTest, AMissingOrLinkedFolderIsLeftAlone) {
    StartupTidy::Run(temp_ + "/missing", now_);
    EXPECT_FALSE(fs::exists(temp_ + "/missing"));
    const std::string real = temp_ + "/real";
    Put(real + "/old.txt", "x");
    Age(real + "/old.txt", 48);
    fs::create_symlink(real, temp_ + "/linked");
    StartupTidy::Run(temp_ + "/linked", now_);
    EXPECT_TRUE(fs::exists(real + "/old.txt"));
}

}  // namespace
}  // namespace daduz::testing
