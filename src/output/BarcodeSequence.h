#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The rules of writing one barcode per value of a numeric series: the values the form
// describes, the file names they go to, and whether a file may be replaced.
class BarcodeSequence {
  public:
    static constexpr int32_t kMaxCount = 10000;
    static constexpr int32_t kMaxPadding = 100;
    static constexpr int64_t kMaxEstimate = 134217728;  // 128 MiB of value texts
    static constexpr int64_t kMaxPicture = 67108864;    // 64 MiB per PNG

    // The form's defaults: "", "1", "1", "3", "", "0".
    static JsonValue Defaults();

    // prefix + (start + i × increment, zero-padded to `padding`) + postfix for every i.
    // InvalidDataError with the form's text for fields that are not plain ASCII digits or
    // are out of range, std::overflow_error when the last number passes 64 bits, and
    // InvalidDataError "Слишком много файлов. Уменьшите количество" past the size estimate.
    static std::vector<std::string> Values(const JsonValue& series);

    // "barcode-00001.png" for n = 1; more digits past 99999.
    static std::string FileName(int64_t n);

    // 0 when `name` in `folder` may be replaced or created by this user: the folder grants
    // write and search, and in a sticky folder the user owns the file or the folder (or
    // the file does not exist yet). Otherwise the errno that explains the refusal.
    static int ReplaceAccess(const std::string& folder, const std::string& name);
};

}  // namespace daduz
