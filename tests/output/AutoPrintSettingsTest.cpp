// The watched folder's settings file: read as all defaults on any fault, written with its
// four members in order, and the problem the settings block names first.
#include "output/AutoPrintSettings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "output/ExportFixture.h"

namespace daduz::testing {
namespace {

// Reading and writing share the single path that File() builds under the fixture's root_, so bytes
// planted with Put are the same file that Read opens and Write replaces.
class AutoPrintSettingsTest : public ExportTest {
  protected:
    std::string File() const { return root_ + "/" + AutoPrintSettings::kFile; }
    void Put(const std::string& bytes) { std::ofstream(File(), std::ios::binary | std::ios::trunc) << bytes; }
};

TEST_F(AutoPrintSettingsTest, AnyFaultReadsAsAllDefaults) {
    const AutoPrintSettings full{true, "/srv/in", "/srv/t.qx", "Label"};
    // The text before the blanks is 15 bytes and the closing brace is one, so 15 + 65,520 + 1
    // gives 65,536 bytes: valid JSON that is refused for its size alone, one byte past the longest
    // file still read.
    const std::string padded = "{\"enabled\":true" + std::string(65'536 - 16, ' ') + "}";
    // Order and unknown members do not matter, and a missing member is merely empty. One member of
    // the wrong type discards the whole file, though: a numeric folder also loses the valid
    // "enabled" beside it.
    const struct {
        std::string bytes;
        AutoPrintSettings read;
    } cases[] = {
        {R"({"enabled":true,"folder":"/srv/in","daduz":"/srv/t.qx","printer":"Label"})", full},
        {R"({"printer":"Label","daduz":"/srv/t.qx","folder":"/srv/in","enabled":true,"other":1})", full},
        {R"({"enabled":"true","folder":"/srv/in","daduz":"/srv/t.qx","printer":"Label"})", {}},
        {R"({"enabled":true,"folder":7})", {}},
        {R"({"enabled":true,"folder":"/srv/in","daduz":"/srv/t.qx"})", {true, "/srv/in", "/srv/t.qx", ""}},
        {R"({"enabled":null,"folder":null})", {}},
        {R"([true])", {}},
        {R"({"enabled":true)", {}},
        {"", {}},
        {padded, {}},
    };
    for (const auto& c : cases) {
        Put(c.bytes);
        EXPECT_EQ(AutoPrintSettings::Read(), c.read) << c.bytes.substr(0, 60);
    }
    // 65,535 bytes are still read.
    Put("{\"enabled\":true" + std::string(65'535 - 16, ' ') + "}");
    EXPECT_TRUE(AutoPrintSettings::Read().Enabled);

    // A link in the file's place is not followed.
    const std::string elsewhere = temp_ + "/elsewhere.json";
    // The link's target holds valid settings that are switched on, so reading defaults below can
    // only mean that the link was refused.
    std::ofstream(elsewhere) << R"({"enabled":true,"folder":"/srv/in"})";
    fs::remove(File());
    fs::create_symlink(elsewhere, File());
    EXPECT_EQ(AutoPrintSettings::Read(), AutoPrintSettings{});
    fs::remove(File());
    EXPECT_EQ(AutoPrintSettings::Read(), AutoPrintSettings{});
}

TEST_F(AutoPrintSettingsTest, WrittenCompactInTheirOrderAndReadBack) {
    const AutoPrintSettings settings{true, "/srv/папка", "/srv/t.qx", "Label"};
    AutoPrintSettings::Write(settings);
    // jq keeps the members in the order the file has them, so this one string checks order as well
    // as content. The last newline is jq's own.
    EXPECT_EQ(Sh("jq -c . " + Q(File())), "{\"enabled\":true,\"folder\":\"/srv/папка\",\"daduz\":\"/srv/t.qx\",\"printer\":\"Label\"}\n");
    EXPECT_EQ(AutoPrintSettings::Read(), settings);
}

TEST_F(AutoPrintSettingsTest, TheFirstProblemIsNamed) {
    // Each row fills in one thing more than the row before, which fixes the order of the checks:
    // folder, label chosen, label file present, printer. Whether the file exists is passed in, so
    // nothing has to be on disk, and a switched-off block has no problem even when empty.
    const struct {
        AutoPrintSettings settings;
        bool exists;
        const char* problem;
    } cases[] = {
        {{false, "", "", ""}, false, ""},
        {{true, "", "", ""}, false, "Выберите папку."},
        {{true, "/in", "", ""}, false, "Выберите этикетку."},
        {{true, "/in", "/t.qx", ""}, false, "Файл этикетки не найден. Выберите этикетку заново."},
        {{true, "/in", "/t.qx", ""}, true, "Выберите принтер этикеток."},
        {{true, "/in", "/t.qx", "Label"}, true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AutoPrintSettings::Problem(c.settings, c.exists), c.problem) << c.problem;
}

}  // namespace
}  // namespace daduz::testing
