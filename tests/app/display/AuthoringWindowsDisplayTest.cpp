// The authoring windows of the real program, used as a user does and checked on the screen
// and in the saved file: a guide added at 20 mm through the guide dialog, a fill typed into
// the colour popup's code field, a page chosen in the PDF page window, and a quit while that
// window still draws the pages of a long PDF.
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

// The label's paper on the screen and the zoom from its width.
struct Paper {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
    double PxPerMm = 0;
    int X(double mm) const { return int(std::lround(Left + mm * PxPerMm)); }
    int Y(double mm) const { return int(std::lround(Top + mm * PxPerMm)); }
    bool operator==(const Paper& o) const {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
};

// The fixture label is 60 × 40 mm and painted cream all over (245, 245, 230): no other part
// of the light window has that tint.
constexpr double kPaperWidthMM = 60;
bool Cream(QRgb c) { return qRed(c) > 225 && qGreen(c) > 225 && qRed(c) - qBlue(c) > 8 && qRed(c) - qBlue(c) < 25; }

std::string Rgb(QRgb c) { return Srgb(qRed(c), qGreen(c), qBlue(c)); }

class AuthoringWindowsDisplayTest : public ProgramDisplayTest {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        wm_ = WindowManager();
        ASSERT_TRUE(wm_) << "openbox did not start";
        ASSERT_TRUE(SessionBus());
    }

    std::string Copy(const std::string& from, const std::string& name) {
        const std::string path = temp_ + "/" + name;
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/" + from, path);
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // The whole screen, photographed as `name` in the test's folder.
    QImage Shot(const std::string& name) {
        const std::string shot = Output(name + ".png");
        if (!Tool({"import", "-window", "root", shot}))
            return {};
        return QImage(QString::fromStdString(shot)).convertToFormat(QImage::Format_RGB32);
    }
    static Paper PaperIn(const QImage& image) {
        Paper p;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (!Cream(row[x]))
                    continue;
                p.Left = p.Left < 0 ? x : std::min(p.Left, x);
                p.Right = std::max(p.Right, x);
                p.Top = p.Top < 0 ? y : p.Top;
                p.Bottom = y;
            }
        }
        p.PxPerMm = (p.Right - p.Left + 1) / kPaperWidthMM;
        return p;
    }
    // The paper once two photographs agree: the window may still be placed and the zoom
    // fitted after the first frame that shows it.
    Paper SettledPaper() {
        Paper seen, paper;
        int shots = 0;
        Until([&] {
            const Paper now = PaperIn(Shot("paper" + std::to_string(++shots)));
            const bool same = now.PxPerMm > 1 && now == seen;
            seen = now;
            if (same)
                paper = now;
            return same;
        });
        return paper;
    }



    // Control+S, then the saved document once the program says the save ended with a file
    // that differs from `before`. A PDF page may still be on its way in when the key is
    // pressed, and a save then is refused: pressed again until a minute is up.
    QJsonObject Save(Process& program, const std::string& label, const std::string& before) {
        const std::string said = "saved " + label + "\n";
        std::string now;
        QJsonObject read;
        const bool saved = Until([&] {
            const size_t ended = Count(program.Out(), said);
            if (!PressOn(program, "^Daduz Dorvane$", "ctrl+s"))
                return false;
            Until([&] { return Count(program.Out(), said) > ended; }, 3s);
            now = Read(label);
            read = QJsonDocument::fromJson(QByteArray::fromStdString(now)).object();
            return now != before && !read.isEmpty();
        });
        EXPECT_TRUE(saved) << "the file stayed as it was; the program said: " << program.Err();
        return read;
    }
    static size_t Count(const std::string& text, const std::string& line) {
        size_t n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }

    // The shapes label copied into the test's folder and opened in the program.
    Process& OpenShapes() {
        label_ = Copy("labels/shapes.qx", "shapes.qx");
        before_ = Read(label_);
        program_ = std::make_unique<Process>(Program(), std::vector<std::string>{label_},
                                             Output("program"));
        return *program_;
    }

    std::unique_ptr<Process> wm_;
    std::unique_ptr<Process> program_;
    std::string label_, before_;
};

