/*
 * Exercises PrivateValueFile against real files: it keeps one JSON value at a path, the value
 * before it in a ".previous" neighbour, and a ".lock" file that guards saving. The tests follow a
 * value from loading through Save and back through a newly opened instance. They also check that
 * Save refuses after a load error, after a change made behind the instance, or while another
 * holder has the lock.
 */
#include "core/storage/PrivateValueFile.h"

#include <gtest/gtest.h>

#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "core/storage/StorageFixture.h"

namespace daduz::testing {
namespace {

// Values must carry a numeric "n".
void NeedsN(const JsonValue& v) {
    // Find yields null when the field is absent, so that is ruled out before IsNumber is called.
    // The thrown text is what Save and LoadError report.
    if (!v.Find("n") || !v.Find("n")->IsNumber())
        throw InvalidDataError("нет n");
}

class PrivateValueFileTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        path_ = root_ + "/runtime/profile/value.json";
    }
    // Each call builds a new instance, so Open().Current() shows what is on disk and not what an
    // earlier instance remembers.
    PrivateValueFile Open(int32_t limit = 1000) { return PrivateValueFile(path_, limit, NeedsN); }
    std::string path_;
};

TEST_F(PrivateValueFileTest, GenerationsMoveOnOnlyWhenTheValueChanges) {
    PrivateValueFile file = Open();
    EXPECT_EQ(file.Current(), std::nullopt);
    EXPECT_EQ(file.LoadError(), std::nullopt);
    file.Save(J("{\"n\":1}"));
    EXPECT_EQ(Get(path_), "{\"n\":1}");
    EXPECT_FALSE(fs::exists(path_ + ".previous"));
    EXPECT_EQ(Mode(path_), 0600u);
    EXPECT_EQ(Mode(path_ + ".lock"), 0600u);

    const auto before = fs::last_write_time(path_);
    file.Save(J("{\"n\":1.0}"));  // equal as JSON: nothing is written
    EXPECT_EQ(fs::last_write_time(path_), before);
    EXPECT_FALSE(fs::exists(path_ + ".previous"));

    // Each changed value pushes the stored one back a step: after 2 the previous is 1, after 3 it
    // is 2, and 1 is gone.
    file.Save(J("{\"n\":2}"));
    file.Save(J("{\"n\":3}"));
    EXPECT_EQ(Get(path_), "{\"n\":3}");
    EXPECT_EQ(Get(path_ + ".previous"), "{\"n\":2}");
    EXPECT_EQ(Open().Current(), J("{\"n\":3}"));

    EXPECT_EQ(MessageOf([&] { file.Save(J("{\"x\":1}")); }), "нет n");
    EXPECT_EQ(Get(path_), "{\"n\":3}");
}

TEST_F(PrivateValueFileTest, ADamagedPreviousGenerationIsSetAsideBeforeItIsReplaced) {
    Put(path_, "{\"n\":1}");
    Put(path_ + ".previous", "{broken");
    PrivateValueFile file = Open();
    // Unparseable bytes in the previous file are not a load error, unlike an oversized or
    // rule-breaking previous value, which blocks saving in LoadErrorsBlockWriting.
    EXPECT_EQ(file.LoadError(), std::nullopt);
    file.Save(J("{\"n\":2}"));
    EXPECT_EQ(Get(path_ + ".previous"), "{\"n\":1}");
    std::vector<std::string> quarantine;
    for (const auto& name : Names(root_ + "/runtime/profile")) {
        if (name.rfind("value.json.previous.unreadable-", 0) == 0)
            quarantine.push_back(name);
    }
    ASSERT_EQ(quarantine.size(), 1u);
    EXPECT_EQ(quarantine[0].size(), std::string("value.json.previous.unreadable-").size() + 32);
    EXPECT_EQ(Get(root_ + "/runtime/profile/" + quarantine[0]), "{broken");
}

TEST_F(PrivateValueFileTest, LoadErrorsBlockWriting) {
    // An empty current or previous means that the file is not created. When both are bad, the
    // current file's error comes first and the previous one follows after "; " with its own
    // prefix.
    struct Case {
        std::string current;
        std::string previous;
        std::string loadError;
    } cases[] = {
        {std::string(1001, ' '), "", "Настройки превышают предел"},
        {"{\"x\":1}", "", "нет n"},
        {"", std::string(1001, ' '), "Предыдущее поколение: Настройки превышают предел"},
        {"{\"x\":1}", "{\"x\":1}", "нет n; Предыдущее поколение: нет n"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root_ + "/runtime");
        if (!c.current.empty())
            Put(path_, c.current);
        if (!c.previous.empty())
            Put(path_ + ".previous", c.previous);
        PrivateValueFile file = Open();
        EXPECT_EQ(file.LoadError(), c.loadError);
        EXPECT_EQ(MessageOf([&] { file.Save(J("{\"n\":1}")); }),
                  "Исходные настройки сохранены; запись заблокирована: " + c.loadError);
    }
    fs::remove_all(root_ + "/runtime");
    fs::create_directories(path_ + "/inside");
    EXPECT_EQ(Open().LoadError(), "Вместо настроек обнаружена папка");
    PrivateValueFile outside(temp_ + "/value.json", 100, NeedsN);
    EXPECT_EQ(outside.LoadError(), "Настройки вне частного хранилища");
    // The third path begins with the runtime folder as text but resolves to root_/x.json, so
    // comparing prefixes without resolving ".." would accept it.
    for (const std::string& path :
         {root_ + "/runtime", root_ + "/runtime/", root_ + "/runtime/../x.json",
          std::string("runtime/profile/value.json")}) {
        EXPECT_EQ(PrivateValueFile(path, 100, NeedsN).LoadError(),
                  "Настройки вне частного хранилища")
            << path;
    }
}

