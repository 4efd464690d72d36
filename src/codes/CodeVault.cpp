/*
 * Seals and opens the files that hold marking codes, and looks after the one key they depend on.
 * Sealing fetches or creates the key, records the mark beside it, then enciphers the image where
 * it stands; opening reads the same header back and hands out text only after the tag verifies.
 * The key and the mark are cached in one process-wide state behind a mutex. Every path that needs
 * the key goes through Key, except CopyKey, which works directly on two profile folders.
 */
#include "codes/CodeVault.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/DeviceSecrets.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// HasMark asks only whether the mark can be read, so this text carries no meaning of its own.
constexpr std::string_view kSealedMarkText = "1";
// 2^30 stays below the largest int, 2^31 − 1, so casting a piece's length does not overflow.
constexpr size_t kChunk = size_t{1} << 30;  // EVP counts in int

// What this process knows about its key and mark. The monitor guards both fields and is not
// recursive, so code holding it must not call Key or HasSealed.
struct Vault {
    std::mutex monitor;
    // Empty means not loaded yet or not found. A missing key is not remembered as missing: the
    // next Key call looks at the folder again.
    std::optional<std::string> key;
    // False means not seen so far, and the folder is asked again; true stays for the life of the
    // process.
    bool marked = false;
};

Vault& State() {
    static Vault vault;
    return vault;
}

std::string Profile() {
    return Paths::At("runtime/profile");
}

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

Cipher NewCipher() {
    Cipher ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        throw std::bad_alloc();
    }
    return ctx;
}

