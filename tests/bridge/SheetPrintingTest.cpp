#include <cairo-pdf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SheetPrinting.h"
#include "bridge/EnvScope.h"
#include "labelpexton.h"
#include "print/PrivateCupsd.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using labelpexton::CupsSession;
using labelpexton::SheetPrinting;

constexpr double kMm = 72.0 / 25.4;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A PDF of the given page sizes (points) drawn by cairo, a producer of its own.
void MakePdf(const fs::path& path, const std::vector<std::pair<double, double>>& pages) {
    cairo_surface_t* surface =
        cairo_pdf_surface_create(path.c_str(), pages[0].first, pages[0].second);
    cairo_t* cr = cairo_create(surface);
    for (const auto& [w, h] : pages) {
        cairo_pdf_surface_set_size(surface, w, h);
        cairo_rectangle(cr, 10, 10, w / 2, h / 2);
        cairo_fill(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

class SheetPrintingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* q : {"Cap", "Second", "Third", "Refusing"}) {
            const std::string folder = cupsd_.CaptureFolder() + "/" + q;
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 01777);
        }
        cupsd_.AddQueue("Cap", Uri("Cap"), {}, {"-D", "Офисный принтер"});
        cupsd_.AddQueue("Second", Uri("Second"), {}, {"-D", "Общий"});
        cupsd_.AddQueue("Third", Uri("Third"), {}, {"-D", "Общий"});
        cupsd_.AddQueue("Refusing", Uri("Refusing"));
        cupsd_.Tool({"/usr/sbin/cupsreject", "Refusing"});
        char pattern[] = "/tmp/daduz-sheet-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        ::chmod(dir_.c_str(), 0755);
        pdf_ = dir_ / "pages.pdf";
        MakePdf(pdf_, {{210 * kMm, 297 * kMm}, {58 * kMm, 40 * kMm}});
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string Uri(const std::string& queue) { return cupsd_.CaptureUri() + "/" + queue; }
    // The queue's captured jobs: (job id, bytes, backend options).
    struct Job {
        int Id;
        std::string Bytes, Options;
    };
    std::vector<Job> Jobs(const std::string& queue) {
        std::vector<Job> jobs;
        for (const auto& e : fs::directory_iterator(cupsd_.CaptureFolder() + "/" + queue)) {
            const std::string name = e.path().filename().string();
            if (name.size() > 8 && name.compare(0, 4, "job-") == 0 &&
                name.compare(name.size() - 4, 4, ".bin") == 0) {
                jobs.push_back({std::stoi(name.substr(4)), ReadFile(e.path()),
                                ReadFile(e.path().string() + ".options")});
            }
        }
        return jobs;
    }
    // Waits for the queue's job `id`.
    Job WaitFor(const std::string& queue, int id) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const Job& j : Jobs(queue)) {
                if (j.Id == id) {
                    return j;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "job " << id << " never reached " << queue;
        return {};
    }
    int32_t Print(const fs::path& pdf, const char* printer, const char* fallback,
                  const char* save = nullptr) {
        return labelpexton_print_silent(pdf.c_str(), printer, fallback, "Daduz Dorvane", save);
    }
    std::string DefaultPrinter() {
        const int32_t n = rodevuzorer_azuride_deduruv(nullptr, 0);
        EXPECT_GE(n, 1);
        std::string buf(static_cast<size_t>(n) + 1, '#');
        EXPECT_EQ(rodevuzorer_azuride_deduruv(buf.data(), n - 1), n);
        EXPECT_EQ(buf, std::string(buf.size(), '#'));  // one byte short: nothing written
        EXPECT_EQ(rodevuzorer_azuride_deduruv(buf.data(), n), n);
        EXPECT_EQ(buf[static_cast<size_t>(n) - 1], '\0');
        EXPECT_EQ(buf.back(), '#');
        return buf.substr(0, static_cast<size_t>(n) - 1);
    }

    test::PrivateCupsd cupsd_;
    fs::path dir_;
    fs::path pdf_;
};

