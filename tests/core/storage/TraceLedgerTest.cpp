/*
 * Checks a log appender that writes only below the evidence folder of the data root and stops at a
 * byte cap per run. The ledger keeps its count between calls, so it is reset around each test,
 * after the base fixture has made the new root and before that root is deleted. Refusals are
 * compared by error code.
 */
#include "core/storage/TraceLedger.h"

#include <sys/stat.h>

#include "core/base/Errors.h"
#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

class TraceLedgerTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        TraceLedger::ResetForTesting();
        fs::create_directories(root_ + "/evidence");
    }
    void TearDown() override {
        TraceLedger::ResetForTesting();
        StorageTest::TearDown();
    }
    // Returns "" when nothing is thrown and marks other exceptions with "other: ", so a failure of
    // the wrong type cannot pass for the expected code.
    static std::string CodeOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const PraloError& e) {
            return e.Code();
        } catch (const std::exception& e) {
            return std::string("other: ") + e.what();
        }
        return "";
    }
};

TEST_F(TraceLedgerTest, AppendsUnderEvidence) {
    TraceLedger::Append("evidence/fatal-build1128.log", "one\n");
    TraceLedger::Append("evidence/fatal-build1128.log", "два\n");
    EXPECT_EQ(Get(root_ + "/evidence/fatal-build1128.log"), "one\nдва\n");
    // Masks the group and other bits: 0600 leaves 0, while 0640 would leave 040.
    EXPECT_EQ(Mode(root_ + "/evidence/fatal-build1128.log") & 077, 0u);
}

TEST_F(TraceLedgerTest, RefusesPlacesOutsideEvidenceAndLinks) {
    Put(temp_ + "/target", "keep");
    fs::create_symlink(temp_ + "/target", root_ + "/evidence/link.log");
    fs::create_symlink(temp_, root_ + "/evidence/dir");
    ::mkfifo((root_ + "/evidence/fifo.log").c_str(), 0600);
    struct Case {
        const char* relative;
        const char* code;
    } cases[] = {
        {"runtime/x.log", "PATH_OUTSIDE_STAGE"},   {"evidence/../x.log", "PATH_OUTSIDE_STAGE"},
        {"evidence", "PATH_OUTSIDE_STAGE"},        {"evidence/link.log", "SYMLINK_REFUSED"},
        {"evidence/dir/x.log", "SYMLINK_REFUSED"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOf([&] { TraceLedger::Append(c.relative, "x"); }), c.code) << c.relative;
    }
    EXPECT_EQ(Get(temp_ + "/target"), "keep");
    // A FIFO in the file's place fails at once instead of waiting for a reader.
    EXPECT_THROW(TraceLedger::Append("evidence/fifo.log", "x"), IoError);
}

TEST_F(TraceLedgerTest, SixtyFourMebibytesPerRun) {
    const std::string path = root_ + "/evidence/t.log";
    TraceLedger::Append("evidence/t.log", "abc");
    // Three bytes are already counted, so kCap - 2 more would make kCap + 1. The chunk is refused
    // whole: the file stays at 3 bytes, and the next chunk of kCap - 3 still fits.
    EXPECT_EQ(CodeOf([&] {
                  TraceLedger::Append("evidence/t.log", std::string(TraceLedger::kCap - 2, 'x'));
              }),
              "SESSION_TRACE_CAP");
    EXPECT_EQ(fs::file_size(path), 3u);
    // Up to the cap exactly is still written; one byte more is not.
    TraceLedger::Append("evidence/t.log", std::string(TraceLedger::kCap - 3, 'y'));
    EXPECT_EQ(fs::file_size(path), TraceLedger::kCap);
    EXPECT_EQ(CodeOf([&] { TraceLedger::Append("evidence/t.log", "z"); }), "SESSION_TRACE_CAP");
    EXPECT_EQ(fs::file_size(path), TraceLedger::kCap);
}

// A failed write does not count against the cap.
TEST_F(TraceLedgerTest, FailedWritesAreNotCounted) {
    // With the folder gone the append fails. The chunk is as large as the whole cap, so if it had
    // been counted, the single byte written afterwards would be refused.
    fs::remove_all(root_ + "/evidence");
    EXPECT_THROW(TraceLedger::Append("evidence/t.log", std::string(TraceLedger::kCap, 'x')),
                 IoError);
    fs::create_directories(root_ + "/evidence");
    EXPECT_NO_THROW(TraceLedger::Append("evidence/t.log", "x"));
}

}  // namespace
}  // namespace daduz::testing
