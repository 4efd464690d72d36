#include "data/DaduzSourcesFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "data/DataTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class DaduzSourcesFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/daduz-sources-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp_ = pattern;
        ::setenv("HOME", (temp_ + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp_ + "/home/.local/share").c_str(), 1);
        fs::create_directories(temp_ + "/home");
        Paths::ResetRootForTesting();
        fs::create_directories(Paths::Root() + "/runtime/profile");
        path_ = DaduzSourcesFile::DaduzDataPath();
    }
    void TearDown() override {
        Paths::ResetRootForTesting();
        std::error_code ec;
        fs::remove_all(temp_, ec);
    }
    void Put(const std::string& bytes) const {
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Get() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    JsonValue OnDisk() const { return StrictJson::ParseDocument(Get()); }
    DaduzSourcesFile::Hooks Hooks() {
        DaduzSourcesFile::Hooks hooks;
        hooks.status = [this](const std::string& text) { statuses_.push_back(text); };
        hooks.tabPath = [this](const std::string& id) -> std::optional<std::string> {
            const auto found = tabs_.find(id);
            return found == tabs_.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        hooks.changed = [this](const std::string& id) { changed_.push_back(id); };
        return hooks;
    }
    static JsonValue Label(const std::string& id, const std::string& gtin = {}) {
        std::string text = R"({"id":")" + id + R"(","elements":[])";
        if (!gtin.empty())
            text += R"(,"variables":[{"id":"v","name":"Код","kind":"honestSign","gtin":")" + gtin +
                    R"("}])";
        return StrictJson::ParseDocument(text + "}");
    }
    std::string File(const std::string& name) const {
        const std::string path = temp_ + "/" + name;
        std::ofstream(path) << "{}";
        return path;
    }

    std::string temp_;
    std::string path_;
    Strings statuses_;
    Strings changed_;
    std::map<std::string, std::string> tabs_;
};

TEST_F(DaduzSourcesFileTest, RefusedFilesGiveNoSourcesAndAreNeverOverwritten) {
    const char* refused[] = {
        R"({"version":1,"labels":{},"markets":{},"extra":1})",
        R"({"labels":{},"markets":{}})",
        R"({"version":2,"labels":{},"markets":{}})",
    };
    for (const char* text : refused) {
        EXPECT_EQ(test::FailureOf([&] {
                      DaduzSourcesFile::ValidateDaduzData(StrictJson::ParseDocument(text));
                  }),
                  "Неизвестная версия файла с данными этикеток")
            << text;
        Put(std::string(text) + R"(  )");
        const std::string before = Get();
        DaduzSourcesFile file(path_, Hooks());
        EXPECT_EQ(file.DaduzSources("L"), std::nullopt);
        EXPECT_EQ(file.DaduzData(), DaduzSourcesFile::EmptyDaduzData());
        const auto failure = file.SetDaduzSources("L", "A", {}, {});
        ASSERT_TRUE(failure) << text;
        EXPECT_EQ(failure->rfind("Выбор источников не сохранён: ", 0), 0u) << *failure;
        EXPECT_NE(failure->find("Неизвестная версия файла с данными этикеток"), std::string::npos);
        EXPECT_EQ(statuses_.back(), *failure);
        EXPECT_EQ(
            test::FailureOf([&] { file.CopyDaduzSources("L", "M", std::nullopt, true, true); }),
            "Восстановите файл привязок «" + path_ +
                "». Неизвестная версия файла с данными этикеток");
        EXPECT_EQ(Get(), before);
    }
    for (const char* text : {R"({"version":1,"labels":{"L":{"main":1,"codes":[]}},"markets":{}})",
                             R"({"version":1,"labels":{"L":{"main":"A"}},"markets":{}})",
                             R"({"version":1,"labels":{},"markets":{"m":{"service":"ozon"}}})",
                             R"({"version":1,"labels":{}})"})
        EXPECT_NE(test::FailureOf([&] {
                      DaduzSourcesFile::ValidateDaduzData(StrictJson::ParseDocument(text));
                  }),
                  "no error")
            << text;
}

