// Printing again from the real program over a private CUPS scheduler: labels with marking
// codes printed by the command-line tool, then the marking-codes window's "Повторная
// печать": a label found by its serial, a range chosen with a click and a Shift-click and
// printed again on the label printer and through Qt's print dialog; the labels and the
// PDF's pages read back as the same codes and no free code is spent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/SheetCaptures.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kWindow = "^Повторная печать$";

class ReprintDisplayTest : public ProgramDisplayTest {
  protected:
    std::string Codes(const std::vector<std::string>& args) {
        std::vector<std::string> all{std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes"};
        all.insert(all.end(), args.begin(), args.end());
        return Tool(all).value_or("");
    }
    // A click with Shift held: the label list's range.
    bool ShiftClickOn(const Process& program, const std::string& role, const std::string& name) {
        const auto box = WhereOf(program, role, name);
        return box && Tool({"xdotool", "mousemove", "--sync", std::to_string(box->MidX()),
                            std::to_string(box->MidY()), "keydown", "shift", "click", "1",
                            "keyup", "shift"});
    }
};

TEST_F(ReprintDisplayTest, ARangeFoundAndChosenPrintsAgainAsTheSameCodes) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    const std::string capture =
        cupsd.AddCaptureQueue("Label", std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
    // The system print dialog prints on the default queue, a raw one keeping the PDF.
    const std::string sheets = cupsd.CaptureFolder() + "/Sheets";
    fs::create_directories(sheets);
    ::chmod(sheets.c_str(), 01777);
    cupsd.AddQueue("Sheets", cupsd.CaptureUri() + "/Sheets");
    cupsd.Tool({"/usr/sbin/lpadmin", "-d", "Sheets"});
    // The label printer takes the 30 × 30 marking-code label.
    const std::string profile = root_ + "/runtime/profile";
    fs::create_directories(profile);
    const std::string settings = Tool({"jq", ".printers.Label.daduzWidthMM = 30 | .printers.Label.daduzHeightMM = 30",
                                       std::string(DADUZ_TEST_DATA) + "/print/settings-label-58x40.json"})
                                     .value_or("");
    ASSERT_FALSE(settings.empty());
    std::ofstream(profile + "/printer-settings.json", std::ios::binary) << settings;
    const std::string label = temp_ + "/honest-sign.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/honest-sign.qx", label);
    const std::optional<std::string> made =
        Tool({"/usr/bin/python3", std::string(DADUZ_TEST_DATA) + "/codes/make_codes.py", "--gtin",
              "04600000000008", "--seed", "7", "12"});
    ASSERT_TRUE(made);
    std::ofstream(temp_ + "/codes.txt", std::ios::binary) << *made;
    ASSERT_TRUE(Tool({std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes", "import", temp_ + "/codes.txt"}));

    // The coded run: ten labels, ten codes printed.
    const std::string printed = Codes({"print-label", label, "--queue", "Label", "--count", "10"});
    const auto first = test::JobsInOrder(capture, 1, 60s);
    ASSERT_EQ(first.size(), 1u) << printed;
    const std::vector<std::string> codes = test::TsplLabelTexts(first[0].first, ZXing::BarcodeFormat::DataMatrix);
    ASSERT_EQ(codes.size(), 10u);
    for (const std::string& code : codes) ASSERT_GE(code.size(), 31u) << code;
    const std::string before = Codes({"products"});
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(SessionBus());
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();
    ASSERT_TRUE(OpenByMenu(program, "Down", "^Коды маркировки$", "Коды маркировки")) << program.Err();
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Повторная печать") && !Named(program, kWindow).empty();
    }, 30s)) << ScreenTexts(program);
    ASSERT_TRUE(WindowOf(program, kWindow)) << program.Err();

