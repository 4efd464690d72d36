#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "codes/HonestFile.h"
#include "core/json/Json.h"

namespace daduz {

class HonestCodeStore;

// Records of loaded code files: their JSON form (shared by the store and the legacy list
// honest-files.json, which is read but never written), the INN rules, the pseudo entry for
// codes no file lists, and per-file counts.
class HonestFiles {
  public:
    static constexpr size_t kMaxListBytes = 134'217'728;  // 128 MiB of JSON
    static constexpr std::string_view kEarlierId = "earlier";
    static constexpr std::string_view kEarlierName = "Загружено раньше";

    static HonestFile Source(const std::string& name, const std::string& organisation,
                             const std::string& source);
    static bool ValidInn(std::string_view text);
    // The INN that is the whole text or ends it after "ИНН"; empty otherwise.
    static std::string ManualInn(std::string_view text);
    // (files, unreadable): a missing list is empty and readable.
    static std::pair<std::vector<HonestFile>, bool> Read(const std::string& path);
    static std::string ReadStored(const std::string& path);
    static std::vector<HonestFile> Decode(const JsonValue& array);
    static JsonValue Encode(const std::vector<HonestFile>& files);
    static JsonValue EncodeOne(const HonestFile& file);
    static std::vector<HonestFile> WithEarlier(const HonestCodeStore& store);
    // (GTIN, free, total) per GTIN of the file.
    static std::vector<std::tuple<std::string, int32_t, int32_t>> Counts(
        const HonestFile& file, const HonestCodeStore& store);
};

}  // namespace daduz
