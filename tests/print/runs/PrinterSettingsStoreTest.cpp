// The printer settings file: the strict reader's fault table, the exact written text,
// revisions, and read-modify-write across two real processes.
#include "print/runs/PrinterSettingsStore.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "print/PrintTestSupport.h"

// POSIX leaves this declaration to the program. Worker hands it to posix_spawn so that the child
// runs with this process's environment.
extern char** environ;

namespace daduz {
namespace {

namespace fs = std::filesystem;

// The members of a valid profile as raw JSON texts, in the file's order.
std::vector<std::pair<std::string, std::string>> Members() {
    // Fifteen members, which is the count the strict reader asks for. The values are JSON source,
    // quotes included, so a test can put in tokens that are no valid value at all, such as NaN or
    // 1e400.
    return {{"id", "\"Daduz 58x40\""},
            {"revision", "3"},
            {"language", "\"Tspl\""},
            {"dpi", "203"},
            {"daduzWidthMM", "58"},
            {"daduzHeightMM", "40"},
            {"media", "\"Gap\""},
            {"gapMM", "2"},
            {"gapOffsetMM", "0"},
            {"density", "8"},
            {"speedIps", "4"},
            {"direction", "1"},
            {"shiftXDots", "0"},
            {"shiftYDots", "0"},
            {"tsplBitmapOneIsBlack", "false"}};
}

// Joins the members as they stand, with no escaping and no check for repeated keys, so a test can
// build faulty objects too. A comma goes before each member but the first; no members give "{}".
std::string Object(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string text = "{";
    for (size_t i = 0; i < members.size(); ++i) {
        // The parentheses around the key make it a std::string first. Without them the comma and
        // the quote would be two char pointers, which cannot be added.
        text += (i ? "," : "") + ("\"" + members[i].first + "\":") + members[i].second;
    }
    return text + "}";
}

// A profile with one member's text replaced (or removed when `text` is null, or added when
// the key is new).
std::string ProfileWith(const std::string& key, const char* text) {
    // Members() builds a new vector on each call, so a change made here does not reach the next
    // case.
    auto members = Members();
    bool found = false;
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->first == key) {
            found = true;
            if (text == nullptr) {
                // Erasing makes `it` invalid, so the loop has to be left at once, which the break
                // below does.
                members.erase(it);
            } else {
                it->second = text;
            }
            break;
        }
    }
    // With a null text and an unknown key nothing changes, and the result is the valid profile
    // with its fifteen members.
    if (!found && text != nullptr) {
        members.emplace_back(key, text);
    }
    return Object(members);
}

// `extra` is pasted straight behind the printers value, so it has to bring its own leading comma,
// as in ",\"version\":1".
std::string FileWith(const std::string& printers, const std::string& extra = "") {
    return "{\"version\":1,\"printers\":" + printers + extra + "}";
}

std::string Good() {
    return FileWith("{\"XP-420B\":" + Object(Members()) + "}");
}

// The example profile with the two fields the tests vary. Revision tells which write a stored
// profile comes from; the width shows whether the rest of the profile was replaced along with it.
DaduzPrinterProfile Profile(int32_t revision = 1, double width = 58) {
    DaduzPrinterProfile p = test::Example();
    p.Revision = revision;
    p.DaduzWidthMm = width;
    return p;
}

// Gives each test a folder of its own and a path to a settings file that does not exist yet. Put
// and Get go round the store to set and see the raw bytes, while Store() goes through the code
// under test.
class PrinterSettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable string and not a temporary.
        std::string pattern = (fs::temp_directory_path() / "daduz-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Resolved to a path free of links, because the store refuses links and a test compares
        // the path in that refusal with file_.
        root_ = fs::canonical(pattern);
        // Neither of the two folders is created here: one test checks that reading leaves them
        // missing, others that the first write makes them.
        file_ = root_ / "runtime" / "profile" / "printer-settings.json";
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a failed cleanup cannot hide the
        // result of the test.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A new store for each call, so that what one call sees of another has to come through the
    // file and not through the object.
    PrinterSettingsStore Store() const { return PrinterSettingsStore(file_.string()); }

    void Put(const std::string& text) const {
        fs::create_directories(file_.parent_path());
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // whole text is on disk before a store opens the file.
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;
    }
    // Binary, so the bytes compare exactly. A file that cannot be opened gives an empty string and
    // no error.
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Get() const { return ReadFile(file_); }

    // "CODE: field" of a refusal, the kind of any other failure, or "read".
    std::string ReadOutcome() const {
        // Turns the result into one comparable text, so the fault table can hold refusals and
        // successes in the same column. An exception of any type not listed here escapes and fails
        // the test.
        try {
            Store().Read();
            return "read";
        } catch (const PraloError& e) {
            return e.what();
        } catch (const JsonFormatError&) {
            return "JSON";
        } catch (const InvalidDataError&) {
            return "invalid data";
        } catch (const IoError&) {
            return "I/O";
        }
    }

    fs::path root_;
    fs::path file_;
};

