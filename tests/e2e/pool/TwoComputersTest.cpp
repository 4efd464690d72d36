// Two computers of one workspace print from one pool: each profile (its own HOME, identity
// and fingerprint) runs the code tool from a program folder whose Resources point at the
// stand-in service, printing 250 labels at the same time to its own capture queue of a
// private cupsd with no local codes. zxing-cpp reads all 500 labels back: 500 distinct
// codes, exactly the pool's printed history, each side's 250 its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "app/net/WorkspaceServer.h"
#include "codes/CodeVault.h"
#include "codes/HonestCodeStore.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/runs/PrinterSettingsStore.h"

extern char** environ;

namespace daduz {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGtin = "04600000000008";

fs::path TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "daduz-two-computers-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    return fs::canonical(pattern);
}

// Runs a program with this process's environment and HOME and XDG_DATA_HOME of `home`;
// its exit code, its output (standard output and error) in `out`.
int RunAs(const std::vector<std::string>& args, const fs::path& home, std::string& out) {
    std::vector<std::string> env = {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string()};
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_DATA_HOME=")) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The whole picture of every label of a TSPL stream, read by zxing-cpp; "" for a label
// that did not read.
std::vector<std::string> LabelCodes(const std::string& stream) {
    std::vector<std::string> codes;
    size_t at = 0;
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
        const auto grey = test::GreyOfPbm(test::Pbm(picture), 16, w, h);
        const auto found = test::Decode(grey, w, 0, 0, w, h, ZXing::BarcodeFormat::DataMatrix);
        codes.push_back(found.size() == 1 ? found[0] : "");
    }
    return codes;
}

class TwoComputersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = TempFolder();
        // The tool as the program ships it, with Resources of its own.
        const fs::path program = root_ / "program";
        fs::create_directories(program);
        fs::create_hard_link(DADUZ_CODES_TOOL, program / "daduz-codes");
        fs::create_hard_link(fs::canonical(DADUZ_BUILD_DIR "/libpralozint.so.1"), program / "libpralozint.so.1");
        std::string ignored;
        ASSERT_EQ(test::RunTool({"/bin/cp", "-al", DADUZ_BUILD_DIR "/Resources", program.string()}), 0);
        fs::remove(program / "Resources/maker-server.json");  // never a write through the link
        fs::copy_file(server_.CaPem(), program / "Resources/test-ca.pem");
        std::ofstream(program / "Resources/maker-server.json")
            << R"({"api":")" << server_.Api() << R"(","updates":"","updateKey":"","domain":"","trust":"test-ca.pem"})";
        tool_ = (program / "daduz-codes").string();
    }
    void TearDown() override {
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path Home(char computer) const { return root_ / (std::string("home-") + computer); }
    // This process reads the profile of one computer.
    void Use(char computer) const {
        ::setenv("HOME", Home(computer).c_str(), 1);
        ::setenv("XDG_DATA_HOME", (Home(computer) / "data").c_str(), 1);
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
    }
    std::string Tool(char computer, const std::vector<std::string>& args, int expected = 0) {
        std::vector<std::string> all{tool_};
        all.insert(all.end(), args.begin(), args.end());
        std::string out;
        EXPECT_EQ(RunAs(all, Home(computer), out), expected) << out;
        return out;
    }
    // A computer with its identity and its label printer on queue `queue`.
    void Computer(char computer, const std::string& queue) {
        Use(computer);
        DaduzPrinterProfile profile;
        profile.Id = "Label 30x30";
        profile.Language = PrinterLanguage::Tspl;
        profile.Dpi = 203;
        profile.DaduzWidthMm = 30;
        profile.DaduzHeightMm = 30;
        profile.Media = MediaSensing::Continuous;
        profile.SpeedIps = 12;
        PrinterSettingsStore::InProfile().Save({{queue, profile}}, queue);
        Tool(computer, {"pool", "identity", server_.IdentityFile(computer)});
    }
    // How many codes of the computer's store are printed.
    size_t PrintedHere(char computer) const {
        Use(computer);
        const HonestCodeStore store;
        size_t printed = 0;
        for (const auto& product : store.Read(false)->Products) {
            for (const auto& e : product.Entries()) printed += !e.Removed && e.State == HonestCodeState::Printed;
        }
        return printed;
    }

    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd";
        cupsd_->AddQueue("LabelA", cupsd_->CaptureUri(), ppd);
        cupsd_->AddQueue("LabelB", cupsd_->CaptureUri(), ppd);
    }
    static void TearDownTestSuite() { delete cupsd_; }

    static test::PrivateCupsd* cupsd_;
    test::WorkspaceServer server_;
    fs::path root_;
    std::string tool_;
};

