#include "data/DataLibrary.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <regex>

#include "core/base/Guid.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/StorageFixture.h"
#include "core/json/JsonWriter.h"
#include "data/DataJson.h"

namespace daduz::testing {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kBadNameText = "Неверное имя таблицы";
const std::string kDamagedText = "Таблица повреждена";
const std::string kMissingText =
    "Файл таблицы отсутствует или больше 64 МиБ. Подключите исходную таблицу заново. Если "
    "она слишком велика, разделите её на части.";
const std::string kUnknownFieldsText = "Неизвестные поля набора данных";
const std::string kMalformedText = "Неверный формат набора данных";
const std::string kUnknownPropertyText = "Неизвестные поля таблицы";
const std::string kAlreadyRemovedText = "Один из наборов уже удалён. Выберите наборы заново";
const std::string kBadRecordText = "Неверная запись таблицы";
const std::string kBlankNameText = "Введите название набора";
const std::string kNothingChosenText = "Выберите хотя бы один набор";
const std::string kRecordChangedText = "Таблица изменилась. Повторите действие";
const std::string kRepeatedText = "Набор повторяется в одной операции";
const std::string kTooManyInCallText =
    "За один раз можно выбрать до 512 наборов данных. Остальные выберите отдельно.";
const std::string kTooMuchDataText =
    "Слишком много данных: до 64 МиБ на одну таблицу и до 128 МиБ для выбранных таблиц "
    "вместе. Выберите меньше строк или разделите таблицы.";

TableData Table(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows) {
    std::vector<int32_t> numbers;
    for (size_t i = 0; i < rows.size(); ++i)
        numbers.push_back(static_cast<int32_t>(i + 2));
    return TableData::Make(std::move(columns), std::move(rows), std::move(numbers))
        .WithImport(TableImportOptions::Csv("utf8", "semicolon", true, 1));
}

TableData Prices() {
    return Table({"Артикул", "Цена"}, {{"A-1", "100"}, {"A-2", "200,50"}});
}

std::string Shell(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pipe)
        ::pclose(pipe);
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

class DataLibraryTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        profile_ = root_ + "/runtime/profile";
        folder_ = profile_ + "/data";
    }
    std::string FileOf(const JsonValue& record) const {
        return folder_ + "/" + record.Find("file")->AsString();
    }
    // Every file of the folder with its digest, to show that a refusal changed nothing.
    std::map<std::string, std::string> Digests() const {
        std::map<std::string, std::string> out;
        if (!fs::exists(folder_))
            return out;
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.is_regular_file())
                out[e.path().filename()] = Sha256::Hex(Get(e.path()));
        return out;
    }
    std::string profile_;
    std::string folder_;
};

TEST_F(DataLibraryTest, StoresReadsAndReplaces) {
    DataLibrary library(profile_);
    const JsonValue first = library.Put(Prices(), "/home/u/prices.csv", "Цены", std::nullopt);
    const std::string id = first.Find("id")->AsString();
    EXPECT_TRUE(Guid::ParseHyphenated(id));
    EXPECT_TRUE(std::regex_match(first.Find("file")->AsString(),
                                 std::regex(id + "-[0-9a-f]{32}\\.json")));
    EXPECT_EQ(Sha256::Hex(Get(FileOf(first))), first.Find("sha256")->AsString());
    const TableData read = library.Read(first);
    EXPECT_EQ(read.Columns(), Prices().Columns());
    EXPECT_EQ(read.Rows(), Prices().Rows());
    EXPECT_EQ(read.Import(), Prices().Import());

    // jq and sha256sum read the index and the file on their own.
    EXPECT_EQ(Shell("jq -r '.items[0].sha256' '" + folder_ + "/index.json'"),
              first.Find("sha256")->AsString());
    EXPECT_EQ(Shell("sha256sum '" + FileOf(first) + "' | cut -d' ' -f1"),
              first.Find("sha256")->AsString());
    EXPECT_EQ(Shell("jq -r '.items[0] | keys_unsorted | join(\",\")' '" + folder_ + "/index.json'"),
              "id,name,file,sourcePath,sha256");

    // Replacing keeps id and name and writes a second file; the first goes at the next change.
    const JsonValue second =
        library.Put(Table({"Артикул"}, {{"B"}}), "/home/u/prices.csv", "Цены", first);
    EXPECT_EQ(second.Find("id")->AsString(), id);
    EXPECT_EQ(second.Find("name")->AsString(), "Цены");
    EXPECT_NE(second.Find("file")->AsString(), first.Find("file")->AsString());
    EXPECT_TRUE(fs::exists(FileOf(first)));
    library.Put(Prices(), "other", "Другое", std::nullopt);
    EXPECT_FALSE(fs::exists(FileOf(first)));
    EXPECT_TRUE(fs::exists(FileOf(second)));

    // A stale record is refused.
    EXPECT_EQ(MessageOf([&] { library.Put(Prices(), "x", "Цены", first); }),
              kRecordChangedText);

    const DataLibrary::Metadata meta = library.Describe(second);
    EXPECT_EQ(meta.Rows, 1);
    EXPECT_EQ(meta.Columns, 1);
    EXPECT_GT(meta.Saved.time_since_epoch().count(), 0);
}