TEST_F(PrivateValueFileTest, RefusesWhenTheFileChangedOrIsLockedElsewhere) {
    PrivateValueFile file = Open();
    file.Save(J("{\"n\":1}"));
    // A whole number beyond the 64-bit range saves without an error; MessageOf gives an empty
    // string when nothing is thrown.
    EXPECT_EQ(MessageOf([&] { file.Save(J("{\"n\":1000000000000000000000}")); }), "");
    Put(path_, "{\"n\":7}");
    EXPECT_EQ(MessageOf([&] { file.Save(J("{\"n\":2}")); }), kAlreadyOpen);
    EXPECT_EQ(Get(path_), "{\"n\":7}");

    // Opened before the lock is taken, so the refusal comes from Save, and the same instance can
    // save once the holder is gone.
    PrivateValueFile fresh = Open();
    {
        Helper holder({"lock", path_ + ".lock"});
        ASSERT_EQ(holder.Said(), "ready\n");
        EXPECT_EQ(MessageOf([&] { fresh.Save(J("{\"n\":3}")); }), kAlreadyOpen);
    }
    fresh.Save(J("{\"n\":3}"));
    EXPECT_EQ(Get(path_), "{\"n\":3}");
    // The text is 12 + 990 + 2 = 1004 characters long, just over the limit of 1000, while "n"
    // keeps it valid for NeedsN.
    EXPECT_EQ(MessageOf([&] {
                  fresh.Save(J(std::string("{\"n\":1,\"p\":\"") + std::string(990, 'x') + "\"}"));
              }),
              "Настройки превышают предел");
}

TEST_F(PrivateValueFileTest, AWriterKilledMidWriteLeavesTheOldValue) {
    Open().Save(J("{\"n\":1}"));
    Helper writer({"stall-atomic", path_});
    ASSERT_EQ(writer.Said(), "ready\n");
    // The writer dies inside its atomic write; what it leaves must neither be read as the value
    // nor block the next save.
    writer.Kill();
    PrivateValueFile file = Open();
    EXPECT_EQ(file.LoadError(), std::nullopt);
    EXPECT_EQ(file.Current(), J("{\"n\":1}"));
    file.Save(J("{\"n\":2}"));
    EXPECT_EQ(Open().Current(), J("{\"n\":2}"));
}

TEST_F(PrivateValueFileTest, AFailedPreviousRefreshKeepsTheSaveAndWarns) {
    PrivateValueFile file = Open();
    file.Save(J("{\"n\":1}"));
    file.Save(J("{\"n\":2}"));
    // The path test confines the failure to the previous file, leaving the save of the value
    // itself untouched.
    PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view path) {
        if (step == "private.pre-replace" && path == path_ + ".previous")
            throw IoError("disk full");
    });
    file.Save(J("{\"n\":3}"));
    EXPECT_EQ(file.MaintenanceWarning(),
              "Настройки сохранены. Не удалось обновить резервную копию. Проверьте доступ к папке "
              "и свободное место.");
    EXPECT_EQ(Get(path_), "{\"n\":3}");
    EXPECT_EQ(Get(path_ + ".previous"), "{\"n\":1}");
    PersistenceProbe::SetListenerForTesting({});
    // The instance still knows both files as they are: the next save goes through.
    file.Save(J("{\"n\":4}"));
    // A save without trouble clears the warning. The previous file goes from 1 straight to 3, as 2
    // was lost in the failed refresh.
    EXPECT_EQ(file.MaintenanceWarning(), std::nullopt);
    EXPECT_EQ(Get(path_ + ".previous"), "{\"n\":3}");
}

TEST_F(PrivateValueFileTest, LockFailuresOtherThanContentionKeepTheirCause) {
    PrivateValueFile file = Open();
    fs::create_directories(path_ + ".lock");  // a folder where the lock file belongs
    const std::string message = MessageOf([&] { file.Save(J("{\"n\":1}")); });
    EXPECT_NE(message, kAlreadyOpen);
    EXPECT_NE(message.find("value.json.lock"), std::string::npos) << message;

    fs::remove(path_ + ".lock");
    Put(temp_ + "/other.lock", "");
    fs::create_symlink(temp_ + "/other.lock", path_ + ".lock");
    EXPECT_EQ(MessageOf([&] { file.Save(J("{\"n\":1}")); }), "SYMLINK_REFUSED: " + path_ + ".lock");
}

}  // namespace
}  // namespace daduz::testing