test::PrivateCupsd* TwoComputersTest::cupsd_ = nullptr;

TEST_F(TwoComputersTest, FiveHundredLabelsFromOnePoolEachCodeOnce) {
    Computer('a', "LabelA");
    Computer('b', "LabelB");
    // The first computer loads the codes and gives them to the pool.
    std::string codes;
    ASSERT_EQ(test::RunTool({"/usr/bin/python3", DADUZ_TEST_DATA "/codes/make_codes.py", "--gtin", kGtin, "500"}, &codes), 0);
    std::ofstream(root_ / "codes.txt") << codes;
    Tool('a', {"import", (root_ / "codes.txt").string()});
    EXPECT_NE(Tool('a', {"pool", "sync"}).find("пул включён"), std::string::npos);
    EXPECT_EQ(JsonReader::Parse(server_.Test("/test/pool")).Find("free")->ToInt64(), 500);

    // Both print at once, neither with a code of its own.
    const std::string label = DADUZ_TEST_DATA "/labels/honest-sign.qx";
    std::string outA, outB;
    std::thread a([&] { outA = Tool('a', {"print-label", label, "--queue", "LabelA", "--count", "250"}); });
    std::thread b([&] { outB = Tool('b', {"print-label", label, "--queue", "LabelB", "--count", "250"}); });
    a.join();
    b.join();
    EXPECT_NE(outA.find("передано принтеру: 250 из 250, марок 250"), std::string::npos) << outA;
    EXPECT_NE(outB.find("передано принтеру: 250 из 250, марок 250"), std::string::npos) << outB;

    std::vector<std::string> read;
    for (const auto& entry : fs::directory_iterator(cupsd_->CaptureFolder())) {
        if (entry.path().extension() != ".bin") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& code : LabelCodes(stream)) read.push_back(code);
    }
    ASSERT_EQ(read.size(), 500u);
    const std::set<std::string> distinct(read.begin(), read.end());
    EXPECT_EQ(distinct.size(), 500u) << "no code printed twice";
    EXPECT_FALSE(distinct.contains("")) << "every label read";

    // Exactly the pool's printed history.
    const JsonValue pool = JsonReader::Parse(server_.Test("/test/codes"));
    std::map<std::string, std::string> keyOf;  // text -> digest
    std::set<std::string> printedThere;
    for (const JsonValue& code : pool.Items()) {
        keyOf[ValueRules::S(code, "c")] = ValueRules::S(code, "k");
        if (ValueRules::S(code, "state") == "printed") printedThere.insert(ValueRules::S(code, "c"));
    }
    EXPECT_EQ(printedThere, distinct);
    std::set<std::string> history;
    for (const char computer : {'a', 'b'}) {
        const std::string out = Tool(computer, {"pool", "printed"});
        EXPECT_NE(out.find("напечатано в пуле: 500, этой станцией: 250"), std::string::npos) << out;
        size_t own = 0;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" " + std::string(kGtin) + " ") == 22) {
                history.insert(line.substr(0, 22));
                own += line.find("эта станция") != std::string::npos;
            }
        }
        EXPECT_EQ(own, 250u);
        EXPECT_EQ(PrintedHere(computer), 250u) << "each store shows its own 250 printed";
    }
    std::set<std::string> readKeys;
    for (const std::string& code : distinct) readKeys.insert(keyOf[code]);
    EXPECT_EQ(history, readKeys);
}

}  // namespace
}  // namespace daduz