// The code in front of the field tells which check refused the file. PRINTER_SETTINGS stands for a
// text of the wrong shape or type, PRINTER_PROFILE for a value that was read but is not allowed,
// and PRINTER_BINDING for a queue name.
TEST_F(PrinterSettingsStoreTest, FaultTable) {
    // `levels` arrays nested around a number.
    const auto nest = [](int levels) {
        // nest(2) gives "[[1]]". The root object counts as a level as well: nest(7) under it makes
        // eight, which parses and then fails as an unknown member, while nest(8) makes nine and
        // fails in the parser.
        return std::string(size_t(levels), '[') + "1" + std::string(size_t(levels), ']');
    };
    // Some rows come in pairs that fix the order of the checks. 14 or 16 members fail by their
    // count, but 15 with one stranger get past it and fail by the name of the missing member. A
    // revision of 2147483648 does not fit an int32_t and fails as text; 0 fits and fails as a
    // value. Likewise 1e400 is beyond a double, while 1e308 is a finite double and only too large
    // a width. Whole numbers must be written as such: 203.0 is refused although it equals 203.
    struct Case {
        std::string name;
        std::string text;
        std::string outcome;
    } cases[] = {
        {"good", Good(), "read"},
        {"root array", "[1]", "PRINTER_SETTINGS: format"},
        {"syntax", "{\"version\":1,", "JSON"},
        {"trailing comma", "{\"version\":1,\"printers\":{},}", "JSON"},
        {"eight levels", FileWith("{}", ",\"x\":" + nest(7)), "PRINTER_SETTINGS: fields"},
        {"nine levels", FileWith("{}", ",\"x\":" + nest(8)), "JSON"},
        {"nine levels in a profile", FileWith("{\"q\":{\"a\":" + nest(6) + "}}"), "JSON"},
        {"no version", "{\"printers\":{}}", "PRINTER_SETTINGS: version"},
        {"version 2", "{\"version\":2,\"printers\":{}}", "PRINTER_SETTINGS: version"},
        {"version 1.0", "{\"version\":1.0,\"printers\":{}}", "PRINTER_SETTINGS: version"},
        {"version as text", "{\"version\":\"1\",\"printers\":{}}", "invalid data"},
        {"no printers", "{\"version\":1}", "PRINTER_SETTINGS: version"},
        {"printers an array", "{\"version\":1,\"printers\":[]}", "PRINTER_SETTINGS: version"},
        {"comment member", FileWith("{}", ",\"comment\":\"x\""), "PRINTER_SETTINGS: fields"},
        {"version twice", FileWith("{}", ",\"version\":1"), "PRINTER_SETTINGS: fields"},
        {"no default", FileWith("{}", ",\"daduzPrinter\":null"), "read"},
        {"default a number", FileWith("{}", ",\"daduzPrinter\":5"),
         "PRINTER_SETTINGS: daduzPrinter"},
        {"default an option", FileWith("{}", ",\"daduzPrinter\":\"-h\""), "PRINTER_BINDING: queue"},
        {"queue with a space", FileWith("{\"a b\":" + Object(Members()) + "}"),
         "PRINTER_BINDING: queue"},
        {"printer not an object", FileWith("{\"XP-420B\":[]}"), "PRINTER_SETTINGS: XP-420B"},
        {"14 members", FileWith("{\"q\":" + ProfileWith("shiftYDots", nullptr) + "}"),
         "PRINTER_SETTINGS: fields"},
        {"16 members", FileWith("{\"q\":" + ProfileWith("note", "1") + "}"),
         "PRINTER_SETTINGS: fields"},
        {"15 with one unknown",
         FileWith("{\"q\":" + ProfileWith("shiftYDots", nullptr).insert(1, "\"z\":0,") + "}"),
         "PRINTER_SETTINGS: shiftYDots"},
        {"dpi 203.0", FileWith("{\"q\":" + ProfileWith("dpi", "203.0") + "}"),
         "PRINTER_SETTINGS: dpi"},
        {"dpi 2.03e2", FileWith("{\"q\":" + ProfileWith("dpi", "2.03e2") + "}"),
         "PRINTER_SETTINGS: dpi"},
        {"revision beyond 32 bits",
         FileWith("{\"q\":" + ProfileWith("revision", "2147483648") + "}"),
         "PRINTER_SETTINGS: revision"},
        {"revision 0", FileWith("{\"q\":" + ProfileWith("revision", "0") + "}"),
         "PRINTER_PROFILE: revision"},
        {"width as text", FileWith("{\"q\":" + ProfileWith("daduzWidthMM", "\"58\"") + "}"),
         "PRINTER_SETTINGS: daduzWidthMM"},
        {"width overflows", FileWith("{\"q\":" + ProfileWith("daduzWidthMM", "1e400") + "}"),
         "PRINTER_SETTINGS: daduzWidthMM"},
        {"width 1e308", FileWith("{\"q\":" + ProfileWith("daduzWidthMM", "1e308") + "}"),
         "PRINTER_PROFILE: size"},
        {"width 1e-20", FileWith("{\"q\":" + ProfileWith("daduzWidthMM", "1e-20") + "}"),
         "PRINTER_PROFILE: size"},
        {"language lower case", FileWith("{\"q\":" + ProfileWith("language", "\"tspl\"") + "}"),
         "PRINTER_SETTINGS: language"},
        {"language 1", FileWith("{\"q\":" + ProfileWith("language", "\"1\"") + "}"), "read"},
        {"language 2", FileWith("{\"q\":" + ProfileWith("language", "\"2\"") + "}"),
         "PRINTER_SETTINGS: language"},
        {"language -0", FileWith("{\"q\":" + ProfileWith("language", "\"-0\"") + "}"),
         "PRINTER_SETTINGS: language"},
        {"language as a number", FileWith("{\"q\":" + ProfileWith("language", "0") + "}"),
         "PRINTER_SETTINGS: language"},
        {"media 7", FileWith("{\"q\":" + ProfileWith("media", "\"7\"") + "}"),
         "PRINTER_SETTINGS: media"},
        {"flag as 0", FileWith("{\"q\":" + ProfileWith("tsplBitmapOneIsBlack", "0") + "}"),
         "PRINTER_SETTINGS: tsplBitmapOneIsBlack"},
        {"id null", FileWith("{\"q\":" + ProfileWith("id", "null") + "}"), "PRINTER_SETTINGS: id"},
        {"width NaN", FileWith("{\"q\":" + ProfileWith("daduzWidthMM", "NaN") + "}"), "JSON"},
        {"dpi -0", FileWith("{\"q\":" + ProfileWith("dpi", "-0") + "}"), "PRINTER_PROFILE: dpi"},
        {"speed 20000", FileWith("{\"q\":" + ProfileWith("speedIps", "20000") + "}"),
         "PRINTER_PROFILE: speed"},
        {"queue with NUL", FileWith("{\"a\\u0000b\":" + Object(Members()) + "}"),
         "PRINTER_BINDING: queue"},
        {"queue with a slash", FileWith("{\"a/b\":" + Object(Members()) + "}"),
         "PRINTER_BINDING: queue"},
        {"queue of 128", FileWith("{\"" + std::string(128, 'q') + "\":" + Object(Members()) + "}"),
         "PRINTER_BINDING: queue"},
        {"gap of continuous media",
         FileWith("{\"q\":" + ProfileWith("media", "\"Continuous\"") + "}"),
         "PRINTER_PROFILE: gap"},
    };
    for (const Case& c : cases) {
        // Adds the row's name to a failure message, since the expectations below are the same for
        // each row.
        SCOPED_TRACE(c.name);
        Put(c.text);
        EXPECT_EQ(ReadOutcome(), c.outcome);
        // A refused file is never touched, not even by a change that would rewrite it.
        if (c.outcome != "read") {
            // The type of the exception differs from row to row, so just the fact of a throw is
            // checked. The rows that read well are left out, because there a change would rightly
            // rewrite the file.
            EXPECT_ANY_THROW(Store().Update("XP-420B", Profile()));
            // Clearing the default needs nothing from the damaged part of the file, yet it has to
            // be refused too: a rewrite would drop what could not be read.
            EXPECT_ANY_THROW(Store().SetDaduzPrinter(std::nullopt));
            EXPECT_EQ(Get(), c.text);
        }
    }
}

