/*
 * Hashes bytes through OpenSSL's EVP interface, either in one call (Hex) or piece by piece through
 * a Context that the object owns. Both ways share the digest method from Method() and turn a
 * failing OpenSSL call into the same exception. In the piecewise way the constructor starts the
 * digest, Update feeds it, and HexDigest ends it.
 */
#include "core/base/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace daduz {

namespace {

[[noreturn]] void Fail() {
    throw std::runtime_error("SHA-256 failed");
}

// Fetched once: a digest begun with the built-in method fetches it again from the default
// provider under its store's lock, and hashing threads then wait on each other there.
const EVP_MD* Method() {
    // Initialising a function-local static is thread-safe, so threads racing on the first hash
    // still fetch once. The pointer is then kept for the life of the process.
    static const EVP_MD* const fetched = [] {
        const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        return md != nullptr ? md : EVP_sha256();
    }();
    return fetched;
}

}  // namespace

struct Sha256::Context {
    EVP_MD_CTX* handle = EVP_MD_CTX_new();

    Context() {
        if (handle == nullptr || EVP_DigestInit_ex(handle, Method(), nullptr) != 1) {
            // A constructor that throws gets no destructor call, so the handle is freed here;
            // EVP_MD_CTX_free accepts null.
            EVP_MD_CTX_free(handle);
            Fail();
        }
    }
    ~Context() { EVP_MD_CTX_free(handle); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
};

std::string Sha256::Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, Method(), nullptr) != 1) {
        Fail();
    }
    return HexText::Bytes(digest, length);
}

Sha256::Sha256() : context_(std::make_unique<Context>()) {}
Sha256::~Sha256() = default;
// A moved-from hash has a null context_ and must be assigned a new one before Update or HexDigest.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(std::string_view bytes) {
    if (EVP_DigestUpdate(context_->handle, bytes.data(), bytes.size()) != 1) {
        Fail();
    }
}

std::string Sha256::HexDigest(HexText::Case letters) {
    // The buffer fits OpenSSL's largest digest; SHA-256 sets length to 32, which gives 64 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_->handle, digest, &length) != 1) {
        Fail();
    }
    return HexText::Bytes(digest, length, letters);
}

}  // namespace daduz
