// A print job an interruption left behind, offered by the real program once its home window
// has opened, and resumed on a private CUPS scheduler.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/display/ProgramDisplay.h"
#include "print/PrivateCupsd.h"
#include "print/SheetCaptures.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class PrintJobOfferDisplayTest : public ProgramDisplayTest {};

TEST_F(PrintJobOfferDisplayTest, AStoppedJobIsOfferedAfterTheHomeWindowAndReturnResumesIt) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    const std::string capture =
        cupsd.AddCaptureQueue("Label", std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
    const std::string profile = root_ + "/runtime/profile";
    const std::string jobs = profile + "/print-jobs";
    fs::create_directories(jobs);
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/print/settings-label-58x40.json",
                  profile + "/printer-settings.json", fs::copy_options::overwrite_existing);
    const std::string data = std::string(DADUZ_TEST_DATA);
    const auto made = Tool({"sh", "-c",
                            "python3 '" + data + "/print/make_job.py' --label '" + data +
                                "/sample-label.qx' --queue Label --total 100 --sent 40 "
                                "--reserved --id a1 > '" + jobs + "/job-a1.json'"});
    ASSERT_TRUE(made);
    ASSERT_TRUE(SessionBus());

    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Незаконченная печать$")) << program.Err();
    std::string texts;
    ASSERT_TRUE(Until(
        [&] {
            texts = ScreenTexts(program);
            return texts.find("отправлено принтеру 40 из 100") != std::string::npos;
        },
        30s))
        << texts;
    // The standard dialog shows the first sentence as its heading.
    EXPECT_NE(texts.find("| Задание «Без названия» от 28.12.2025 10:00: отправлено принтеру 40 "
                         "из 100 |"),
              std::string::npos)
        << texts;
    EXPECT_NE(texts.find("| Осталось отпечатать 60. |"), std::string::npos) << texts;
    // "Продолжить" is the default: Return resumes at label 41.
    ASSERT_TRUE(CloseByKey(program, "^Незаконченная печать$", "Return")) << program.Err();
    const auto printed = test::JobsInOrder(capture, 1, 60s);
    ASSERT_EQ(printed.size(), 1u);
    const std::string& tspl = printed[0].first;
    size_t labels = 0;
    for (size_t at = 0; (at = tspl.find("\nPRINT", at)) != std::string::npos; ++at) ++labels;
    EXPECT_EQ(labels, 60u);
    std::string state;
    ASSERT_TRUE(Until(
        [&] {
            const auto read = Tool({"jq", "-r", ".state", jobs + "/job-a1.json"});
            state = read ? Trim(*read) : "";
            return state == "done";
        },
        30s))
        << state;

    // The home window stands over the editor: closed first, so the main window ends the run.
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