TEST_F(SheetPrintingTest, OurPdfReachesTheQueueByteForByteWithItsFirstPagesMedia) {
    ASSERT_EQ(Print(pdf_, "Офисный принтер", "Cap"), 1);
    const Job job = WaitFor("Cap", 1);
    EXPECT_EQ(job.Bytes, ReadFile(pdf_));
    EXPECT_NE(job.Options.find("media=iso_a4_210x297mm"), std::string::npos) << job.Options;
    EXPECT_NE(job.Options.find("print-scaling=none"), std::string::npos) << job.Options;
    // A page of the paper that lies across it (the second) is turned onto it.
    EXPECT_EQ(job.Options.find("AutoRotate"), std::string::npos) << job.Options;

    // A label-sized first page goes as a custom size, whatever the later pages are, and no
    // page is turned.
    const fs::path label = dir_ / "label.pdf";
    MakePdf(label, {{58 * kMm, 40 * kMm}, {210 * kMm, 297 * kMm}});
    ASSERT_EQ(Print(label, "Офисный принтер", "Cap"), 1);
    const Job custom = WaitFor("Cap", 2);
    EXPECT_NE(custom.Options.find("media=custom_58x40mm_58x40mm"), std::string::npos) << custom.Options;
    EXPECT_NE(custom.Options.find("nopdfAutoRotate"), std::string::npos) << custom.Options;

    // A landscape sheet asks for its paper, which an office printer of A4 only has: as a
    // size of its own the scheduler cut a third of it away.
    const fs::path across = dir_ / "across.pdf";
    MakePdf(across, {{297 * kMm, 210 * kMm}, {210 * kMm, 297 * kMm}});
    ASSERT_EQ(Print(across, "Офисный принтер", "Cap"), 1);
    const Job turned = WaitFor("Cap", 3);
    EXPECT_NE(turned.Options.find("media=iso_a4_210x297mm"), std::string::npos) << turned.Options;
    EXPECT_EQ(turned.Options.find("AutoRotate"), std::string::npos) << turned.Options;
}

TEST_F(SheetPrintingTest, PrintersAreFoundByDescriptionThenByQueue) {
    struct Case {
        const char* printer;
        const char* fallback;
        const char* queue;  // where the job goes; null: refused
    };
    const Case cases[] = {
        {"Офисный принтер", "Second", "Cap"},
        {"Second", "Cap", "Second"},             // no description of that name: the queue's
        {"Снят с продажи", "Second", "Second"},  // the first name matches nothing
        {"Общий", "Third", "Third"},             // two printers share the description
        {"Общий", "Общий", nullptr},
        {"Нет такого", "Тоже нет", nullptr},
        {"", "", nullptr},
        {"Refusing", "Cap", nullptr},  // found, and the scheduler will not take the job
    };
    int id = 0;
    for (const Case& c : cases) {
        const int32_t got = Print(pdf_, c.printer, c.fallback);
        EXPECT_EQ(got, c.queue ? 1 : 0) << c.printer << " / " << c.fallback;
        if (c.queue) {
            EXPECT_EQ(WaitFor(c.queue, ++id).Bytes, ReadFile(pdf_));
        }
    }
    // Nothing but those jobs was made.
    std::string listing;
    test::RunTool({"/usr/bin/lpstat", "-W", "all", "-o"}, &listing);
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), id) << listing;
}

