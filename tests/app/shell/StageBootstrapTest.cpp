/*
 * Checks what StageBootstrap does to the process environment and the data root. Normally the work,
 * profile, cache and temporary paths must lie under a root that only its owner can access, while
 * the user's earlier values stay available. When the root is a symbolic link, initialisation must
 * stop with an error code.
 */
#include "app/shell/StageBootstrap.h"

#include "app/shell/ShellTestSupport.h"
#include "core/base/Errors.h"

namespace daduz::testing {
namespace {

class StageBootstrapTest : public ShellTest {};

TEST_F(StageBootstrapTest, TheEnvironmentPointsUnderTheDataRoot) {
    ::setenv("XDG_CONFIG_HOME", (home_ + "/.config").c_str(), 1);
    StageBootstrap::Initialize({"--ignored"});
    struct Case {
        const char* name;
        std::string value;
    } cases[] = {
        {"STAGE_WORK_ROOT", root_},
        {"PRALO_ROOT", root_},
        {"XDG_CONFIG_HOME", root_ + "/runtime/profile"},
        {"XDG_CACHE_HOME", root_ + "/.cache/app"},
        {"TMPDIR", root_ + "/runtime/temp/"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(std::getenv(c.name), nullptr) << c.name;
        EXPECT_EQ(std::string(std::getenv(c.name)), c.value) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(root_));
    EXPECT_EQ(fs::status(root_).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);
    // What the user's own programs must be started with again.
    const auto original = StageBootstrap::OriginalEnvironment();
    // The value set before Initialize comes back here, although getenv now gives the folder under
    // the data root.
    EXPECT_EQ(original.at("XDG_CONFIG_HOME"), home_ + "/.config");
}

TEST_F(StageBootstrapTest, ALinkedDataRootIsRefused) {
    fs::create_directories(temp_ + "/elsewhere");
    fs::create_directories(data_);
    fs::create_symlink(temp_ + "/elsewhere", root_);
    try {
        StageBootstrap::Initialize({});
        ADD_FAILURE() << "a linked data root was accepted";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "SYMLINK_REFUSED");
    }
    // SetUp cleared TMPDIR, so null shows that the refusal left this variable unset.
    EXPECT_EQ(std::getenv("TMPDIR"), nullptr);
}

}  // namespace
}  // namespace daduz::testing
