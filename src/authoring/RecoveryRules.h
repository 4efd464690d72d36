#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/storage/RecoveryFiles.h"

namespace daduz {

// What the start does with the tabs the previous run left in the recovery files.
enum class RecoveryStart {
    Enable,     // nothing recorded: writes start at once
    OtherCopy,  // another running copy owns the files: this window never writes them
    Preserve,   // the last run quit: the records are kept aside, a new generation starts
    Restore,    // "quit-keep" (or forced): the tabs come back without a question
    Ask,        // a crash or a forced end: the user is asked
};

// The texts and rules of recovery that carry no window.
class RecoveryRules {
  public:
    static constexpr size_t kFileLimit = 67'108'864;
    static constexpr const char* kUnavailable =
        "Восстановление вкладок недоступно. Перезапустите программу";
    static constexpr const char* kOtherCopy =
        "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы.";
    static constexpr const char* kFreshSession = "Начат новый сеанс";
    static constexpr const char* kAlreadyOpen = "Эта этикетка уже открыта";
    static constexpr const char* kTitle = "Восстановление вкладок";

    // `marker` is the exit marker as read ("" with force); `otherCopy` its other-copy test.
    static RecoveryStart Decide(bool recordHasTabs, bool force, std::string_view marker,
                                bool otherCopy);

    // Identifier ":" revision of each recoverable tab joined with "|", then "/" + the current
    // tab's identifier and "/" + the count of inline typing changes: equal signatures mean
    // nothing recovery keeps has changed.
    static std::string Signature(const std::vector<std::pair<std::string, int64_t>>& tabs,
                                 const std::string& currentId, int64_t inlineChanges);

    // Where a recorded tab comes back: its path only while the file there is still the one
    // it was bound to (a plain file of at most 64 MiB with the bound hash); else none, and
    // the tab returns as a modified copy.
    struct Place {
        std::optional<std::string> Location;
        bool Dirty = false;
        bool Copy = false;
        bool operator==(const Place&) const = default;
    };
    static Place PlaceOf(const RecoveredTab& tab);

    // The message after tabs came back as copies or were refused; none when neither.
    static std::optional<std::string> CopiesMessage(const std::vector<std::string>& copies,
                                                    const std::vector<std::string>& refused);
    // The error line after a failed restore.
    static std::string RestoreFailure(std::string_view message);
    // The question after a crash.
    static std::string SessionQuestion(const std::optional<std::string>& lastAutosave);
};

}  // namespace daduz