const unsigned char* Bytes(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* Bytes(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

std::string RandomBytes(size_t count) {
    std::string out(count, '\0');
    if (RAND_bytes(Bytes(out), static_cast<int>(count)) != 1) {
        throw std::runtime_error("the system's secure random generator failed");
    }
    return out;
}

// Runs `update` over the input in pieces EVP can count.
template <class Update>
void InPieces(std::string_view in, std::string& out, Update update) {
    for (size_t done = 0; done < in.size(); done += kChunk) {
        const size_t n = std::min(kChunk, in.size() - done);
        int written = 0;
        // GCM works as a stream, so each update must give back as many bytes as it took. The
        // output is written at the same offset as the input and must already have the input's
        // length.
        if (update(Bytes(out) + done, &written, Bytes(in) + done, static_cast<int>(n)) != 1 ||
            static_cast<size_t>(written) != n) {
            throw std::runtime_error("AES-GCM failed");
        }
    }
}

void WriteMark(const std::string& profile) {
    DeviceSecrets::Write(profile, CodeVault::kSealedMark, kSealedMarkText, kSealedMarkText.size());
}

bool HasMark(const std::string& profile) {
    return DeviceSecrets::Read(profile, CodeVault::kSealedMark, 16).has_value();
}

std::optional<std::string> ReadKey(const std::string& profile) {
    auto bytes = DeviceSecrets::Read(profile, CodeVault::kKeyFile, CodeVault::kKeySize);
    // A key file of another length counts as no key here; Store is what keeps such a file from
    // being overwritten.
    if (bytes && bytes->size() == CodeVault::kKeySize) {
        return bytes;
    }
    return std::nullopt;
}

bool Magic(std::string_view bytes) {
    return bytes.size() >= CodeVault::kMagic.size() &&
           bytes.substr(0, CodeVault::kMagic.size()) == CodeVault::kMagic;
}

// Up to `count` bytes from the start of a regular file; none when it cannot be read.
std::optional<std::string> Head(const std::string& path, size_t count) {
    try {
        Paths::NoLinks(path);
        const UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
        // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. The type check that
        // follows then turns away whatever is not a regular file.
        const UniqueFd fd = SafeFiles::OpenAt(dir.Get(), SafeFiles::Name(path),
                                              O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, path);
        if (!S_ISREG(SafeFiles::Stat(fd.Get(), path).st_mode)) {
            return std::nullopt;
        }
        std::string out(count, '\0');
        size_t got = 0;
        while (got < count) {
            const ssize_t n = ::read(fd.Get(), out.data() + got, count - got);
            // A signal may interrupt the read before any byte arrives; that is no failure, so the
            // read is repeated.
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        // A file shorter than count gives a shorter string, so callers must check the length or
        // compare the whole value.
        out.resize(got);
        return out;
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
    return std::nullopt;
}

}  // namespace

std::string CodeVault::Seal(std::string_view plain) {
    std::string image;
    image.reserve(kHeaderSize + plain.size());
    image.append(kHeaderSize, '\0');
    image.append(plain);
    SealInPlace(image);
    return image;
}

void CodeVault::SealInPlace(std::string& image) {
    if (image.size() < kHeaderSize) {
        throw std::invalid_argument("a sealed image needs room for its header");
    }
    // Key(true) returns a key or throws, so the result can be dereferenced. It is called before
    // the block below because it takes the same mutex.
    const std::string key = *Key(true);
    {
        // Recorded before the first sealed file leaves this function, so a plain file put in
        // a sealed one's place is refused from then on.
        Vault& vault = State();
        std::lock_guard lock(vault.monitor);
        if (!vault.marked) {
            const std::string profile = Profile();
            if (!HasMark(profile)) {
                WriteMark(profile);
            }
            vault.marked = true;
        }
    }
    // Each seal needs a new nonce: GCM no longer protects the text or the tag when one nonce is
    // used twice under the same key.
    const std::string nonce = RandomBytes(kNonceSize);
    std::copy(kMagic.begin(), kMagic.end(), image.begin());
    // The header is laid out as magic in bytes 0–9, nonce in 10–21 and tag in 22–37; the text
    // starts at 38.
    std::copy(nonce.begin(), nonce.end(), image.begin() + static_cast<long>(kMagic.size()));

    const Cipher ctx = NewCipher();
    int n = 0;
    // The order matters: choose the cipher, set the nonce length, then load key and nonce. The
    // magic goes in with a null output, which makes it authenticated data that is not enciphered.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                            nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(key), Bytes(nonce)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, Bytes(kMagic), static_cast<int>(kMagic.size())) !=
            1) {
        throw std::runtime_error("AES-GCM failed");
    }
    // GCM enciphers in place: the image never needs a second copy of the text.
    auto* data = reinterpret_cast<unsigned char*>(image.data()) + kHeaderSize;
    const size_t size = image.size() - kHeaderSize;
    // From here on a throw leaves the image partly enciphered, so a caller that catches it can no
    // longer use the buffer as plain text.
    for (size_t done = 0; done < size; done += kChunk) {
        const size_t piece = std::min(kChunk, size - done);
        int written = 0;
        if (EVP_EncryptUpdate(ctx.get(), data + done, &written, data + done,
                              static_cast<int>(piece)) != 1 ||
            static_cast<size_t>(written) != piece) {
            throw std::runtime_error("AES-GCM failed");
        }
    }
    unsigned char tail[16];
    // The tag exists only after the final step, which has no bytes left to write in GCM; hence n
    // must be 0. It is written into the gap left between nonce and text.
    if (EVP_EncryptFinal_ex(ctx.get(), tail, &n) != 1 || n != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            image.data() + kMagic.size() + kNonceSize) != 1) {
        throw std::runtime_error("AES-GCM failed");
    }
}

std::string CodeVault::Open(std::string_view bytes, std::string_view name) {
    if (!Magic(bytes)) {
        return std::string(bytes);
    }
    // No key is created here, since a new one could not open an image sealed earlier.
    const auto key = Key(false);
    if (!key) {
        throw InvalidDataError(
            "Не найден ключ для файла кодов «Честного знака»: " + std::string(name) +
            ". Откройте файл на устройстве с исходным ключом или обратитесь в "
            "поддержку.");
    }
    // The key is looked for first, so a cut-off image on a device without a key is reported as a
    // missing key, not as damage.
    if (bytes.size() < kHeaderSize) {
        throw InvalidDataError("Файл кодов повреждён: " + std::string(name) +
                               ". Сохраните файл и обратитесь в поддержку для восстановления.");
    }
    const std::string_view nonce = bytes.substr(kMagic.size(), kNonceSize);
    // A copy, because the EVP call that sets the tag takes a pointer to writable bytes.
    std::string tag(bytes.substr(kMagic.size() + kNonceSize, kTagSize));
    const std::string_view cipher = bytes.substr(kHeaderSize);
    std::string plain(cipher.size(), '\0');

    const Cipher ctx = NewCipher();
    int n = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize),
                            nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, Bytes(*key), Bytes(nonce)) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, Bytes(kMagic), static_cast<int>(kMagic.size())) !=
            1) {
        throw std::runtime_error("AES-GCM failed");
    }
    // The text produced here is not yet verified and must not leave the function before the final
    // step succeeds.
    InPieces(cipher, plain, [&](unsigned char* o, int* w, const unsigned char* i, int len) {
        return EVP_DecryptUpdate(ctx.get(), o, w, i, len);
    });
    unsigned char tail[16];
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                            tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), tail, &n) != 1) {
        // Text that failed authentication is wiped before the buffer is freed.
        OPENSSL_cleanse(plain.data(), plain.size());
        throw SealAuthenticationError(
            "Не удалось открыть файл кодов: " + std::string(name) +
            ". Он повреждён или зашифрован другим ключом. Файл сохранён без "
            "изменений. Откройте его на устройстве с исходным ключом или "
            "обратитесь в поддержку.");
    }
    return plain;
}