TEST_F(PrinterSettingsStoreTest, WhatReadingGives) {
    // A missing file is not a fault: it reads as empty settings, which is what lets a first Update
    // start from nothing.
    EXPECT_EQ(Store().Read(), PrinterSettings{});  // no file
    // Reading must leave no trace on disk, not even the folder.
    EXPECT_FALSE(fs::exists(file_.parent_path()));

    // Members in any order, the numbered enumerations, a later queue replacing an earlier
    // one in its place, and two names differing in case as two entries.
    auto reversed = Members();
    std::reverse(reversed.begin(), reversed.end());
    // Queue "b" comes twice: first with its members reversed and media Gap, then with media "1".
    // The result has to hold the place of the first and the content of the second, so entry 0 is
    // "b" with BlackMark.
    Put(FileWith("{\"b\":" + Object(reversed) + ",\"B\":" + ProfileWith("language", "\"1\"") +
                     ",\"b\":" + ProfileWith("media", "\"1\"") + "}",
                 ",\"daduzPrinter\":\"B\""));
    const PrinterSettings read = Store().Read();
    // Fatal on failure, because the lines below index both entries.
    ASSERT_EQ(read.Profiles.size(), 2u);
    EXPECT_EQ(read.Profiles[0].first, "b");
    EXPECT_EQ(read.Profiles[0].second.Media, MediaSensing::BlackMark);
    EXPECT_EQ(read.Profiles[1].first, "B");
    EXPECT_EQ(read.Profiles[1].second.Language, PrinterLanguage::Zpl);
    EXPECT_EQ(read.DaduzPrinter, "B");
}

