#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <algorithm>
#include <functional>
#include <stop_token>

#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "output/BarcodeSequence.h"
#include "output/ExportFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

}  // namespace
JsonValue Series(std::vector<std::pair<const char*, std::string>> changes) {
    JsonValue series = BarcodeSequence::Defaults();
    for (auto& [key, value] : changes) series.Set(key, JsonValue::String(std::move(value)));
    return series;
}
namespace {

std::string Joined(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) out += (out.empty() ? "" : ",") + v;
    return out;
}

constexpr const char* kRange =
    "Проверьте диапазон, положительный шаг, количество 1–10000 и разрядность 0–100";
constexpr const char* kTooMany = "Слишком много файлов. Уменьшите количество";

TEST(BarcodeSequenceTest, TheFormDescribesTheValuesOrIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> changes;
        std::string result;  // the values joined, or the refusal's text
    } cases[] = {
        {"defaults", {}, "1,2,3"},
        {"prefix, start, step, padding",
         {{"prefix", "A-"}, {"start", "7"}, {"increment", "5"}, {"count", "2"}, {"padding", "4"}},
         "A-0007,A-0012"},
        {"postfix and padding shorter than the number",
         {{"start", "12345"}, {"count", "1"}, {"padding", "2"}, {"postfix", "/к"}}, "12345/к"},
        {"count 0", {{"count", "0"}}, kRange},
        {"count 10001", {{"count", "10001"}}, kRange},
        {"step 0", {{"increment", "0"}}, kRange},
        {"padding 101", {{"padding", "101"}}, kRange},
        {"a blank before the start", {{"start", " 5"}}, kRange},
        {"a sign", {{"start", "+5"}}, kRange},
        {"a fraction", {{"start", "5.0"}}, kRange},
        {"an empty count", {{"count", ""}}, kRange},
        {"a start past 64 bits", {{"start", "18446744073709551616"}}, kRange},
        {"a count past 32 bits", {{"count", "99999999999"}}, kRange},
        {"the largest start alone", {{"start", "18446744073709551615"}, {"count", "1"}},
         "18446744073709551615"},
        {"the largest start twice overflows",
         {{"start", "18446744073709551615"}, {"count", "2"}}, "overflow"},
        {"a step that overflows in the product",
         {{"increment", "9223372036854775808"}, {"count", "3"}}, "overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result;
        try {
            result = Joined(BarcodeSequence::Values(Series(c.changes)));
        } catch (const InvalidDataError& e) {
            result = e.what();
        } catch (const std::overflow_error&) {
            result = "overflow";
        }
        EXPECT_EQ(result, c.result);
    }
}

TEST(BarcodeSequenceTest, TheSizeEstimateStopsAtItsCap) {
    // 10,000 values padded to 100: prefix and postfix together may hold 3,191 characters.
    struct Case {
        size_t prefix, postfix;
        std::string cyrillic;
        bool accepted;
    } cases[] = {
        {3000, 191, "", true},
        {3000, 192, "", false},
        {0, 0, std::string(3191, 'x'), true},  // counted as characters, not bytes
        {100000, 0, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + c.postfix);
        std::string prefix(c.prefix, 'p');
        if (!c.cyrillic.empty()) {
            prefix.clear();
            for (size_t i = 0; i < c.cyrillic.size(); ++i) prefix += "ж";
        }
        const JsonValue series = Series({{"prefix", prefix},
                                         {"postfix", std::string(c.postfix, 's')},
                                         {"count", "10000"},
                                         {"padding", "100"}});
        if (c.accepted) {
            const std::vector<std::string> values = BarcodeSequence::Values(series);
            ASSERT_EQ(values.size(), 10000u);
            EXPECT_TRUE(values.back().ends_with(std::string(95, '0') + "10000" +
                                                std::string(c.postfix, 's')));
        } else {
            try {
                BarcodeSequence::Values(series);
                ADD_FAILURE() << "accepted";
            } catch (const InvalidDataError& e) {
                EXPECT_STREQ(e.what(), kTooMany);
            }
        }
    }
}