// A table staged off the interface thread: its file is written for the chosen id and taken
// by the store as it is, without the table, whose shape the staged file carries; a file a
// sweep took meanwhile, or one staged for another id, is written by the store itself.
// Retired files can be left to the caller.
TEST_F(DataLibraryTest, AStagedFileIsTakenAsWrittenOrWrittenAgain) {
    DataLibrary library(profile_);
    const JsonValue first = library.Put(Prices(), "p", "Цены", std::nullopt);
    const std::string id = first.Find("id")->AsString();

    auto staged = std::make_shared<const DataLibrary::Staged>(DataLibrary::Stage(Prices(), library.Folder(), id));
    ASSERT_TRUE(DataLibrary::OwnedFile(staged->file, id));
    ASSERT_TRUE(fs::exists(folder_ + "/" + staged->file));
    std::vector<JsonValue> retired;
    const JsonValue second =
        library.PutMany({DataLibrary::Entry{std::nullopt, "p", "Цены", first, staged}}, &retired).front();
    EXPECT_EQ(second.Find("file")->AsString(), staged->file);
    EXPECT_EQ(second.Find("sha256")->AsString(), Sha256::Hex(Get(FileOf(second))));
    const DataLibrary::Metadata shape = library.Describe(second);
    EXPECT_EQ(shape.Rows, static_cast<int64_t>(Prices().Rows().size()));
    EXPECT_EQ(shape.Columns, static_cast<int64_t>(Prices().Columns().size()));
    EXPECT_EQ(shape.Sheet, Prices().Sheet());
    // The first file is the caller's to remove now.
    const JsonValue third = library.Put(Table({"Артикул"}, {{"B"}}), "p", "Цены", second);
    retired.clear();
    const JsonValue fourth = library.PutMany({DataLibrary::Entry{Prices(), "p", "Цены", third, nullptr}}, &retired).front();
    ASSERT_FALSE(retired.empty());  // the staged one, out of both generations now
    EXPECT_EQ(retired.front().Find("file")->AsString(), second.Find("file")->AsString());
    // Left to the caller means left: the store's own sweep does not take it either.
    EXPECT_TRUE(fs::exists(FileOf(second)));
    DataLibrary::RemoveRetired(library.Folder(), retired);
    EXPECT_FALSE(fs::exists(FileOf(second)));
    EXPECT_TRUE(fs::exists(FileOf(third)));
    EXPECT_TRUE(fs::exists(FileOf(fourth)));

    // Swept before the store, or staged for another id: written by the store.
    auto swept = std::make_shared<const DataLibrary::Staged>(DataLibrary::Stage(Prices(), library.Folder(), id));
    fs::remove(folder_ + "/" + swept->file);
    const JsonValue fifth = library.PutMany({DataLibrary::Entry{Prices(), "p", "Цены", fourth, swept}}).front();
    EXPECT_EQ(fifth.Find("sha256")->AsString(), Sha256::Hex(Get(FileOf(fifth))));
    EXPECT_EQ(library.Read(fifth).Rows(), Prices().Rows());
    auto other = std::make_shared<const DataLibrary::Staged>(DataLibrary::Stage(Prices(), library.Folder()));
    const JsonValue sixth = library.PutMany({DataLibrary::Entry{Prices(), "p", "Цены", fifth, other}}).front();
    EXPECT_EQ(sixth.Find("id")->AsString(), id);
    EXPECT_NE(sixth.Find("file")->AsString(), other->file);
    EXPECT_EQ(library.Read(sixth).Rows(), Prices().Rows());
    // A staged table past its check is refused before anything is written.
    EXPECT_THROW(DataLibrary::Stage(TableData::Make({"A", "A"}, {{"1", "2"}}, {2}), library.Folder()),
                 InvalidDataError);
}

