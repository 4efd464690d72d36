/*
 * Checks the reading of files against real files, FIFOs, devices and links, with a temporary
 * folder made for each test. ReadAll cuts a file at the limit, while ReadAtMost gives nothing when
 * the file is longer. Both must turn down what is not a regular file without blocking or reading
 * on for ever. The refused-access test reads through AsUnprivileged, because root may open a file
 * whatever its mode.
 */
#include "core/base/FileBytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <fstream>
#include <functional>

#include "core/Unprivileged.h"
#include "core/base/Errors.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class FileBytesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a literal.
        char pattern[] = "/tmp/daduz-filebytes-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path Put(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    fs::path folder_;
};

TEST_F(FileBytesTest, ReadsARegularFileUpToTheLimit) {
    const fs::path file = Put("a.txt", "0123456789");
    EXPECT_EQ(FileBytes::ReadAll(file, 100), "0123456789");
    EXPECT_EQ(FileBytes::ReadAll(file, 4), "0123");
    EXPECT_EQ(FileBytes::ReadAll(Put("empty", ""), 4), "");
}

TEST_F(FileBytesTest, OnlyARegularFileIsRead) {
    // A FIFO nobody writes would block a plain open for ever, and a device would be read
    // as if it were the file.
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder_ / "folder");
    struct Case {
        fs::path path;
        const char* reason;
    } cases[] = {
        {fifo, "это не обычный файл"},
        {"/dev/zero", "это не обычный файл"},
        {"/dev/null", "это не обычный файл"},
        {folder_ / "folder", "это папка, а не файл"},
        {folder_ / "missing", "нет такого файла или папки"},
    };
    for (const Case& c : cases) {
        try {
            FileBytes::ReadAll(c.path, 1024);
            ADD_FAILURE() << c.path;
        } catch (const AccessError&) {
            ADD_FAILURE() << c.path;
        } catch (const IoError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find(c.path.string()), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

TEST_F(FileBytesTest, RefusedAccessIsAnAccessError) {
    const fs::path file = Put("secret.txt", "x");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // Under root this runs in a forked child, where a failed expectation would not reach the
    // parent, so the outcome travels as a number: 0 the expected message, 1 no exception, 2
    // another message, 3 another exception.
    const int result = AsUnprivileged([&] {
        try {
            FileBytes::ReadAll(file, 10);
        } catch (const AccessError& e) {
            return std::string(e.what()).rfind("Нет доступа к файлу: " + file.string(), 0) == 0 ? 0
                                                                                                : 2;
        } catch (...) {
            return 3;
        }
        return 1;
    });
    EXPECT_EQ(result, 0);
}


// A reader that takes nothing of a longer file: the size on the open descriptor decides
// before anything is read, and a link is followed to what it names.
TEST_F(FileBytesTest, ReadAtMostTakesNothingOfALongerFile) {
    const fs::path file = Put("a.txt", "0123456789");
    EXPECT_EQ(FileBytes::ReadAtMost(file, 10), "0123456789");
    EXPECT_EQ(FileBytes::ReadAtMost(file, 9), std::nullopt);
    // An empty file fits a limit of 0 and gives an empty string, which is not the same as nullopt.
    EXPECT_EQ(FileBytes::ReadAtMost(Put("empty", ""), 0), "");
    fs::create_symlink(file, folder_ / "link.txt");
    EXPECT_EQ(FileBytes::ReadAtMost(folder_ / "link.txt", 10), "0123456789");
    // The link leads to a device whose reported size is 0, so a check of the size alone would let
    // it through.
    fs::create_symlink("/dev/zero", folder_ / "zero.qx");
    EXPECT_THROW(FileBytes::ReadAtMost(folder_ / "zero.qx", 10), IoError);
    const fs::path fifo = folder_ / "fifo.qx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(FileBytes::ReadAtMost(fifo, 10), IoError);
}

}  // namespace
}  // namespace daduz::testing
