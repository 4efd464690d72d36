// The main of every test program. GoogleTest reports the tests of a suite whose shared
// set-up failed (SetUpTestSuite threw or failed an assertion) as skipped, and CTest counts a
// skipped test as passed: a scheduler that does not start would pass every print test. Here
// each such test fails, naming the failed set-up.
//
// Each test program also runs in a home of its own. The program keeps its profile, counters,
// label snapshots and fault log under the home, and test programs run side by side and run
// after run: what one left in a shared home reached another (an hour-old snapshot pruned under
// a test that still used it). A runner that names the data home itself, as the unprivileged
// run does, keeps it; a fixture that sets its own home still does so over this one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

constexpr const char* kOwnHome = "DADUZ_TEST_OWN_HOME";

// The folder to remove at the end, or empty when this program keeps the home it was given
// (a data home named by the runner, or a home made by the test program that started this one).
std::string UseOwnHome() {
    const char* home = std::getenv("HOME");
    const char* own = std::getenv(kOwnHome);
    if (std::getenv("XDG_DATA_HOME") != nullptr || (own != nullptr && home != nullptr &&
                                                    std::string(own) == home))
        return {};
    // Caches stay where they were: they are made for sharing, and a font cache rebuilt for
    // every test program would only cost time.
    if (std::getenv("XDG_CACHE_HOME") == nullptr && home != nullptr && home[0] == '/')
        ::setenv("XDG_CACHE_HOME", (std::string(home) + "/.cache").c_str(), 1);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") +
                          "/daduz-test-home-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};  // the test that needs a home says so
    ::setenv("HOME", pattern.c_str(), 1);
    ::setenv(kOwnHome, pattern.c_str(), 1);
    return pattern;
}

class FailedSetUpFails : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& info) override {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        const ::testing::TestSuite* suite = unit.current_test_suite();
        if (unit.ad_hoc_test_result().Failed()) {
            ADD_FAILURE() << "the test program's set-up failed, so " << info.name()
                          << " could not run";
        } else if (suite != nullptr && suite->ad_hoc_test_result().Failed()) {
            ADD_FAILURE() << "the set-up of " << suite->name() << " failed, so "
                          << info.name() << " could not run";
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    const std::string ownHome = UseOwnHome();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailedSetUpFails);
    const int status = RUN_ALL_TESTS();
    if (!ownHome.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ownHome, ignored);
    }
    return status;
}
