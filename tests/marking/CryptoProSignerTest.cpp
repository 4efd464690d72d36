#include "marking/CryptoProSigner.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "marking/MarkingTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing::SigningTools;

// Forty lower-case hex digits, the form in which Parse returns a thumbprint.
const std::string kPrint = "0123456789abcdef0123456789abcdef01234567";

class CryptoProSignerTest : public testing::MarkingHome {
  public:
    // Built once and shared by the tests of the suite, so whatever one test records is still there
    // for the next until Forget clears it.
    static void SetUpTestSuite() { tools_ = std::make_unique<SigningTools>(); }
    static void TearDownTestSuite() { tools_.reset(); }
    static const SigningTools& Tools() { return *tools_; }

  protected:
    void SetUp() override {
        MarkingHome::SetUp();
        UseTools({Tools().Folder()});
        // Several tests count calls exactly, and a run left over from an earlier test would be
        // counted with them.
        Tools().Forget();
    }
    void TearDown() override {
        Tools().Forget();
        MarkingHome::TearDown();
    }
    // Installs a fresh hosts object in which only the tool folders differ from the defaults. The
    // order of the folders matters, because the search goes from first to last.
    static void UseTools(std::vector<std::string> folders) {
        IntegrationHosts hosts;
        hosts.SigningTools = std::move(folders);
        IntegrationHosts::Use(hosts);
    }
    // The process group of the last tool call.
    static long LastGroup() {
        const auto calls = Tools().Calls();
        // Gives 0 when nothing was recorded or the recorded pgid is no integer, a value the
        // timeout test rejects before using the group.
        return calls.empty() ? 0 : static_cast<long>(calls.back().Find("pgid")->ToInt64().value_or(0));
    }

  private:
    static inline std::unique_ptr<SigningTools> tools_;
};

struct Expected {
    std::string Owner;
    std::string Thumbprint;
    std::string NotAfter;  // DateTimeOffset text
    bool HasKey;
    std::string Inn;
};

// What NotAfter holds when a listing has no date or one that cannot be read.
const std::string kYearOne = "0001-01-01T00:00:00.0000000+00:00";

