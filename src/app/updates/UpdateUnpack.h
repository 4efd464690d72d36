#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// Unpacks a verified release archive from memory into the staging folder and checks
// that it is this program, for this platform, with a higher build. Nothing outside the
// staging folder is written: every name is checked before anything is created, every
// file is created new relative to the folder's descriptor without following links, and
// the bytes are counted as they inflate.
class UpdateUnpack {
  public:
    static constexpr const char* kProductId = "dod.odidizirave.zuz";
    static constexpr const char* kExecutable = "DaduzDorvane";
    static constexpr const char* kIdentity = "stage-identity.json";
    static constexpr size_t kMaxEntries = 20'000;
    static constexpr size_t kIdentityLimit = 8'192;
    // Inflated bytes, at most (and never more than the staging volume has free).
    static constexpr int64_t kMaxInflated = 2 * 536'870'912LL;

    static std::string CurrentRid() { return "linux-x64"; }

    // The path of the new program folder in `staging`. InvalidDataError with
    // "Обновление не распаковано" for a refused or damaged archive, "В обновлении не одна
    // программа" unless it holds exactly one top folder, "Обновление неполное" without the
    // executable, and "Обновление для другой программы" for a foreign identity.
    static std::string Unpack(std::string_view bytes, const std::string& staging,
                              std::string_view offeredVersion, std::string_view installedVersion);

    // The identity's build number: a JSON object naming this product and `rid`, whose
    // "build" is the build of the offered version, which is newer than the installed one.
    static int64_t ValidateIdentity(const JsonValue& document, std::string_view offeredVersion,
                                    std::string_view rid, std::string_view installedVersion);
};

}  // namespace daduz