TEST_F(PrinterSettingsStoreTest, FilesAtTheCaps) {
    // Exactly 1 MiB is read (blanks after the object); one byte more is too large.
    std::string text = Good();
    // JSON allows blanks after the root value, so the padding changes the size and nothing else.
    // The file stays valid, and size alone decides between the two outcomes.
    text.append(PrinterSettingsStore::kMaxBytes - text.size(), ' ');
    Put(text);
    EXPECT_EQ(ReadOutcome(), "read");
    Put(text + " ");
    EXPECT_EQ(ReadOutcome(), "PRINTER_SETTINGS: too large");

    // A link at the file or on its folder is refused, whatever it points to; so is a
    // change through it.
    fs::remove(file_);
    // The target is a good settings file, so a refusal can come from the link alone and not from
    // the content.
    const fs::path real = root_ / "real.json";
    std::ofstream(real) << Good();
    fs::create_symlink(real, file_);
    EXPECT_EQ(ReadOutcome(), "SYMLINK_REFUSED: " + file_.string());
    EXPECT_THROW(Store().Update("q", Profile()), PraloError);
    // Had the change followed the link, the new profile would show up here.
    EXPECT_EQ(ReadFile(real), Good());
    fs::remove(file_);
    fs::create_symlink(file_.parent_path(), root_ / "linked");
    // The settings file was removed above, and a missing file reads as empty settings. A throw
    // here therefore comes from the linked folder and not from anything in it.
    EXPECT_THROW(PrinterSettingsStore((root_ / "linked" / "printer-settings.json").string()).Read(),
                 PraloError);

    // A FIFO in the file's place is an I/O failure at once, never a wait.
    ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
    EXPECT_EQ(ReadOutcome(), "I/O");
    EXPECT_ANY_THROW(Store().Update("q", Profile()));
    fs::remove(file_);
}