std::string CodeVault::OpenSealed(std::string_view bytes, std::string_view name) {
    // The magic is tested first, so the mark is looked up only for plain bytes. Before the first
    // seal on this device, plain bytes still pass through Open unchanged.
    if (!Magic(bytes) && HasSealed()) {
        throw InvalidDataError("Файл кодов «Честного знака» не зашифрован: " + std::string(name) +
                               ". На этом устройстве такие файлы хранятся только зашифрованными; "
                               "файл сохранён без изменений. Обратитесь в поддержку.");
    }
    return Open(bytes, name);
}

bool CodeVault::HasSealed() {
    Vault& vault = State();
    std::lock_guard lock(vault.monitor);
    if (!vault.marked) {
        vault.marked = HasMark(Profile());
    }
    return vault.marked;
}

bool CodeVault::SealedFile(const std::string& path) {
    // A file shorter than the magic gives a shorter head, which compares unequal.
    const auto head = Head(path, kMagic.size());
    return head && *head == kMagic;
}

CodeVault::Tag CodeVault::Generation(std::string_view sealed) {
    // Only the length is checked here, not the magic; FileGeneration tests the magic before it
    // calls this.
    if (sealed.size() < kHeaderSize) {
        throw std::invalid_argument("a sealed image has at least 38 bytes");
    }
    Tag tag{};
    // As each seal draws a new nonce, sealing the same text twice gives different tags in
    // practice. The tag therefore tells one written image from another without the key.
    std::memcpy(tag.data(), sealed.data() + kMagic.size() + kNonceSize, kTagSize);
    return tag;
}

std::optional<CodeVault::Tag> CodeVault::FileGeneration(const std::string& path) {
    const auto head = Head(path, kHeaderSize);
    if (!head || head->size() != kHeaderSize || !Magic(*head)) {
        return std::nullopt;
    }
    return Generation(*head);
}

std::optional<std::string> CodeVault::Key(bool create) {
    Vault& vault = State();
    // The lock is held over loading, storing and loading again, so two threads cannot both find no
    // key and each make one.
    std::lock_guard lock(vault.monitor);
    if (vault.key) {
        return vault.key;
    }
    vault.key = Load();
    if (!vault.key && create) {
        std::string fresh = RandomBytes(kKeySize);
        Store(fresh);
        OPENSSL_cleanse(fresh.data(), fresh.size());
        // The key put to use is the one read back, not the fresh bytes, so nothing is sealed under
        // a key that the folder does not hold.
        vault.key = Load();
        if (!vault.key) {
            throw InvalidDataError(
                "Система не сохранила ключ для кодов «Честного знака». Коды не записаны.");
        }
    }
    return vault.key;
}

std::optional<std::string> CodeVault::Load() {
    try {
        // A missing key comes back as an empty result, while denied access is an error; Key
        // creates a new key only on the first.
        return ReadKey(Profile());
    } catch (const AccessError& e) {
        // Never taken for "no key": a new key would be made beside files sealed under it.
        throw InvalidDataError(std::string("Ключ для кодов «Честного знака» недоступен: ") +
                               e.what());
    }
}

void CodeVault::Store(const std::string& key) {
    if (key.size() != kKeySize) {
        throw std::invalid_argument("a device key has 32 bytes");
    }
    try {
        DeviceSecrets::Create(Profile(), kKeyFile, key, kKeySize);
    } catch (const IoError& e) {
        throw InvalidDataError(std::string("Ключ для кодов «Честного знака» не сохранён: ") + e.what());
    }
}

std::string CodeVault::AccountOf(const std::string& folder) {
    return Sha256::Hex(folder).substr(0, 16);
}

void CodeVault::CopyKey(const std::string& source, const std::string&, const std::string& target) {
    try {
        // The mark goes first and does not depend on the key. If copying the key then fails, the
        // target already refuses plain files in place of sealed ones.
        if (HasMark(source) && !HasMark(target)) {
            WriteMark(target);
        }
        // A usable key already in the target is kept, even when it differs from the source's.
        if (ReadKey(target)) {
            return;
        }
        const auto key = ReadKey(source);
        if (!key) {
            // A source without a usable key has nothing to carry over, which is no error.
            return;
        }
        DeviceSecrets::Write(target, kKeyFile, *key, kKeySize);
        // Both sides are optionals, so a key that is missing after the write fails this comparison
        // just as a different one does.
        if (ReadKey(target) != key) {
            throw InvalidDataError("Ключ для кодов «Честного знака» не перенесён.");
        }
    } catch (const IoError& error) {
        throw InvalidDataError(std::string("Ключ для кодов «Честного знака» не перенесён: ") +
                               error.what());
    }
}

void CodeVault::ResetForTesting() {
    Vault& vault = State();
    std::lock_guard lock(vault.monitor);
    // Only the memory is cleared; the files stay, and the next call reads them again.
    vault.key.reset();
    vault.marked = false;
}

}  // namespace daduz