TEST_F(SheetPrintingTest, WhatIsNoPdfOfOursIsRefusedAndNothingSent) {
    std::ofstream(dir_ / "text.pdf") << "Это не PDF";
    std::ofstream(dir_ / "empty.pdf");
    std::ofstream(dir_ / "no-pages.pdf")
        << "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
           "2 0 obj <</Type /Pages /Kids [] /Count 0>> endobj\n"
           "trailer <</Root 1 0 R>>\n%%EOF\n";
    ASSERT_EQ(::mkfifo((dir_ / "fifo.pdf").c_str(), 0600), 0);
    fs::create_symlink(pdf_, dir_ / "link.pdf");
    fs::create_directory(dir_ / "folder.pdf");
    {
        // Past the 64 MiB the program ever writes (sparse, so it costs no disk).
        std::ofstream big(dir_ / "big.pdf");
        big << "%PDF-1.4\n";
    }
    fs::resize_file(dir_ / "big.pdf", SheetPrinting::kMaxPdfBytes + 1);
    for (const char* name : {"text.pdf", "empty.pdf", "no-pages.pdf", "fifo.pdf", "link.pdf",
                             "folder.pdf", "big.pdf", "missing.pdf"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Print(dir_ / name, "Офисный принтер", "Cap"), 0) << name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << name;
    }
    // The first job the scheduler made is the good one.
    ASSERT_EQ(Print(pdf_, "Офисный принтер", "Cap"), 1);
    EXPECT_EQ(WaitFor("Cap", 1).Bytes, ReadFile(pdf_));
    EXPECT_EQ(Jobs("Cap").size(), 1u);
}

TEST_F(SheetPrintingTest, QueueNamesWithShellAndUriCharactersAreNamedAsTheyAre) {
    // Characters the scheduler allows in a name that mean something to a shell, a URI or an
    // HTTP request line (it takes "<" too, and then refuses every job, lp's included).
    const std::string queue = "a%25b;c&d$(id)`x`|*~!@=+,[]{}";
    const std::string folder = cupsd_.CaptureFolder() + "/Meta";
    fs::create_directories(folder);
    ::chmod(folder.c_str(), 01777);
    cupsd_.AddQueue(queue, Uri("Meta"));
    ASSERT_EQ(Print(pdf_, queue.c_str(), "Cap"), 1);
    EXPECT_EQ(WaitFor("Meta", 1).Bytes, ReadFile(pdf_));
    EXPECT_TRUE(Jobs("Cap").empty());  // not the fallback
}

TEST_F(SheetPrintingTest, PagesNoMediaCanNameAreRefusedAndNothingSent) {
    // poppler reads these boxes as they stand (1e307 pt, 3e9 pt, 1e-20 pt).
    const std::string big(308, '0');
    const std::pair<const char*, std::string> boxes[] = {
        {"huge.pdf", "0 0 1" + big.substr(0, 307) + " 842"},
        {"long.pdf", "0 0 3000000000 842"},
        {"tiny.pdf", "0 0 0.00000000000000000001 0.00000000000000000001"},
    };
    for (const auto& [name, box] : boxes) {
        std::ofstream(dir_ / name) << "%PDF-1.4\n1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                                      "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
                                      "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox ["
                                   << box << "]>> endobj\ntrailer <</Root 1 0 R>>\n%%EOF\n";
        EXPECT_EQ(Print(dir_ / name, "Офисный принтер", "Cap"), 0) << name;
    }
    ASSERT_EQ(Print(pdf_, "Офисный принтер", "Cap"), 1);
    EXPECT_EQ(WaitFor("Cap", 1).Bytes, ReadFile(pdf_));
    EXPECT_EQ(Jobs("Cap").size(), 1u);
}

TEST_F(SheetPrintingTest, ASavePathGetsACopyAndThePrinterNothing) {
    const fs::path copy = dir_ / "copy.pdf";
    ASSERT_EQ(Print(pdf_, "Офисный принтер", "Cap", copy.c_str()), 1);
    EXPECT_EQ(ReadFile(copy), ReadFile(pdf_));
    EXPECT_EQ(Print(pdf_, "Офисный принтер", "Cap", (dir_ / "missing" / "copy.pdf").c_str()), 0);
    EXPECT_EQ(Print(pdf_, "Нет такого", "Тоже нет", (dir_ / "copy2.pdf").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir_ / "copy2.pdf"));
    // No stray temporary file beside the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
    // An empty save path prints.
    ASSERT_EQ(Print(pdf_, "Офисный принтер", "Cap", ""), 1);
    EXPECT_EQ(WaitFor("Cap", 1).Bytes, ReadFile(pdf_));
}