// A store prepared, then overtaken by another change here before its write began: the write
// touches nothing, the store gives none, and made again it lands (its file written again if
// the other change's sweep took it).
TEST_F(DataLibraryTest, AStoreWhoseWriteWentStaleIsDropped) {
    DataLibrary library(profile_);
    const JsonValue first = library.Put(Prices(), "p", "Цены", std::nullopt);
    const std::string id = first.Find("id")->AsString();
    const TableData longer = Table({"Артикул", "Цена"}, {{"A-1", "1"}, {"A-2", "2"}, {"A-3", "3"}});
    auto staged = std::make_shared<const DataLibrary::Staged>(DataLibrary::Stage(longer, library.Folder(), id));
    const std::vector<DataLibrary::Entry> entry{{std::nullopt, "p", "Цены", first, staged}};

    const std::shared_ptr<DataLibrary::PreparedPut> stale = library.PreparePut(entry);
    const JsonValue other = library.Put(Table({"Код"}, {{"1"}}), "q", "Коды", std::nullopt);
    const std::string index = Get(folder_ + "/index.json");
    stale->Write();  // the pool's turn, too late
    std::vector<JsonValue> retired;
    EXPECT_EQ(library.ApplyPut(*stale, &retired), std::nullopt);
    EXPECT_TRUE(retired.empty());
    EXPECT_EQ(Get(folder_ + "/index.json"), index);
    EXPECT_EQ(library.Records(), (std::vector<JsonValue>{first, other}));

    const std::shared_ptr<DataLibrary::PreparedPut> again = library.PreparePut(entry);
    again->Write();
    const std::optional<std::vector<JsonValue>> stored = library.ApplyPut(*again, &retired);
    ASSERT_TRUE(stored);
    EXPECT_EQ(library.Find(id), stored->front());
    EXPECT_EQ(library.Read(stored->front()).Rows(), longer.Rows());
    EXPECT_EQ(library.Describe(stored->front()).Rows, 3);
}

// The program killed while it writes the index of a store: the new index is left as a
// staging file, never renamed, and the index still names the old file, read as before.
TEST_F(DataLibraryTest, AStoreCutShortWhileWritingTheIndexLeavesTheOldIndex) {
    DataLibrary library(profile_);
    const JsonValue first = library.Put(Prices(), "p", "Цены", std::nullopt);
    const std::string id = first.Find("id")->AsString();
    const std::string index = Get(folder_ + "/index.json");
    auto staged = std::make_shared<const DataLibrary::Staged>(
        DataLibrary::Stage(Table({"Артикул"}, {{"B-1"}}), library.Folder(), id));
    const std::shared_ptr<DataLibrary::PreparedPut> prepared =
        library.PreparePut({{std::nullopt, "p", "Цены", first, staged}});

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Past 64 bytes a write kills the process: the staged file stands, the index is not
        // reached whole.
        const struct rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
        prepared->Write();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(Get(folder_ + "/index.json"), index);
    size_t staging = 0;
    for (const std::string& name : Names(folder_))
        staging += Paths::StagingName(name) ? 1 : 0;
    EXPECT_EQ(staging, 1u);
    DataLibrary reopened(profile_);
    ASSERT_FALSE(reopened.Store().LoadError());
    EXPECT_EQ(reopened.Records(), std::vector<JsonValue>{first});
    EXPECT_EQ(reopened.Read(first).Rows(), Prices().Rows());
}

