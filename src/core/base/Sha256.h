#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/base/HexText.h"

namespace daduz {

// SHA-256 (OpenSSL) of bytes given at once or in pieces. OpenSSL failing to start or to
// take a piece is std::runtime_error("SHA-256 failed").
class Sha256 {
  public:
    // Lower-case hexadecimal SHA-256 of the bytes.
    static std::string Hex(std::string_view bytes);

    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void Update(std::string_view bytes);
    // The 64 digits of everything given so far; the hash takes nothing after it.
    std::string HexDigest(HexText::Case letters = HexText::Case::Lower);

  private:
    struct Context;  // the OpenSSL digest context, defined in Sha256.cpp
    std::unique_ptr<Context> context_;
};

}  // namespace daduz
