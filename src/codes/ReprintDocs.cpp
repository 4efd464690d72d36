/*
 * Stores label documents under names derived from their content and rebuilds printed labels from
 * them. Save hashes the compact JSON; Load repeats that hash on the text it reads back, so a
 * snapshot proves its own name. RememberJob saves one snapshot for a range of labels and hands the
 * recorder only what differs per label, and Page later puts those numbers and codes back into the
 * loaded document. Prune depends on the caller's set of keys, since nothing here knows which
 * records still name a snapshot.
 */
#include "codes/ReprintDocs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "codes/CodeVault.h"
#include "core/base/Errors.h"
#include "core/base/HexDigit.h"
#include "core/base/Sha256.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr size_t kKeyLength = 32;

std::string FolderOr(const std::optional<std::string>& folder) {
    return folder ? *folder : Paths::At(ReprintDocs::kFolder);
}

// Load tests this before it builds a file name, so a key with a slash, a dot or another length
// never reaches the file system.
bool IsKey(std::string_view key) {
    return key.size() == kKeyLength && std::all_of(key.begin(), key.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
               return lower(x) == lower(y);
           });
}

bool Exists(int dir, const std::string& name) {
    struct stat st {};
    return SafeFiles::StatAt(dir, name, st);
}

// Works on UTF-16 units because TextScan judges those, not bytes. For text of white space alone
// begin reaches end, the second loop does not run and the result is empty.
std::string Trimmed(std::string_view text) {
    std::u16string units = Utf8::ToUtf16(text);
    size_t begin = 0;
    size_t end = units.size();
    while (begin < end && TextScan::IsWhiteSpace(units[begin])) {
        ++begin;
    }
    while (end > begin && TextScan::IsWhiteSpace(units[end - 1])) {
        --end;
    }
    return Utf8::FromUtf16(std::u16string_view(units).substr(begin, end - begin));
}

}  // namespace

std::string ReprintDocs::KeyOf(const JsonValue& document) {
    return Sha256::Hex(JsonWriter::Compact(document)).substr(0, kKeyLength);
}

std::string ReprintDocs::Save(const JsonValue& document, bool sealed,
                              const std::optional<std::string>& folder) {
    const std::string text = JsonWriter::Compact(document);
    const std::string key = Sha256::Hex(text).substr(0, kKeyLength);
    const std::string where = FolderOr(folder);
    const std::string name = key + (sealed ? ".vault" : ".json");
    Paths::NoLinks(where);
    const UniqueFd dir = SafeFiles::CreateFolders(where, 0700);
    // The name comes from the content, so a file already there is taken as this document without
    // reading it. Only the requested kind is looked up: a key present as .json is still written as
    // .vault when sealed is true.
    if (Exists(dir.Get(), name)) {
        return key;
    }
    if (text.size() > kMaxFileBytes) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    Paths::Atomic(SafeFiles::Join(where, name), sealed ? CodeVault::Seal(text) : text,
                  kMaxFileBytes);
    return key;
}

void ReprintDocs::PublishStaged(const std::string& stagingFolder) {
    const std::string target = Paths::At(kFolder);
    Paths::NoLinks(target);
    const UniqueFd to = SafeFiles::CreateFolders(target, 0700);
    Paths::NoLinks(stagingFolder);
    const UniqueFd from = SafeFiles::OpenFolder(stagingFolder);
    for (const std::string& name : SafeFiles::List(from.Get(), stagingFolder)) {
        struct stat st {};
        // The length test comes first because name.size() - 6 would wrap round for a shorter name;
        // a bare ".vault" is passed over too.
        if (name.size() <= 6 || name.substr(name.size() - 6) != ".vault" ||
            !SafeFiles::StatAt(from.Get(), name, st) || !S_ISREG(st.st_mode)) {
            continue;
        }
        // A name already published stays in the staging folder.
        SafeFiles::MoveNoReplace(from.Get(), name, to.Get(), name,
                                 SafeFiles::Join(stagingFolder, name));
    }
}

std::optional<JsonValue> ReprintDocs::Load(std::string_view key,
                                           const std::optional<std::string>& folder) {
    if (!IsKey(key)) {
        return std::nullopt;
    }
    try {
        const std::string where = FolderOr(folder);
        const UniqueFd dir = SafeFiles::OpenFolder(where);
        // Keys are written in lower case; a key given in capitals finds the same file on
        // every file system.
        std::string lower(key);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c + 32) : c; });
        const std::string vault = lower + ".vault";
        const bool sealed = Exists(dir.Get(), vault);
        const std::string name = sealed ? vault : lower + ".json";
        if (!sealed && !Exists(dir.Get(), name)) {
            return std::nullopt;
        }
        struct TooLarge {};
        // One local exception serves all three refusals of ReadBounded and is caught right below,
        // so each ends as no snapshot, apart from the storage errors handled later.
        const auto failure = [] { return std::make_exception_ptr(TooLarge{}); };
        std::optional<std::string> bytes;
        try {
            bytes = Paths::ReadBounded(SafeFiles::Join(where, name), kMaxFileBytes, failure,
                                       failure, failure, true);
        } catch (const TooLarge&) {
            return std::nullopt;
        }
        if (!bytes) {
            return std::nullopt;
        }
        // A ".vault" must hold a sealed image once this device has sealed anything.
        const std::string plain =
            sealed ? CodeVault::OpenSealed(*bytes, name) : CodeVault::Open(*bytes, name);
        // The hash is taken after unsealing, as Save took it before sealing, so altered or
        // misnamed content is turned away before it is parsed.
        if (!EqualIgnoringCase(Sha256::Hex(plain).substr(0, kKeyLength), key)) {
            return std::nullopt;
        }
        JsonValue value = JsonReader::Parse(plain);
        if (!value.IsObject()) {
            return std::nullopt;
        }
        return value;
    } catch (const SealAuthenticationError&) {
        // Passed on, so that a failed seal does not look like a missing snapshot. This handler
        // stands first so that one for a more general type cannot take the exception.
        throw;
    } catch (const JsonFormatError&) {
    } catch (const InvalidDataError&) {
    } catch (const IoError&) {
    } catch (const PraloError&) {  // a link where the snapshot should be
    }
    return std::nullopt;
}

