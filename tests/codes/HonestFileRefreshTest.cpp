#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "codes/CodePdfFixtures.h"
#include "codes/CodeStoreFixture.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "codes/HonestPdfCodes.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

const std::string Inn = "1234567894";

class HonestFileRefreshTest : public testing::CodeStoreTest {
  protected:
    // Pages of labels: each inner list the codes of one page, -1 for the cover picture,
    // an empty list for a blank page.
    std::string Pdf(const std::string& name, const std::vector<std::vector<int>>& pages) {
        const std::string path = (Root() / name).string();
        testing::PdfMaker pdf(path);
        for (size_t p = 0; p < pages.size(); ++p) {
            int i = 0;
            for (int code : pages[p]) {
                if (code < 0) {
                    pdf.Cover();
                } else {
                    pdf.Label(folder_, testing::Code(code), 40 + (i % 3) * 180, 40 + (i / 3) * 150);
                }
                ++i;
            }
            if (p + 1 < pages.size()) {
                pdf.NextPage();
            }
        }
        pdf.Close();
        return path;
    }

    // Loads a PDF as the code-loading window does: read, then imported with its page map.
    std::string LoadPdf(const std::string& path) {
        const auto contents = HonestPdfCodes::Read(Paths::Selection::Make(path, false)).get();
        HonestFile file = HonestFiles::Source(fs::path(path).filename().string(), Inn, path);
        file.Pages = HonestFiles::Pages(contents.Pages.begin(), contents.Pages.end());
        file.PageCount = contents.PageCount;
        Store().Import(file.Name, contents.Lines, file);
        for (const HonestFile& f : Store().AllFiles()) {
            if (f.Source == path) {
                return f.Id;
            }
        }
        throw std::runtime_error("the file was not recorded");
    }