TEST_F(PrinterSettingsStoreTest, WrittenFileExactly) {
    // 57.5 and 3.25 have exact binary forms, so their written text is certain. They stand next to
    // 58 and 40, which have to come out without a decimal point.
    DaduzPrinterProfile zpl = Profile(4, 57.5);
    // Holds the characters the writer has to escape: the ampersand, both angle brackets and the
    // quote.
    zpl.Id = "Zebra & <\"x\">";
    zpl.Language = PrinterLanguage::Zpl;
    zpl.Media = MediaSensing::BlackMark;
    zpl.GapMm = 3.25;
    zpl.TsplBitmapOneIsBlack = true;
    // "zebra" is given first but expected second: in the file "XP-420B" precedes it, as 'X' sorts
    // before 'z' by byte value.
    Store().Save({{"zebra", zpl}, {"XP-420B", Profile()}}, "zebra");
    const std::string profile1 =
        "    \"XP-420B\": {\n"
        "      \"id\": \"Daduz 58x40\",\n"
        "      \"revision\": 1,\n"
        "      \"language\": \"Tspl\",\n"
        "      \"dpi\": 203,\n"
        "      \"daduzWidthMM\": 58,\n"
        "      \"daduzHeightMM\": 40,\n"
        "      \"media\": \"Gap\",\n"
        "      \"gapMM\": 2,\n"
        "      \"gapOffsetMM\": 0,\n"
        "      \"density\": 8,\n"
        "      \"speedIps\": 4,\n"
        "      \"direction\": 1,\n"
        "      \"shiftXDots\": 0,\n"
        "      \"shiftYDots\": 0,\n"
        "      \"tsplBitmapOneIsBlack\": false\n"
        "    }";
    const std::string profile2 =
        "    \"zebra\": {\n"
        "      \"id\": \"Zebra \\u0026 \\u003C\\u0022x\\u0022\\u003E\",\n"
        "      \"revision\": 4,\n"
        "      \"language\": \"Zpl\",\n"
        "      \"dpi\": 203,\n"
        "      \"daduzWidthMM\": 57.5,\n"
        "      \"daduzHeightMM\": 40,\n"
        "      \"media\": \"BlackMark\",\n"
        "      \"gapMM\": 3.25,\n"
        "      \"gapOffsetMM\": 0,\n"
        "      \"density\": 8,\n"
        "      \"speedIps\": 4,\n"
        "      \"direction\": 1,\n"
        "      \"shiftXDots\": 0,\n"
        "      \"shiftYDots\": 0,\n"
        "      \"tsplBitmapOneIsBlack\": true\n"
        "    }";
    // The layout is fixed to the byte: two blanks per level, the default printer behind the
    // profiles, and no line break at the end.
    EXPECT_EQ(Get(), "{\n  \"version\": 1,\n  \"printers\": {\n" + profile1 + ",\n" + profile2 +
                         "\n  },\n  \"daduzPrinter\": \"zebra\"\n}");
    // The folder was made by Save, as this test never calls Put, and it has to be open to its
    // owner alone (0700).
    EXPECT_EQ(fs::status(file_.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // Read back as written; clearing the default keeps the profiles byte for byte.
    const PrinterSettings read = Store().Read();
    EXPECT_EQ(*read.Find("zebra"), zpl);
    // Without a default the member is left out of the file, not written as null, though the reader
    // takes null as well.
    Store().SetDaduzPrinter(std::nullopt);
    EXPECT_EQ(Get(), "{\n  \"version\": 1,\n  \"printers\": {\n" + profile1 + ",\n" + profile2 +
                         "\n  }\n}");

    // The first invalid entry aborts the save before anything is written.
    const std::string before = Get();
    // 203 is accepted and 204 is not: the resolution has to be a known one, not just a number in a
    // range.
    DaduzPrinterProfile bad = Profile();
    bad.Dpi = 204;
    EXPECT_EQ(test::ErrorOf([&] {
                  // The valid "a" stands before the bad "b", so a save that wrote entry by entry
                  // would leave a changed file behind. The comparison with `before` at the end of
                  // the test covers all these refusals together.
                  Store().Save({{"a", Profile()}, {"b", bad}}, std::nullopt);
              }),
              "PRINTER_PROFILE: dpi");
    EXPECT_EQ(test::ErrorOf([&] {
                  Store().Save({{"a b", Profile()}}, std::nullopt);
              }),
              "PRINTER_BINDING: queue");
    EXPECT_EQ(test::ErrorOf([&] {
                  Store().Save({{"a", Profile()}}, "-a");
              }),
              "PRINTER_BINDING: queue");
    EXPECT_EQ(test::ErrorOf([&] { Store().SetDaduzPrinter(std::string(128, 'q')); }),
              "PRINTER_BINDING: queue");
    // A result over 1 MiB: OUTPUT_LIMIT, the old file untouched.
    PrinterSettingsStore::ProfileMap many;
    // An entry takes about 470 bytes with its name of 101 to 104 characters, so 2,600 of them come
    // to about 1.2 million bytes, over the limit of 1,048,576. The number at the end keeps the
    // names distinct, and they are short enough to pass as queue names.
    for (int i = 0; i < 2'600; ++i) {
        many[std::string(100, 'q') + std::to_string(i)] = Profile();
    }
    // Makes sure the map really passes the limit, so that the refusal below is tested for its own
    // reason if the text of a profile ever gets shorter.
    EXPECT_GT(PrinterSettingsStore::Text(many, std::nullopt).size(),
              PrinterSettingsStore::kMaxBytes);
    EXPECT_EQ(test::ErrorOf([&] { Store().Save(many, std::nullopt); }), "OUTPUT_LIMIT: ");
    EXPECT_EQ(Get(), before);
}

TEST_F(PrinterSettingsStoreTest, Revisions) {
    // The first update creates the folder and the file.
    EXPECT_EQ(Store().Update("XP-420B", Profile(7)).Revision, 7);
    EXPECT_EQ(Store().Read().Find("XP-420B")->Revision, 7);
    // The result is one more than the larger of the two revisions: stored 7 and given 3 make 8,
    // stored 7 and given 9 make 10. A caller with an old copy therefore cannot bring a revision
    // back down or use one again.
    struct Case {
        int32_t stored;
        int32_t given;
        int32_t result;
    } cases[] = {{7, 3, 8}, {7, 9, 10}, {7, 7, 8}, {1, 1, 2}};
    for (const Case& c : cases) {
        // Save writes the revision as given and replaces all profiles, so each case starts from
        // exactly the stored number it names.
        Store().Save({{"XP-420B", Profile(c.stored)}}, "XP-420B");
        // The other width shows that the new content is taken over although the revision is not.
        const DaduzPrinterProfile stored = Store().Update("XP-420B", Profile(c.given, 60));
        EXPECT_EQ(stored.Revision, c.result) << c.stored << " " << c.given;
        EXPECT_EQ(stored.DaduzWidthMm, 60);
        // What Update returns has to equal what is in the file, since callers go on working with
        // the returned profile.
        EXPECT_EQ(*Store().Read().Find("XP-420B"), stored);
        EXPECT_EQ(Store().Read().DaduzPrinter, "XP-420B");
    }
    // A queue differing in case is another queue: it keeps the given revision.
    EXPECT_EQ(Store().Update("xp-420b", Profile(3)).Revision, 3);
    EXPECT_EQ(Store().Read().Profiles.size(), 2u);
    // A revision that cannot rise fails as the profile's revision, and nothing is written.
    Store().Save({{"top", Profile(INT32_MAX)}}, std::nullopt);
    const std::string before = Get();
    EXPECT_EQ(test::ErrorOf([&] { Store().Update("top", Profile()); }),
              "PRINTER_PROFILE: revision");
    EXPECT_EQ(Get(), before);
}

// A second process: "update <file> <queue> <rounds>" prints each stored revision.
class Worker {
  public:
    // Starts the worker program with its standard output on a pipe that out_ reads. The object
    // owns the process and the read end. If the constructor throws, the destructor does not run,
    // so the error path has to close the pipe itself.
    explicit Worker(std::vector<std::string> args) {
        int fds[2];
        // The flag keeps both ends out of the spawned programs. The copy that dup2 puts on
        // descriptor 1 does not carry it and so outlives the exec.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        // By convention the first argument is the program itself, and posix_spawn below takes the
        // path from there.
        args.insert(args.begin(), DADUZ_PRINT_WORKER);
        std::vector<char*> argv;
        // By reference, because argv keeps pointers into these strings: `args` must not change or
        // go away before the spawn.
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        // The argument list has to end with a null pointer, as posix_spawn gets no count.
        argv.push_back(nullptr);
        // Returns the error number itself, not -1 with errno set, so it is compared with 0.
        const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        // The parent's copy of the write end is closed next. While it stayed open, Lines() would
        // never see the end of the output, even after the worker was gone.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (rc != 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot start the worker");
        }
        out_ = ::fdopen(fds[0], "r");
    }
    // Sends the signal and does not wait. pid_ stays set, so Wait() still has to collect the
    // process.
    void Kill() { ::kill(pid_, SIGKILL); }
    ~Worker() {
        // pid_ is -1 once Wait() has run, and this check matters: kill with -1 would signal every
        // process the user may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::fclose(out_);
    }
    // Reads to the end of the output, so it returns when the worker has ended. A last line without
    // its line break is dropped: "5\n6\n7" gives 5 and 6, so a report cut short by a kill does not
    // count as made.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        std::string line;
        // An int, so that EOF stays distinct from a byte of value 0xFF.
        int c;
        while ((c = std::fgetc(out_)) != EOF) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += char(c);
            }
        }
        return lines;
    }
    // Gives the exit code, or -1 when a signal ended the worker. Meant to be called once, as it
    // forgets the process. After a lot of output Lines() has to come first: a worker stuck on a
    // full pipe would not exit.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