TEST_F(CryptoProSignerTest, ListingsReadAsTheirCertificates) {
    // Both have the forty hex digits Parse requires. The runs of 39 and 41 c's in the table are
    // hex as well and fail on length alone.
    const std::string a(40, 'a');
    const std::string b(40, 'b');
    struct Case {
        const char* What;
        // Blocks are parted by lines of '=' or by a number followed by dashes, with trailing
        // blanks allowed. A listing without a separator is read as a single block.
        std::string Listing;
        // Expected in listing order with repeats kept: the case on date layouts wants three
        // entries with the same thumbprint.
        std::vector<Expected> Certificates;
    };
    // Without a proper thumbprint a block yields nothing. Other gaps are filled one by one: the
    // owner becomes "Без имени", the date the year 1, the key flag false and the INN empty. The
    // legal INN is taken first and must pass its check digit: the first nine digits of 7707083893
    // give the weighted sum 267, and 267 mod 11 is 3, its last digit, so the same number ending in
    // 4 fails. 31/02/2030 has the right layout but is no real day.
    const std::vector<Case> cases = {
        {"two blocks between lines of '='",
         "Certmgr\n=====\nSubject : CN=Первый, C=RU\nSHA1 Thumbprint : " + a +
             "\nPrivateKey Link : Yes\n==========\nSubject : CN=Второй\nSHA1 Thumbprint : " + b + "\n=====\n",
         {{"Первый", a, kYearOne, true, ""}, {"Второй", b, kYearOne, false, ""}}},
        {"two blocks after numbered separators",
         "\n1-------\nSHA1 Thumbprint     : " + a + "\nSubject : CN=Первый\n2-------   \nSHA1 Thumbprint : " + b +
             "\n",
         {{"Первый", a, kYearOne, false, ""}, {"Без имени", b, kYearOne, false, ""}}},
        {"39 and 41 characters are no thumbprint",
         "SHA1 Thumbprint : " + std::string(39, 'c') + "\n=====\nSHA1 Thumbprint : " + std::string(41, 'c') +
             "\n=====\nSHA1 Thumbprint : " + a + "\n",
         {{"Без имени", a, kYearOne, false, ""}}},
        {"the Russian form",
         "\n=====\nСубъект : ИНН ЮЛ=7707083893, CN=Ромашка\nSHA1 отпечаток : " + a +
             "\nИстекает : 18/03/2030 13:43:00 UTC\nСсылка на ключ : Есть\n=====\n",
         {{"Ромашка", a, "2030-03-18T13:43:00.0000000+00:00", true, "7707083893"}}},
        {"an upper-case thumbprint is kept in lower case",
         "SHA1 Thumbprint : 0123456789ABCDEF0123456789abcdef01234567\n",
         {{"Без имени", kPrint, kYearOne, false, ""}}},
        {"a quoted common name",
         "Subject : INNLE=7707083893, CN=\"ООО Ромашка\", C=RU\nSHA1 Thumbprint : " + a + "\n",
         {{"ООО Ромашка", a, kYearOne, false, "7707083893"}}},
        {"CN only at the start or after a comma and a blank",
         "Subject : OU=XCN=Не имя,CN=Тоже не имя\nSHA1 Thumbprint : " + a + "\n",
         {{"Без имени", a, kYearOne, false, ""}}},
        {"the legal person's INN before the person's",
         "Subject : ИНН=500100732259, ИНН ЮЛ=7707083893, CN=Ромашка\nSHA1 Thumbprint : " + a + "\n",
         {{"Ромашка", a, kYearOne, false, "7707083893"}}},
        {"the person's INN when there is no legal one",
         "Subject : CN=ИП Петров, INN=\"500100732259\"\nSHA1 Thumbprint : " + a + "\n",
         {{"ИП Петров", a, kYearOne, false, "500100732259"}}},
        {"a legal INN failing its check gives none, not the person's",
         "Subject : INNLE=7707083894, INN=500100732259, CN=Ромашка\nSHA1 Thumbprint : " + a + "\n",
         {{"Ромашка", a, kYearOne, false, ""}}},
        {"attribute names in any case, and by their number",
         "Subject : innle=7707083893\nSHA1 Thumbprint : " + a + "\n=====\nSubject : OID.1.2.643.100.4=7707083893\n"
             "SHA1 Thumbprint : " + b + "\n",
         {{"Без имени", a, kYearOne, false, "7707083893"}, {"Без имени", b, kYearOne, false, "7707083893"}}},
        {"dates in any other layout read as the year 1",
         "Not valid after : 2030-03-18 13:43:00\nSHA1 Thumbprint : " + a + "\n=====\nNot valid after : 18/03/2030  "
             "13:43:00 UTC\nSHA1 Thumbprint : " + a + "\n=====\nNot valid after : 31/02/2030 10:00:00 UTC\n"
             "SHA1 Thumbprint : " + a + "\n",
         {{"Без имени", a, kYearOne, false, ""}, {"Без имени", a, kYearOne, false, ""},
          {"Без имени", a, kYearOne, false, ""}}},
        {"a key link only when it begins with Yes or Есть",
         "PrivateKey Link : yes\nSHA1 Thumbprint : " + a + "\n=====\nPrivateKey Link : No\nSHA1 Thumbprint : " + b +
             "\n=====\nСсылка на ключ : Есть, в контейнере\nSHA1 Thumbprint : " + a + "\n",
         {{"Без имени", a, kYearOne, false, ""}, {"Без имени", b, kYearOne, false, ""},
          {"Без имени", a, kYearOne, true, ""}}},
        {"no listing at all", "[ErrorCode: 0x00000000]\n", {}},
    };
    for (const Case& c : cases) {
        const auto certificates = CryptoProSigner::Parse(c.Listing);
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(certificates.size(), c.Certificates.size()) << c.What;
        for (size_t i = 0; i < certificates.size(); ++i) {
            const auto& got = certificates[i];
            const Expected& want = c.Certificates[i];
            EXPECT_EQ(got.Owner, want.Owner) << c.What;
            EXPECT_EQ(got.Thumbprint, want.Thumbprint) << c.What;
            EXPECT_EQ(got.NotAfter.Text(), want.NotAfter) << c.What;
            EXPECT_EQ(got.HasKey, want.HasKey) << c.What;
            EXPECT_EQ(got.Inn, want.Inn) << c.What;
        }
    }
}

