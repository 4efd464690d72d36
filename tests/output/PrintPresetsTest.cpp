/*
 * Exercises the stored print presets against a real file in a test profile, checking what is
 * returned, what is thrown and what is on disk afterwards. Tests keep two views apart: the file,
 * and a `window` value read from it earlier, which saving, renaming and deleting take by reference
 * and bring up to date. Conflicts are made by changing the file behind the window's back, through
 * a direct update or a forked child. Saving is a task whose replace question is answered from a
 * script, and the fixture's queue drives it to its end.
 */
#include "output/PrintPresets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "output/ExportFixture.h"
#include "output/PrintWindowJob.h"

namespace daduz::testing {
namespace {

class PrintPresetsTest : public ExportTest {
  protected:
    std::string File() const { return PrintPresets::Path(); }
    void Write(const std::string& text) const { test::WriteFile(File(), text); }
    std::string Text() const { return test::ReadFile(File()); }
    std::vector<std::string> Damaged() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(profile_)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("print-presets.json.damaged-", 0) == 0) names.push_back(name);
        }
        return names;
    }
    // Static, so that update callbacks without captures can build a job too. Only the copy count
    // differs from the defaults, which makes it the mark that tells one stored preset from
    // another.
    static JsonValue Job(int copies) {
        PrintWindowJob job;
        job.Copies = copies;
        return PrintWindowJob::ToJson(job);
    }
    // Saves under the name; `answers` are the replace question's answers in turn, and
    // `between` runs after each question (another copy changing the file).
    bool Save(JsonValue& window, const std::string& name, int copies, std::vector<bool> answers,
              std::function<void()> between = {}) {
        // Starts anew on each call, so afterwards it counts the questions of the latest save only.
        asked_ = 0;
        return RunToEnd(queue_, PrintPresets::TrySave(window, name, Job(copies), [&, answers] {
                            // Questions beyond the scripted answers get a no. A save given `{}`
                            // that still returns true therefore was not held up by a replace
                            // question.
                            const bool answer = asked_ < int(answers.size()) ? answers[asked_] : false;
                            ++asked_;
                            if (between) between();
                            return Answer(answer);
                        }));
    }
    // A coroutine of its own, while the lambda above is a plain function: the counting and
    // `between` run as soon as the question is put, before its answer is awaited.
    static Task<bool> Answer(bool answer) { co_return answer; }
    int asked_ = 0;
};

TEST_F(PrintPresetsTest, UnreadableFilesReadAsEmptyAndAChangeKeepsThemAside) {
    const std::string fresh = R"({"version":1,"presets":{}})";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"not JSON", [](const std::string& f) { test::WriteFile(f, "{oops"); }},
        {"presets an array", [](const std::string& f) { test::WriteFile(f, R"({"presets":[]})"); }},
        {"an array root", [](const std::string& f) { test::WriteFile(f, "[]"); }},
        {"262,144 bytes",
         [](const std::string& f) {
             // The size is the only thing wrong here: the JSON is valid. With a limit of 262,144,
             // the 21 characters of the opening, 262,121 of padding and 2 of the ending reach it
             // exactly, so a file at the limit already counts as unreadable.
             std::string text = R"({"presets":{},"pad":")";
             text += std::string(PrintPresets::kLimit - text.size() - 2, 'x') + "\"}";
             ASSERT_EQ(text.size(), PrintPresets::kLimit);
             test::WriteFile(f, text);
         }},
        {"a link",
         [this](const std::string& f) {
             // The target holds a valid preset, so an empty result shows that the link was not
             // followed.
             test::WriteFile(temp_ + "/elsewhere.json", R"({"presets":{"x":{}}})");
             ASSERT_EQ(::symlink((temp_ + "/elsewhere.json").c_str(), f.c_str()), 0);
         }},
        {"a FIFO", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the single damaged file expected at the end can only come
        // from this one.
        for (const std::string& name : Damaged()) fs::remove(profile_ + "/" + name);
        fs::remove(File());
        c.make(File());
        EXPECT_EQ(JsonWriter::Compact(PrintPresets::Read(false)), fresh);
        EXPECT_THROW(
            {
                try {
                    // The inner catch checks the message and throws again, because EXPECT_THROW
                    // sees only the type.
                    PrintPresets::Read(true);
                } catch (const InvalidDataError& e) {
                    EXPECT_STREQ(e.what(), "Не удалось прочитать наборы настроек печати.");
                    throw;
                }
            },
            InvalidDataError);
        // The tolerant read gives a usable empty value, and the first change made through it both
        // sets the bad file aside and writes a good one.
        JsonValue window = PrintPresets::Read(false);
        PrintPresets::KeepLast(window, Job(3));
        EXPECT_EQ(Sh("jq -c .last.copies " + Q(File())), "3\n");
        ASSERT_EQ(Damaged().size(), 1u);
    }
    // The link was moved as a link: its target is as it was.
    EXPECT_EQ(test::ReadFile(temp_ + "/elsewhere.json"), R"({"presets":{"x":{}}})");
}

