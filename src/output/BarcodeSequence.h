#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "codes/FieldNumbering.h"
#include "core/json/Json.h"
#include "core/storage/Paths.h"
#include "render/build/SceneBuilder.h"
#include "render/text/TextShaper.h"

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

    // The targets of `count` values: FileName(1 … count) in the folder, each validated for
    // writing.
    static std::vector<Paths::Selection> Targets(const std::string& folder, int32_t count);

    // The plain way: one 300 dpi PNG of the barcode alone per value, each written
    // atomically after its target is checked again, `progress` told the count written.
    // OperationCancelled between files (the written ones stay); "Неверный план
    // последовательности" when values and targets differ; OUTPUT_LIMIT past 64 MiB.
    static void WritePlain(const JsonValue& barcode, const JsonValue& document,
                           const std::vector<std::string>& values,
                           const std::vector<Paths::Selection>& targets,
                           const SceneBuilder& builder, TextShaper* shaper,
                           std::stop_token cancel, const std::function<void(int32_t)>& progress);

    // Whether the values are marking codes to account: a DataMatrix barcode and at least
    // one value that is a marking code by the code rules.
    static bool Marked(const JsonValue& barcode, const std::vector<std::string>& values);

    // The marked way, for a worker thread: everything under the code store's lock. A dry
    // run takes what every value needs; when codes run short that numbering comes back and
    // nothing is written. Otherwise each file takes a numbering of its own from the stores'
    // state and is published with its numbers reserved and settled around the atomic
    // write, so a cancelled or failed run leaves the written files accounted. A shaper of
    // its own; the stores are the profile's counters and `codes` (the profile's when empty).
    static std::unique_ptr<FieldNumbering> WriteMarked(
        const std::string& codes, const JsonValue& barcode, const JsonValue& document,
        const std::vector<std::string>& values, const std::vector<Paths::Selection>& targets,
        const SceneBuilder& builder, std::stop_token cancel,
        const std::function<void(int32_t)>& progress);

    // 0 when `name` in `folder` may be replaced or created by this user: the folder grants
    // write and search, and in a sticky folder the user owns the file or the folder (or
    // the file does not exist yet). Otherwise the errno that explains the refusal.
    static int ReplaceAccess(const std::string& folder, const std::string& name);
};

}  // namespace daduz