void ReprintDocs::Prune(const std::set<std::string, std::less<>>& keysInUse,
                        const std::optional<std::string>& folder, bool strict,
                        std::chrono::seconds spare) {
    // Fixed once, before the listing. With spare at 60 s and a start at 12:00:00, a snapshot
    // changed at 11:59:00 or later stays, even if no key in use names it yet.
    const auto since = std::chrono::system_clock::now() - spare;
    const std::string where = FolderOr(folder);
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(where);
    } catch (const FileMissingError&) {
        return;
    }
    for (const std::string& name : SafeFiles::List(dir.Get(), where)) {
        const size_t dot = name.rfind('.');
        if (dot == std::string::npos) {
            continue;
        }
        const std::string_view extension = std::string_view(name).substr(dot);
        // The set compares exactly with the name up to its last dot, so keys must come in lower
        // case, as the files are named. Other extensions are left alone.
        if ((extension != ".json" && extension != ".vault") ||
            keysInUse.count(std::string_view(name).substr(0, dot)) != 0) {
            continue;
        }
        if (spare.count() > 0) {
            struct stat st {};
            if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) >= since) {
                continue;
            }
        }
        try {
            // ENOENT counts as done, since the file may have gone after the listing. Without
            // strict, an IoError is dropped and the loop moves to the next name.
            if (::unlinkat(dir.Get(), name.c_str(), 0) != 0 && errno != ENOENT) {
                SafeFiles::Fail(errno, "Не удалось удалить снимок этикетки",
                                SafeFiles::Join(where, name));
            }
        } catch (const IoError&) {
            if (strict) {
                throw;
            }
        }
    }
}

std::string ReprintDocs::TitleOf(const JsonValue* document) {
    if (document == nullptr) {
        return "Этикетка";
    }
    const std::string title = Trimmed(ValueRules::S(*document, "title"));
    return title.empty() ? "Этикетка" : title;
}

// Both bounds are 0-based: from 2, to 5 records positions 3, 4 and 5. The recorder is called once,
// after the loop, so a code or first number missing for one label throws out of at() and leaves
// the whole range unrecorded.
void ReprintDocs::RememberJob(const PrintJob& job, int32_t from, int32_t to,
                              ReprintRecorder& recorder) {
    if (job.Codes.empty() || from >= to) {
        return;
    }
    try {
        // Snapshot and record are made in one locked step, so a Prune run under the same lock
        // cannot come between them and delete a snapshot that no record names yet.
        recorder.RunLocked([&] {
        const std::string key = Save(job.Document, false);
        const auto counters = job.CounterFields();
        std::vector<ReprintDaduz> labels;
        labels.reserve(static_cast<size_t>(to - from));
        const DateTimeOffset now = DateTimeOffset::Now();
        for (int32_t i = from; i < to; ++i) {
            ReprintDaduz label;
            label.Position = i + 1;
            label.Doc = key;
            for (const auto& [id, field] : counters) {
                // The offset i counts from the start of the job, not from `from`, so a job
                // recorded in several ranges keeps one numbering.
                label.Numbers[id] = DocumentFields::After(*field, job.FirstNumbers.at(id), i);
            }
            for (const auto& [id, list] : job.Codes) {
                label.Codes[id] = list.at(static_cast<size_t>(i));
            }
            label.At = now;
            labels.push_back(std::move(label));
        }
        recorder.Remember(job.Id, job.Title.empty() ? TitleOf(&job.Document) : job.Title, job.Queue,
                          job.Total, labels, std::nullopt);
        });
    } catch (const IoError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

// Reads the default folder. Numbers and codes go in by separate steps, and a step that returns
// nothing leaves the document as it was.
std::optional<JsonValue> ReprintDocs::Page(const ReprintDaduz& record) {
    auto document = Load(record.Doc);
    if (!document) {
        return std::nullopt;
    }
    if (!record.Numbers.empty()) {
        if (auto fixed = DocumentFields::FixCounters(*document, record.Numbers)) {
            document = std::move(fixed);
        }
    }
    if (auto fixed = DocumentFields::FixHonest(*document, record.Codes)) {
        document = std::move(fixed);
    }
    return document;
}

}  // namespace daduz
