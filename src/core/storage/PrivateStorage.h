#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/json/StrictJson.h"
#include "core/storage/FileLock.h"

namespace daduz {

// What the private stores (single values, folder stores, recovery files) share: the
// location rule, the write lock and reading a generation.
class PrivateStorage {
  public:
    static constexpr const char* kAlreadyOpen =
        "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы.";
    // The same refusal told by a command-line tool while no program window is open: the
    // lock is held by another run of a tool, which ends by itself.
    static constexpr const char* kToolBusy =
        "С профилем сейчас работает другая копия инструмента Daduz Dorvane. Повторите команду, "
        "когда она завершится.";

    // At start: removes the staging files that writers killed mid-write left in the private
    // folders ("runtime", not the user's "runtime/documents" and "runtime/temp"). Never fails.
    static void RemoveAbandonedStaging() noexcept;

    // Whether an absolute path lies strictly inside the data root's "runtime" folder.
    static bool InsideRuntime(std::string_view path);

    // The exclusive lock on `folder`/`name` (created 0600, left in place), the folder made
    // 0700 when missing. Only a lock held elsewhere becomes InvalidDataError(kAlreadyOpen);
    // other failures keep their own cause.
    static FileLock TakeWriteLock(const std::string& folder, const std::string& name);

    struct ReadFailures {
        const char* tooLarge;
        const char* changed;
        const char* isFolder;  // nullptr: no folder test
    };
    // A generation file, none when missing; the failures are InvalidDataError.
    static std::optional<std::string> Read(const std::string& path, size_t limit,
                                           const ReadFailures& failures, bool allowMissing = true);

    static std::optional<std::string> HashOf(const std::optional<std::string>& bytes);

    // StrictJson::ParseObject with InvalidDataError texts; malformed text counts as
    // `malformed` too.
    static JsonValue ParseObject(std::string_view bytes, size_t limit, const char* tooLarge,
                                 const char* duplicateKey, const char* malformed);
};

}  // namespace daduz
