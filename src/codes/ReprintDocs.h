#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "codes/PrintJob.h"
#include "codes/ReprintDaduz.h"
#include "codes/ReprintRecorder.h"
#include "core/json/Json.h"

namespace daduz {

// Snapshots of printed label documents, so a label can be printed again exactly: one file
// per distinct document in runtime/profile/reprint-labels, named by the first 32 hex digits
// of the SHA-256 of its compact JSON; key + ".json" plain, key + ".vault" sealed with the
// device key (documents whose labels carry marking codes). Written once, never changed.
class ReprintDocs {
  public:
    static constexpr size_t kMaxFileBytes = 33'554'432;  // 32 MiB
    static constexpr std::string_view kFolder = "runtime/profile/reprint-labels";
    static constexpr std::string_view kCodeStore = "runtime/profile/honest-codes.json";

    // The document's key; the file is written only when it is not there yet. OUTPUT_LIMIT
    // over 32 MiB.
    static std::string Save(const JsonValue& document, bool sealed,
                            const std::optional<std::string>& folder = std::nullopt);
    // Moves the staged sealed snapshots into the program's folder, never replacing one.
    static void PublishStaged(const std::string& stagingFolder);
    // The snapshot, or none when the key is not 32 hex digits, the file is missing, too
    // large, damaged or does not match its key. A sealed snapshot under another key fails
    // with the sealed-file layer's SealAuthenticationError.
    static std::optional<JsonValue> Load(std::string_view key,
                                         const std::optional<std::string>& folder = std::nullopt);
    // Deletes every snapshot whose key is not in use; strict: the first failure to delete
    // ends it.
    // Files changed within `spare` of now stay as well.
    static void Prune(const std::set<std::string, std::less<>>& keysInUse,
                      const std::optional<std::string>& folder, bool strict,
                      std::chrono::seconds spare = std::chrono::seconds(0));
    // The trimmed "title", or "Этикетка" without a document or a title.
    static std::string TitleOf(const JsonValue* document);
    // Records labels from .. to (exclusive) of a job with marking codes for reprint. Never
    // fails: recording for reprint never stops a print.
    static void RememberJob(const PrintJob& job, int32_t from, int32_t to,
                            ReprintRecorder& recorder);
    // The document of one printed label, rebuilt; none when its snapshot does not load.
    static std::optional<JsonValue> Page(const ReprintDaduz& record);

    static std::string KeyOf(const JsonValue& document);
};

}  // namespace daduz
