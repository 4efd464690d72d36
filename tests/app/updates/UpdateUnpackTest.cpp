// Unpacking a release archive made by Python's zipfile: one program folder is taken, every
// other shape is refused without anything written outside the staging folder.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include "app/updates/UpdateTestSupport.h"
#include "app/updates/UpdateUnpack.h"
#include "core/base/Errors.h"

namespace daduz {
namespace {

using test::TempFolder;

constexpr const char* kIdentity =
    R"({"productId":"dod.odidizirave.zuz","rid":"linux-x64","build":1129})";

// Turns {"build":1129} into {\"build\":1129} so that it can stand inside a JSON string value. Only
// quotes are escaped, so the text must hold no backslashes or control characters.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '"' ? std::string("\\\"") : std::string(1, c);
    return out;
}

// The archive lies beside the staging folder, not inside it, so whatever is found in staging was
// put there by the unpack.
std::string Archive(const TempFolder& folder, const std::string& entries) {
    return test::MakeZip(folder / "a.zip", entries);
}

// A complete program folder as a run of entries without the surrounding brackets, so a caller can
// append more after a comma before closing the list. JSON has no octal numbers: the mode 493 is
// 0755. With another top the inner names stay the same, so a second folder is a whole program too.
std::string Base(const std::string& top = "DaduzDorvane") {
    return R"({"name":")" + top + R"(/","kind":"dir"},{"name":")" + top +
           R"(/DaduzDorvane","text":"#!/bin/sh\n","mode":493},{"name":")" + top +
           R"(/stage-identity.json","text":")" + Escaped(kIdentity) + R"("},{"name":")" + top +
           R"(/Resources/release.txt","text":"1129"})";
}

TEST(UpdateUnpackTest, OneProgramFolderIsUnpackedWithItsModes) {
    TempFolder folder;
    const std::string staging = folder / "staging";
    ::mkdir(staging.c_str(), 0700);
    const std::string bytes = Archive(folder, "[" + Base() + "]");
    const std::string fresh = UpdateUnpack::Unpack(bytes, staging, "1.0.1129", "1.0.1128");
    // The result is the program folder itself, not the staging folder around it, so file names can
    // be appended to it directly.
    EXPECT_EQ(fresh, staging + "/DaduzDorvane");
    EXPECT_EQ(test::Get(fresh + "/Resources/release.txt"), "1129");
    struct stat st;
    ASSERT_EQ(::stat((fresh + "/DaduzDorvane").c_str(), &st), 0);
    // The mask keeps the set-uid, set-gid and sticky bits along with the permissions, so equality
    // also shows that none of them is set.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((fresh + "/stage-identity.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(UpdateUnpackTest, RefusesEveryOtherShape) {
    const std::string base = Base();
    // An absolute name no one else uses, so what is found there can only come from the unpack.
    const std::string absolute = "/tmp/daduz-unpack-absolute-" + std::to_string(::getpid());
    // Rows built on base add one entry or folder to an archive that unpacks without it, so the
    // refusal comes from that addition. The last two write their own list because a part has to be
    // missing or replaced. Modes are decimal here too: 2541 is 04755, set-uid on top of 0755.
    const struct {
        const char* what;
        std::string entries;
        std::string message;
    } cases[] = {
        {"a stray file beside the folder", "[" + base + R"(,{"name":"stray.txt","text":"x"}])",
         "В обновлении не одна программа"},
        {"two folders", "[" + base + "," + Base("Other") + "]", "В обновлении не одна программа"},
        {"dot dot", "[" + base + R"(,{"name":"DaduzDorvane/../x","text":"x"}])",
         "Обновление не распаковано"},
        {"absolute name", "[" + base + R"(,{"name":")" + absolute + R"(","text":"x"}])",
         "Обновление не распаковано"},
        {"backslash", "[" + base + R"(,{"name":"DaduzDorvane\\x","text":"x"}])",
         "Обновление не распаковано"},
        {"a link entry", "[" + base + R"(,{"name":"DaduzDorvane/l","text":"/etc/passwd","kind":"link","mode":511}])",
         "Обновление не распаковано"},
        {"a fifo entry", "[" + base + R"(,{"name":"DaduzDorvane/f","kind":"fifo"}])",
         "Обновление не распаковано"},
        {"set-uid", "[" + base + R"(,{"name":"DaduzDorvane/s","text":"x","mode":2541}])",
         "Обновление не распаковано"},
        {"an inflated size that lies", "[" + base + R"(,{"name":"DaduzDorvane/big","size":100000,"lie":10}])",
         "Обновление не распаковано"},
        {"a duplicate name", "[" + base + R"(,{"name":"DaduzDorvane/DaduzDorvane","text":"y"}])",
         "Обновление не распаковано"},
        {"no executable", R"([{"name":"DaduzDorvane/stage-identity.json","text":")" +
                              Escaped(kIdentity) + R"("}])",
         "Обновление неполное"},
        {"an identity of 8,193 bytes", R"([{"name":"P/DaduzDorvane","text":"x"},{"name":"P/stage-identity.json","size":8193}])",
         "Обновление для другой программы"},
    };
    for (const auto& c : cases) {
        // A new folder for each row, so nothing one refusal leaves in staging can affect the next.
        TempFolder folder;
        const std::string staging = folder / "staging";
        ::mkdir(staging.c_str(), 0700);
        const std::string bytes = Archive(folder, c.entries);
        try {
            UpdateUnpack::Unpack(bytes, staging, "1.0.1129", "1.0.1128");
            ADD_FAILURE() << c.what;
        } catch (const InvalidDataError& error) {
            EXPECT_EQ(error.what(), c.message) << c.what;
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "x")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(absolute)) << c.what;
    }
}