TEST(BarcodeSequenceTest, FilesAreNumberedFromOneWithFiveDigits) {
    EXPECT_EQ(BarcodeSequence::FileName(1), "barcode-00001.png");
    EXPECT_EQ(BarcodeSequence::FileName(10000), "barcode-10000.png");
    EXPECT_EQ(BarcodeSequence::FileName(123456), "barcode-123456.png");
}

class ReplaceAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("replace-access-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        for (auto& entry : fs::recursive_directory_iterator(root_)) {
            ::chmod(entry.path().c_str(), 0700);
        }
        fs::remove_all(root_);
    }
    fs::path Folder(const char* name, mode_t mode) {
        const fs::path folder = root_ / name;
        fs::create_directory(folder);
        ::chmod(folder.c_str(), mode);
        return folder;
    }
    fs::path root_;
};

TEST_F(ReplaceAccessTest, AFileMayBeReplacedWhereTheFolderLetsTheUserRemoveIt) {
    const bool root = ::geteuid() == 0;
    const fs::path own = Folder("own", 0700);
    { FILE* f = std::fopen((own / "a.png").c_str(), "w"); std::fclose(f); }
    EXPECT_EQ(BarcodeSequence::ReplaceAccess(own, "a.png"), 0);
    EXPECT_EQ(BarcodeSequence::ReplaceAccess(own, "new.png"), 0);

    const fs::path readOnly = Folder("read-only", 0500);
    EXPECT_EQ(BarcodeSequence::ReplaceAccess(readOnly, "a.png"), root ? 0 : EACCES);

    EXPECT_EQ(BarcodeSequence::ReplaceAccess(root_ / "missing", "a.png"), ENOENT);
    { FILE* f = std::fopen((root_ / "plain").c_str(), "w"); std::fclose(f); }
    EXPECT_EQ(BarcodeSequence::ReplaceAccess(root_ / "plain", "a.png"), ENOTDIR);

    // /tmp is sticky and root-owned: a file of another user there may not be replaced by a
    // normal user; root may. Root makes the other user's file; a normal user finds one.
    const fs::path sticky = Folder("sticky", 01777);
    const fs::path other = sticky / "other.png";
    { FILE* f = std::fopen(other.c_str(), "w"); std::fclose(f); }
    if (root) {
        ASSERT_EQ(::chown(sticky.c_str(), 0, 0), 0);
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
        EXPECT_EQ(BarcodeSequence::ReplaceAccess(sticky, "other.png"), 0);
    } else {
        // Our own sticky folder: owning the folder is enough.
        EXPECT_EQ(BarcodeSequence::ReplaceAccess(sticky, "other.png"), 0);
        struct stat tmp{};
        if (::stat("/tmp", &tmp) == 0 && (tmp.st_mode & S_ISVTX) && tmp.st_uid != ::geteuid()) {
            const std::string name = "replace-access-root-" + std::to_string(::getpid());
            // A root-owned entry in /tmp, when one exists, belongs to someone else.
            for (auto& entry : fs::directory_iterator("/tmp")) {
                struct stat st{};
                if (::lstat(entry.path().c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
                    EXPECT_EQ(BarcodeSequence::ReplaceAccess("/tmp", entry.path().filename()),
                              EPERM);
                    break;
                }
            }
            EXPECT_EQ(BarcodeSequence::ReplaceAccess("/tmp", name), 0);
        }
    }
}

}  // namespace
}  // namespace daduz

