/*
 * Checks how integration keys are kept on disk: a save trims and validates the values, seals them
 * and writes one file per connection key into the profile's device-secrets folder, and a load
 * reverses that or yields nothing. Most tests call the immediate SaveNow, LoadNow and DeleteNow
 * and then look at the resulting file, its mode or its raw bytes. Content that SaveNow would not
 * produce is planted through DeviceSecrets and CodeVault directly. Loading depends on the device
 * key as well as the sealed file, so the tests that swap that key also reset CodeVault before
 * loading again.
 */
#include "integrations/base/IntegrationSecrets.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/DeviceSecrets.h"
#include "integrations/base/IntegrationsTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// Adds no state to the inherited home: the helpers are static and derive their paths from
// ProfilePath, DataRoot and the connection key.
class IntegrationSecretsTest : public testing::IntegrationsHome {
  protected:
    static fs::path Folder() { return ProfilePath("device-secrets"); }
    static fs::path FileOf(const std::string& key) { return Folder() / IntegrationSecrets::MacFile(key); }
    // Folds "no keys" into the marker map {"": "none"}, so a comparison tells a failed load from a
    // loaded but empty set. Calling at("k") on the marker throws instead of dereferencing an empty
    // optional.
    static std::map<std::string, std::string> Loaded(const std::string& key) {
        const std::optional<IntegrationKeys> keys = IntegrationSecrets::LoadNow(key);
        return keys ? keys->Values() : std::map<std::string, std::string>{{"", "none"}};
    }
    static std::map<std::string, std::string> None() { return {{"", "none"}}; }
    // The mask keeps the set-id and sticky bits too, so equality with owner_all also proves that
    // none of those are set.
    static fs::perms Mode(const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; }