TEST_F(AuthoringWindowsDisplayTest, ANewGuideAt20MmFromTheGuideDialogIsDrawnThereAndSaved) {
    Process& program = OpenShapes();
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    const Paper paper = SettledPaper();
    ASSERT_GT(paper.PxPerMm, 1) << "no cream paper on the screen";
    // 10 mm down at 20 mm across the paper is bare: no element and no guide there yet.
    const int x = paper.X(20), y = paper.Y(10);
    ASSERT_TRUE(Cream(Shot("no-guide").pixel(x, y))) << Rgb(Shot("no-guide").pixel(x, y));

    ASSERT_TRUE(Choose(program, "Новая направляющая")) << ScreenTexts(program);
    ASSERT_TRUE(WindowOf(program, "^Новая направляющая$")) << program.Err();
    // Its title, the two directions, the position field holding 0, the colour and the buttons.
    EXPECT_TRUE(Shows(program, "filler | Положение |")) << last_;
    for (const char* text : {"filler | Новая направляющая |", "push button | Вертикальная |",
                             "push button | Горизонтальная |", "push button | Цвет направляющих |",
                             "push button | Отмена |", "push button | Добавить |"})
        EXPECT_NE(last_.find(text), std::string::npos) << text << " not in\n" << last_;
    EXPECT_TRUE(std::regex_search(last_, std::regex("filler \\| Положение \\| \n[0-9]+ text \\|  \\| 0\n")))
        << last_;
    // The position has the focus, its text selected; the new guide is vertical.
    ASSERT_TRUE(TypeUntil(program, "^Новая направляющая$", "20",
                          [&] { return FieldHolds(program, "20"); }))
        << last_;
    ASSERT_TRUE(CloseByKey(program, "^Новая направляющая$", "Return")) << ScreenTexts(program);

    // The new guide is the selected one, drawn opaque in the guide colour (0.18, 0.48, 0.95)
    // within a pixel of where 20 mm falls; a few pixels beside it the paper shows.
    const QRgb want = qRgb(46, 122, 242);
    const auto same = [](QRgb a, QRgb b) { return (a & 0xFFFFFF) == (b & 0xFFFFFF); };
    QImage shot;
    int found = -1;
    ASSERT_TRUE(Until([&] {
        shot = Shot("guide");
        for (int dx = -1; dx <= 1 && found < 0; ++dx)
            if (same(shot.pixel(x + dx, y), want))
                found = x + dx;
        return found >= 0;
    }, 20s)) << "at " << x << "," << y << " (paper from " << paper.Left << ", " << paper.PxPerMm
             << " px/mm): " << Rgb(shot.pixel(x - 1, y)) << " " << Rgb(shot.pixel(x, y)) << " "
             << Rgb(shot.pixel(x + 1, y)) << ", want " << Rgb(want);
    EXPECT_TRUE(Cream(shot.pixel(found - 4, y))) << Rgb(shot.pixel(found - 4, y));
    EXPECT_TRUE(Cream(shot.pixel(found + 4, y))) << Rgb(shot.pixel(found + 4, y));

    const QJsonObject saved = Save(program, label_, before_);
    EXPECT_TRUE(saved["guidesVisible"].toBool());
    const QJsonArray guides = saved["guides"].toArray();
    ASSERT_EQ(guides.size(), 2) << QJsonDocument(guides).toJson().toStdString();
    // The label's own horizontal guide stays first; the new one follows.
    EXPECT_EQ(guides[0].toObject()["orientation"].toString(), "horizontal");
    const QJsonObject added = guides[1].toObject();
    EXPECT_EQ(added["orientation"].toString(), "vertical");
    EXPECT_NEAR(added["positionMM"].toDouble(), 20, 1e-9);
    EXPECT_EQ(added["id"].toString().size(), 36);
    EXPECT_NE(added["id"], guides[0].toObject()["id"]);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(AuthoringWindowsDisplayTest, AFillTypedIntoTheColourPopupsCodeFieldPaintsTheRectangle) {
    Process& program = OpenShapes();
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    const Paper paper = SettledPaper();
    ASSERT_GT(paper.PxPerMm, 1) << "no cream paper on the screen";
    // The middle of the red plate (30, 24, 24 × 10 mm), away from its handles and frame.
    const int x = paper.X(42), y = paper.Y(29);
    EXPECT_EQ(PixelOf("root", x, y, Srgb(230, 26, 26)), Srgb(230, 26, 26));

    // The plate chosen from its layer row opens the inspector's graphics section by itself (a
    // press on its header would fold it again); its fill colour button pressed, the code
    // field opened and the code typed in.
    ASSERT_TRUE(ClickOn(program, "push button", "Плашка")) << program.Err();
    ASSERT_TRUE(Until([&] {
        return ClickOn(program, "push button", "Цвет заливки") &&
               WindowOf(program, "^Цвет заливки$").has_value();
    })) << ScreenTexts(program);
    ASSERT_TRUE(ClickOn(program, "push button", "Код цвета")) << ScreenTexts(program);
    const auto code = WhereOf(program, "filler", "Код цвета", "text");
    ASSERT_TRUE(code) << "the code field did not open\n" << ScreenTexts(program);
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--sync", std::to_string(code->MidX()),
                      std::to_string(code->MidY()), "click", "1"}));
    ASSERT_TRUE(TypeUntil(program, "^Цвет заливки$", "2e7af2",
                          [&] { return FieldHolds(program, "2e7af2"); }))
        << last_;
    ASSERT_TRUE(ClickOn(program, "push button", "Готово")) << ScreenTexts(program);
    ASSERT_TRUE(Gone(program, "^Цвет заливки$")) << ScreenTexts(program);

    // Deselected, the plate shows the colour as it is.
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "Escape", [&] {
        return PixelOf("root", x, y, Srgb(46, 122, 242)) == Srgb(46, 122, 242);
    }));
    EXPECT_EQ(PixelOf("root", x, y, Srgb(46, 122, 242)), Srgb(46, 122, 242));

    const QJsonObject saved = Save(program, label_, before_);
    QJsonObject plate;
    for (const QJsonValue& e : saved["elements"].toArray())
        if (e.toObject()["name"].toString() == "Плашка")
            plate = e.toObject();
    const QJsonObject fill = plate["fill"].toObject();
    EXPECT_NEAR(fill["r"].toDouble() * 255, 46, 0.5) << QJsonDocument(fill).toJson().toStdString();
    EXPECT_NEAR(fill["g"].toDouble() * 255, 122, 0.5);
    EXPECT_NEAR(fill["b"].toDouble() * 255, 242, 0.5);
    EXPECT_NEAR(fill["a"].toDouble(), 1, 1e-9);
    EXPECT_TRUE(plate["fillEnabled"].toBool());
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(AuthoringWindowsDisplayTest, ThePdfPageWindowListsThePagesAndTheChosenPageIsInserted) {
    Process& program = OpenShapes();
    const std::string pdf = Copy("pdf/two-pages.pdf", "two-pages.pdf");
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    const size_t count =
        QJsonDocument::fromJson(QByteArray::fromStdString(before_)).object()["elements"].toArray().size();

    ASSERT_TRUE(ImportPicture(program, pdf)) << program.Err();
    const std::string window = "^Выберите страницу — two-pages\\.pdf$";
    ASSERT_TRUE(WindowOf(program, window)) << program.Err() << Windows();
    EXPECT_TRUE(Shows(program, "push button | Страница 2 |")) << last_;
    for (const char* text : {"push button | Страница 1 |", "push button | Импортировать |",
                             "push button | Отмена |"})
        EXPECT_NE(last_.find(text), std::string::npos) << text << " not in\n" << last_;
    EXPECT_EQ(last_.find("Страница 3"), std::string::npos) << last_;
    Shot("pdf-page");

    ASSERT_TRUE(ClickOn(program, "push button", "Страница 2")) << ScreenTexts(program);
    ASSERT_TRUE(ClickOn(program, "push button", "Импортировать")) << ScreenTexts(program);
    ASSERT_TRUE(Gone(program, window)) << ScreenTexts(program);

    const QJsonArray elements = Save(program, label_, before_)["elements"].toArray();
    ASSERT_EQ(elements.size(), qsizetype(count + 1)) << program.Err();
    const QJsonObject page = elements.last().toObject();
    EXPECT_EQ(page["name"].toString().toStdString(), "two-pages.pdf · 2");
    EXPECT_EQ(page["kind"].toString(), "image");
    EXPECT_EQ(page["imageMime"].toString(), "image/png");
    // Page 2 is the 300 × 200 pt blank page, not the A4 portrait of page 1.
    EXPECT_GT(page["widthMM"].toDouble(), page["heightMM"].toDouble())
        << QJsonDocument(page).toJson(QJsonDocument::Compact).toStdString().substr(0, 300);
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(AuthoringWindowsDisplayTest, QuittingWhileALongPdfsPagesAreDrawnEndsAtOnceAndQuietly) {
    Process& program = OpenShapes();
    const std::string pdf = Copy("pdf/pages-256.pdf", "pages-256.pdf");
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    const std::string noise = program.Err();

    ASSERT_TRUE(ImportPicture(program, pdf)) << program.Err();
    const std::string window = "^Выберите страницу — pages-256\\.pdf$";
    ASSERT_TRUE(WindowOf(program, window)) << program.Err() << Windows();
    // "Завершить Daduz Dorvane" as the page window opens, while its rows are still drawn.
    ASSERT_TRUE(Choose(program, "Завершить Daduz Dorvane\tAlt+F4"));
    // Timed from the start of the script that chose it, not from ones the bus turned away.
    const auto pressed = attempt_;
    const std::optional<int> code = program.Wait(30s);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
    std::printf("the quit took %.2f s\n", took);
    ASSERT_TRUE(code.has_value()) << "still running after 30 s:\n" << Windows();
    EXPECT_EQ(*code, 0) << program.Err();
    // Meant to end within 2 s; a loaded machine is given five times that.
    EXPECT_LT(took, 10) << program.Err();
    EXPECT_EQ(program.Err(), noise);
    EXPECT_EQ(Read(label_), before_);
}

}  // namespace
}  // namespace daduz::testing