namespace daduz::testing {
namespace {

using daduz::Series;

// The first Code 128 of the linear barcodes label, written into a folder of the test's own.
class SequenceWriteTest : public ExportTest {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        document_ = Fixture("labels/barcodes-linear.qx");
        barcode_ = document_.Find("elements")->Items()[0];
        folder_ = out_ + "/sequence";
        fs::create_directories(folder_);
    }
    // "ok", or the failure's text; `stopAfter` asks to stop once that many are written.
    std::string Write(const std::vector<std::string>& values,
                      const std::vector<Paths::Selection>& targets, int32_t stopAfter = -1) {
        std::stop_source stop;
        written_ = 0;
        try {
            BarcodeSequence::WritePlain(barcode_, document_, values, targets, SceneBuilder(),
                                        &test::Shaper(), stop.get_token(), [&](int32_t n) {
                                            written_ = n;
                                            if (n == stopAfter) stop.request_stop();
                                        });
            return "ok";
        } catch (const PraloError& e) {
            return e.Code();
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    JsonValue document_, barcode_;
    std::string folder_;
    int32_t written_ = 0;
};

TEST_F(SequenceWriteTest, EachValueBecomesAPictureThatDecodesToIt) {
    const std::vector<std::string> values = BarcodeSequence::Values(BarcodeSequence::Defaults());
    ASSERT_EQ(Write(values, BarcodeSequence::Targets(folder_, 3)), "ok");
    EXPECT_EQ(written_, 3);
    EXPECT_EQ(Files(), (std::vector<std::string>{"barcode-00001.png", "barcode-00002.png",
                                                 "barcode-00003.png"}));
    for (int n = 1; n <= 3; ++n) {
        const std::string file = folder_ + "/" + BarcodeSequence::FileName(n);
        EXPECT_EQ(Decoded(file, "Code128"), std::vector<std::string>{std::to_string(n)});
        // 300 dpi recorded in the picture.
        EXPECT_EQ(Sh("identify -units PixelsPerInch -format '%x' " + Q(file)), "300") << n;
    }
}

TEST_F(SequenceWriteTest, ARunStopsCleanlyAndKeepsWhatItWrote) {
    const std::vector<std::string> ten =
        BarcodeSequence::Values(Series({{"count", "10"}, {"start", "41"}}));
    struct Case {
        const char* name;
        std::function<void(const std::vector<Paths::Selection>&)> meddle;
        int32_t stopAfter;
        size_t targets;
        std::string result;
        int32_t written;
    } cases[] = {
        {"cancelled after 4 of 10", {}, 4, 10, "Операция отменена", 4},
        {"values and targets differ", {}, -1, 9, "Неверный план последовательности", 0},
        {"a target that became a link", [this](const std::vector<Paths::Selection>& t) {
             fs::create_symlink(out_ + "/elsewhere.png", t[2].Path);
         }, -1, 10, "LOCAL_FILE_REQUIRED", 2},
        {"a target that became a folder", [](const std::vector<Paths::Selection>& t) {
             fs::create_directory(t[1].Path);
         }, -1, 10, "LOCAL_FILE_REQUIRED", 1},
        {"a target that became a FIFO", [](const std::vector<Paths::Selection>& t) {
             ASSERT_EQ(::mkfifo(t[0].Path.c_str(), 0600), 0);
         }, -1, 10, "LOCAL_FILE_REQUIRED", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        const std::vector<Paths::Selection> targets = BarcodeSequence::Targets(folder_, int32_t(c.targets));
        if (c.meddle) c.meddle(targets);
        EXPECT_EQ(Write(ten, targets, c.stopAfter), c.result);
        EXPECT_EQ(written_, c.written);
        // Nothing but the written pictures and the meddled name is left in the folder.
        EXPECT_EQ(Files().size(), size_t(c.written) + (c.meddle ? 1 : 0));
        for (int32_t n = 1; n <= c.written; ++n) {
            EXPECT_EQ(Decoded(folder_ + "/" + BarcodeSequence::FileName(n), "Code128"),
                      std::vector<std::string>{std::to_string(40 + n)});
        }
        EXPECT_FALSE(fs::exists(out_ + "/elsewhere.png"));
    }
}

}  // namespace
}  // namespace daduz::testing