    // The plain text of a key file, opened by Python's AES-GCM with the device key.
    static std::string OpenedByPython(const std::string& key) {
        // A decoder independent of the C++ code checks the stored format, which a save and load
        // round trip alone could not do. The single quotes keep a profile path with spaces as one
        // shell argument.
        return Output("/usr/bin/python3 " DADUZ_TEST_DATA "/../integrations/base/open_key_file.py '" +
                      ProfilePath("").string() + "' " + IntegrationSecrets::MacFile(key));
    }
    // Every file under the data root that holds `text`.
    static std::vector<std::string> Holding(const std::string& text) {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(DataRoot())) {
            if (entry.is_regular_file() && ReadText(entry.path()).find(text) != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }
    static void SealedAs(const std::string& key, const std::string& plain) {
        // Skips the checks in SaveNow but uses the same file name and sealing, so a load gets past
        // decryption and the test reaches the parsing of the plain text.
        DeviceSecrets::Write(ProfilePath("").string(), IntegrationSecrets::MacFile(key), CodeVault::Seal(plain), 4096);
    }
};

TEST_F(IntegrationSecretsTest, KeysAreSealedTrimmedAndInTheFieldsOrder) {
    // clientId is passed first, yet the sealed text must start with apiKey; " 1 " and "k\n" lose
    // only the white space at their ends.
    IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"clientId", " 1 "}, {"apiKey", "k\n"}}));
    EXPECT_EQ(OpenedByPython("ozon"), R"({"apiKey":"k","clientId":"1"})");
    EXPECT_EQ(Loaded("ozon"), (std::map<std::string, std::string>{{"apiKey", "k"}, {"clientId", "1"}}));
    EXPECT_EQ(IntegrationSecrets::LoadNow("ozon")->KnownShop(), "");

    IntegrationSecrets::SaveNow("ozon~1740000000000", IntegrationKeys({{"apiKey", "SECRET-1234"}}));
    EXPECT_TRUE(Holding("SECRET-1234").empty()) << "no key text anywhere in the data root";
    EXPECT_TRUE(Holding("ozon~1740000000000").empty()) << "nor the connection key in a name";

    const std::string name = IntegrationSecrets::MacFile("ozon");
    // The name follows from the connection key alone, so a load finds the file without an index.
    // Its length is 12 for the prefix, 32 hex digits and 5 for the suffix: 49.
    EXPECT_EQ(name, "integration-" + Sha256::Hex("ozon").substr(0, 32) + ".json");
    EXPECT_EQ(name.size(), 49u);
    EXPECT_NE(IntegrationSecrets::MacFile("ozon~1740000000000"), name);
    EXPECT_EQ(IntegrationSecrets::MacFile("ozon"), name);
    EXPECT_EQ(Mode(Folder()), fs::perms::owner_all);
    EXPECT_EQ(Mode(FileOf("ozon")), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(IntegrationSecretsTest, AKeyPastTheLimitIsRefusedAndNothingIsWritten) {
    // {"k":"…"} is 8 bytes around the value.
    const auto sized = [](size_t json) { return IntegrationKeys({{"k", std::string(json - 8, 'v')}}); };
    try {
        IntegrationSecrets::SaveNow("wildberries", sized(2049));
        ADD_FAILURE() << "2049 bytes were saved";
    } catch (const IntegrationProblem& e) {
        EXPECT_STREQ(e.what(), "Ключ слишком длинный.");
    }
    EXPECT_FALSE(fs::exists(FileOf("wildberries")));
    // Escaped text counts as written: six bytes (\uXXXX) for each Cyrillic letter.
    const auto cyrillic = [](int letters) {
        std::string value;
        for (int i = 0; i < letters; ++i) {
            value += "ж";
        }
        return IntegrationKeys({{"k", value}});
    };
    // 341 letters take 341 * 6 + 8 = 2054 bytes and are refused; 340 take exactly 2048 and pass.
    // Once loaded they are plain UTF-8 again, two bytes each, hence 680.
    EXPECT_THROW(IntegrationSecrets::SaveNow("wildberries", cyrillic(341)), IntegrationProblem);
    EXPECT_FALSE(fs::exists(FileOf("wildberries")));
    IntegrationSecrets::SaveNow("honest-sign", cyrillic(340));
    EXPECT_EQ(Loaded("honest-sign").at("k").size(), 680u);

    IntegrationSecrets::SaveNow("wildberries", sized(2048));
    const std::string saved = ReadText(FileOf("wildberries"));
    // The limit has to be checked before the existing file is touched, otherwise a refused key
    // would cost the user the working one.
    EXPECT_THROW(IntegrationSecrets::SaveNow("wildberries", sized(2049)), IntegrationProblem);
    EXPECT_EQ(ReadText(FileOf("wildberries")), saved) << "the old file stays";
    EXPECT_EQ(Loaded("wildberries").at("k").size(), 2040u);
}

// A key pasted with a line break, a control character or an invisible character inside (a
// copy from a web page or a messenger) could never be sent as it is: refused when saved, the
// stored one kept; white space and invisible characters at its ends are trimmed.
TEST_F(IntegrationSecretsTest, AKeyWithAControlCharacterInsideIsRefused) {
    IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"apiKey", "0f2c-4c3a"}}));
    const std::string saved = ReadText(FileOf("ozon"));
    // A \x escape swallows every hex digit after it, so those here are followed by a dash or the
    // end of the string, never directly by "4c3a". The byte \xff cannot occur in UTF-8, which
    // covers malformed text as well.
    for (const char* inside : {"0f2c\n-4c3a", "0f2c\r\n-4c3a", "0f2c\t4c3a", "0f2c\x7f", "0f2c\x01",
                               "0f2c\u200b-4c3a", "0f2c\u00a0-4c3a", "0f2c\u00ad-4c3a", "0f2c\ufeff-4c3a",
                               "0f2c\u2028-4c3a", "0f2c\u202e-4c3a", "0f2c\xff-4c3a", "0f2c\u180e-4c3a",
                               "0f2c\u034f-4c3a", "0f2c\u3164-4c3a", "0f2c\U000E0041-4c3a", "0f2c\ufe0f-4c3a",
                               "0f2c\u2800-4c3a"}) {
        try {
            // The valid clientId beside the bad apiKey shows that one bad field refuses the whole
            // set; nothing is merged into the stored file.
            IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"clientId", "123"}, {"apiKey", inside}}));
            ADD_FAILURE() << "saved a key with a control character";
        } catch (const IntegrationProblem& e) {
            EXPECT_STREQ(e.what(), "Ключ содержит перевод строки или другой служебный символ. Скопируйте ключ "
                                   "из кабинета продавца ещё раз.");
        }
        EXPECT_EQ(ReadText(FileOf("ozon")), saved);
    }
    for (const char* ends : {"\t0f2c-4c3a\r\n", "\ufeff0f2c-4c3a\u200b", "\u00a0 0f2c-4c3a\u2060"}) {
        IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"apiKey", ends}}));
        EXPECT_EQ(Loaded("ozon").at("apiKey"), "0f2c-4c3a");
        // No file is involved here: IntegrationKeys trims by itself, so keys used without a save
        // get the same value.
        EXPECT_EQ(IntegrationKeys({{"apiKey", ends}})["apiKey"], "0f2c-4c3a") << "as it is sent";
    }
    IntegrationSecrets::SaveNow("wildberries", IntegrationKeys({{"token", "Bearer eyJ.a-b_c"}}));
    EXPECT_EQ(Loaded("wildberries").at("token"), "Bearer eyJ.a-b_c") << "a plain space inside stays";
}

