/*
 * Runs Diagnostics::Lines on folders under the fixture's root_ and compares the six text lines it
 * returns. Setup carries the shaper, two folder paths and a callback whose text, or exception,
 * ends up in the last line. After the run Leftovers walks root_, so a check that does not remove
 * its files fails the test even when its line is right.
 */
#include "authoring/Diagnostics.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

class DiagnosticsTest : public test::EditorFixture {
  protected:
    // What the checks may leave: nothing named "diagnostic-" or ".diagnostic-".
    int Leftovers() const {
        int found = 0;
        // The whole path is matched, so a file inside a folder named "diagnostic-..." counts as
        // well as the folder itself.
        for (const auto& entry : fs::recursive_directory_iterator(root_))
            if (entry.path().string().find("diagnostic-") != std::string::npos) {
                ++found;
                ADD_FAILURE() << "left behind: " << entry.path();
            }
        return found;
    }
};

TEST_F(DiagnosticsTest, EveryCheckPassesTwiceAndLeavesNothingBehind) {
    Diagnostics::Setup setup{&test::Shaper(), root_, root_ + "/runtime/profile/templates",
                             [] { return std::string("⚠ Принтер не выбран"); }};
    // The second run would meet whatever the first one failed to remove.
    for (int run = 0; run < 2; ++run) {
        const std::vector<std::string> lines = Diagnostics::Lines(setup);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "✓ Сохранение и открытие", "✓ Генерация Code 128", "✓ Генерация QR",
                             "✓ Экспорт PDF", "✓ Папка шаблонов доступна", "⚠ Принтер не выбран"}));
    }
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(DiagnosticsTest, AFailingCheckBecomesItsLineAndStillCleansUp) {
    // The templates folder is a link: refused, named in the line.
    const std::string real = root_ + "/elsewhere";
    fs::create_directories(real);
    const std::string link = root_ + "/templates-link";
    fs::create_directory_symlink(real, link);
    Diagnostics::Setup setup{&test::Shaper(), root_, link, [] -> std::string {
                                 throw std::runtime_error("нет CUPS");
                             }};
    const std::vector<std::string> lines = Diagnostics::Lines(setup);
    // Fatal on a mismatch, because the indexing below would read past a shorter list.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "✗ Папка шаблонов доступна — SYMLINK_REFUSED: " + link);
    EXPECT_EQ(lines[5], "✗ Выбранный принтер — нет CUPS");
    // The link's target is still empty, so nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(real));
    EXPECT_EQ(Leftovers(), 0);
}

}  // namespace
}  // namespace daduz