TEST_F(PrintPresetsTest, AMissingFileIsFreshInBothFormsAndWrittenCompact) {
    EXPECT_EQ(JsonWriter::Compact(PrintPresets::Read(true)), R"({"version":1,"presets":{}})");
    JsonValue window = PrintPresets::Read(false);
    ASSERT_TRUE(Save(window, "  Склад  ", 2, {}) == true);
    // Names are the caller's to trim; stored exactly as given, and letter case matters.
    ASSERT_TRUE(Save(window, "склад", 4, {}));
    EXPECT_EQ(PrintPresets::Names(PrintPresets::Read(true)),
              (std::vector<std::string>{"  Склад  ", "склад"}));
    EXPECT_EQ(Text().find('\n'), std::string::npos);
    // Saving updates the caller's value as well, so the window needs no second read.
    EXPECT_EQ(PrintPresets::Names(window), PrintPresets::Names(PrintPresets::Read(true)));
}

TEST_F(PrintPresetsTest, ReplacingAsksAndAsksAgainWhenAnotherCopyChangedThePreset) {
    JsonValue window = PrintPresets::Read(false);
    ASSERT_TRUE(Save(window, "A", 2, {}));
    EXPECT_FALSE(Save(window, "A", 5, {false}));
    EXPECT_EQ(asked_, 1);
    EXPECT_EQ(Sh("jq -c '.presets.A.copies' " + Q(File())), "2\n");
    // Another process changes "A" after the first question: nothing is written, asked again.
    int changes = 0;
    ASSERT_TRUE(Save(window, "A", 5, {true, true}, [&] {
        // Only the first question is followed by a foreign change. Without this guard the second
        // yes would meet a changed preset again.
        if (changes++ > 0) return;
        const pid_t child = ::fork();
        // The child leaves by `_exit`, so it runs none of the parent's test teardown. The parent
        // waits for it, which puts the 9 on disk before the first yes is returned.
        if (child == 0) {
            PrintPresets::Update([](JsonValue& root) {
                root.Find("presets")->Set("A", Job(9));
                return true;
            });
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }));
    EXPECT_EQ(asked_, 2);
    EXPECT_EQ(Sh("jq -c '.presets.A.copies' " + Q(File())), "5\n");
}

TEST_F(PrintPresetsTest, RenameAndDeleteFollowTheChosenKey) {
    JsonValue window = PrintPresets::Read(false);
    ASSERT_TRUE(Save(window, "A", 2, {}));
    ASSERT_TRUE(Save(window, "B", 3, {}));
    std::string key = "preset:A";
    PrintPresets::Rename(window, "A", "B", key);  // taken
    EXPECT_EQ(PrintPresets::Names(window), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(key, "preset:A");
    PrintPresets::Rename(window, "A", "C", key);
    EXPECT_EQ(PrintPresets::Names(window), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(key, "preset:C");
    // Changed by another copy since the window read it: not deleted.
    PrintPresets::Update([](JsonValue& root) {
        // The file now has 8 copies for "B" while the window still holds 3, and this difference
        // stops the first delete.
        root.Find("presets")->Set("B", Job(8));
        return true;
    });
    std::string other = "preset:B";
    PrintPresets::Delete(window, "B", other);
    EXPECT_EQ(other, "preset:B");
    EXPECT_EQ(Sh("jq -c '.presets.B.copies' " + Q(File())), "8\n");
    PrintPresets::Delete(window, "B", other);  // now the window holds the file's value
    // With its preset gone, the key falls back to the last used settings.
    EXPECT_EQ(other, "last");
    EXPECT_EQ(PrintPresets::Names(window), (std::vector<std::string>{"C"}));
}

TEST_F(PrintPresetsTest, TooLargeToWriteLeavesTheFileAsItWas) {
    JsonValue window = PrintPresets::Read(false);
    ASSERT_TRUE(Save(window, "A", 2, {}));
    const std::string before = Text();
    // The string alone has as many characters as the limit, so its quotes and the rest of the root
    // take the text past it.
    JsonValue huge = JsonValue::String(std::string(PrintPresets::kLimit, 'x'));
    EXPECT_THROW(PrintPresets::Update([&](JsonValue& root) {
        root.Set("pad", huge);
        return true;
    }),
                 PraloError);
    EXPECT_EQ(Text(), before);
}

TEST_F(PrintPresetsTest, ABusyLockIsTheBusyMessage) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The lock is held for as long as this named value lives; an unnamed result would be
        // released before the sleep.
        const CrossProcessLock::Release held =
            CrossProcessLock::Take(File() + ".lock", "held");
        ::sleep(4);
        ::_exit(0);
    }
    // Wait until the child holds the lock.
    for (int i = 0; i < 200 && !CrossProcessLock::HeldElsewhere(File() + ".lock"); ++i)
        ::usleep(20'000);
    // Without a lock known to be held, the update below would meet no contention. The polling
    // allows 200 waits of 20 ms, about 4 seconds.
    ASSERT_TRUE(CrossProcessLock::HeldElsewhere(File() + ".lock"));
    try {
        PrintPresets::Update([](JsonValue&) { return true; });
        ADD_FAILURE() << "no failure";
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(std::string(e.what()),
                  std::string("Настройки печати заняты.") + std::string(" Закройте её или подождите и повторите."));
    }
    ::kill(child, SIGKILL);
    // Collects the killed child, so the test need not sit out its sleep.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The callback agreed to a write, so the missing file shows that the busy lock stopped it.
    EXPECT_FALSE(fs::exists(File()));
}

}  // namespace
}  // namespace daduz::testing
