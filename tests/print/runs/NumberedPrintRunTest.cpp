// Label printer runs of the code tool with marking codes and a counter, against a private
// cupsd (a capture queue and a queue on a TCP listener on 127.0.0.1): every label's
// DataMatrix read back by zxing-cpp in order, each code once, the same codes the store
// shows printed; a run killed between its jobs is settled at the next start by the attempt
// it recorded, and no code ever reaches the printer twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "codes/CodeVault.h"
#include "codes/FieldCounterStore.h"
#include "codes/FileDigest.h"
#include "codes/HonestCodeStore.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "print/LoopbackListener.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/runs/PrinterSettingsStore.h"
#include "render/SceneBuildSupport.h"

extern char** environ;

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kGtin = "04600000000008";

// A 45 × 16 mm tape at 300 dpi, as quick as a thermal printer goes.
DaduzPrinterProfile Tape() {
    DaduzPrinterProfile p;
    p.Id = "Tape 45x16";
    p.Language = PrinterLanguage::Tspl;
    p.Dpi = 300;
    p.DaduzWidthMm = 45;
    p.DaduzHeightMm = 16;
    p.Media = MediaSensing::Continuous;
    p.SpeedIps = 12;
    return p;
}

// The DataMatrix of every label picture of a TSPL stream, in order; "" for a label whose
// symbol did not read.
std::vector<std::string> LabelCodes(const std::string& stream) {
    std::vector<std::string> codes;
    size_t at = 0;
    const int dots = int(std::lround(17 * 300 / 25.4));  // the symbol's side and 2 mm round it
    while ((at = stream.find("\r\nBITMAP ", at)) != std::string::npos) {
        at += 9;
        test::Number(stream, at);
        test::Number(stream, at);
        const int bytesPerRow = test::Number(stream, at);
        const int height = test::Number(stream, at);
        test::Number(stream, at);
        const test::Picture picture = test::FromRows(
            reinterpret_cast<const uint8_t*>(stream.data()) + at, bytesPerRow, height, false);
        at += size_t(bytesPerRow) * height;
        int w = 0, h = 0;
        const int margin = 16;
        const auto grey = test::GreyOfPbm(test::Pbm(picture), margin, w, h);
        const auto found = test::Decode(grey, w, 0, 0, std::min(dots + 2 * margin, w),
                                        std::min(dots + 2 * margin, h),
                                        ZXing::BarcodeFormat::DataMatrix);
        codes.push_back(found.size() == 1 ? found[0] : "");
    }
    return codes;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The codes of a reprint record in label order.
std::vector<std::string> RecordCodes(const ReprintJob& job) {
    std::vector<std::string> codes;
    for (const ReprintDaduz& label : job.Labels) {
        for (const auto& [id, code] : label.Codes) {
            codes.push_back(code);
        }
    }
    return codes;
}

class NumberedPrintRunTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        listener_ = new test::LoopbackListener();
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd";
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(), ppd);
        cupsd_->AddQueue("Tape", listener_->Uri(), ppd);
    }
    static void TearDownTestSuite() {
        delete listener_;
        delete cupsd_;
    }
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "daduz-numbered-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();  // the tool seals this profile's store with its own key
        PrinterSettingsStore::InProfile().Save({{"Label", Tape()}, {"Tape", Tape()}}, "Label");
        label_ = std::string(DADUZ_TEST_DATA) + "/labels/honest-counter.qx";
        const JsonValue document = test::ReadLabel("labels/honest-counter.qx");
        counter_ = ValueRules::S(document.Find("variables")->Items()[0], "id");
    }
    void TearDown() override {
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    std::string Tool(const std::vector<std::string>& args, int expected = 0) {
        std::vector<std::string> all{DADUZ_CODES_TOOL};
        all.insert(all.end(), args.begin(), args.end());
        std::string out;
        EXPECT_EQ(test::RunTool(all, &out), expected) << out;
        return out;
    }
    void Import(int count) {
        std::string codes;
        ASSERT_EQ(test::RunTool({"/usr/bin/python3", std::string(DADUZ_TEST_DATA) +
                                                         "/codes/make_codes.py",
                                 "--gtin", kGtin, std::to_string(count)},
                                &codes),
                  0);
        std::ofstream(root_ / "codes.txt") << codes;
        Tool({"import", (root_ / "codes.txt").string()});
    }
    HonestProduct Product() const {
        for (const HonestProduct& p : HonestCodeStore().Products()) {
            if (p.Gtin == kGtin) {
                return p;
            }
        }
        return {};
    }
    // The one print under way in the store, if any.
    static std::optional<ReprintJob> Pending() {
        const HonestCodeStore store;
        return store.WithLock([&]() -> std::optional<ReprintJob> {
            const auto data = store.Read(false);
            if (data->PendingPrints.size() != 1) {
                return std::nullopt;
            }
            return data->PendingPrints[0];
        });
    }
    std::set<std::string> Captures() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(cupsd_->CaptureFolder())) {
            if (e.path().extension() == ".bin") {
                names.insert(e.path().filename().string());
            }
        }
        return names;
    }
    static std::string StoreDigest() {
        return FileDigest::Sha256(HonestCodeStore().Path(), size_t{1} << 30).value_or("");
    }

    static test::PrivateCupsd* cupsd_;
    static test::LoopbackListener* listener_;
    fs::path root_;
    std::string label_;
    std::string counter_;
};