// Two processes update one queue 150 times each, at once: no update is lost and no revision
// is handed out twice, and another queue's profile that a third writer keeps setting stays.
TEST_F(PrinterSettingsStoreTest, TwoProcessesNeitherLoseAnUpdateNorShareARevision) {
    Store().Save({{"XP-420B", Profile(1)}}, std::nullopt);
    const int rounds = 150;
    Worker a({"update", file_.string(), "XP-420B", std::to_string(rounds)});
    Worker b({"update", file_.string(), "XP-420B", std::to_string(rounds)});
    Worker c({"update", file_.string(), "other", std::to_string(rounds)});
    // Shared by both writers of the queue, so a revision given to one and then to the other is
    // caught, not just a repeat within one.
    std::set<std::string> seen;
    // The workers are read one after the other. The rest do not stall meanwhile: 150 lines of at
    // most four bytes are 600 bytes, well within a pipe's buffer.
    for (Worker* w : {&a, &b}) {
        const auto lines = w->Lines();
        EXPECT_EQ(lines.size(), size_t(rounds));
        for (const auto& line : lines) {
            EXPECT_TRUE(seen.insert(line).second) << "revision " << line << " twice";
        }
        EXPECT_EQ(w->Wait(), 0);
    }
    // These revisions stay out of `seen`: the other queue counts for itself and passes through the
    // same numbers.
    EXPECT_EQ(c.Lines().size(), size_t(rounds));
    EXPECT_EQ(c.Wait(), 0);
    const PrinterSettings read = Store().Read();
    // Each of the 300 updates raises the revision by one from 1, so it ends at 301; a lost update
    // would leave it lower.
    EXPECT_EQ(read.Find("XP-420B")->Revision, 1 + 2 * rounds);
    // Here the first of the 150 updates creates the entry and keeps the given revision 1, and the
    // other 149 raise it to 150.
    EXPECT_EQ(read.Find("other")->Revision, rounds);
    // Only the file and its lock file are left (no staging files).
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file_.parent_path())) {
        names.push_back(e.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"printer-settings.json", "printer-settings.json.lock"}));
}

