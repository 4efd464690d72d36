/*
 * Exercises CodeVault on real files in a private home: sealing and opening, the device key's life
 * on disk, and the messages given for bad input. A sealed image is a 10-byte magic, a 12-byte
 * nonce, a 16-byte tag and then the ciphertext, so the tests count on a 38-byte header. Tests that
 * swap the key under a vault that has used it, or play a new process, call ResetForTesting first.
 * Refusals to open arrive as InvalidDataError and are told apart by their text.
 */
#include "codes/CodeVault.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <csignal>
#include <thread>

#include "codes/CodesTestSupport.h"
#include "core/base/Errors.h"
#include "core/base/HexText.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// Expected when the bytes carry the magic and are long enough but no usable key is on disk. The
// file name inside all three texts is the one OpenError passes, so they match only through that
// helper.
const std::string kNoKey =
    "Не найден ключ для файла кодов «Честного знака»: f.json. Откройте файл на устройстве с "
    "исходным ключом или обратитесь в поддержку.";
// Expected when the magic is there but the image is shorter than its 38-byte header.
const std::string kShort =
    "Файл кодов повреждён: f.json. Сохраните файл и обратитесь в поддержку для восстановления.";
// Expected when a key exists but the tag does not verify; a damaged byte and a foreign key look
// the same to AES-GCM, so one text covers both.
const std::string kOtherKey =
    "Не удалось открыть файл кодов: f.json. Он повреждён или зашифрован другим ключом. Файл "
    "сохранён без изменений. Откройте его на устройстве с исходным ключом или обратитесь в "
    "поддержку.";

// Gives each test a vault with no key: an empty home, a data root worked out anew and no key left
// in the process from the test before. HOME has to move before the two resets.
class CodeVaultTest : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
    }
    void TearDown() override {
        CodeVault::ResetForTesting();
        Paths::ResetRootForTesting();
        TempHome::TearDown();
    }
    fs::path ProfileFolder() const { return fs::path(Paths::At("runtime/profile")); }
    fs::path KeyFile() const { return ProfileFolder() / "device-secrets" / "honest-codes.key"; }

    // Returns the refusal's message, or "opened" when nothing was thrown, so a missed refusal
    // shows as a plain mismatch in EXPECT_EQ. An exception of an unrelated type passes through and
    // fails the test.
    static std::string OpenError(std::string_view bytes) {
        try {
            CodeVault::Open(bytes, "f.json");
        } catch (const InvalidDataError& e) {
            return e.what();
        }
        return "opened";
    }

    // Runs Debian's python3-cryptography (the system interpreter, which has Debian's
    // modules) on a script; its standard output, or "exit N".
    static std::string Python(const std::string& script) {
        const fs::path file =
            fs::temp_directory_path() / ("vault-" + std::to_string(::getpid()) + ".py");
        WriteText(file, script);
        const std::string command = "/usr/bin/python3 " + file.string() + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string out;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            out.append(buffer, n);
        }
        // pclose waits for the interpreter and returns a wait status, not an exit code, so it has
        // to be unpacked below.
        const int status = ::pclose(pipe);
        fs::remove(file);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return "exit " + std::to_string(WEXITSTATUS(status));
        }
        return out;
    }
};

TEST_F(CodeVaultTest, PlainBytesPassThroughWithoutAKey) {
    // What counts as sealed is the whole 10-byte magic: the third input lacks its closing newline
    // and the fourth has 2 in place of 1, so both come back unchanged.
    for (const std::string& plain : {std::string("{\"codes\":[]}"), std::string(""),
                                     std::string("QXHC-AES1"), std::string("QXHC-AES2\nxxx")}) {
        EXPECT_EQ(CodeVault::Open(plain, "f.json"), plain);
    }
    EXPECT_FALSE(fs::exists(KeyFile())) << "reading never makes a key";
    // 10 + 40 = 50 bytes clears the 38-byte minimum, so the missing key is what gets reported, not
    // a short file.
    EXPECT_EQ(OpenError(std::string(CodeVault::kMagic) + std::string(40, 'x')), kNoKey);
}

