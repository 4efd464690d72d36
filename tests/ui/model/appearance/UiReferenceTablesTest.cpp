/*
 * Exercises the loading of two JSON resources, the frozen reference values and the calibrated
 * colours, against the shipped files and against files written to a scratch folder. Two paths
 * matter: Check is strict and refuses duplicates, bad keys and bad channels with a message naming
 * the resource, while Read builds the tables leniently and leaves a missing calibrated colour to
 * fail in Cal. Damaged cases can start from Calibrated, which writes a complete table, so that one
 * altered member is the sole reason for a refusal.
 */
#include "ui/model/appearance/UiReferenceTables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "AppearanceFixtures.h"
#include "core/base/Errors.h"
#include "core/base/ProgramFolder.h"
#include "ui/model/appearance/DesignTokens.h"

using namespace daduz;
using daduz::testing::ScratchFolder;

namespace {

// The shipped calibrated table with one member's text replaced (or removed, for an empty
// replacement), or with extra text before the closing brace.
std::string Calibrated(const std::string& key = {}, const std::string& channels = {},
                       const std::string& extra = {}) {
    std::string out = "{";
    bool first = true;
    // Taking the names from kCalibratedKeys keeps the table complete when a key is added there. A
    // key argument that matches none of them changes nothing.
    for (auto k : UiReferenceTables::kCalibratedKeys) {
        std::string value = "[0.5, 0.5, 0.5, 1]";
        if (k == key) {
            // Empty channels drop the member. The skip happens before first is cleared, so
            // removing the leading key does not leave a stray comma at the start.
            if (channels.empty()) {
                continue;
            }
            value = channels;
        }
        out += (first ? "\n  \"" : ",\n  \"") + std::string(k) + "\": " + value;
        first = false;
    }
    // Extra text follows the last member directly, so added members have to bring their own
    // leading comma, as in the row with "spare".
    return out + extra + "\n}\n";
}

std::string Failure(const std::filesystem::path& folder) {
    try {
        UiReferenceTables::Check(folder);
    } catch (const InvalidDataError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(UiReferenceTables, ShippedResourcesPassTheStartUpCheck) {
    EXPECT_NO_THROW(UiReferenceTables::Check());
    const UiReferenceTables& tables = UiReferenceTables::Process();
    EXPECT_FALSE(tables.HasFrozenValues());
    // Each calibrated colour is one the Dark remap snaps onto a design token.
    for (auto key : UiReferenceTables::kCalibratedKeys) {
        SCOPED_TRACE(std::string(key));
        const RgbaArray& colour = tables.Cal(key);
        // Must stop the test here if the size is wrong, because at(3) below would throw.
        ASSERT_EQ(colour->size(), 4u);
        EXPECT_EQ(colour->at(3), 1);
        // Remap hands back a colour it does not know unchanged, so an equal result means the
        // calibrated value and the remap table have drifted apart.
        const RgbaArray snapped = DesignTokens::Remap("Dark", "backing", colour);
        EXPECT_FALSE(snapped == colour) << "not in the Dark remap table";
    }
    // Handed on as the same array.
    EXPECT_TRUE(tables.Cal("accent") == tables.Cal("accent"));
}

TEST(UiReferenceTables, StartUpCheckRefusesDamagedResources) {
    const std::string kRef = "Не удалось загрузить ресурс оформления resolved-reference.json: ";
    const std::string kCal = "Не удалось загрузить ресурс оформления calibrated-sRGB.json: ";
    // Display agrees with the channels: 0.5 times 255 is 127.5, rounded to 128, which is 80 in
    // hexadecimal, giving #0080FF.
    const std::string kFrozen =
        R"({"Rgba":[0,0.5,1,1],"Number":null,"Text":null,"Flag":null,"Display":"#0080FF / α 1"})";
    struct Case {
        const char* name;
        std::string reference;
        std::string calibrated;
        // Holds the start of the message, not necessarily the whole, because some messages go on
        // with bracketed detail that the rows leave out.
        std::string error;  // empty: accepted
    } cases[] = {
        {"shipped shape", "{}", Calibrated(), ""},
        {"a byte-order mark", "\xEF\xBB\xBF{}", Calibrated(), ""},
        {"other calibrated members", "{}", Calibrated({}, {}, R"(, "spare": [1, 2])"), ""},
        {"a five-part key", R"({"Light|editor.root|backing|normal|color":)" + kFrozen + "}",
         Calibrated(), ""},
        {"a missing key", "{}", Calibrated("accent"), kCal + "нет цвета «accent»."},
        {"three channels", "{}", Calibrated("text", "[1, 1, 1]"),
         kCal + "цвет «text» должен иметь четыре канала от 0 до 1."},
        {"five channels", "{}", Calibrated("text", "[1, 1, 1, 1, 1]"),
         kCal + "цвет «text» должен иметь четыре канала от 0 до 1."},
        {"channel 1.02", "{}", Calibrated("row", "[1.02, 0, 0, 1]"),
         kCal + "цвет «row» должен иметь четыре канала от 0 до 1."},
        {"channel -0.1", "{}", Calibrated("row", "[0, -0.1, 0, 1]"),
         kCal + "цвет «row» должен иметь четыре канала от 0 до 1."},
        {"a text channel", "{}", Calibrated("row", R"([0, "0", 0, 1])"),
         kCal + "ожидаются массивы чисел (JSON value is not a number)."},
        {"duplicate calibrated keys", "{}", Calibrated({}, {}, R"(, "accent": [0, 0, 0, 1])"),
         kCal + "поле «accent» повторяется."},
        {"a duplicate inside a frozen value",
         R"({"Light|a.b|backing|normal|color":{"Rgba":[0,0,0,1],"Rgba":[1,1,1,1]}})", Calibrated(),
         kRef + "поле «Rgba» повторяется."},
        {"duplicate reference keys",
         R"({"Light|a.b|border|normal|visible":{"Flag":true},)"
         R"("Light|a.b|border|normal|visible":{"Flag":false}})",
         Calibrated(), kRef + "поле «Light|a.b|border|normal|visible» повторяется."},
        {"a four-part key", R"({"Light|a.b|backing|normal":{"Flag":true}})", Calibrated(),
         kRef + "ключ «Light|a.b|backing|normal» должен состоять из пяти частей через «|», "
                "первая — Light, Dark или Gray."},
        {"a six-part key", R"({"Light|a.b|backing|normal|color|x":{"Flag":true}})", Calibrated(),
         kRef + "ключ «Light|a.b|backing|normal|color|x» должен состоять из пяти частей через "
                "«|», первая — Light, Dark или Gray."},
        {"a theme in lower case", R"({"dark|a.b|border|normal|visible":{"Flag":true}})",
         Calibrated(),
         kRef + "ключ «dark|a.b|border|normal|visible» должен состоять из пяти частей через "
                "«|», первая — Light, Dark или Gray."},
        {"a value of two kinds", R"({"Gray|a.b|font|normal|family":{"Text":"Inter","Flag":true}})",
         Calibrated(),
         kRef + "значение «Gray|a.b|font|normal|family»: Некорректное значение оформления."},
        {"a frozen colour out of range",
         R"({"Dark|a.b|backing|normal|color":{"Rgba":[0,0,1.02,1]}})", Calibrated(),
         kRef + "значение «Dark|a.b|backing|normal|color»: Каналы RGBA: 0–1."},
        {"a reference array", "[]", Calibrated(), kRef + "ожидается объект JSON."},
        {"null", "null", Calibrated(), kRef + "ожидается объект JSON."},
        {"not JSON", "{", Calibrated(), kRef + "это не JSON ("},
        {"a calibrated text value", "{}", R"({"accent":"red"})",
         kCal + "ожидаются массивы чисел (JSON value is not an array)."},
        {"a reference value of the wrong shape", R"({"Light|a|b|c|d":{"Number":"1"}})",
         Calibrated(), kRef + "значения не того вида ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per row keeps one row's damaged files from reaching the next.
        ScratchFolder folder;
        folder.Write("resolved-reference.json", c.reference);
        folder.Write("calibrated-sRGB.json", c.calibrated);
        const std::string error = Failure(folder.Path());
        if (c.error.empty()) {
            EXPECT_EQ(error, "(accepted)");
        } else {
            // Cuts the message to the length of the expected prefix; a shorter message is left
            // whole and simply does not match. The full text is streamed for the report.
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        }
    }
}

TEST(UiReferenceTables, MissingOrStrangeFilesAreRefusedWithTheirName) {
    const std::string kCal = "Не удалось загрузить ресурс оформления calibrated-sRGB.json: ";
    {
        ScratchFolder folder;
        folder.Write("resolved-reference.json", "{}");
        EXPECT_EQ(Failure(folder.Path()).substr(0, kCal.size()), kCal);
        // Read is lenient about content but still refuses a file that is absent.
        EXPECT_THROW(UiReferenceTables::Read(folder.Path()), InvalidDataError);
    }
    {
        // A folder, then a FIFO, where the file belongs: refused at once, never waited on.
        ScratchFolder folder;
        folder.Write("resolved-reference.json", "{}");
        std::filesystem::create_directory(folder.Path() / "calibrated-sRGB.json");
        EXPECT_EQ(Failure(folder.Path()).substr(0, kCal.size()), kCal);
        // The path has to be free again, since mkfifo fails if something already exists there.
        std::filesystem::remove(folder.Path() / "calibrated-sRGB.json");
        // Opening a FIFO for reading normally blocks until a writer appears, and none does here,
        // so a loader that simply opened the file would hang the test.
        ASSERT_EQ(::mkfifo((folder.Path() / "calibrated-sRGB.json").c_str(), 0600), 0);
        EXPECT_EQ(Failure(folder.Path()).substr(0, kCal.size()), kCal);
    }
    {
        // Past the cap: refused without being parsed.
        ScratchFolder folder;
        folder.Write("resolved-reference.json", "{}");
        // The padding alone is as long as the limit, so the table around it pushes the file over.
        // Spaces are valid JSON there, which leaves size as the sole ground for refusal.
        folder.Write("calibrated-sRGB.json",
                     Calibrated({}, {}, std::string(UiReferenceTables::kByteLimit, ' ')));
        EXPECT_EQ(Failure(folder.Path()), kCal + "файл больше 4 МиБ.");
    }
}

// The set-up itself reads as the serializer contexts do: a later duplicate wins, and a
// calibrated key only fails when a rule reads it.
TEST(UiReferenceTables, SetUpIsLenientAndLookUpsNameTheMissingKey) {
    ScratchFolder folder;
    folder.Write("resolved-reference.json", R"({"Light|a.b|border|normal|visible":{"Flag":true},)"
                                            R"("Light|a.b|border|normal|visible":{"Flag":false}})");
    // Check would have two grounds to refuse this table, the repeated "text" and the absence of
    // the other calibrated keys; Read takes it.
    folder.Write("calibrated-sRGB.json", R"({"text":[1,1,1,1],"text":[0,0,0,1]})");
    const UiReferenceTables tables = UiReferenceTables::Read(folder.Path());
    // ASSERT, as the next line dereferences the pointer.
    ASSERT_NE(tables.Frozen("Light|a.b|border|normal|visible"), nullptr);
    EXPECT_EQ(tables.Frozen("Light|a.b|border|normal|visible")->Flag(), false);
    // Lookups are exact: the theme in lower case finds nothing and gives null instead of throwing,
    // unlike Cal.
    EXPECT_EQ(tables.Frozen("light|a.b|border|normal|visible"), nullptr);
    EXPECT_EQ(*tables.Cal("text"), (DoubleArray{0, 0, 0, 1}));
    try {
        tables.Cal("accent");
        ADD_FAILURE() << "no failure";
    } catch (const std::out_of_range& e) {
        // The quotes are part of the search, so the message has to name the key and not merely
        // contain the word.
        EXPECT_NE(std::string(e.what()).find("\"accent\""), std::string::npos) << e.what();
    }
}

}  // namespace