TEST_F(CryptoProSignerTest, HostileListingsGiveWhatTheyHold) {
    // A thousand certificates, invalid UTF-8 and 10 MB of runs the patterns backtrack over.
    std::string thousand;
    // The thumbprints repeat every 16 rounds, yet a thousand entries are expected, so certificates
    // with equal thumbprints must not be merged.
    for (int i = 0; i < 1000; ++i) {
        thousand += "\n=====\nSubject : CN=Сертификат " + std::to_string(i) + "\nSHA1 Thumbprint : " +
                    std::string(40, "0123456789abcdef"[i % 16]) + "\nPrivateKey Link : Yes\n";
    }
    EXPECT_EQ(CryptoProSigner::Parse(thousand).size(), 1000u);
    // The byte c3 opens a two-byte sequence, but a line feed follows, so it is bad on its own. The
    // line feed has to survive the repair, or the thumbprint line would be swallowed by the
    // subject.
    const auto broken = CryptoProSigner::Parse("Subject : CN=\xff\xfe\xc3\nSHA1 Thumbprint : " + kPrint + "\n");
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].Owner, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "each bad byte one U+FFFD";
    // The x rules out a thumbprint, and the long run of blanks gives a pattern its chance to try
    // every split. The time is not asserted, so a pattern that backtracks badly shows up as a test
    // that hangs or crashes.
    const std::string spaces = "SHA1 Thumbprint : x" + std::string(10'000'000, ' ') + "y\n";
    EXPECT_TRUE(CryptoProSigner::Parse(spaces).empty());
    const std::string separators = std::string(10'000'000, '\n');
    EXPECT_TRUE(CryptoProSigner::Parse(separators).empty());
}

TEST_F(CryptoProSignerTest, TheStandInsCertificateWithItsOwnerAndKey) {
    const auto certificates = testing::Await(CryptoProSigner::Certificates({}));
    ASSERT_EQ(certificates.size(), 1u);
    EXPECT_EQ(certificates[0].Owner, "ООО Ромашка");
    EXPECT_EQ(certificates[0].Thumbprint, Tools().Thumbprint());
    EXPECT_TRUE(certificates[0].HasKey);
    EXPECT_EQ(certificates[0].Inn, "7707083893");
    // Tells a date that was read from the year 1 fallback without tying the test to the
    // certificate's actual expiry.
    EXPECT_GT(certificates[0].NotAfter.Moment.Year, 2000);
    const auto calls = Tools().Calls();
    ASSERT_EQ(calls.size(), 1u);
    // Listing takes a single run of the tool with exactly these arguments.
    EXPECT_EQ(JsonWriter::Compact(*calls[0].Find("args")), R"(["-list","-store","uMy"])");
}

