#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// How codes and answers look on the pool's wire: salted digests, the tags of re-marking and
// regular codes, and the checked reads of a result (a result that lacks what it must hold is
// WorkspaceFailure "INVALID_RESPONSE").
class PoolWire {
  public:
    explicit PoolWire(std::string salt) : salt_(std::move(salt)) {}

    // D(x): HonestCodeStore::PoolDigest with the workspace's salt.
    std::string D(std::string_view text) const;
    std::string Tag(bool remark) const { return remark ? remark_ : regular_; }
    const std::string& Salt() const { return salt_; }

    // An integer member.
    static int64_t Integer(const JsonValue& result, std::string_view key);
    // An array member (possibly empty).
    static const JsonValue& Array(const JsonValue& result, std::string_view key);
    [[noreturn]] static void Invalid();
    // The member is true.
    static bool True(const JsonValue& object, std::string_view key);

  private:
    std::string salt_;
    std::string remark_ = D("remark");
    std::string regular_ = D("regular");
};

}  // namespace daduz
