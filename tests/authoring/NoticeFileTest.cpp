/*
 * Checks the reader of licence notices, which splits a text into sections by "### " headings and
 * takes the blocks between "~~~~~~~~" lines as their texts. NoticeFile::Parse works on text in
 * memory, while Read takes a path and adds the checks on size and links.
 */
#include "authoring/NoticeFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/Errors.h"

namespace daduz {
namespace {

std::string ErrorOf(std::string_view text) {
    try {
        NoticeFile::Parse(text, "notices.txt");
    } catch (const InvalidDataError& e) {
        return e.what();
    }
    return "";
}

TEST(NoticeFileTest, HeadingsBlocksAndWindowsSections) {
    // The sample packs the edge cases together: a byte order mark, a block before the first
    // heading, a CRLF line, a heading and a nine-tilde line inside a block, a Windows section and
    // an empty block.
    const std::string text =
        "\xEF\xBB\xBF" "intro ignored\n"
        "~~~~~~~~\nbefore any heading\n~~~~~~~~\n"
        "### cairo · LGPL-2.1 · MPL-1.1\r\n"
        "~~~~~~~~\nline one\n### kept inside\n~~~~~~~~~\n\nlast\n~~~~~~~~\n"
        "### winonly · Windows · MIT\n~~~~~~~~\ndropped\n~~~~~~~~\n"
        "### zlib\n~~~~~~~~\n~~~~~~~~\n";
    const std::vector<NoticeSection> sections = NoticeFile::Parse(text, "n.txt");
    ASSERT_EQ(sections.size(), 2u);
    // The heading splits at its first " · "; the rest stays whole as the kind. The early block
    // goes to the first section, and the Windows section is left out of the count.
    EXPECT_EQ(sections[0].Name, "cairo");
    EXPECT_EQ(sections[0].Kind, "LGPL-2.1 · MPL-1.1");
    EXPECT_EQ(sections[0].Texts,
              (std::vector<std::string>{"before any heading",
                                        "line one\n### kept inside\n~~~~~~~~~\n\nlast"}));
    EXPECT_EQ(sections[1], (NoticeSection{"zlib", "", {""}}));
}

TEST(NoticeFileTest, BadFilesAreRefusedWithTheirMessage) {
    EXPECT_EQ(ErrorOf("### a\n~~~~~~~~\nopen"), "Unclosed notice text in notices.txt");
    // The byte C3 opens a two-byte UTF-8 sequence, and 28 cannot continue it.
    EXPECT_EQ(ErrorOf("### a\n\xC3\x28\n"), "Файл лицензий не в кодировке UTF-8: notices.txt");
    EXPECT_EQ(ErrorOf(""), "");
}

TEST(NoticeFileTest, ReadingIsBoundedAndRefusesLinks) {
    // The process id keeps parallel runs out of each other's folder.
    const std::filesystem::path dir = testing::TempDir() + "notices-" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    const std::string big = (dir / "big.txt").string();
    // One byte over the limit. The unnamed stream closes at the end of the statement, so the file
    // is complete before it is read.
    std::ofstream(big) << std::string(NoticeFile::kLimit + 1, 'x');
    const auto message = [](const std::string& path) -> std::string {
        try {
            NoticeFile::Read(path);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(message(big), "Файл лицензий больше 1 МиБ.");
    const std::string good = (dir / "good.txt").string();
    std::ofstream(good) << "### a · b\n~~~~~~~~\nt\n~~~~~~~~\n";
    EXPECT_EQ(NoticeFile::Read(good).size(), 1u);
    const std::string link = (dir / "link.txt").string();
    std::filesystem::create_symlink(good, link);
    // The target was read without trouble just above, so the refusal is due to the link itself.
    EXPECT_EQ(message(link), "SYMLINK_REFUSED: " + link);
    std::filesystem::remove_all(dir);
}

TEST(NoticeFileTest, TheShippedNoticesRead) {
    const std::vector<NoticeSection> sections =
        NoticeFile::Read(std::string(DADUZ_BUILD_DIR) + "/Resources/Third-party notices window.txt");
    ASSERT_GE(sections.size(), 20u);
    EXPECT_EQ(sections[0].Name, "Qt 6");
    for (const NoticeSection& section : sections)
        EXPECT_EQ(section.Texts.size(), 1u) << section.Name;
}

}  // namespace
}  // namespace daduz
