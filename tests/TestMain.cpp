// The main of every test program. GoogleTest reports the tests of a suite whose shared
// set-up failed (SetUpTestSuite threw or failed an assertion) as skipped, and CTest counts a
// skipped test as passed: a scheduler that does not start would pass every print test. Here
// each such test fails, naming the failed set-up.
#include <gtest/gtest.h>

namespace {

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
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailedSetUpFails);
    return RUN_ALL_TESTS();
}
