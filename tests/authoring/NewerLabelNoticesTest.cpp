/*
 * Checks the memory of which labels the user has already been told about. NewerLabelNotices::Take
 * answers true when a label still has to be told and writes its id to a file in the profile
 * folder, so a later call, even after a restart, answers false. Whatever goes wrong with that
 * file, the answer leans towards telling again.
 */
#include "authoring/NewerLabelNotices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "ui/model/ProfileFixture.h"

namespace daduz {
namespace {

using testing::ProfileTest;
namespace fs = std::filesystem;

class NewerLabelNoticesTest : public ProfileTest {
  protected:
    std::string File() const { return profile_ + "/" + NewerLabelNotices::kFile; }
    // Reads the file from disk each time, so it sees what a new start would see. The file must
    // exist and hold a "shown" list.
    std::vector<std::string> Shown() const {
        std::vector<std::string> ids;
        const JsonValue file = JsonReader::Parse(Get(File()));
        for (const JsonValue& id : file.Find("shown")->Items())
            ids.push_back(id.AsString());
        return ids;
    }
};

TEST_F(NewerLabelNoticesTest, OncePerLabelAlsoAcrossStarts) {
    EXPECT_TRUE(NewerLabelNotices::Take(profile_, "label-a"));
    EXPECT_FALSE(NewerLabelNotices::Take(profile_, "label-a"));
    EXPECT_TRUE(NewerLabelNotices::Take(profile_, "../../x"));  // an id is only a text here
    EXPECT_EQ(Shown(), (std::vector<std::string>{"label-a", "../../x"}));
    EXPECT_FALSE(fs::exists(profile_ + "/../../x"));
    EXPECT_FALSE(NewerLabelNotices::Take(profile_, "../../x"));
}

TEST_F(NewerLabelNoticesTest, ALabelWithoutIdIsToldEveryTimeAndNeverWritten) {
    EXPECT_TRUE(NewerLabelNotices::Take(profile_, ""));
    EXPECT_TRUE(NewerLabelNotices::Take(profile_, ""));
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(NewerLabelNoticesTest, ARefusedFileIsSetAsideAndReplaced) {
    // In order: an unknown key, a list that is a plain string, a root that is not an object, and
    // JSON cut off before its end.
    const struct {
        const char* bytes;
    } cases[] = {
        {R"({"version": 1, "shown": ["label-a"], "extra": 1})"},
        {R"({"version": 1, "shown": "label-a"})"},
        {R"(["label-a"])"},
        {R"({"version": 1, "shown": ["label-a"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        fs::remove(File());
        fs::remove(File() + ".previous");
        Put(File(), c.bytes);
        EXPECT_TRUE(NewerLabelNotices::Take(profile_, "label-a"));  // counts as not told
        EXPECT_EQ(Shown(), (std::vector<std::string>{"label-a"}));
        // The refused copy is not removed between cases, so this also shows that a later refused
        // file replaces the earlier one.
        EXPECT_EQ(Get(File() + ".refused"), c.bytes);
    }
    EXPECT_THROW(NewerLabelNotices::Check(JsonReader::Parse(R"({"shown": [], "x": 0})")),
                 InvalidDataError);
    // The version value and the types inside the list are not checked; an exception here would
    // fail the test.
    NewerLabelNotices::Check(JsonReader::Parse(R"({"version": "any", "shown": [1]})"));
}

TEST_F(NewerLabelNoticesTest, UnwritableFolderStillTells) {
    if (::geteuid() == 0)
        return;  // root writes anyway; the case is for a normal user
    ::chmod(profile_.c_str(), 0500);
    // Nothing can be recorded in a folder without write permission, so the second call answers
    // true as well.
    EXPECT_TRUE(NewerLabelNotices::Take(profile_, "label-a"));
    EXPECT_TRUE(NewerLabelNotices::Take(profile_, "label-a"));
    ::chmod(profile_.c_str(), 0700);
}

TEST_F(NewerLabelNoticesTest, TheListKeepsTheNewestWithinTheLimit) {
    // The 300 ids alone take about 300 kB, more than the limit holds, so old entries must give
    // way. New ids go to the end and the oldest leave first.
    const std::string longId(1000, 'x');
    for (int i = 0; i < 300; ++i)
        EXPECT_TRUE(NewerLabelNotices::Take(profile_, std::to_string(i) + longId));
    EXPECT_LE(fs::file_size(File()), static_cast<uintmax_t>(NewerLabelNotices::kLimit));
    const std::vector<std::string> shown = Shown();
    EXPECT_EQ(shown.back(), "299" + longId);
    EXPECT_FALSE(NewerLabelNotices::Take(profile_, "299" + longId));
    EXPECT_TRUE(NewerLabelNotices::Take(profile_, "0" + longId));  // dropped, told again
}

TEST(NewerLabelNoticeTextTest, FeaturesJoined) {
    EXPECT_EQ(NewerLabelNotices::Text({"слои", "QR по шаблону"}),
              "Этикетка создана в более новой версии Daduz Dorvane. Не поддерживается: слои, QR "
              "по шаблону.");
}

}  // namespace
}  // namespace daduz