TEST_F(DataLibraryTest, NamesAreMadeUniqueExactly) {
    DataLibrary library(profile_);
    std::vector<std::string> names;
    for (const char* name : {"Цены", "Цены", "Цены", "цены"})
        names.push_back(library.Put(Prices(), "p", name, std::nullopt).Find("name")->AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"Цены", "Цены (2)", "Цены (3)", "цены"}));
    const std::vector<JsonValue> many = library.PutMany(
        {{Prices(), "p", "Новый", std::nullopt}, {Prices(), "p", "Новый", std::nullopt}});
    EXPECT_EQ(many[1].Find("name")->AsString(), "Новый (2)");
}

TEST_F(DataLibraryTest, RefusalsChangeNothing) {
    DataLibrary library(profile_);
    const JsonValue kept = library.Put(Prices(), "p", "Цены", std::nullopt);
    const auto before = Digests();
    std::vector<DataLibrary::Entry> tooMany(513, {Prices(), "p", "n", std::nullopt});
    const TableData ragged = TableData::Make({"a", "b"}, {{"1"}}, {2});
    struct Case {
        std::function<void()> call;
        std::string text;
    };
    const Case cases[] = {
        {[&] { library.PutMany(tooMany); }, kTooManyInCallText},
        {[&] { library.PutMany({}); }, kNothingChosenText},
        {[&] { library.Put(Prices(), "p", " \u00a0", std::nullopt); }, kBlankNameText},
        {[&] { library.PutMany({{Prices(), "p", "a", kept}, {Prices(), "p", "b", kept}}); },
         kRepeatedText},
        {[&] { library.Put(ragged, "p", "a", std::nullopt); },
         "Не удалось прочитать таблицу. Проверьте её структуру и размер: до 100 000 строк данных "
         "и до 1 000 000 ячеек. Если данных больше, разделите таблицу на файлы."},
        {[&] { library.RemoveMany({kept.Find("id")->AsString(), Guid::New().Hyphenated()}); },
         kAlreadyRemovedText},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageOf(c.call), c.text);
        EXPECT_EQ(Digests(), before) << c.text;
    }
    EXPECT_EQ(library.Records().size(), 1u);
}

// A table reads back as written unless a text is ill-formed (written as U+FFFD) or cells are
// withheld (never written): only then may a caller not take the table for its file.
TEST_F(DataLibraryTest, ATableReadsBackAsWrittenUnlessItsBytesCannotBeWritten) {
    const TableData plain = Table({"Артикул", "Цвет 😀"}, {{"A-1", "«ёлка»\n\t\""}, {"", "x"}});
    const TableData withheld = plain.WithJoin(
        plain.SharedRowList(), std::make_shared<const TableData::ConflictMap>(),
        std::make_shared<const TableData::CellMap>(TableData::CellMap{{{0, 1}, "скрыто"}}));
    const struct {
        const char* name;
        TableData table;
        bool same;
    } cases[] = {
        {"well-formed", plain, true},
        {"an ill-formed cell", Table({"a"}, {{"\xff"}}), false},
        {"an ill-formed column", Table({"a\xc3"}, {{"1"}}), false},
        {"a withheld cell", withheld, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DataJson::ReadsBackAsWritten(c.table), c.same) << c.name;
        const TableData back = DataJson::Read(DataJson::Write(c.table));
        EXPECT_EQ(back.Columns() == c.table.Columns() && back.Rows() == c.table.Rows() &&
                      back.WithheldCells() == c.table.WithheldCells(),
                  c.same)
            << c.name;
    }
}