    template <typename F>
    void ExpectRefused(F&& action, const std::string& message) {
        const std::string before = StoreHash();
        try {
            action();
            ADD_FAILURE() << "not refused: " << message;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(StoreHash(), before) << message;
    }

    testing::FixtureFolder folder_;
};

TEST_F(HonestFileRefreshTest, APdfWithWholePagesTakenOutReloads) {
    const std::string id = LoadPdf(Pdf("codes.pdf", {{1, 2, 3}, {4}, {-1}, {5, 6}, {-1}}));
    // The same PDF without pages 2 and 3: code 4 goes, the rest stay.
    const std::string fewer = Pdf("fewer.pdf", {{1, 2, 3}, {5, 6}, {-1}});
    const HonestFiles::Refreshed result = HonestFiles::RefreshFrom(id, fewer, Store());
    // Nothing new; code 4 of the taken-out page is removed from the store.
    EXPECT_EQ(result, (HonestFiles::Refreshed{0, 1, 0}));
    EXPECT_EQ(Store().FreeCodes("04600000000008", false).size(), 5u);
    for (const HonestFile& f : Store().AllFiles()) {
        if (f.Id == id) {
            EXPECT_EQ(f.Source, fewer);
            EXPECT_EQ(f.PageCount, 3);
            EXPECT_EQ(f.Total(), 5u);
        }
    }
}

TEST_F(HonestFileRefreshTest, ACodeMissingOnARemainingPageNamesItsPage) {
    const std::string id = LoadPdf(Pdf("codes.pdf", {{1, 2, 3}, {4}, {-1}, {5, 6}, {-1}}));
    // Code 6 of page 4 no longer reads, no page is gone.
    const std::string lost = Pdf("lost.pdf", {{1, 2, 3}, {4}, {-1}, {5}, {-1}});
    ExpectRefused([&] { HonestFiles::RefreshFrom(id, lost, Store()); },
                  "Не прочитана страница PDF 4");
}

TEST_F(HonestFileRefreshTest, RefusalsLeaveTheStoreAsItWas) {
    const std::string id = LoadPdf(Pdf("codes.pdf", {{1, 2}, {3}}));
    const std::string text = (Root() / "codes.txt").string();
    WriteText(text, "  \n\t\n\n");
    ExpectRefused([&] { HonestFiles::RefreshFrom(id, text, Store()); },
                  "Файл «codes.pdf» не обновлён: в нём нет кодов.");
    ExpectRefused([&] { HonestFiles::RefreshFrom("0123456789abcdef0123456789abcdef", text, Store()); },
                  "Файл кодов не найден в списке");
    WriteText(text, testing::Code(1) + "\n" + testing::Code(2) + "\n");
    WriteText(Store().LegacyFilesPath(), "{not json");
    ExpectRefused([&] { HonestFiles::RefreshFrom(id, text, Store()); },
                  "Список файлов кодов не читается; коды не тронуты");
}

// The path kept in the record is read as a file the user chose: a link, a FIFO or a
// folder in its place is refused before anything is read.
TEST_F(HonestFileRefreshTest, ASourceThatChangedIntoSomethingElseIsRefused) {
    const std::string text = (Root() / "codes.txt").string();
    WriteText(text, testing::Code(1) + "\n");
    HonestFile file = HonestFiles::Source("codes.txt", Inn, text);
    Store().Import("codes.txt", {testing::Code(1)}, file);
    const std::string id = Store().AllFiles().back().Id;
    const std::string real = (Root() / "real.txt").string();
    WriteText(real, testing::Code(7) + "\n");
    fs::remove(text);
    fs::create_symlink(real, text);
    const std::string before = StoreHash();
    EXPECT_ANY_THROW(HonestFiles::RefreshFrom(id, text, Store()));
    fs::remove(text);
    ASSERT_EQ(::mkfifo(text.c_str(), 0600), 0);
    EXPECT_ANY_THROW(HonestFiles::RefreshFrom(id, text, Store()));
    fs::remove(text);
    fs::create_directory(text);
    EXPECT_ANY_THROW(HonestFiles::RefreshFrom(id, text, Store()));
    // A text file that became something that is not a PDF under a ".pdf" name.
    const std::string pdf = (Root() / "codes.pdf").string();
    WriteText(pdf, testing::Code(1) + "\n");
    ExpectRefused([&] { HonestFiles::RefreshFrom(id, pdf, Store()); }, "Файл не является PDF.");
    EXPECT_EQ(StoreHash(), before);
}

TEST_F(HonestFileRefreshTest, OrdersAndTheEarlierEntryAreNotRefreshed) {
    HonestFile order = HonestFiles::Source("Заказ", Inn, "");
    order.Order = "order-1";
    Store().Import("Заказ", {testing::Code(1)}, order);
    std::string id;
    for (const HonestFile& f : Store().AllFiles()) {
        id = f.Id;
    }
    const std::string before = StoreHash();
    EXPECT_EQ(HonestFiles::Refresh(id, "", {testing::Code(2)}, Store()), HonestFiles::Refreshed{});
    EXPECT_EQ(StoreHash(), before);
}

// A refresh here and print runs in another copy take the two locks in the same order, so
// neither waits for the other for ever.
TEST_F(HonestFileRefreshTest, ARefreshAndAPrintRunInTwoProcessesNeverDeadlock) {
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i) {
        lines.push_back(testing::Code(i));
    }
    const std::string text = (Root() / "codes.txt").string();
    std::string all;
    for (const auto& l : lines) {
        all += l + "\n";
    }
    WriteText(text, all);
    Store().Import("codes.txt", lines, HonestFiles::Source("codes.txt", Inn, text));
    const std::string id = Store().AllFiles().back().Id;
    testing::Child printer({"codes-reserve", "p", "04600000000008"});
    testing::Child refresher({"codes-refresh", id, text});
    auto done = std::async(std::launch::async, [&] {
        for (int round = 0; round < 15; ++round) {
            HonestFiles::RefreshFrom(id, text, Store());
        }
    });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the refreshes did not finish within 30 s";
    done.get();
    EXPECT_EQ(refresher.ReadLine(), "refreshed");
}

}  // namespace
}  // namespace daduz