TEST_F(DaduzSourcesFileTest, WritingSourcesDropsRepeatsAndKeepsWhatItDoesNotOwn) {
    Put(R"({"version":1,"labels":{"L":{"main":"Z","codes":["0460"],"extra":[],"files":[],)"
        R"("legacyId":"OLD","path":"/x/a.qx","future":[1]}},)"
        R"("markets":{"A":{"service":"ozon","updated":"t","fields":["name"],"off":["k"]}}})");
    DaduzSourcesFile file(path_, Hooks());
    EXPECT_EQ(file.SetDaduzSources("L", "A", {"A", "B", "B", "C"}, {"F", "F"}), std::nullopt);
    const JsonValue disk = OnDisk();
    const JsonValue& entry = *disk.Find("labels")->Find("L");
    Strings keys;
    for (const JsonMember& m : entry.Members())
        keys.push_back(*m.first);
    EXPECT_EQ(keys, (Strings{"main", "codes", "extra", "files", "legacyId", "path", "future"}));
    EXPECT_EQ(DaduzSourcesFile::Strings(entry.Find("extra")), (Strings{"B", "C"}));
    EXPECT_EQ(DaduzSourcesFile::Strings(entry.Find("files")), (Strings{"F"}));
    EXPECT_EQ(DaduzSourcesFile::Strings(entry.Find("codes")), (Strings{"0460"}));
    EXPECT_EQ(entry.Find("legacyId")->AsString(), "OLD");
    EXPECT_EQ(entry.Find("path")->AsString(), "/x/a.qx");
    EXPECT_EQ(JsonWriter::Compact(*disk.Find("markets")),
              R"({"A":{"service":"ozon","updated":"t","fields":["name"],"off":["k"]}})");
    EXPECT_EQ(changed_, (Strings{"L"}));

    // A label new to the file takes the path of its open tab.
    tabs_["N"] = "/x/n.qx";
    file.SetDaduzSources("N", "", {}, {});
    EXPECT_EQ(OnDisk().Find("labels")->Find("N")->Find("path")->AsString(), "/x/n.qx");
    EXPECT_EQ(DaduzSourcesFile::Strings(nullptr), Strings{});
}

TEST_F(DaduzSourcesFileTest, MainSourceMovesTheOldOneToTheExtras) {
    DaduzSourcesFile file(path_, Hooks());
    const JsonValue label = Label("L");
    file.SetDaduzSources("L", "A", {"C"}, {});
    file.SetMainSource(label, "B", {});
    auto choice = file.DaduzSources("L");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->Main, "B");
    EXPECT_EQ(*choice->Extra, (Strings{"C", "A"}));
    file.SetMainSource(label, "A", {});
    choice = file.DaduzSources("L");
    EXPECT_EQ(choice->Main, "A");
    EXPECT_EQ(*choice->Extra, (Strings{"C", "B"}));
    // Records of separate reads are different records.
    EXPECT_FALSE(*file.DaduzSources("L") == *file.DaduzSources("L"));
    const DaduzChoice same = *choice;
    EXPECT_TRUE(same == *choice);
}

TEST_F(DaduzSourcesFileTest, CodeFilesOfALabel) {
    const std::vector<DaduzCodeFile> store = {{"F1", {"04600000000011"}},
                                              {"F2", {"04600000000028"}},
                                              {"F3", {"04600000000011", "04600000000035"}}};
    DaduzSourcesFile file(path_, Hooks());
    const auto ids = [&](const JsonValue& label) { return file.DefaultFiles(label, store); };
    EXPECT_EQ(ids(Label("new", "04600000000011")), (Strings{"F1", "F3"}));
    EXPECT_EQ(ids(Label("new")), Strings{});
    file.SetDaduzSources("L", "A", {}, {"F3", "F2"});
    EXPECT_EQ(ids(Label("L", "04600000000011")), (Strings{"F2", "F3"}));
    file.SetDaduzSources("E", "A", {}, {});
    EXPECT_EQ(ids(Label("E", "04600000000011")), Strings{});
    // A template gets the label's sources, a label made from it the template's.
    file.KeepTemplateSources(Label("L"), "T", store);
    file.TakeTemplateSources("T", Label("M"));
    ASSERT_TRUE(file.DaduzSources("M"));
    EXPECT_EQ(*file.DaduzSources("M")->Files, (Strings{"F3", "F2"}));
    file.KeepTemplateSources(Label("none", "04600000000028"), "T2", store);
    ASSERT_TRUE(file.DaduzSources("T2"));
    EXPECT_EQ(*file.DaduzSources("T2")->Files, (Strings{"F2"}));
    EXPECT_EQ(file.TakeTemplateSources("missing", Label("Q")), std::nullopt);
    EXPECT_EQ(file.DaduzSources("Q"), std::nullopt);

    // Only legacy GTINs: the files holding them or the label's own marking codes.
    Put(R"({"version":1,"labels":{"G":{"main":"","codes":["04600000000028"]}},"markets":{}})");
    DaduzSourcesFile legacy(path_, Hooks());
    EXPECT_EQ(legacy.DefaultFiles(Label("G", "04600000000035"), store), (Strings{"F2", "F3"}));
}