TEST_F(DataLibraryTest, SixtyFourMebibytesAndNotOneByteMore) {
    DataLibrary library(profile_);
    const std::string empty = DataJson::Write(Table({"a"}, {{""}}));
    const size_t room = DataLibrary::kMaxFileBytes - empty.size();
    const JsonValue record =
        library.Put(Table({"a"}, {{std::string(room, 'x')}}), "p", "Большая", std::nullopt);
    EXPECT_EQ(fs::file_size(FileOf(record)), DataLibrary::kMaxFileBytes);
    EXPECT_EQ(library.Read(record).Rows()[0][0].size(), room);
    const auto before = Digests();
    EXPECT_EQ(MessageOf([&] {
                  library.Put(Table({"a"}, {{std::string(room + 1, 'x')}}), "p", "Больше",
                              std::nullopt);
              }),
              kTooMuchDataText);
    EXPECT_EQ(Digests(), before);
}

TEST_F(DataLibraryTest, DamagedFilesReadAsDamaged) {
    DataLibrary library(profile_);
    const JsonValue record = library.Put(Prices(), "p", "Цены", std::nullopt);
    const JsonValue other = library.Put(Prices(), "p", "Другая", std::nullopt);
    const std::string good = Get(FileOf(record));

    std::string flipped = good;
    flipped[10] ^= 1;
    Put(FileOf(record), flipped);
    EXPECT_EQ(MessageOf([&] { library.Read(record); }), kDamagedText);
    EXPECT_EQ(MessageOf([&] { library.Describe(record); }), kDamagedText);

    // The digest of the index can match a file that still breaks the strict form.
    const auto withDigest = [&](const std::string& bytes) {
        Put(FileOf(record), bytes);
        JsonValue forged = record;
        forged.Set("sha256", JsonValue::String(Sha256::Hex(bytes)));
        return forged;
    };
    std::string extra = good;
    extra.insert(extra.size() - 1, ",\"Extra\":1");
    const struct {
        std::string bytes;
        std::string text;
    } forms[] = {
        {extra, kUnknownPropertyText},
        {"null", kMalformedText},
        {"{\"Columns\":[\"a\",null]}", kMalformedText},
        {"{\"Columns\":\"a\"}", kMalformedText},
        {"{\"Columns\":[\"a\"],\"Rows\":[[\"1\",\"2\"]],\"SourceRows\":[2]}",
         "Не удалось прочитать таблицу. Проверьте её структуру и размер: до 100 000 строк данных "
         "и до 1 000 000 ячеек. Если данных больше, разделите таблицу на файлы."},
        {std::string(70, '[') + std::string(70, ']'), kMalformedText},
    };
    for (const auto& form : forms)
        EXPECT_EQ(MessageOf([&] { library.Read(withDigest(form.bytes)); }), form.text)
            << form.bytes;

    // A record whose file is not its own, or a FIFO or link in the file's place: neither
    // read nor given a size.
    const std::string folder = DataLibrary::FolderIn(profile_);
    EXPECT_EQ(DataLibrary::FileSizeIn(folder, record), fs::file_size(FileOf(record)));
    JsonValue foreign = record;
    foreign.Set("file", *other.Find("file"));
    EXPECT_EQ(MessageOf([&] { library.Read(foreign); }), kBadNameText);
    EXPECT_FALSE(DataLibrary::FileSizeIn(folder, foreign));
    foreign.Set("file", JsonValue::String("../x"));
    EXPECT_EQ(MessageOf([&] { library.Describe(foreign); }), kBadNameText);
    EXPECT_FALSE(DataLibrary::FileSizeIn(folder, foreign));
    fs::remove(FileOf(record));
    ASSERT_EQ(::mkfifo(FileOf(record).c_str(), 0600), 0);
    EXPECT_NE(MessageOf([&] { library.Read(record); }), "");
    EXPECT_FALSE(DataLibrary::FileSizeIn(folder, record));
    fs::remove(FileOf(record));
    fs::create_symlink(FileOf(other), FileOf(record));
    EXPECT_NE(MessageOf([&] { library.Read(record); }), "");
    EXPECT_FALSE(DataLibrary::FileSizeIn(folder, record));
    fs::remove(FileOf(record));
}