TEST_F(IntegrationSecretsTest, ForgettingLeavesATombstoneAndUnreadableContentLoadsAsNone) {
    IntegrationSecrets::SaveNow("yandex-market", IntegrationKeys({{"token", "t"}}));
    IntegrationSecrets::DeleteNow("yandex-market");
    // Deleting empties the file instead of removing it, and a load must take zero bytes as no
    // keys. A later save fills the same file again.
    EXPECT_EQ(fs::file_size(FileOf("yandex-market")), 0u);
    EXPECT_EQ(Loaded("yandex-market"), None());
    IntegrationSecrets::SaveNow("yandex-market", IntegrationKeys({{"token", "again"}}));
    EXPECT_EQ(Loaded("yandex-market").at("token"), "again");
    EXPECT_EQ(Loaded("honest-sign"), None()) << "never saved";

    struct Case {
        const char* name;
        std::string plain;
        std::map<std::string, std::string> loaded;
    };
    // Text that is not a JSON object loads as none, while an object keeps all its fields: numbers
    // and booleans become text, and null, lists and objects become "". The number is beyond 32
    // bits and must come back digit for digit.
    const Case cases[] = {
        {"an array", R"(["k"])", None()},
        {"not JSON", R"({"k":)", None()},
        {"a number and other values", R"({"campaign":1234567890123,"flag":true,"none":null,"list":[1],"o":{}})",
         {{"campaign", "1234567890123"}, {"flag", "true"}, {"none", ""}, {"list", ""}, {"o", ""}}},
    };
    for (const Case& c : cases) {
        SealedAs("ozon", c.plain);
        EXPECT_EQ(Loaded("ozon"), c.loaded) << c.name;
    }
    // A plain file where a sealed one belongs is nothing this program wrote.
    DeviceSecrets::Write(ProfilePath("").string(), IntegrationSecrets::MacFile("ozon"), R"({"apiKey":"k"})", 4096);
    EXPECT_EQ(Loaded("ozon"), None());

    // Sealed under another device's key.
    SealedAs("ozon", R"({"apiKey":"k"})");
    const fs::path key = Folder() / "honest-codes.key";
    fs::remove(key);
    WriteText(key, std::string(32, 'K'));
    // Owner-only mode leaves the key's bytes as the only thing that differs from a usable key
    // file.
    fs::permissions(key, fs::perms::owner_read | fs::perms::owner_write);
    // Without the reset, a key already held in memory could still open the file and hide the swap.
    CodeVault::ResetForTesting();
    EXPECT_EQ(Loaded("ozon"), None());
    fs::remove(key);
    CodeVault::ResetForTesting();
    EXPECT_EQ(Loaded("ozon"), None()) << "no key at all";
    EXPECT_FALSE(fs::exists(key)) << "reading never makes a key";
}