TEST_F(DaduzSourcesFileTest, CopiesDiscardsAndPaths) {
    DaduzSourcesFile file(path_, Hooks());
    file.CopyDaduzSources("nobody", "X", "/x/b.qx", false, true);
    EXPECT_FALSE(fs::exists(path_));

    file.SetDaduzSources("L", "A", {"B"}, {"F"});
    file.CopyDaduzSources("L", "X", "/x/b.qx", false, true);
    const JsonValue copy = *OnDisk().Find("labels")->Find("X");
    EXPECT_EQ(DaduzSourcesFile::Strings(copy.Find("extra")), (Strings{"B"}));
    EXPECT_EQ(copy.Find("path")->AsString(), "/x/b.qx");
    EXPECT_EQ(copy.Find("legacyId"), nullptr);
    file.CopyDaduzSources("L", "Y", std::nullopt, true, false);
    const JsonValue empty = *OnDisk().Find("labels")->Find("Y");
    EXPECT_EQ(empty.Find("main")->AsString(), "");
    EXPECT_EQ(empty.Find("legacyId")->AsString(), "L");
    EXPECT_EQ(empty.Find("path"), nullptr);

    file.RememberSourcePath("L", "/x/l.qx");
    file.RememberSourcePath("L", "/x/other.qx");
    file.RememberSourcePath("nobody", "/x/other.qx");
    EXPECT_EQ(file.DaduzData().Find("labels")->Find("L")->Find("path")->AsString(), "/x/l.qx");
    EXPECT_EQ(file.DaduzData().Find("labels")->Find("nobody"), nullptr);

    file.DiscardCopySources("X");
    EXPECT_EQ(OnDisk().Find("labels")->Find("X"), nullptr);
    const std::string before = Get();
    file.DiscardCopySources("X");
    EXPECT_EQ(Get(), before);
}

TEST_F(DaduzSourcesFileTest, TwoWritersDoNotLoseEachOthersEntries) {
    DaduzSourcesFile first(path_, Hooks());
    DaduzSourcesFile second(path_, Hooks());
    (void)first.DaduzData();
    (void)second.DaduzData();
    EXPECT_EQ(first.SetDaduzSources("A", "1", {}, {}), std::nullopt);
    const auto refused = second.SetDaduzSources("B", "2", {}, {});
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused,
              "Выбор источников не сохранён: Daduz Dorvane уже открыта. Продолжите работу в "
              "открытом окне программы.");
    EXPECT_NE(OnDisk().Find("labels")->Find("A"), nullptr);
    // A copy starts from the disk as it is now, so both entries survive.
    second.CopyDaduzSources("A", "B", std::nullopt, false, true);
    EXPECT_NE(OnDisk().Find("labels")->Find("A"), nullptr);
    EXPECT_NE(OnDisk().Find("labels")->Find("B"), nullptr);
}

TEST_F(DaduzSourcesFileTest, OpeningAFileThatSharesAnIdWithAnother) {
    const std::string a = File("a.qx");
    const std::string b = File("b.qx");
    DaduzSourcesFile file(path_, Hooks());
    file.SetDaduzSources("L", "A", {"B"}, {});
    file.RememberSourcePath("L", a);
    const JsonValue label = Label("L");
    int asked = 0;
    std::string answer;
    const auto chooser = [&](const std::string& known,
                             const std::string& opened) -> Task<std::string> {
        ++asked;
        EXPECT_EQ(known, a);
        EXPECT_EQ(opened, b);
        co_return answer;
    };
    const auto resolve = [&](const std::string& path) {
        WorkQueue queue;
        return RunToEnd(queue, file.ResolveSharedSourceId(label, path, chooser));
    };

    EXPECT_TRUE(resolve(a).Open);
    EXPECT_EQ(asked, 0);

    answer = "cancel";
    const std::string before = Get();
    const SharedSourceId cancelled = resolve(b);
    EXPECT_FALSE(cancelled.Open);
    EXPECT_EQ(Get(), before);

    answer = "empty";
    const SharedSourceId split = resolve(b);
    ASSERT_TRUE(split.Open && split.NewId);
    EXPECT_EQ(split.NewId->size(), 36u);
    const JsonValue entry = *OnDisk().Find("labels")->Find(*split.NewId);
    EXPECT_EQ(entry.Find("main")->AsString(), "");
    EXPECT_EQ(entry.Find("legacyId")->AsString(), "L");
    EXPECT_EQ(entry.Find("path")->AsString(), b);

    const SharedSourceId again = resolve(b);
    EXPECT_EQ(again.NewId, split.NewId);
    EXPECT_EQ(asked, 2);

    answer = "copy";
    const std::string c = File("c.qx");
    const SharedSourceId copied = [&] {
        WorkQueue queue;
        return RunToEnd(
            queue, file.ResolveSharedSourceId(
                       label, c, [&](const std::string&, const std::string&) -> Task<std::string> {
                           co_return std::string("copy");
                       }));
    }();
    ASSERT_TRUE(copied.NewId);
    EXPECT_EQ(file.DaduzSources(*copied.NewId)->Main, "A");
}

}  // namespace
}  // namespace daduz