TEST_F(DataLibraryTest, AMissingFileTakesOnlyItsOwnDataSet) {
    JsonValue gone, kept;
    {
        DataLibrary library(profile_);
        gone = library.Put(Prices(), "p", "Пропала", std::nullopt);
        kept = library.Put(Prices(), "p", "Осталась", std::nullopt);
    }
    fs::remove(FileOf(gone));
    DataLibrary library(profile_);
    EXPECT_FALSE(library.Store().LoadError());
    EXPECT_EQ(library.Records().size(), 2u);
    EXPECT_EQ(MessageOf([&] { library.Read(gone); }), kMissingText);
    EXPECT_EQ(MessageOf([&] { library.Describe(gone); }), kMissingText);
    EXPECT_EQ(library.Read(kept).Rows().size(), 2u);
    // The user can connect the table again over the same record.
    library.Put(Prices(), "p", "Пропала", gone);
}

TEST_F(DataLibraryTest, ADamagedIndexRefusesEveryChangeUntilRestored) {
    {
        DataLibrary library(profile_);
        library.Put(Prices(), "p", "Первая", std::nullopt);
        library.Put(Prices(), "p", "Вторая", std::nullopt);
    }
    const std::string previous = Get(folder_ + "/previous.json");
    std::string index = Get(folder_ + "/index.json");
    index.insert(index.size() - 3, ",\"extra\":\"x\"");  // a sixth key in the last record
    Put(folder_ + "/index.json", index);
    const auto before = Digests();

    DataLibrary library(profile_);
    ASSERT_TRUE(library.Store().LoadError());
    EXPECT_EQ(*library.Store().LoadError(), kUnknownFieldsText);
    EXPECT_TRUE(library.Records().empty());
    EXPECT_EQ(MessageOf([&] { library.Put(Prices(), "p", "x", std::nullopt); }),
              kUnknownFieldsText);
    EXPECT_EQ(MessageOf([&] { library.RemoveMany({Guid::New().Hyphenated()}); }),
              std::string("Исходная библиотека сохранена; изменения заблокированы: ") +
                  kUnknownFieldsText);
    EXPECT_EQ(Digests(), before);

    library.Store().RecoverPrevious();
    library.ResetCache();
    EXPECT_EQ(Get(folder_ + "/index.json"), previous);
    std::vector<std::string> setAside;
    for (const std::string& name : Names(folder_))
        if (std::regex_match(name, std::regex("unreadable-[0-9a-f]{32}\\.json")))
            setAside.push_back(name);
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(Get(folder_ + "/" + setAside[0]), index);
    ASSERT_EQ(library.Records().size(), 1u);
    EXPECT_EQ(library.Read(library.Records()[0]).Rows().size(), 2u);
}

TEST_F(DataLibraryTest, MalformedIndexRecordsDamageTheIndex) {
    JsonValue record;
    {
        DataLibrary library(profile_);
        record = library.Put(Prices(), "p", "Цены", std::nullopt);
    }
    const std::string index = Get(folder_ + "/index.json");
    const auto with = [&](const std::string& key, JsonValue value) {
        JsonValue changed = record;
        if (value.IsNull() && key != "name")
            changed.Remove(key);
        else
            changed.Set(key, std::move(value));
        JsonValue document = ManagedStore::EmptyIndex();
        document.Find("items")->Push(changed);
        return JsonWriter::Compact(document);
    };
    const std::string otherId = Guid::New().Hyphenated();
    const struct {
        std::string index;
        std::string error;
    } cases[] = {
        {with("file", JsonValue::String(otherId + "-" + std::string(32, 'a') + ".json")),
         kBadRecordText},
        {with("file", JsonValue::String("../x")), kBadRecordText},
        {with("name", JsonValue::String("  ")), kBadRecordText},
        {with("sha256", JsonValue::String(std::string(64, 'A'))), kBadRecordText},
        {with("name", JsonValue::Null()), kBadRecordText},
        {with("id", JsonValue::Null()), "Неверная идентичность библиотеки"},
        {with("sourcePath", JsonValue::Integer(1)), "Значение должно быть текстом · sourcePath"},
    };
    for (const auto& c : cases) {
        Put(folder_ + "/index.json", c.index);
        DataLibrary library(profile_);
        ASSERT_TRUE(library.Store().LoadError()) << c.index;
        EXPECT_EQ(*library.Store().LoadError(), c.error) << c.index;
        EXPECT_EQ(Get(folder_ + "/index.json"), c.index);
    }
    Put(folder_ + "/index.json", index);
    EXPECT_FALSE(DataLibrary(profile_).Store().LoadError());
}