test::PrivateCupsd* NumberedPrintRunTest::cupsd_ = nullptr;
test::LoopbackListener* NumberedPrintRunTest::listener_ = nullptr;

TEST_F(NumberedPrintRunTest, ARunPrintsEveryCodeOnceAndAKilledRunIsSettledByItsAttempt) {
    Import(2'000);

    // 1,201 labels on the capture queue: jobs of 500, 500 and 201, each job's attempt in
    // the store by the time its bytes reach the printer.
    std::string out;
    std::thread run([&] {
        out = Tool({"print-label", label_, "--queue", "Label", "--count", "1201"});
    });
    std::vector<int32_t> attempts;
    std::set<std::string> seen;
    const auto deadline = std::chrono::steady_clock::now() + 300s;
    while (seen.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        const std::set<std::string> now = Captures();
        if (now.size() > seen.size()) {
            const auto pending = Pending();
            attempts.push_back(pending && pending->Attempted ? *pending->Attempted : -1);
            seen = now;
        }
        std::this_thread::sleep_for(20ms);
    }
    run.join();
    EXPECT_EQ(out, "передано принтеру: 1201 из 1201, марок 1201\n");
    ASSERT_EQ(seen.size(), 3u);
    // The last job's attempt may already be settled when its bytes are seen.
    ASSERT_GE(attempts.size(), 2u);
    EXPECT_EQ(attempts[0], 500);
    EXPECT_EQ(attempts[1], 1000);

    std::vector<std::string> printed;
    std::vector<size_t> sizes;
    std::vector<std::string> jobs(seen.begin(), seen.end());
    std::sort(jobs.begin(), jobs.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;  // job-9 before job-10
    });
    for (const std::string& job : jobs) {
        const std::vector<std::string> codes = LabelCodes(ReadAll(cupsd_->CaptureFolder() + "/" + job));
        sizes.push_back(codes.size());
        printed.insert(printed.end(), codes.begin(), codes.end());
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{500, 500, 201}));
    ASSERT_EQ(printed.size(), 1'201u);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), ""), 0) << "every label reads";
    EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()).size(), 1'201u);

    // The reprint record holds every label with the code it printed, in order.
    std::vector<ReprintJob> records = HonestCodeStore().Reprints();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Total, 1'201);
    EXPECT_EQ(records[0].Labels.size(), 1'201u);
    EXPECT_EQ(RecordCodes(records[0]), printed);
    EXPECT_EQ(records[0].Labels.back().Numbers.at(counter_), 1'201);
    HonestProduct product = Product();
    EXPECT_EQ(product.Printed, 1'201);
    EXPECT_EQ(product.Free, 799);
    EXPECT_EQ(product.Reserved, 0);
    EXPECT_FALSE(Pending());
    EXPECT_EQ(FieldCounterStore::Default().Read().at(counter_), 1'202);

    // A second run of 799 on the TCP queue, killed once its first job has arrived, while
    // it waits to send the second.
    const std::string tool = DADUZ_CODES_TOOL;
    std::vector<std::string> args{tool, "print-label", label_, "--queue", "Tape", "--count", "799"};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    const auto first = listener_->Next(300s);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(first);
    const std::vector<std::string> reached = LabelCodes(first->Bytes);
    ASSERT_EQ(reached.size(), 500u);
    const auto left = Pending();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->Attempted, 500);
    EXPECT_EQ(Product().Reserved, 799);

    // The next start settles it: labels up to the attempt printed, the rest free.
    EXPECT_EQ(Tool({"recover"}),
              "неясных экспортов засчитано: 0, ошибок: 0, кодов прерванной печати: 799\n");
    product = Product();
    EXPECT_EQ(product.Printed, 1'701);
    EXPECT_EQ(product.Free, 299);
    EXPECT_EQ(product.Reserved, 0);
    records = HonestCodeStore().Reprints();
    ASSERT_EQ(records.size(), 2u);
    const auto killed = std::find_if(records.begin(), records.end(),
                                     [](const ReprintJob& r) { return r.Total == 799; });
    ASSERT_NE(killed, records.end());
    EXPECT_EQ(RecordCodes(*killed), reached);
    std::set<std::string> all(printed.begin(), printed.end());
    all.insert(reached.begin(), reached.end());
    EXPECT_EQ(all.size(), 1'701u) << "no code reached the printer twice";
    EXPECT_FALSE(listener_->Next(0ms)) << "nothing after the kill";

    // A run the store cannot cover is refused before anything is reserved or sent.
    const std::string before = StoreDigest();
    const std::string refused = Tool({"print-label", label_, "--queue", "Label", "--count", "300"}, 1);
    EXPECT_NE(refused.find("Нужно 300 кодов, есть 299"), std::string::npos) << refused;
    EXPECT_EQ(StoreDigest(), before);
    EXPECT_EQ(Captures().size(), 3u);
}

// What the tool refuses before it numbers anything: a queue without a label printer set up
// for the label's size, a queue the print system does not have, a count out of range, a
// reservation of no code.
TEST_F(NumberedPrintRunTest, RefusesARunItCannotPrint) {
    Import(3);
    const std::string before = StoreDigest();
    PrinterSettingsStore::InProfile().Save({{"Label", test::Example()}}, "Label");
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    const Case cases[] = {
        {{"print-label", label_, "--queue", "Label", "--count", "1"},
         "Принтер этикеток «Label» не настроен для этикетки 45 × 16 мм"},
        {{"print-label", label_, "--queue", "Gone", "--count", "1"},
         "Принтер этикеток «Gone» не настроен для этикетки 45 × 16 мм"},
        {{"print-label", label_, "--queue", "Label", "--count", "0"},
         "Число этикеток должно быть от 1 до 10000"},
        {{"print-label", label_, "--queue", "Label", "--count", "2x"}, "Неверное число: 2x"},
        {{"reserve", "--gtin", kGtin, "--count", "0"},
         "Число кодов для резерва должно быть от 1 до 10000000"},
    };
    for (const Case& c : cases) {
        const std::string out = Tool(c.Args, 1);
        EXPECT_NE(out.find(c.Message), std::string::npos) << out;
    }
    EXPECT_EQ(StoreDigest(), before);
    EXPECT_EQ(Product().Free, 3);
}

}  // namespace
}  // namespace daduz
