/*
 * Decodes the base64 key and signature, checks their exact sizes and leaves the verification to
 * OpenSSL; each failure on the way ends in an empty key or false.
 */
#include "app/updates/Ed25519Verifier.h"

#include <openssl/evp.h>

#include <memory>

#include "core/base/Base64.h"

namespace daduz {

std::optional<Ed25519Verifier::Key> Ed25519Verifier::ParseKey(std::string_view base64) {
    // 32 bytes take 44 characters: 43 that carry data and one "=".
    if (base64.size() != 44)
        return std::nullopt;
    for (char c : base64) {
        // Base64::Decode skips blanks; a key with one inside is a mistyped key.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            return std::nullopt;
    }
    const auto bytes = Base64::Decode(base64);
    // The length alone is not enough: 44 characters ending in "==" hold 31 bytes, and without
    // padding 33.
    if (!bytes || bytes->size() != 32)
        return std::nullopt;
    Key key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

bool Ed25519Verifier::Verify(std::string_view bytes, std::string_view signature) const {
    if (signature.empty())
        return false;
    const auto raw = Base64::Decode(signature);
    if (!raw || raw->size() != 64)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key_.data(), key_.size()),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                     &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so the digest stays null and the message must be passed in a
    // single call.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // OpenSSL returns 0 for a mismatch and may return a negative value for an error, so only 1
    // counts as verified.
    return EVP_DigestVerify(context.get(), raw->data(), raw->size(),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            bytes.size()) == 1;
}

}  // namespace daduz
