/*
 * Checks which dropped items are taken, judged by the file extension, by the URI list a drop
 * carries, and by the file on disk. Single reduces the list to one local path or nothing; Usable
 * adds the caller's own test and a look at the file itself.
 */
#include "home/FileDrops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "home/HomeFixture.h"

namespace daduz {
namespace {

TEST(FileDropsKinds, PicturesAndOldTablesByExtension) {
    for (const char* yes : {"/x/PHOTO.PNG", "scan.Jpeg", "a.jpg", "doc.pdf"})
        EXPECT_TRUE(FileDrops::Picture(yes)) << yes;
    // A bare extension has no name before it, and .png in a folder name does not count.
    for (const char* no : {"image.gif", "image.tiff", "png", "/x.png/file", ".png"})
        EXPECT_FALSE(FileDrops::Picture(no)) << no;
    for (const char* yes : {"Book.XLS", "data.ods"})
        EXPECT_TRUE(FileDrops::OldTable(yes)) << yes;
    for (const char* no : {"data.xlsx", "data.csv", "xls"})
        EXPECT_FALSE(FileDrops::OldTable(no)) << no;
}

TEST(FileDropsKinds, OnlyOneLocalFileUrlIsTaken) {
    struct Case {
        const char* list;
        // Empty when the list is refused: several files, another scheme or host, a query, a zero
        // byte or a cut escape. When accepted, the path is unescaped, so %D0%AF%20b becomes "Я b".
        std::optional<std::string> path;
    } cases[] = {
        {"file:///home/u/a.qx\r\n", "/home/u/a.qx"},
        {"# from the file manager\r\nfile:///home/u/%D0%AF%20b.qx", "/home/u/Я b.qx"},
        {"FILE://localhost/a.qx", "/a.qx"},
        {"file:///a.qx\r\nfile:///b.qx\r\n", std::nullopt},
        {"", std::nullopt},
        {"just text", std::nullopt},
        {"http://example.com/a.qx", std::nullopt},
        {"file://host/x.qx", std::nullopt},
        {"file:///a%00.qx", std::nullopt},
        {"file:///a%2", std::nullopt},
        {"file:///a.qx?x=1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileDrops::Single(c.list), c.path) << c.list;
}

class FileDropsTest : public testing::HomeFolder {};

TEST_F(FileDropsTest, ADropIsUsableOnlyForARegularFileTheTestWelcomes) {
    const std::string label = At("a.QX");
    Write(label, "{}");
    // Adds no escapes, so it suits only plain paths.
    const auto url = [](const std::string& path) { return "file://" + path; };
    const FileDrops::Test labels = FileDrops::LabelFile;
    EXPECT_EQ(FileDrops::Usable(url(label), {}, labels), label);
    // Same file and test as above, so the refusal comes from the second argument.
    EXPECT_FALSE(FileDrops::Usable(url(label), {1, false}, labels));
    EXPECT_FALSE(FileDrops::Usable(url(label), {0, true}, labels));

    Write(At("p.png"), "x");
    EXPECT_FALSE(FileDrops::Usable(url(At("p.png")), {}, labels));
    std::filesystem::create_directory(At("folder.qx"));
    EXPECT_FALSE(FileDrops::Usable(url(At("folder.qx")), {}, labels));
    // The name fits and only the file type differs; opening a fifo for reading could block.
    ASSERT_EQ(::mkfifo(At("fifo.qx").c_str(), 0600), 0);
    EXPECT_FALSE(FileDrops::Usable(url(At("fifo.qx")), {}, labels));
    EXPECT_FALSE(FileDrops::Usable(url(At("missing.qx")), {}, labels));

    // One file named a hundred times is still not a single one.
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += url(label) + "\r\n";
    EXPECT_FALSE(FileDrops::Usable(hundred, {}, labels));
}

}  // namespace
}  // namespace daduz