TEST_F(CryptoProSignerTest, SignaturesVerifyWithOpenssl) {
    const std::string data = "Данные для подписи: 4096 знаков или меньше";
    std::string upper = Tools().Thumbprint();
    // Raises every second character, giving a thumbprint of mixed case. It is accepted and reaches
    // the tool unchanged, as the argument lists below expect.
    for (size_t i = 0; i < upper.size(); i += 2) {
        upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    }
    const std::string attached = testing::Await(CryptoProSigner::SignAttached(data, upper, {}));
    // An attached signature carries its data, so verifying it gives the data back. A detached one
    // needs the data handed in, and the answer is then just "verified".
    EXPECT_EQ(testing::Verify(attached, Tools().CaPem()), data);
    const std::string detached = testing::Await(CryptoProSigner::SignDetached(data, upper, {}));
    EXPECT_EQ(testing::Verify(detached, Tools().CaPem(), data), "verified");
    EXPECT_NE(testing::Verify(detached, Tools().CaPem(), data + " "), "verified") << "over exactly these bytes";
    EXPECT_TRUE(Base64::Decode(attached).has_value()) << "standard Base64 with its padding";

    const auto calls = Tools().Calls();
    ASSERT_EQ(calls.size(), 2u);
    const auto args = [&](size_t i) {
        std::vector<std::string> out;
        for (const JsonValue& a : calls[i].Find("args")->Items()) {
            out.push_back(a.AsString());
        }
        return out;
    };
    const std::vector<std::string> first = args(0);
    // Fatal, because the positions of the file arguments are read next.
    ASSERT_EQ(first.size(), 10u);
    EXPECT_EQ(fs::path(first[3]).filename(), "data.txt");
    EXPECT_EQ(fs::path(first[5]).filename(), "data.sig");
    EXPECT_TRUE(fs::path(first[3]).parent_path().filename().string().starts_with("qx-sign-"));
    // The folder name differs from run to run, so the two paths are checked by file name and
    // folder prefix above and then compared with themselves. What this line pins down is the order
    // of the options.
    EXPECT_EQ(first, (std::vector<std::string>{"-sfsign", "-sign", "-in", first[3], "-out", first[5], "-my", upper,
                                               "-add", "-addsigtime"}));
    const std::vector<std::string> second = args(1);
    ASSERT_EQ(second.size(), 10u);
    EXPECT_EQ(fs::path(second[4]).filename(), "body.json");
    // -detached moves the two paths on by one, to positions 4 and 6, and -add is absent because
    // the data stays outside the signature.
    EXPECT_EQ(second, (std::vector<std::string>{"-sfsign", "-sign", "-detached", "-in", second[4], "-out", second[6],
                                                "-my", upper, "-addsigtime"}));
    EXPECT_TRUE(SigningFolders().empty());
}

TEST_F(CryptoProSignerTest, ABadThumbprintIsRefusedBeforeAnyToolRuns) {
    // Besides the empty, short and long ones, four of these have the full forty characters and
    // fail on content alone: "../" and 37 letters, a blank in the middle, a line feed at the end,
    // and g, which is no hex digit. The line feed matters because some regex dialects let an end
    // anchor match before it.
    for (const std::string& thumbprint :
         {std::string(), std::string(39, 'a'), std::string(41, 'a'), "../" + std::string(37, 'a'),
          std::string(20, 'a') + " " + std::string(19, 'a'), std::string(39, 'a') + "\n", std::string(40, 'g')}) {
        EXPECT_EQ(testing::Problem([&] { CryptoProSigner::SignAttachedNow("x", thumbprint, {}); }),
                  "Неверный отпечаток сертификата.")
            << thumbprint;
        EXPECT_EQ(testing::Problem([&] { CryptoProSigner::SignDetachedNow("x", thumbprint, {}); }),
                  "Неверный отпечаток сертификата.")
            << thumbprint;
    }
    // The refusal comes before a process is started or a folder is made.
    EXPECT_TRUE(Tools().Calls().empty());
    EXPECT_TRUE(SigningFolders().empty());
}