TEST_F(DataLibraryTest, AFolderLinkIsRefused) {
    fs::create_directories(profile_);
    fs::create_directories(temp_ + "/elsewhere");
    fs::create_symlink(temp_ + "/elsewhere", folder_);
    DataLibrary library(profile_);
    EXPECT_TRUE(library.Store().LoadError());
    EXPECT_NE(MessageOf([&] { library.Put(Prices(), "p", "x", std::nullopt); }), "");
    EXPECT_TRUE(fs::is_empty(temp_ + "/elsewhere"));
}

TEST_F(DataLibraryTest, TwoProcessesStoringAtOnceLoseNothing) {
    for (int round = 0; round < 3; ++round) {
        const std::string a = temp_ + "/a" + std::to_string(round);
        const std::string b = temp_ + "/b" + std::to_string(round);
        Helper first({"put", profile_, "Первый", a});
        Helper second({"put", profile_, "Второй", b});
        ASSERT_EQ(first.Said(), "ready\n");
        ASSERT_EQ(second.Said(), "ready\n");
        first.Stop();
        second.Stop();
        const std::set<std::string> results{Get(a), Get(b)};
        // Both read the same index; only one change can follow from it.
        ASSERT_EQ(results.size(), 2u) << Get(a);
        EXPECT_TRUE(results.contains("ok"));
        const std::string refused = Get(a) == "ok" ? Get(b) : Get(a);
        EXPECT_TRUE(refused == kAlreadyOpen || refused == "Библиотека изменилась; повторите действие")
            << refused;
        DataLibrary library(profile_);
        ASSERT_FALSE(library.Store().LoadError());
        ASSERT_EQ(library.Records().size(), static_cast<size_t>(round + 1));
        std::set<std::string> named{"index.json", "previous.json", ".write.lock"};
        for (const JsonValue& record : library.Records()) {
            EXPECT_EQ(library.Read(record).Rows().size(), 1000u);
            named.insert(record.Find("file")->AsString());
        }
        for (const JsonValue& record : library.Store().PreviousItems())
            named.insert(record.Find("file")->AsString());
        for (const std::string& name : Names(folder_))
            EXPECT_TRUE(named.contains(name)) << name;  // the loser took its file back
    }
}

TEST_F(DataLibraryTest, AWriterKilledMidwayLeavesALoadableLibrary) {
    {
        DataLibrary library(profile_);
        library.Put(Prices(), "p", "Цены", std::nullopt);
    }
    const std::string index = Get(folder_ + "/index.json");
    {
        Helper writer({"many", profile_});
        ASSERT_EQ(writer.Said(), "ready\n");
        ::usleep(150'000);
        writer.Kill();
    }
    // At start the program clears what killed writers were staging.
    PrivateStorage::RemoveAbandonedStaging();
    DataLibrary library(profile_);
    ASSERT_FALSE(library.Store().LoadError());
    EXPECT_EQ(Get(folder_ + "/index.json"), index);
    ASSERT_EQ(library.Records().size(), 1u);
    EXPECT_EQ(library.Read(library.Records()[0]).Rows().size(), 2u);
    library.Put(Prices(), "p", "Ещё", std::nullopt);
    std::set<std::string> named{"index.json", "previous.json", ".write.lock"};
    for (const JsonValue& record : library.Records())
        named.insert(record.Find("file")->AsString());
    for (const JsonValue& record : library.Store().PreviousItems())
        named.insert(record.Find("file")->AsString());
    for (const std::string& name : Names(folder_))
        EXPECT_TRUE(named.contains(name)) << name;
}

}  // namespace
}  // namespace daduz::testing