// The user saves from the printers window over a damaged file: the file is kept beside
// under a new name each time and the new settings hold the saved profile; a sound file is
// updated as Update would.
TEST_F(PrinterSettingsStoreTest, ASaveOverDamagedSettingsKeepsTheDamagedFileBeside) {
    // The contents of the files set aside, sorted because neither their names nor the directory
    // order can be foretold. The size check expects 32 characters behind the prefix.
    const auto Damaged = [this] {
        std::vector<std::string> texts;
        for (const auto& e : fs::directory_iterator(file_.parent_path())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("printer-settings.json.damaged-")) {
                EXPECT_EQ(name.size(), std::string("printer-settings.json.damaged-").size() + 32) << name;
                // symlink_status looks at the link itself. A link set aside thus shows as "link"
                // and not as the content of its target.
                texts.push_back(fs::is_symlink(e.symlink_status()) ? "link" : ReadFile(e.path()));
            }
        }
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    // Blanks, one byte over the limit: here the size is the damage.
    const std::string big(PrinterSettingsStore::kMaxBytes + 1, ' ');
    const std::vector<std::string> damages = {"{\"version\":", "[]", "{\"version\":1,\"x\":2}", big};
    std::vector<std::string> kept;
    for (const std::string& damage : damages) {
        Put(damage);
        EXPECT_ANY_THROW(Store().Update("XP-420B", Profile()));
        EXPECT_EQ(Get(), damage);  // nothing touched until the user saves
        // Nothing of the damaged file is taken over, so the queue counts as new and keeps the
        // given revision 4.
        const DaduzPrinterProfile stored = Store().UpdateOverDamaged("XP-420B", Profile(4));
        EXPECT_EQ(stored.Revision, 4);
        const PrinterSettings read = Store().Read();
        EXPECT_EQ(read.Profiles.size(), 1u);
        EXPECT_EQ(read.Find("XP-420B")->Revision, 4);
        // One more file is expected each round, next to all earlier ones: setting a file aside
        // must not replace one that was set aside before.
        kept.push_back(damage);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(Damaged(), kept);
    }
    // A sound file keeps what it holds.
    Store().Save({{"other", Profile(2)}}, "other");
    Store().UpdateOverDamaged("XP-420B", Profile());
    EXPECT_EQ(Store().Read().Profiles.size(), 2u);
    EXPECT_EQ(Store().Read().DaduzPrinter, "other");
    Store().SetDaduzPrinterOverDamaged(std::nullopt);
    EXPECT_EQ(Store().Read().DaduzPrinter, std::nullopt);
    // Still four: the two saves over a sound file set nothing aside.
    EXPECT_EQ(Damaged().size(), damages.size());

    // A link in the file's place is moved aside as the link; its target stays as it was.
    const fs::path target = root_ / "elsewhere.json";
    std::ofstream(target) << "secret";
    fs::remove(file_);
    fs::create_symlink(target, file_);
    // rfind from position 0 is a test for the prefix, since the rest of the message is the path.
    EXPECT_EQ(ReadOutcome().rfind("SYMLINK_REFUSED", 0), 0u) << ReadOutcome();
    // The new settings start empty, so the default names a queue that has no profile, and this is
    // accepted.
    Store().SetDaduzPrinterOverDamaged("XP-420B");
    // symlink_status again, as a plain status would follow a link and report its target.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(file_)));
    EXPECT_EQ(Store().Read().DaduzPrinter, "XP-420B");
    EXPECT_EQ(ReadFile(target), "secret");
    const std::vector<std::string> after = Damaged();
    EXPECT_EQ(std::count(after.begin(), after.end(), "link"), 1);
}