TEST_F(CryptoProSignerTest, FailedSignaturesSayWhyAndLeaveNoFolder) {
    // The general advice, used whenever the tool's output does not point to the licence.
    const std::string medium =
        "Не удалось подписать через КриптоПро. Проверьте, что носитель с подписью вставлен, и попробуйте ещё раз.";
    const std::string license = "Не удалось подписать через КриптоПро: истекла лицензия КриптоПро CSP. Продлите "
                                "лицензию и попробуйте ещё раз.";
    struct Case {
        const char* Mode;
        std::string Attached;
        // The text of the nested exception, which keeps the tool's code out of the message the
        // user reads.
        std::string Inner;
    } cases[] = {
        {"fail", medium, "CryptoPro: 0x8010006b"},
        {"expired", license, "CryptoPro: 0x80090030"},
        {"nosig", medium, "CryptoPro: no code"},
        {"bigsig", medium, "CryptoPro: no code"},
    };
    for (const Case& c : cases) {
        Tools().Control(std::string(R"({"csptest": ")") + c.Mode + "\"}");
        try {
            CryptoProSigner::SignAttachedNow("x", Tools().Thumbprint(), {});
            // Reached only if signing did not throw. Without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << c.Mode << " signed";
        } catch (const IntegrationProblem& e) {
            EXPECT_EQ(e.what(), c.Attached) << c.Mode;
            try {
                // The cause is held as an exception pointer, and rethrowing it is the way to read
                // its text. A cause of another type would escape this handler and fail the test.
                std::rethrow_exception(e.Inner());
            } catch (const std::logic_error& inner) {
                EXPECT_EQ(inner.what(), c.Inner) << c.Mode;
            }
        }
        // The detached form has one message for all these causes, an expired licence included.
        EXPECT_EQ(testing::Problem([&] { CryptoProSigner::SignDetachedNow("x", Tools().Thumbprint(), {}); }),
                  "Не удалось подписать заказ. Проверьте носитель электронной подписи и ПИН-код.")
            << c.Mode;
        EXPECT_TRUE(SigningFolders().empty()) << c.Mode;
    }
}

TEST_F(CryptoProSignerTest, CodesAndReasonsOfTheToolsText) {
    // The first code wins and keeps its letter case. Digits without 0x do not count, and the
    // result is then the words "no code", which also appear in the inner messages of failed
    // signatures.
    const std::pair<std::string, std::string> codes[] = {
        {"Error\nErrorCode: 0x8010006b\n", "0x8010006b"},
        {"[ErrorCode: 0xABCdef] [ErrorCode: 0x1]", "0xABCdef"},
        {"ErrorCode: 8010006b", "no code"},
        {"", "no code"},
    };
    for (const auto& [text, code] : codes) {
        EXPECT_EQ(CryptoProSigner::Code(text), code) << text;
    }
    EXPECT_NE(CryptoProSigner::Reason("LICENSE IS EXPIRED").find("истекла лицензия"), std::string::npos);
    // The looser phrase is not taken for an expired licence.
    EXPECT_EQ(CryptoProSigner::Reason("license expired").find("истекла лицензия"), std::string::npos);
    EXPECT_EQ(CryptoProSigner::ToolEncoding(), "UTF-8");
}

TEST_F(CryptoProSignerTest, AToolWaitingForItsPinIsKilledWithItsGroup) {
    // Cut to a second and a half so that the hanging tools do not hold up the run.
    CryptoProSigner::SetTimeoutsForTesting(CryptoProSigner::Timeouts{std::chrono::milliseconds(1500),
                                                                     std::chrono::milliseconds(1500)});
    Tools().Control(R"({"csptest": "hang", "certmgr": "hang"})");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(testing::Problem([&] { CryptoProSigner::SignAttachedNow("x", Tools().Thumbprint(), {}); }),
              "КриптоПро не отвечает. Проверьте, не ждёт ли программа ввода ПИН-кода.");
    // Shows that the call waited out its limit and did not fail early for some other reason.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    const long group = LastGroup();
    ASSERT_GT(group, 1);
    // Killing by group reaches the tool's children too. If the tool shared the test's group, that
    // kill would take down the test process as well.
    EXPECT_NE(group, static_cast<long>(::getpgrp())) << "the tool ran in a group of its own";
    EXPECT_TRUE(testing::GroupEnds(group, std::chrono::seconds(10))) << "the sleeping child went with it";
    EXPECT_TRUE(SigningFolders().empty());
    // Listing certificates is under a time limit too and reports it in the same words.
    EXPECT_EQ(testing::Problem([&] { CryptoProSigner::CertificatesNow({}); }), "КриптоПро не отвечает. Проверьте, не ждёт ли программа ввода ПИН-кода.");
    EXPECT_TRUE(testing::GroupEnds(LastGroup(), std::chrono::seconds(10)));
}