TEST(UpdateUnpackTest, RefusesDamagedBytesAndTooManyEntries) {
    TempFolder folder;
    const std::string staging = folder / "staging";
    ::mkdir(staging.c_str(), 0700);
    const std::string good = Archive(folder, "[" + Base() + "]");
    // A ZIP reader starts from the record at the end of the file, so a cut tail and extra bytes
    // after it both count as damage, although the entries themselves are intact.
    const std::string cases[] = {good.substr(0, good.size() - 10), good + "trailing", "not a zip",
                                 std::string()};
    for (const std::string& bytes : cases) {
        EXPECT_THROW(UpdateUnpack::Unpack(bytes, staging, "1.0.1129", "1.0.1128"), InvalidDataError);
    }
    std::string many = "[" + Base();
    // The names differ so that no duplicate can cause the refusal: with the four entries of Base
    // the archive holds 20,004.
    for (int i = 0; i < 20'000; ++i)
        many += R"(,{"name":"DaduzDorvane/f/)" + std::to_string(i) + R"(","stored":true})";
    const std::string bytes = test::MakeZip(folder / "many.zip", many + "]");
    try {
        UpdateUnpack::Unpack(bytes, staging, "1.0.1129", "1.0.1128");
        ADD_FAILURE();
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Обновление не распаковано");
    }
    // Staging is shared by all the refusals above, so one look at the end covers them together.
    EXPECT_TRUE(std::filesystem::is_empty(staging));
}

TEST(UpdateUnpackTest, NotJsonIdentityIsAFormatError) {
    TempFolder folder;
    const std::string staging = folder / "staging";
    ::mkdir(staging.c_str(), 0700);
    // Both needed files are present, so the archive is not incomplete; the identity's text, {no,
    // is what fails to parse.
    const std::string bytes = Archive(
        folder, R"([{"name":"P/DaduzDorvane","text":"x"},{"name":"P/stage-identity.json","text":"{no"}])");
    EXPECT_THROW(UpdateUnpack::Unpack(bytes, staging, "1.0.1129", "1.0.1128"), JsonFormatError);
}

}  // namespace
}  // namespace daduz