// Two copies save over one damaged file at once: one of them sets it aside, and both
// profiles end up in the new settings.
TEST_F(PrinterSettingsStoreTest, TwoCopiesSavingOverDamagedSettingsKeepBothProfiles) {
    Put("{broken");
    Worker a({"replace", file_.string(), "first"});
    Worker b({"replace", file_.string(), "second"});
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    // The second writer has to find the first one's new settings and add to them; starting afresh
    // would lose a profile.
    const PrinterSettings read = Store().Read();
    EXPECT_NE(read.Find("first"), nullptr);
    EXPECT_NE(read.Find("second"), nullptr);
    // Exactly one file may be set aside. A second would mean that the later writer had moved the
    // good settings of the earlier one away.
    int damaged = 0;
    for (const auto& e : fs::directory_iterator(file_.parent_path())) {
        if (e.path().filename().string().starts_with("printer-settings.json.damaged-")) {
            ++damaged;
            EXPECT_EQ(ReadFile(e.path()), "{broken");
        }
    }
    EXPECT_EQ(damaged, 1);
}

// A writer killed at any point of a change leaves a file that reads, with every change it
// reported done, and never takes another queue's profile with it.
TEST_F(PrinterSettingsStoreTest, WriterKilledMidChangeLosesNothing) {
    // "other" and the default are bystanders: no worker names them, so each round has to find them
    // unchanged.
    Store().Save({{"XP-420B", Profile(1)}, {"other", Profile(5, 100)}}, "other");
    // The highest revision known to be stored; it is carried from round to round.
    int32_t done = 1;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // Far more rounds than fit in the time before the kill. The wait grows from 5 ms to 49 ms
        // over the twelve rounds, so the kill falls at different points of a change.
        Worker w({"update", file_.string(), "XP-420B", "100000"});
        ::usleep(useconds_t(5'000 + round * 4'000));
        w.Kill();
        // What the worker printed before its death is still in the pipe and can be read after the
        // kill.
        const auto lines = w.Lines();
        w.Wait();
        // A worker killed before its first report leaves no lines, and then the revision of the
        // round before still holds.
        if (!lines.empty()) {
            done = std::stoi(lines.back());
        }
        const PrinterSettings read = Store().Read();
        // The change under way when it was killed may have landed without being reported.
        const int32_t stored = read.Find("XP-420B")->Revision;
        // If the last report was 41, the file may hold 41, or 42 when the change was written but
        // not yet reported. Less would be a lost change.
        EXPECT_TRUE(stored == done || stored == done + 1) << stored << " after " << done;
        done = stored;
        EXPECT_EQ(*read.Find("other"), Profile(5, 100));
        EXPECT_EQ(read.DaduzPrinter, "other");
    }
    // Without this the test would also pass if each worker were killed before it changed anything.
    EXPECT_GT(done, 1) << "the writers got to change the file";
    // The next writer is not kept out by a lock its killed predecessor held.
    EXPECT_EQ(Store().Update("XP-420B", Profile()).Revision, done + 1);
}

}  // namespace
}  // namespace daduz