TEST_F(CodeVaultTest, ASealMakesTheKeyOwnerOnlyAndOpensBack) {
    // The literal is split after \x1d because a hex escape takes every hex digit that follows:
    // joined, 9 and 3 would become part of it.
    const std::string plain =
        "0104600439931256215Qbag!\x1d"
        "93Zjqw";
    const std::string sealed = CodeVault::Seal(plain);
    // GCM does not pad, so the image grows by the header alone: 10 + 12 + 16 = 38.
    ASSERT_EQ(sealed.size(), plain.size() + 38);
    EXPECT_EQ(sealed.substr(0, 10), "QXHC-AES1\n");
    EXPECT_EQ(sealed.find(plain), std::string::npos);
    EXPECT_EQ(CodeVault::Open(sealed, "f.json"), plain);

    struct stat st {};
    ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(KeyFile().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Two seals of the same bytes differ, and so do their generations.
    const std::string again = CodeVault::Seal(plain);
    EXPECT_NE(again, sealed);
    EXPECT_NE(CodeVault::Generation(again), CodeVault::Generation(sealed));
    // An empty input gives a bare header that opens to nothing.
    const std::string empty = CodeVault::Seal("");
    EXPECT_EQ(empty.size(), 38u);
    EXPECT_EQ(CodeVault::Open(empty, "f.json"), "");
    // A new process finds the same key.
    CodeVault::ResetForTesting();
    EXPECT_EQ(CodeVault::Open(sealed, "f.json"), plain);
}

TEST_F(CodeVaultTest, EveryDamagedImageIsRefusedWithItsMessage) {
    const std::string sealed = CodeVault::Seal("коды: 010460043993125621ABC");
    // The lengths are 10, the magic alone, and 37, one byte under the header; 38 would already be
    // a whole image of empty text.
    EXPECT_EQ(OpenError(sealed.substr(0, 10)), kShort);
    EXPECT_EQ(OpenError(sealed.substr(0, 37)), kShort);
    // Any byte of the nonce, tag or ciphertext.
    for (size_t i = 10; i < sealed.size(); ++i) {
        std::string bad = sealed;
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_EQ(OpenError(bad), kOtherKey) << "byte " << i;
    }
    // A changed magic makes the bytes plain.
    std::string plain = sealed;
    // Damage here is not seen as damage: Open takes the bytes for plain text and hands them back
    // still encrypted.
    plain[3] = 'X';
    EXPECT_EQ(CodeVault::Open(plain, "f.json"), plain);
    // Cut short or lengthened ciphertext.
    EXPECT_EQ(OpenError(sealed.substr(0, sealed.size() - 1)), kOtherKey);
    EXPECT_EQ(OpenError(sealed + "x"), kOtherKey);
}

// A key that cannot be written says so with the reason, and nothing is sealed: the file
// size limit stands in for a full disk (it holds for root as well).
TEST_F(CodeVaultTest, AKeyThatCannotBeStoredIsToldWithItsReason) {
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default; ignored, it leaves
    // the write to fail with EFBIG, an error that can be reported.
    const auto old = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit none = before;
    // Only the soft limit drops. The hard limit stays, so the old value can be set back without
    // root.
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    std::string message;
    try {
        CodeVault::Seal("plain");
    } catch (const InvalidDataError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old);
    const std::string prefix = "Ключ для кодов «Честного знака» не сохранён: ";
    EXPECT_EQ(message.substr(0, prefix.size()), prefix) << message;
    EXPECT_GT(message.size(), prefix.size()) << message;
    // An empty or partial file may remain, but not a whole 32-byte key that a later run would take
    // up.
    EXPECT_FALSE(fs::exists(KeyFile()) && fs::file_size(KeyFile()) == 32);
    // Once the disk takes writes again the key is made.
    CodeVault::ResetForTesting();
    const std::string sealed = CodeVault::Seal("plain");
    EXPECT_EQ(CodeVault::Open(sealed, "f.json"), "plain");
}

TEST_F(CodeVaultTest, ImagesSealedUnderAnotherDevicesKeyDoNotOpen) {
    const std::string sealed = CodeVault::Seal("коды");
    fs::remove(KeyFile());
    CodeVault::ResetForTesting();
    EXPECT_EQ(OpenError(sealed), kNoKey);
    CodeVault::Seal("new");  // this device's own new key
    EXPECT_EQ(OpenError(sealed), kOtherKey);
}

TEST_F(CodeVaultTest, AKeyFileOfAnyOtherLengthIsNoKeyAndIsNeverOverwritten) {
    for (size_t length : {size_t{31}, size_t{33}, size_t{64}}) {
        SCOPED_TRACE(length);
        CodeVault::ResetForTesting();
        WriteText(KeyFile(), std::string(length, 'k'));
        EXPECT_EQ(CodeVault::Load(), std::nullopt);
        EXPECT_EQ(OpenError(std::string(CodeVault::kMagic) + std::string(40, 'x')), kNoKey);
        // Sealing would need a new key: the damaged one stays for support to look at.
        try {
            CodeVault::Seal("x");
            ADD_FAILURE() << "sealed over a damaged key";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(),
                         "Система не сохранила ключ для кодов «Честного знака». Коды не записаны.");
        }
        EXPECT_EQ(ReadText(KeyFile()), std::string(length, 'k'));
    }
    // An empty file holds no key and is replaced by a new one.
    CodeVault::ResetForTesting();
    WriteText(KeyFile(), "");
    CodeVault::Seal("x");
    EXPECT_EQ(fs::file_size(KeyFile()), 32u);
}

