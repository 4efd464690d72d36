#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "codes/HonestFile.h"
#include "codes/HonestImport.h"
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

    struct Refreshed {
        int32_t Accepted = 0;
        int32_t Removed = 0;
        int32_t Kept = 0;
        bool operator==(const Refreshed&) const = default;
    };
    using Pages = std::map<std::string, std::vector<int32_t>>;
    // Reloads the file `id` from `lines` read now from `source` (for a PDF its decoded
    // texts, page map and page count). Takes the lock of honest-files.json first, then the
    // store's. Refuses, before anything is written: an unknown id "Файл кодов не найден в
    // списке"; a PDF that lost a code without whole pages taken out "Не прочитана страница
    // PDF N"; a source without codes; an unreadable legacy list. A file that is not
    // refreshable (the earlier entry, an order's file) gives (0, 0, 0).
    static Refreshed Refresh(const std::string& id, const std::string& source,
                             const std::vector<std::string>& lines, const HonestCodeStore& store,
                             const std::function<void(int32_t printed)>& printedSeen = {},
                             const std::optional<Pages>& pages = std::nullopt,
                             std::optional<int32_t> pageCount = std::nullopt,
                             const std::function<void(const HonestImport&)>& importSeen = {});
    // The same, reading `source` itself: validated as a file the user chose for reading
    // (links, FIFOs, folders refused), a ".pdf" through the PDF code reader, anything else
    // through the capped line reader of the import.
    static Refreshed RefreshFrom(const std::string& id, const std::string& source,
                                 const HonestCodeStore& store);
    // Whether `pages` is the file's PDF with whole pages taken out (HonestPageMap).
    static bool RemovedWholePages(const HonestFile& file, const Pages& pages,
                                  std::optional<int32_t> pageCount);

    // (GTIN, free, total) per GTIN of the file; with `free`, also whether each of a GTIN's
    // keys is free, in the file's order.
    static std::vector<std::tuple<std::string, int32_t, int32_t>> Counts(
        const HonestFile& file, const HonestCodeStore& store,
        std::map<std::string, std::vector<bool>>* free = nullptr);
};

}  // namespace daduz