TEST_F(CryptoProSignerTest, CancellingKillsTheToolAndPassesTheCancellationOn) {
    Tools().Control(R"({"csptest": "hang"})");
    std::stop_source stop;
    std::thread canceller([&] {
        // Waits until the tool has recorded its run, so the stop arrives while it is hanging.
        // Stopping earlier would test the case of an already cancelled token instead.
        while (Tools().Calls().empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        stop.request_stop();
    });
    // A non-fatal check, so that the join below is reached even when it fails. Destroying a thread
    // that is still joinable would end the whole process.
    EXPECT_THROW(CryptoProSigner::SignDetachedNow("x", Tools().Thumbprint(), stop.get_token()), OperationCancelled);
    canceller.join();
    EXPECT_TRUE(testing::GroupEnds(LastGroup()));
    EXPECT_TRUE(SigningFolders().empty());
    // A token cancelled before the call starts nothing.
    Tools().Forget();
    // A stop source cannot be reset, so its token is still cancelled here. The record was cleared
    // just before, which makes an empty list mean that this call started nothing.
    EXPECT_THROW(CryptoProSigner::CertificatesNow(stop.get_token()), OperationCancelled);
    EXPECT_TRUE(Tools().Calls().empty());
}

TEST_F(CryptoProSignerTest, AFloodingToolIsDrainedAndKeptToAMebibyte) {
    Tools().Control(R"({"certmgr": "flood"})");
    // Calls Run directly to see the raw output, with a limit wide enough for the flood to finish.
    const CryptoProSigner::Output output =
        CryptoProSigner::Run("certmgr", {"-list", "-store", "uMy"}, {}, std::chrono::seconds(120));
    EXPECT_EQ(output.ExitCode, 0);
    // The text stops at kMaxStream, yet the exit code above is 0, so the rest was read and thrown
    // away. If reading stopped at the limit, the pipe would fill and the tool would block on its
    // next write.
    EXPECT_EQ(output.Text.size(), CryptoProSigner::kMaxStream);
    // A flood line is 99 '=' and a line feed, 100 bytes, and the kept text begins at the start of
    // such a line.
    EXPECT_EQ(output.Text.substr(0, 100), std::string(99, '=') + "\n");
    // A flood before the signature: the signature still comes.
    Tools().Control(R"({"csptest": "flood"})");
    const std::string signature = CryptoProSigner::SignAttachedNow("x", Tools().Thumbprint(), {});
    EXPECT_EQ(testing::Verify(signature, Tools().CaPem()), "x");
}

TEST_F(CryptoProSignerTest, ToolsAreLookedForInTheSettingsFoldersInOrder) {
    const fs::path empty = Root() / "empty";
    const fs::path broken = Root() / "broken";
    fs::create_directories(empty);
    fs::create_directories(broken);
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // mode is changed.
    std::ofstream(broken / "certmgr") << "#!/bin/sh\necho never\n";
    ::chmod((broken / "certmgr").c_str(), 0644);  // there, but not a program
    // The first folder holds no tool and is passed over. Its trailing slash must not upset the
    // search.
    UseTools({empty.string() + "/", Tools().Folder()});
    EXPECT_EQ(CryptoProSigner::Tool("certmgr"), Tools().Folder() + "/certmgr");
    UseTools({empty.string()});
    const std::string missing = "Программа для работы с электронной подписью не найдена. Установите КриптоПро CSP с "
                                "сайта https://www.cryptopro.ru и вставьте носитель подписи.";
    EXPECT_EQ(testing::Problem([] { CryptoProSigner::CertificatesNow({}); }), missing);
    // kPrint is well formed, so the thumbprint check passes and the missing tool is what gets
    // reported.
    EXPECT_EQ(testing::Problem([&] { CryptoProSigner::SignAttachedNow("x", kPrint, {}); }), missing);
    EXPECT_TRUE(SigningFolders().empty());
    // The search settles on the first folder that holds a file of that name, even one that cannot
    // be executed. The working tool in the second folder is not tried, and the message speaks of a
    // failed start rather than a missing program.
    UseTools({broken.string(), Tools().Folder()});
    EXPECT_EQ(testing::Problem([] { CryptoProSigner::CertificatesNow({}); }), "КриптоПро не запустилась.");
}

}  // namespace
}  // namespace daduz