TEST_F(IntegrationSecretsTest, LinksFifosAndWideModesAreHandledSafely) {
    // Turns the outcome of a call into text: the error's code, or "accepted" if nothing was
    // thrown. Exceptions of other types pass through and fail the test.
    const auto code = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const PraloError& e) {
            return e.Code();
        }
        return std::string("accepted");
    };
    // Wider modes than the owner's are narrowed by the next write.
    fs::create_directories(Folder());
    fs::permissions(Folder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    WriteText(FileOf("ozon"), "old");
    fs::permissions(FileOf("ozon"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"apiKey", "k"}}));
    EXPECT_EQ(Mode(Folder()), fs::perms::owner_all);
    EXPECT_EQ(Mode(FileOf("ozon")), fs::perms::owner_read | fs::perms::owner_write);

    // A link as the key file: refused both ways, its target untouched.
    const fs::path target = Root() / "target.txt";
    WriteText(target, "target");
    // Creating a link fails if the name is taken; removing a file that is not there is harmless.
    fs::remove(FileOf("wildberries"));
    fs::create_symlink(target, FileOf("wildberries"));
    EXPECT_EQ(code([] { IntegrationSecrets::LoadNow("wildberries"); }), "SYMLINK_REFUSED");
    EXPECT_EQ(code([] { IntegrationSecrets::SaveNow("wildberries", IntegrationKeys({{"apiKey", "k"}})); }),
              "SYMLINK_REFUSED");
    EXPECT_EQ(ReadText(target), "target");
    fs::remove(FileOf("wildberries"));

    // A FIFO is refused at once.
    ASSERT_EQ(::mkfifo(FileOf("yandex-market").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(IntegrationSecrets::LoadNow("yandex-market"), IoError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    fs::remove(FileOf("yandex-market"));

    // The folder reached through a link.
    const fs::path elsewhere = Root() / "elsewhere";
    // The real folder moves with its files and modes intact, so the link in the path is the only
    // reason left to refuse.
    fs::rename(Folder(), elsewhere);
    fs::create_symlink(elsewhere, Folder());
    EXPECT_EQ(code([] { IntegrationSecrets::LoadNow("ozon"); }), "SYMLINK_REFUSED");
    // honest-sign has no file in this test, so its absence under the moved folder proves that the
    // save wrote nothing through the link.
    EXPECT_EQ(code([] { IntegrationSecrets::SaveNow("honest-sign", IntegrationKeys({{"apiKey", "k"}})); }),
              "SYMLINK_REFUSED");
    EXPECT_EQ(code([] { IntegrationSecrets::DeleteNow("ozon"); }), "SYMLINK_REFUSED");
    EXPECT_FALSE(fs::exists(elsewhere / IntegrationSecrets::MacFile("honest-sign")));
}

TEST_F(IntegrationSecretsTest, TheWorkRunsOnTheWorkerPool) {
    WorkQueue queue;
    // Each step runs to its end before the next begins, so the load sees the finished save and the
    // delete its result.
    RunToEnd(queue, IntegrationSecrets::Save("ozon", IntegrationKeys({{"apiKey", "k"}})));
    EXPECT_EQ(RunToEnd(queue, IntegrationSecrets::Load("ozon"))->Values().at("apiKey"), "k");
    RunToEnd(queue, IntegrationSecrets::Delete("ozon"));
    EXPECT_FALSE(RunToEnd(queue, IntegrationSecrets::Load("ozon")));
    // An exception thrown inside the queued work must reach the caller with its type intact; 3000
    // characters are well over the limit.
    EXPECT_THROW(RunToEnd(queue, IntegrationSecrets::Save("ozon", IntegrationKeys({{"k", std::string(3000, 'v')}}))),
                 IntegrationProblem);
}

TEST_F(IntegrationSecretsTest, AnotherUsersFileIsNeverRead) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"apiKey", "k"}}));
    // Root can read the file whatever its owner or mode, so the system itself would not stop this
    // load. The AccessError has to come from an explicit check of the owner.
    ASSERT_EQ(::chown(FileOf("ozon").c_str(), 65534, 65534), 0);
    EXPECT_THROW(IntegrationSecrets::LoadNow("ozon"), AccessError);
}

}  // namespace
}  // namespace daduz