TEST_F(SheetPrintingTest, TheDefaultPrinterByItsDescription) {
    EXPECT_EQ(DefaultPrinter(), "");  // none chosen yet
    cupsd_.Tool({"/usr/sbin/lpadmin", "-d", "Cap"});
    EXPECT_EQ(DefaultPrinter(), "Офисный принтер");
    cupsd_.Tool({"/usr/sbin/lpadmin", "-d", "Refusing"});
    EXPECT_EQ(DefaultPrinter(), "Refusing");  // no description: the queue name
    // The default printer goes away between the listing and the print.
    const std::string name = DefaultPrinter();
    cupsd_.Tool({"/usr/sbin/lpadmin", "-x", "Refusing"});
    EXPECT_EQ(Print(pdf_, name.c_str(), "Refusing"), 0);
    EXPECT_EQ(DefaultPrinter(), "");
}

TEST_F(SheetPrintingTest, AnUnreachableSchedulerGivesNoPrinterAndNoPrint) {
    test::EnvScope env;
    env.Set("CUPS_SERVER", (dir_ / "no-such.sock").c_str());
    EXPECT_EQ(DefaultPrinter(), "");
    EXPECT_EQ(Print(pdf_, "Офисный принтер", "Cap"), 0);
}

TEST(SheetPrintingMediaTest, StandardSizesByNameOthersByTheirSize) {
    struct Case {
        double wMm, hMm;
        const char* media;
    };
    const Case cases[] = {
        {210, 297, "iso_a4_210x297mm"},
        {210.3, 296.8, "iso_a4_210x297mm"},  // within the PWG tolerance
        {297, 420, "iso_a3_297x420mm"},
        {101.6, 152.4, "na_index-4x6_4x6in"},
        {58, 40, "custom_58x40mm_58x40mm"},
        {58.25, 40.5, "custom_58.25x40.5mm_58.25x40.5mm"},
        {297, 210, "iso_a4_210x297mm"},  // a sheet across its paper: that paper, turned
        {279.4, 215.9, "na_letter_8.5x11in"},
        // Labels across a paper size are labels of their own size, never turned.
        {105, 74, "custom_105x74mm_105x74mm"},
        {152.4, 101.6, "custom_152.4x101.6mm_152.4x101.6mm"},
        {40, 58, "custom_40x58mm_40x58mm"},
        {0.01, 21474836.47, "custom_0.01x21474836.47mm_0.01x21474836.47mm"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SheetPrinting::Media(c.wMm * kMm, c.hMm * kMm), c.media) << c.wMm;
    }
    // Sides PDF readers accept that no media can name: nothing to ask the printer for.
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::pair<double, double> none[] = {
        {1e307, 1e307}, {3e9, 1000}, {1000, 6.1e7}, {1e-20, 1e-20}, {0.01, 842},
        {595, 0},       {-595, 842}, {inf, 842},    {595, nan},
    };
    for (const auto& [w, h] : none) {
        EXPECT_EQ(SheetPrinting::Media(w, h), std::nullopt) << w << " x " << h;
    }
}

TEST(SheetPrintingFindTest, DescriptionsSharedByTwoPrintersNameNeither) {
    const std::vector<CupsSession::Destination> printers = {
        {"A", "Office", false}, {"B", "Office", false}, {"C", "", false}, {"Office", "D", false}};
    EXPECT_EQ(SheetPrinting::Find(printers, "Office"), "Office");
    EXPECT_EQ(SheetPrinting::Find(printers, "D"), "Office");
    EXPECT_EQ(SheetPrinting::Find(printers, "C"), "C");
    EXPECT_EQ(SheetPrinting::Find(printers, ""), std::nullopt);
    EXPECT_EQ(SheetPrinting::Find(printers, "c"), std::nullopt);
}

}  // namespace
}  // namespace daduz
