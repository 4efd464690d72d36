#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app/support/FeedbackForm.h"
#include "app/support/SupportTestSupport.h"
#include "core/base/Errors.h"

namespace daduz::test {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kAttachmentsText =
    "Можно прикрепить этикетку, таблицу, снимок экрана или PDF, всего до 10 МБ";
const std::string kEmptyTextText = "Введите текст отзыва.";

using FeedbackFormTest = SupportFixture;

TEST_F(FeedbackFormTest, CheckTrimsAndCountsCharacters) {
    EXPECT_EQ(FeedbackForm::Check(""), kEmptyTextText);
    EXPECT_EQ(FeedbackForm::Check(" \n\t\u00a0\u3000"), kEmptyTextText);
    EXPECT_EQ(FeedbackForm::Check("  " + std::string(5'000, 'x') + "  \n"), std::nullopt);
    EXPECT_EQ(FeedbackForm::Check(std::string(5'001, 'x')), "Текст длиннее 5000 символов. Сократите его.");
    // Cyrillic letters are one character each, a pair outside the basic plane two.
    std::string cyrillic;
    for (int i = 0; i < 5'000; ++i) {
        cyrillic += "ж";
    }
    EXPECT_EQ(FeedbackForm::Check(cyrillic), std::nullopt);
    EXPECT_EQ(FeedbackForm::Check(std::string(4'999, 'x') + "\U0001F600"), FeedbackForm::TooLongText());
}

TEST_F(FeedbackFormTest, AttachTakesUpToTenAllowedFilesWithinTheTotal) {
    FeedbackForm::Attachments list;
    EXPECT_EQ(FeedbackForm::Attach(list, Write("in/alone.pdf", std::string(10'485'761, 'p'))),
              kAttachmentsText);
    EXPECT_EQ(FeedbackForm::Attach(list, Write("in/edge.pdf", std::string(10'485'760, 'p'))), std::nullopt);
    list.clear();
    const std::string pdf = Write("in/Накладная.PDF", "%PDF");
    EXPECT_EQ(FeedbackForm::Attach(list, pdf), std::nullopt);
    EXPECT_EQ(FeedbackForm::Attach(list, pdf), std::nullopt);  // the same file twice: one row
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], (FeedbackForm::Attachment{pdf, "Накладная.PDF", 4}));

    std::filesystem::create_directories(temp_ + "/in/folder.pdf");
    std::filesystem::create_symlink(pdf, temp_ + "/in/link.pdf");
    std::ofstream(root_ + "/runtime/profile/codes.csv") << "0104601234567890215abc";
    ASSERT_EQ(::mkfifo((temp_ + "/in/pipe.csv").c_str(), 0600), 0);
    const std::string refused[] = {
        temp_ + "/in/missing.pdf",
        Write("in/notes.txt", "x"),
        Write("in/noext", "x"),
        temp_ + "/in/folder.pdf",
        temp_ + "/in/link.pdf",
        temp_ + "/in/pipe.csv",
        root_ + "/runtime/profile/codes.csv",
        Write("in/big.png", std::string(10'485'757, 'b')),  // 4 + this is one byte over
        "relative.pdf",
        "",
    };
    for (const std::string& path : refused) {
        EXPECT_EQ(FeedbackForm::Attach(list, path), kAttachmentsText) << path;
    }
    EXPECT_EQ(FeedbackForm::Attach(list, Write("in/fits.png", std::string(10'485'756, 'b'))), std::nullopt);
    list.resize(1);
    for (const char* ending : {".qx", ".dorvane", ".csv", ".xlsx", ".png", ".jpg", ".jpeg", ".Pdf", ".XLSX"}) {
        EXPECT_EQ(FeedbackForm::Attach(list, Write(std::string("in/f") + ending, "1")), std::nullopt) << ending;
    }
    ASSERT_EQ(list.size(), 10u);
    // An eleventh file, though the total would allow it.
    EXPECT_EQ(FeedbackForm::Attach(list, Write("in/eleventh.csv", "1")), kAttachmentsText);
    EXPECT_EQ(list.size(), 10u);
}

TEST_F(FeedbackFormTest, ReadLimitedKeepsToTheBudgetAndNeverWaits) {
    const std::string path = Write("f.csv", std::string(200'000, 'r'));
    EXPECT_EQ(FeedbackForm::ReadLimited(path, 200'000).size(), 200'000u);
    EXPECT_THROW(FeedbackForm::ReadLimited(path, 199'999), FeedbackForm::TooLarge);
    const std::string fifo = temp_ + "/pipe.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(FeedbackForm::ReadLimited(fifo, 100), IoError);
    EXPECT_THROW(FeedbackForm::ReadLimited(temp_ + "/none.csv", 100), IoError);
    std::filesystem::create_symlink(path, temp_ + "/link.csv");
    EXPECT_THROW(FeedbackForm::ReadLimited(temp_ + "/link.csv", 1'000'000), IoError);
}

TEST_F(FeedbackFormTest, FileNamesCannotBreakThePartHeaders) {
    EXPECT_EQ(FeedbackForm::HeaderName("a\"b\r\nc.pdf"), "a%22b%0D%0Ac.pdf");
    EXPECT_EQ(FeedbackForm::HeaderName("Счёт 1.pdf"), "Счёт 1.pdf");
    const std::string body = FeedbackForm::Body(
        "id-1", "idea", " text ", {{Write("x.csv", "1;2"), "x\"\r\n.csv", 3}}, "----b");
    EXPECT_EQ(body.substr(0, 95),
              "------b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Disposition: form-data; "
              "name=\"id\"\r\n\r\n");
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"file\"; filename=\"x%22%0D%0A.csv\"\r\n"
                        "\r\n1;2\r\n------b--\r\n"),
              std::string::npos);
    EXPECT_NE(body.find("name=\"text\"\r\n\r\ntext\r\n"), std::string::npos);
    const std::string boundary = FeedbackForm::NewBoundary();
    EXPECT_EQ(boundary.size(), 16u + 32u);
    EXPECT_TRUE(boundary.starts_with("----labeldorvane"));
}

}  // namespace
}  // namespace daduz::test
