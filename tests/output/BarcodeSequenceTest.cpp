/*
 * Checks how a barcode series becomes values and how those values become numbered PNG files, from
 * the bare functions up to the command the user runs. The path is the same throughout: the form's
 * texts give the values, the folder gives the planned targets, and the write turns each value into
 * one picture, reporting its count as it goes. Targets are planned before the write, and some
 * tests change the folder between the two steps. For marking codes the write also keeps the code
 * store's accounts. The later fixtures build on one another and share one output folder, one
 * document and one selected barcode.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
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
#include "output/SequenceExport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

}  // namespace
// Starts from the default series and overrides only the members named. All values are set as
// strings, the way a form delivers them, so the parsing of numbers is tested too.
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

// Values out of range and texts that are not plain digits get the same refusal, so the cases need
// not say which check caught them.
constexpr const char* kRange =
    "Проверьте диапазон, положительный шаг, количество 1–10000 и разрядность 0–100";
constexpr const char* kTooMany = "Слишком много файлов. Уменьшите количество";
constexpr const char* kPast =
    "Последнее число серии больше 18 446 744 073 709 551 615. Уменьшите начало, шаг или количество";

TEST(BarcodeSequenceTest, TheFormDescribesTheValuesOrIsRefused) {
    // The limit is the last value, not the start. From 18446744073709551605 in steps of 5, three
    // values end exactly on the largest 64-bit number and pass. A step of 9223372036854775808
    // taken twice is 2^64, which would wrap to 0 and look harmless if the product were not
    // checked.
    struct Case {
        const char* name;
        // Members not listed keep their defaults: start 1, step 1, three values. Start 7, step 5
        // and four digits give 0007 and 0012, while a padding shorter than the number cuts nothing
        // off.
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
         {{"start", "18446744073709551615"}, {"count", "2"}}, kPast},
        {"a step that overflows in the product",
         {{"increment", "9223372036854775808"}, {"count", "3"}}, kPast},
        {"the largest last value", {{"start", "18446744073709551605"}, {"increment", "5"}},
         "18446744073709551605,18446744073709551610,18446744073709551615"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string result;
        // Values and refusals land in the same string, so one comparison covers both. An exception
        // of any other type is not caught and fails the test.
        try {
            result = Joined(BarcodeSequence::Values(Series(c.changes)));
        } catch (const InvalidDataError& e) {
            result = e.what();
        }
        EXPECT_EQ(result, c.result);
    }
}

TEST(BarcodeSequenceTest, TheSizeEstimateStopsAtItsCap) {
    // 10,000 values padded to 100: prefix and postfix together may hold 3,191 characters.
    struct Case {
        // 3000 + 191 is the 3,191 characters allowed and passes; one more in the postfix is
        // refused.
        size_t prefix, postfix;
        // Only the length of this text counts: the loop below puts that many «ж» in the prefix.
        // Each takes two bytes in UTF-8, so 3,191 of them are 6,382 bytes and would be refused if
        // bytes were counted.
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
            // The last of 10,000 values counted from 1 is 10000, five digits, so 95 zeros fill it
            // up to the padding of 100.
            EXPECT_TRUE(values.back().ends_with(std::string(95, '0') + "10000" +
                                                std::string(c.postfix, 's')));
        } else {
            try {
                BarcodeSequence::Values(series);
                // Reached only when no exception came, so a series that is wrongly accepted cannot
                // pass unnoticed.
                ADD_FAILURE() << "accepted";
            } catch (const InvalidDataError& e) {
                EXPECT_STREQ(e.what(), kTooMany);
            }
        }
    }
}

// Five digits are the least width, not a limit: a number with six is written in full.
TEST(BarcodeSequenceTest, FilesAreNumberedFromOneWithFiveDigits) {
    EXPECT_EQ(BarcodeSequence::FileName(1), "barcode-00001.png");
    EXPECT_EQ(BarcodeSequence::FileName(10000), "barcode-10000.png");
    EXPECT_EQ(BarcodeSequence::FileName(123456), "barcode-123456.png");
}

// Works on real folders with real modes, so what it expects depends on the user running it: root
// is not bound by permission bits.
class ReplaceAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep runs at the same time out of each other's
        // folders.
        root_ = fs::temp_directory_path() /
                ("replace-access-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        // A user other than root cannot delete entries from a folder without write permission.
        // Each entry gets its full mode back before the iterator steps into it, so the removal
        // below succeeds.
        for (auto& entry : fs::recursive_directory_iterator(root_)) {
            ::chmod(entry.path().c_str(), 0700);
        }
        fs::remove_all(root_);
    }
    fs::path Folder(const char* name, mode_t mode) {
        const fs::path folder = root_ / name;
        // The mode is set in a separate step because the one given at creation is narrowed by the
        // umask, which would spoil 01777.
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
    // The name need not exist: what is asked is whether the folder would let a file be put there,
    // and 0 means yes.
    EXPECT_EQ(BarcodeSequence::ReplaceAccess(own, "new.png"), 0);

    // Mode 0500 lets the owner list and enter the folder but not change its entries, which gives
    // EACCES. Root passes regardless.
    const fs::path readOnly = Folder("read-only", 0500);
    EXPECT_EQ(BarcodeSequence::ReplaceAccess(readOnly, "a.png"), root ? 0 : EACCES);

    // The answer is an errno value, so a missing folder and a path that is no folder can be told
    // apart from a lack of rights.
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
        // The case of a stranger's file needs a sticky folder that someone else owns, which a
        // normal user cannot make. /tmp is borrowed for it, and the check is left out where /tmp
        // is not like that.
        if (::stat("/tmp", &tmp) == 0 && (tmp.st_mode & S_ISVTX) && tmp.st_uid != ::geteuid()) {
            const std::string name = "replace-access-root-" + std::to_string(::getpid());
            // A root-owned entry in /tmp, when one exists, belongs to someone else.
            for (auto& entry : fs::directory_iterator("/tmp")) {
                struct stat st{};
                // lstat looks at the entry itself, as for a link the owner of the link decides and
                // not that of its target. The first foreign entry is enough, and without one
                // nothing is checked.
                if (::lstat(entry.path().c_str(), &st) == 0 && st.st_uid != ::geteuid()) {
                    EXPECT_EQ(BarcodeSequence::ReplaceAccess("/tmp", entry.path().filename()),
                              EPERM);
                    break;
                }
            }
            // The process id makes this a name that is not in /tmp yet, and the sticky rule guards
            // only entries that exist, so a new file is allowed.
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
        // Each write has its own stop source, so a stop asked for in one case cannot reach the
        // next.
        std::stop_source stop;
        written_ = 0;
        return Ended([&] {
            BarcodeSequence::WritePlain(barcode_, document_, values, targets, SceneBuilder(),
                                        &test::Shaper(), stop.get_token(), [&](int32_t n) {
                                            // The stop is asked for from within the progress
                                            // report, when picture n is done and the next has not
                                            // been written, so stopping after 4 leaves exactly 4.
                                            // The default of -1 never matches a count.
                                            written_ = n;
                                            if (n == stopAfter) stop.request_stop();
                                        });
        });
    }
    std::vector<std::string> Files() const { return Names(folder_); }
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
    // Each picture is read back with a barcode decoder, so the test rests on what a scanner would
    // see and not on the bytes of the PNG.
    for (int n = 1; n <= 3; ++n) {
        const std::string file = folder_ + "/" + BarcodeSequence::FileName(n);
        EXPECT_EQ(Decoded(file, "Code128"), std::vector<std::string>{std::to_string(n)});
        // 300 dpi recorded in the picture.
        EXPECT_EQ(Sh("identify -units PixelsPerInch -format '%x' " + Q(file)), "300") << n;
    }
}

TEST_F(SequenceWriteTest, ARunStopsCleanlyAndKeepsWhatItWrote) {
    // The series starts at 41, so picture n must decode to 40 + n. A mix-up of file number and
    // value would show at once.
    const std::vector<std::string> ten =
        BarcodeSequence::Values(Series({{"count", "10"}, {"start", "41"}}));
    struct Case {
        const char* name;
        // Runs after the targets are planned and before the write, so it plays a folder that
        // changes in between. The meddled target is refused when its turn comes: with t[2]
        // spoiled, the two pictures before it are already written.
        std::function<void(const std::vector<Paths::Selection>&)> meddle;
        int32_t stopAfter;
        size_t targets;
        std::string result;
        int32_t written;
    } cases[] = {
        {"cancelled after 4 of 10", {}, 4, 10, "Операция отменена", 4},
        {"values and targets differ", {}, -1, 9, "Неверный план последовательности", 0},
        {"a target that became a link", [this](const std::vector<Paths::Selection>& t) {
             // The link points to a file that does not exist. Writing through it would create that
             // file, and the check at the end of the loop looks for it.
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
        // Nine targets for ten values are refused before the first picture, so no file is left
        // from a plan that does not fit.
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
    // A link already in the folder at a picture's name is refused when the run is planned:
    // the file it names outside stays as it was.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream(out_ + "/elsewhere.png") << "precious";
    fs::create_symlink(out_ + "/elsewhere.png", folder_ + "/" + BarcodeSequence::FileName(3));
    try {
        // Here the planning itself throws, with a code of its own, whereas the links planted in
        // the loop above came after the plan and were refused by the write.
        BarcodeSequence::Targets(folder_, 10);
        ADD_FAILURE() << "planned over a link";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "SYMLINK_REFUSED");
    }
    // "precious" is eight bytes long, so an unchanged size shows that the file behind the link was
    // not overwritten.
    EXPECT_EQ(fs::file_size(out_ + "/elsewhere.png"), 8u);
}

// A GS1 DataMatrix whose values are the marking codes loaded into the store.
class MarkedSequenceTest : public SequenceWriteTest {
  protected:
    void SetUp() override {
        SequenceWriteTest::SetUp();
        document_ = Fixture("labels/barcodes-matrix.qx");
        for (const JsonValue& e : document_.Find("elements")->Items()) {
            // The label holds several matrix barcodes, and this picks the one by its kind instead
            // of its position. The loop does not stop at a match, so the last one would win.
            if (e.Find("kind")->AsString() == "gs1DataMatrix") barcode_ = e;
        }
    }
    // The codes S000000000001 … of LoadCodes, from `start`.
    static std::vector<std::string> Codes(int count, int start = 1) {
        // Start 3 gives 010460000000000821S000000000003, then the group separator \x1D and the
        // tail. The postfix is written as two literals because a hex escape takes all hex digits
        // that follow, and "93d" would otherwise become part of it.
        return BarcodeSequence::Values(Series({{"prefix", "010460000000000821S"},
                                               {"start", std::to_string(start)},
                                               {"count", std::to_string(count)},
                                               {"padding", "12"},
                                               {"postfix", "\x1D" "93dGVz"}}));
    }
    std::string WriteMarked(const std::vector<std::string>& values, int32_t stopAfter = -1) {
        std::stop_source stop;
        written_ = 0;
        try {
            // A result that is not null reports that the store is short of codes and is kept in
            // result_ for the test to look at. Null means that all was written, and other failures
            // come as exceptions.
            result_ = BarcodeSequence::WriteMarked(
                "", barcode_, document_, values, BarcodeSequence::Targets(folder_, int32_t(values.size())),
                SceneBuilder(), stop.get_token(), [&](int32_t n) {
                    written_ = n;
                    if (n == stopAfter) stop.request_stop();
                });
            return result_ ? "short" : "ok";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    std::string Products() const { return Sh(std::string(DADUZ_CODES_TOOL) + " products"); }
    std::unique_ptr<FieldNumbering> result_;
};

TEST_F(MarkedSequenceTest, EachCodeIsAccountedAsPrintedOnceItsFileIsWritten) {
    LoadCodes(5);
    const std::vector<std::string> values = Codes(5);
    ASSERT_TRUE(BarcodeSequence::Marked(barcode_, values));
    // The values alone do not make a series marked: the same codes on a linear barcode are
    // ordinary text.
    EXPECT_FALSE(BarcodeSequence::Marked(Fixture("labels/barcodes-linear.qx").Find("elements")->Items()[0], values));
    ASSERT_EQ(WriteMarked(values), "ok");
    EXPECT_EQ(written_, 5);
    EXPECT_EQ(Files().size(), 5u);
    // All five codes moved from free to printed, and none is left in reserve once the run has
    // ended.
    EXPECT_EQ(Products(), "04600000000008 Название не указано: загружено 5, свободно 0, в резерве 0, "
                          "напечатано 5\n");
    const std::vector<std::string> read = Decoded(folder_ + "/barcode-00003.png", "DataMatrix");
    ASSERT_EQ(read.size(), 1u);
    // The decoded text holds the whole code, so the serial is searched for within it. The third
    // file must carry the third code.
    EXPECT_NE(read[0].find("S000000000003"), std::string::npos) << read[0];
}

TEST_F(MarkedSequenceTest, AShortStoreWritesNothingAndACancelledRunKeepsItsFilesAccounted) {
    LoadCodes(5);
    // The fifth code goes out first; of the five values then only four codes are free.
    ASSERT_EQ(WriteMarked(Codes(1, 5)), "ok");
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const std::string before = Stores();
    ASSERT_EQ(WriteMarked(Codes(5)), "short");
    EXPECT_FALSE(result_->Shortage().empty());
    EXPECT_TRUE(Files().empty());
    // The stores are compared as a whole, so a refused run may not even leave a reservation
    // behind.
    EXPECT_EQ(Stores(), before);

    ASSERT_EQ(WriteMarked(Codes(4), 2), "Операция отменена");
    EXPECT_EQ(written_, 2);
    EXPECT_EQ(Files().size(), 2u);
    // One code from the first run and two from this one make three printed. The two the cancelled
    // run never reached are free again, not stuck in reserve.
    EXPECT_EQ(Products(), "04600000000008 Название не указано: загружено 5, свободно 2, в резерве 0, "
                          "напечатано 3\n");
}

using Typed = std::vector<std::pair<std::string, std::string>>;

// The command over the open label, its first Code 128 selected.
class SequenceCommandTest : public SequenceWriteTest {
  protected:
    void SetUp() override {
        SequenceWriteTest::SetUp();
        Reset();
    }
    // Sets up what the command asks its owner for: the label, the selection, the folder and the
    // typed values. An empty list of typed values is a form accepted with its defaults, while no
    // list at all is a form cancelled.
    void Reset() {
        owner_->label = document_;
        owner_->selected = barcode_.Find("id")->AsString();
        owner_->folder = folder_;
        owner_->typed.emplace();
    }
    // A normal end gives "ok" even when the user cancelled or declined, so tests must look at the
    // files to see whether anything was written.
    std::string Run() {
        try {
            RunToEnd(queue_, SequenceExport::Run(*owner_));
            return "ok";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
};

TEST_F(SequenceCommandTest, TheDefaultsWriteThreeFilesThatDecodeToOneTwoThree) {
    ASSERT_EQ(Run(), "ok");
    EXPECT_EQ(owner_->formId, "barcode-sequence");
    EXPECT_EQ(owner_->formTitle, "Последовательность штрихкодов");
    ASSERT_EQ(owner_->formFields.size(), 6u);
    // The fourth field is checked by id and label, because that label tells the user the allowed
    // range.
    EXPECT_EQ(owner_->formFields[3], (std::pair<std::string, std::string>{"count", "Количество 1–10000"}));
    // The folder panel names the number of files, so the values must already be worked out when it
    // opens.
    EXPECT_EQ(owner_->panelTitle, "Папка для 3 PNG, 300 DPI");
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(Decoded(folder_ + "/" + BarcodeSequence::FileName(n), "Code128"),
                  std::vector<std::string>{std::to_string(n)});
    }
    ASSERT_NE(dialogs_.Find("sequence-progress"), nullptr);
    EXPECT_EQ(dialogs_.Find("sequence-progress")->Title, "Экспорт последовательности");
    // The folder was empty, so there was nothing to replace and the question must not appear.
    EXPECT_EQ(dialogs_.Find("sequence-replace"), nullptr);

    // Written again: the replace question, declined, writes nothing.
    const std::string before = Hash(folder_ + "/barcode-00001.png");
    dialogs_.answers["sequence-replace"] = "cancel";
    ASSERT_EQ(Run(), "ok");
    EXPECT_EQ(dialogs_.Find("sequence-replace")->Text, "Заменить файлы с такими же именами?");
    // The command ends normally, and the same hash shows that declining left the earlier picture
    // alone.
    EXPECT_EQ(Hash(folder_ + "/barcode-00001.png"), before);
}

TEST_F(SequenceCommandTest, RefusalsEndBeforeAnyFile) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string result;
    } cases[] = {
        {"an element not on the label", [this] { owner_->selected = "no-such-element"; },
         "Выберите штрихкод на этикетке и повторите экспорт последовательности."},
        {"nothing selected", [this] { owner_->selected.reset(); },
         "Выберите штрихкод на этикетке и повторите экспорт последовательности."},
        {"the form cancelled", [this] { owner_->typed.reset(); }, "ok"},
        {"the folder panel cancelled", [this] { owner_->folder.reset(); }, "ok"},
        {"a folder without a local path", [this] { owner_->folder = ""; }, ""},
        {"a value the barcode cannot show",
         [this] {
             for (const JsonValue& e : document_.Find("elements")->Items()) {
                 if (e.Find("kind")->AsString() == "code128C") owner_->selected = e.Find("id")->AsString();
             }
             // With the default start the first value is AB1, and the code128C element takes
             // digits only. The message names the very value that failed.
             owner_->typed = Typed{{"prefix", "AB"}};
         },
         "Последовательность, «AB1»: Допустимы только цифры"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each change alters the owner's state, so it is put back before the next case.
        Reset();
        c.change();
        const std::string result = Run();
        EXPECT_TRUE(result.starts_with(c.result)) << result;
        EXPECT_TRUE(Files().empty());
    }
    // The form's own check shows the range text and keeps the form open.
    Reset();
    owner_->typed = Typed{{"count", "10001"}};
    ASSERT_EQ(Run(), "ok");
    // A count one past the limit is caught by the form before the command goes on: the user sees
    // the range text, and no file is written.
    EXPECT_EQ(owner_->formProblem,
              "Проверьте диапазон, положительный шаг, количество 1–10000 и разрядность 0–100");
    EXPECT_TRUE(Files().empty());
}

TEST_F(SequenceCommandTest, ACancelledRunKeepsItsFilesAndSaysHowMany) {
    owner_->typed = Typed{{"count", "300"}};
    std::function<void()> cancel;
    dialogs_.onShown = [&](const ScriptedDialogs::Shown& shown) {
        // The progress dialog's own cancel action is kept here and called later, so the run is
        // stopped the way a user would stop it.
        if (shown.Id == "sequence-progress") cancel = shown.Plan.Cancel;
    };
    // Cancelled once the label tells the fourth file.
    dialogs_.onText = [&](const std::string& text) {
        if (text == "Записано 4/300" && cancel) cancel();
    };
    ASSERT_EQ(Run(), "ok");
    const size_t files = Files().size();
    // The cancel comes at the fourth file, but more may be finished before the run notices it. The
    // count is therefore only bounded, from 4 to 299.
    EXPECT_GE(files, 4u);
    EXPECT_LT(files, 300u);
    // The status must give the number of files really in the folder, so it is built from the
    // listing and not from a fixed number.
    EXPECT_EQ(owner_->status, "Отменено; записано " + std::to_string(files) + " из 300 файлов");
}

}  // namespace
}  // namespace daduz::testing