    // The serial of label 4 finds it alone; cleared, the whole job is listed again.
    const std::string serial = codes[3].substr(18, 13);
    ASSERT_TRUE(Shows(program, "Выбрано 0 из 10")) << last_;
    const auto search = WhereOf(program, "filler", "Поиск", "text");
    ASSERT_TRUE(search) << ScreenTexts(program);
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(search->MidX()),
                      std::to_string(search->MidY()), "click", "1"}));
    ASSERT_TRUE(TypeUntil(program, kWindow, serial, [&] {
        return !ShowsNow(program, "Этикетка 5 ") && ShowsNow(program, "Этикетка 4 " + serial);
    })) << last_;
    ASSERT_TRUE(PressUntil(program, kWindow, "ctrl+a", [&] {
        return PressOn(program, kWindow, "BackSpace") && Until([&] { return ShowsNow(program, "Этикетка 5 "); }, 5s);
    })) << last_;

    // Label 3, then Shift+5: three labels chosen.
    ASSERT_TRUE(ClickOn(program, "any", "Этикетка 3 *")) << ScreenTexts(program);
    ASSERT_TRUE(Shows(program, "Выбрано 1 из 10")) << last_;
    ASSERT_TRUE(ShiftClickOn(program, "any", "Этикетка 5 *")) << ScreenTexts(program);
    ASSERT_TRUE(Shows(program, "Выбрано 3 из 10")) << last_;
    ASSERT_TRUE(ClickOn(program, "push button", "Напечатать")) << ScreenTexts(program);

    const auto both = test::JobsInOrder(capture, 2, 60s);
    ASSERT_EQ(both.size(), 2u) << program.Err();
    EXPECT_EQ(test::TsplLabelTexts(both[1].first, ZXing::BarcodeFormat::DataMatrix),
              (std::vector<std::string>{codes[2], codes[3], codes[4]}));
    EXPECT_FALSE(test::JobsInOrder(capture, 3, 2s).size() == 3) << "printed once";
    EXPECT_EQ(Codes({"products"}), before);

    // The same labels through "Системное окно печати": Qt's "Печать" dialog, Return, and the
    // default queue holds a PDF whose pages carry the same codes.
    // The printer list opens with nothing highlighted; the dialog's choice is its second item.
    // Popups are untitled, so named after the program: one more window of that name.
    const auto untitled = [&] {
        const auto shown = Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(program.Pid()),
                                 "--name", "^Daduz Dorvane$"});
        return shown ? std::count(shown->begin(), shown->end(), '\n') : 0;
    };
    const auto closed = untitled();
    ASSERT_TRUE(Until([&] {
        if (untitled() <= closed && !ClickOn(program, "push button", "Label")) return false;
        if (!Until([&] { return untitled() > closed; }, 5s)) return false;
        Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
        return Until([&] { return ShowsNow(program, "Системное окно печати"); }, 5s);
    }, 60s)) << ScreenTexts(program);
    ASSERT_TRUE(Shows(program, "Выбрано 3 из 10")) << last_;
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Напечатать") && !Named(program, "^Печать$").empty();
    }, 30s)) << ScreenTexts(program);
    ASSERT_TRUE(CloseByKey(program, "^Печать$", "Return")) << program.Err();
    const auto pdfs = test::JobsInOrder(sheets, 1, 60s);
    ASSERT_EQ(pdfs.size(), 1u) << program.Err();
    const std::string pdf = Output("reprint.pdf");
    std::ofstream(pdf, std::ios::binary) << pdfs[0].first;
    ASSERT_EQ(test::PdfPageCount(pdfs[0].first, pdf), 3);
    ASSERT_TRUE(Tool({"pdftoppm", "-r", "300", "-mono", pdf, Output("page")}));
    std::vector<std::string> pages;
    for (int page = 1; page <= 3; ++page) {
        const std::string pbm = test::FileText(Output("page") + "-" + std::to_string(page) + ".pbm");
        int width = 0;
        int height = 0;
        const std::vector<uint8_t> grey = test::GreyOfPbm(pbm, 8, width, height);
        for (const std::string& text : test::Decode(grey, width, 0, 0, width, height, ZXing::BarcodeFormat::DataMatrix))
            pages.push_back(text);
    }
    EXPECT_EQ(pages, (std::vector<std::string>{codes[2], codes[3], codes[4]}));
    EXPECT_EQ(Codes({"products"}), before);

    if (!Named(program, kWindow).empty()) ASSERT_TRUE(CloseByKey(program, kWindow, "Escape"));
    ASSERT_TRUE(CloseByKey(program, "^Коды маркировки$", "alt+F4"));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