TEST_F(CodeVaultTest, AKeyOthersCanReadIsNarrowedAndOneAnotherUserOwnsIsNeverUsed) {
    const std::string key(32, 'k');
    WriteText(KeyFile(), key);
    ASSERT_EQ(::chmod(KeyFile().c_str(), 0644), 0);
    ASSERT_EQ(::chmod(KeyFile().parent_path().c_str(), 0755), 0);
    // Load both returns the key and tightens the modes, 0644 to 0600 and 0755 to 0700, so wide
    // permissions are repaired rather than refused.
    EXPECT_EQ(CodeVault::Load(), key);
    struct stat st {};
    ASSERT_EQ(::stat(KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(KeyFile().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    if (::geteuid() != 0) {
        GTEST_SKIP() << "handing the key to another user needs root";
    }
    // Whoever owns the file could have read or chosen the key: no seal uses it, and it is
    // neither taken for "no key" nor replaced by a new one.
    const std::string sealed = CodeVault::Seal("x");
    // The file and its folder are tried one at a time, and ownership is given back at the end of
    // each round, so the second round tests the folder alone.
    for (const fs::path& owned : {KeyFile(), KeyFile().parent_path()}) {
        SCOPED_TRACE(owned.string());
        ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0);
        CodeVault::ResetForTesting();
        EXPECT_THROW(CodeVault::Seal("y"), InvalidDataError);
        try {
            CodeVault::Open(sealed, "f.json");
            ADD_FAILURE() << "opened with a key another user owns";
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(
                std::string(e.what()).rfind("Ключ для кодов «Честного знака» недоступен: ", 0), 0u)
                << e.what();
        }
        ASSERT_EQ(::chown(owned.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(ReadText(KeyFile()), key);
    CodeVault::ResetForTesting();
    EXPECT_EQ(CodeVault::Open(sealed, "f.json"), "x");
}

TEST_F(CodeVaultTest, TwoProcessesCreatingTheKeyAtOnceShareOne) {
    // Another process creates the key between our look and our store: ours never replaces it.
    const std::string other = std::string(32, 'o');
    // Load first sees no key, as a process about to create one would; the file written next plays
    // the other process winning the race.
    ASSERT_EQ(CodeVault::Load(), std::nullopt);
    WriteText(KeyFile(), other);
    CodeVault::Store(std::string(32, 'n'));
    EXPECT_EQ(ReadText(KeyFile()), other);
    // The loser must go on with the key on disk: sealing with its own n bytes would give files
    // that no later process could open.
    EXPECT_EQ(CodeVault::Key(true), other);
}

TEST_F(CodeVaultTest, GenerationsOfFiles) {
    const std::string sealed = CodeVault::Seal("abc");
    const fs::path file = Root() / "f.vault";
    WriteText(file, sealed);
    EXPECT_TRUE(CodeVault::SealedFile(file.string()));
    EXPECT_EQ(CodeVault::FileGeneration(file.string()), CodeVault::Generation(sealed));
    struct Case {
        const char* name;
        // The plain case is 7 + 40 = 47 bytes, longer than the 38-byte header, so only the missing
        // magic can turn it down. The other two have the magic but no whole header.
        std::string bytes;
    } cases[] = {{"plain", "{\"a\":1}" + std::string(40, ' ')},
                 {"short", sealed.substr(0, 37)},
                 {"magic only", sealed.substr(0, 10)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(file, c.bytes);
        EXPECT_EQ(CodeVault::FileGeneration(file.string()), std::nullopt);
    }
    // The file still holds the last case, the ten magic bytes, so the order of the cases matters
    // here. SealedFile says yes where FileGeneration gave nothing.
    EXPECT_TRUE(CodeVault::SealedFile(file.string())) << "the magic alone marks a sealed file";
    EXPECT_FALSE(CodeVault::SealedFile((Root() / "missing").string()));
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so a plain
    // blocking open would hang the test.
    ASSERT_EQ(::mkfifo((Root() / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(CodeVault::SealedFile((Root() / "fifo").string())) << "a FIFO never blocks";
    fs::create_symlink(file, Root() / "link");
    // The link's target passed as sealed a few lines up, so the refusal is about the link itself.
    EXPECT_FALSE(CodeVault::SealedFile((Root() / "link").string()));
    EXPECT_THROW(CodeVault::Generation("short"), std::invalid_argument);
}

TEST_F(CodeVaultTest, OnceSealedAPlainFileIsRefusedWhereASealedOneBelongs) {
    const std::string plain = "{\"codes\":[\"010460043993125621ABC\"]}";
    EXPECT_EQ(CodeVault::OpenSealed(plain, "f.vault"), plain) << "a device that never sealed";
    const std::string sealed = CodeVault::Seal(plain);
    EXPECT_TRUE(fs::exists(KeyFile().parent_path() / "honest-codes.sealed"));
    EXPECT_EQ(CodeVault::OpenSealed(sealed, "f.vault"), plain);
    CodeVault::ResetForTesting();  // the mark is on disk, not only in this process
    try {
        CodeVault::OpenSealed(plain, "f.vault");
        ADD_FAILURE() << "a plain file was accepted";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(),
                     "Файл кодов «Честного знака» не зашифрован: f.vault. На этом устройстве такие "
                     "файлы хранятся только зашифрованными; файл сохранён без изменений. "
                     "Обратитесь в поддержку.");
    }
    EXPECT_EQ(CodeVault::Open(plain, "f.json"), plain) << "tolerant readers stay tolerant";
}

TEST_F(CodeVaultTest, AnIndependentAesGcmReadsAndWritesTheSameImages) {
    const std::string plain =
        "0104600439931256215Qbag!\x1d"
        "93Zjqw — коды";
    const fs::path sealedFile = Root() / "sealed.bin";
    WriteText(sealedFile, CodeVault::Seal(plain));
    WriteText(Root() / "plain.bin", plain);
    // AESGCM in Python keeps the tag behind the ciphertext while an image keeps it in front, hence
    // body + tag to decrypt and out[-16:] + out[:-16] to write. The magic is the associated data.
    // The flip hits byte 82 // 2 = 41, inside the ciphertext. Were it accepted, sys.exit would
    // raise SystemExit, which except Exception lets through, and ok would not be printed.
    const std::string script = R"(
import sys
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
key = open(')" + KeyFile().string() +
                               R"(', 'rb').read()
image = open(')" + sealedFile.string() +
                               R"(', 'rb').read()
magic, nonce, tag, body = image[:10], image[10:22], image[22:38], image[38:]
assert magic == b'QXHC-AES1\n'
assert AESGCM(key).decrypt(nonce, body + tag, magic) == open(')" +
                               (Root() / "plain.bin").string() + R"(', 'rb').read()
bad = bytearray(image)
bad[len(bad) // 2] ^= 1
try:
    AESGCM(key).decrypt(bytes(bad[10:22]), bytes(bad[38:] + bad[22:38]), bytes(bad[:10]))
    print('flipped byte accepted')
    sys.exit(0)
except Exception:
    pass
n = b'\x07' * 12
out = AESGCM(key).encrypt(n, 'от Python'.encode(), magic)
open(')" + (Root() / "python.bin").string() +
                               R"(', 'wb').write(magic + n + out[-16:] + out[:-16])
print('ok')
)";
    EXPECT_EQ(Python(script), "ok\n");
    const std::string fromPython = ReadText(Root() / "python.bin");
    EXPECT_EQ(CodeVault::Open(fromPython, "f.json"), "от Python");
    std::string flipped = fromPython;
    flipped.back() = static_cast<char>(flipped.back() ^ 0x80);
    EXPECT_EQ(OpenError(flipped), kOtherKey);
}

TEST_F(CodeVaultTest, OneKeyForEveryThreadOfAProcess) {
    std::vector<std::thread> threads;
    std::array<std::string, 8> sealed;
    for (size_t i = 0; i < sealed.size(); ++i) {
        // No key exists when the threads start, so they race to make it. i is copied because the
        // loop changes it while they run; each thread writes only its own slot.
        threads.emplace_back([&, i] { sealed[i] = CodeVault::Seal("t" + std::to_string(i)); });
    }
    for (auto& t : threads) {
        t.join();
    }
    // After the reset the key comes from disk; an image sealed under any other key would fail
    // here.
    CodeVault::ResetForTesting();
    for (size_t i = 0; i < sealed.size(); ++i) {
        EXPECT_EQ(CodeVault::Open(sealed[i], "f"), "t" + std::to_string(i));
    }
}

TEST_F(CodeVaultTest, AccountNames) {
    EXPECT_EQ(CodeVault::AccountOf(""), "e3b0c44298fc1c14");
    EXPECT_EQ(CodeVault::AccountOf("/p").size(), 16u);
}

TEST_F(CodeVaultTest, CopyKeyCarriesTheKeyOnceAndOnlyAWholeOne) {
    const fs::path source = Root() / "a" / "profile";
    const fs::path target = Root() / "b" / "profile";
    const std::string key(32, 'k');
    // An absent optional means no file at that place. A source key is carried only at exactly 32
    // bytes; a whole target key wins over it, while a 5-byte one is replaced, unlike in Seal,
    // which leaves damaged keys alone.
    struct Case {
        const char* name;
        std::optional<std::string> sourceKey;
        std::optional<std::string> targetKey;
        std::optional<std::string> expected;
    } cases[] = {
        {"carried", key, std::nullopt, key},
        {"target has one", key, std::string(32, 't'), std::string(32, 't')},
        {"no source key", std::nullopt, std::nullopt, std::nullopt},
        {"31 bytes", std::string(31, 'k'), std::nullopt, std::nullopt},
        {"33 bytes", std::string(33, 'k'), std::nullopt, std::nullopt},
        {"damaged target", key, std::string(5, 'd'), key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Root() / "a");
        fs::remove_all(Root() / "b");
        if (c.sourceKey) {
            WriteText(source / "device-secrets/honest-codes.key", *c.sourceKey);
        }
        if (c.targetKey) {
            WriteText(target / "device-secrets/honest-codes.key", *c.targetKey);
        }
        CodeVault::CopyKey(source.string(), target.string(), target.string());
        const fs::path written = target / "device-secrets/honest-codes.key";
        if (c.expected) {
            EXPECT_EQ(ReadText(written), *c.expected);
        } else {
            EXPECT_EQ(fs::exists(written), c.targetKey.has_value());
        }
    }
    fs::remove_all(Root() / "b");
    // The source still has the whole key of the last case, so this copy carries key and mark
    // together into a target made from nothing.
    WriteText(source / "device-secrets/honest-codes.sealed", "1");
    CodeVault::CopyKey(source.string(), target.string(), target.string());
    EXPECT_TRUE(fs::exists(target / "device-secrets/honest-codes.sealed"));
    struct stat st {};
    ASSERT_EQ(::stat((target / "device-secrets").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((target / "device-secrets/honest-codes.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A link where the target's key would go: nothing is written through it.
    fs::remove_all(Root() / "b");
    fs::create_directories(target / "device-secrets");
    // The link dangles, so a copy that followed it would create the file elsewhere.
    fs::create_symlink(Root() / "elsewhere", target / "device-secrets/honest-codes.key");
    EXPECT_ANY_THROW(CodeVault::CopyKey(source.string(), target.string(), target.string()));
    EXPECT_FALSE(fs::exists(Root() / "elsewhere"));
}

}  // namespace
}  // namespace daduz
