/*
 * Keeps the print window's named presets and its last-used settings in one JSON file. Changes to
 * the file go through Update, which reads it afresh under a thread lock and a process lock,
 * applies a callback and saves if the callback asks for it. The window works on its own copy, so
 * saving, renaming and deleting compare the stored preset with the one the user saw and refresh
 * the window's presets afterwards. A damaged file is moved aside by the next Update, while Read
 * leaves it in place.
 */
#include "output/PrintPresets.h"

#include <mutex>
#include <new>
#include <sys/stat.h>

#include "codes/CrossProcessLock.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/LinkCheck.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "output/PrintWindowJob.h"

namespace daduz {

namespace {

std::mutex& Monitor() {
    static std::mutex monitor;
    return monitor;
}

// Damage of the file itself, as opposed to a failure to reach it: the change may set it
// aside.
struct Damaged : std::runtime_error {
    Damaged() : std::runtime_error(PrintPresets::kUnreadable) {}
};

JsonValue ReadStrict(const std::string& path) {
    // The file itself a link, a FIFO or a folder is damage; a link above it is the folder's
    // matter and fails in ReadBounded.
    struct stat st {};
    // lstat looks at the entry itself and does not follow a link. A missing file is a normal first
    // start; other errors fall through to ReadBounded, so that a file out of reach is not mistaken
    // for a damaged one.
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return PrintPresets::Fresh();
        }
    } else if (!S_ISREG(st.st_mode)) {
        throw Damaged();
    }
    const auto damaged = [] { return std::make_exception_ptr(Damaged()); };
    const StrictJson::Errors errors{damaged, [](const std::string&) {
                                        return std::make_exception_ptr(Damaged());
                                    },
                                    damaged};
    const std::optional<std::string> bytes =
        Paths::ReadBounded(path, PrintPresets::kLimit - 1, damaged, damaged, damaged, true);
    if (!bytes) {
        return PrintPresets::Fresh();
    }
    JsonValue root;
    try {
        root = StrictJson::ParseObject(*bytes, PrintPresets::kLimit - 1, errors);
    } catch (const JsonFormatError&) {
        throw Damaged();
    } catch (const InvalidDataError&) {
        throw Damaged();
    }
    const JsonValue* presets = root.Find("presets");
    // Valid JSON without a "presets" object counts as damage too, since callers would otherwise
    // write into a file of another shape.
    if (presets == nullptr || !presets->IsObject()) {
        throw Damaged();
    }
    return root;
}

void SetAside(const std::string& path) {
    const std::string full = LinkCheck::Absolute(path);
    const std::string folder = SafeFiles::Parent(full);
    LinkCheck::NoLinks(folder);
    const UniqueFd dir = SafeFiles::OpenFolder(folder);
    const std::string name = SafeFiles::Name(full);
    // The new name never replaces an earlier damaged copy; rename moves a link itself.
    while (!SafeFiles::MoveNoReplace(dir.Get(), name, dir.Get(),
                                     name + ".damaged-" + Guid::New().Hex(), full)) {
        struct stat st {};
        if (!SafeFiles::StatAt(dir.Get(), name, st)) {
            break;
        }
    }
}

// Adds an empty "presets" object where none is present. The reference points into root, so it must
// not be kept past a change to root.
JsonValue& PresetsOf(JsonValue& root) {
    JsonValue* presets = root.Find("presets");
    if (presets == nullptr || !presets->IsObject()) {
        presets = &root.Set("presets", JsonValue::MakeObject());
    }
    return *presets;
}

}  // namespace

JsonValue PrintPresets::Fresh() {
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set("presets", JsonValue::MakeObject());
    return root;
}

std::string PrintPresets::Path() {
    return Paths::At(kFile);
}

// Strict reading reports damage and access errors; lenient reading turns both into an empty root.
// Memory exhaustion is thrown in either mode.
JsonValue PrintPresets::Read(bool strict) {
    try {
        return ReadStrict(Path());
    } catch (const Damaged&) {
        if (strict) {
            throw InvalidDataError(kUnreadable);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        if (strict) {
            throw;
        }
    }
    return Fresh();
}

// Takes no lock itself: Update calls it with both held, and saving a root read outside them could
// overwrite a newer change.
void PrintPresets::Save(const JsonValue& root) {
    const std::string path = Path();
    SafeFiles::CreateFolders(SafeFiles::Parent(path), 0700);
    Paths::Atomic(path, JsonWriter::Compact(root), kLimit);
}

// The callback runs with both locks held, so it must not call Update again, as the mutex is not
// recursive, or wait for the user. Returning false skips the save, but the root is still returned
// so that callers can show what the file holds.
JsonValue PrintPresets::Update(const std::function<bool(JsonValue& root)>& change) {
    const std::string path = Path();
    std::lock_guard<std::mutex> monitor(Monitor());
    // The lock is a file of its own because the preset file can be renamed away while the lock is
    // held.
    const CrossProcessLock::Release lock = CrossProcessLock::Take(path + ".lock", kBusy);
    JsonValue root;
    try {
        root = ReadStrict(path);
    } catch (const Damaged&) {
        SetAside(path);
        root = Fresh();
    }
    if (change(root)) {
        Save(root);
    }
    return root;
}

// Stores at once when the name is free, otherwise asks and tries again. The question is awaited
// between two Updates, outside the locks, so the file may change meanwhile. The window is held by
// reference across that wait and must outlive it.
Task<bool> PrintPresets::TrySave(JsonValue& window, std::string name, JsonValue job,
                                 std::function<Task<bool>()> confirm) {
    std::optional<JsonValue> seen;
    bool replace = false;
    for (;;) {
        bool stored = false;
        JsonValue root = Update([&](JsonValue& file) {
            JsonValue& presets = PresetsOf(file);
            if (const JsonValue* existing = presets.Find(name)) {
                // Consent covers just the preset the user was asked about. If it was A at the
                // question and another process has since stored B, the comparison fails and the
                // user is asked again about B.
                if (!replace || !seen || !JsonValue::DeepEquals(*existing, *seen)) {
                    return false;
                }
            }
            presets.Set(name, job);
            stored = true;
            return true;
        });
        PresetsOf(window) = PresetsOf(root);
        if (stored) {
            co_return true;
        }
        const JsonValue* current = PresetsOf(root).Find(name);
        seen = current != nullptr ? std::optional<JsonValue>(*current) : std::nullopt;
        Task<bool> asking = confirm();
        replace = co_await std::move(asking);
        if (!replace) {
            co_return false;
        }
    }
}

void PrintPresets::Rename(JsonValue& window, const std::string& from, const std::string& to,
                          std::string& key) {
    const JsonValue* mine = PresetsOf(window).Find(from);
    const std::optional<JsonValue> held = mine ? std::optional<JsonValue>(*mine) : std::nullopt;
    JsonValue root = Update([&](JsonValue& file) {
        JsonValue& presets = PresetsOf(file);
        const JsonValue* stored = presets.Find(from);
        // Refuses when the new name is taken, which includes renaming to the same name, or when
        // the stored preset is gone or differs from the window's copy.
        if (presets.Find(to) != nullptr || stored == nullptr || !held ||
            !JsonValue::DeepEquals(*stored, *held)) {
            return false;
        }
        // Copied first, because stored points into the entry that Remove deletes.
        JsonValue value = *stored;
        presets.Remove(from);
        presets.Set(to, std::move(value));
        return true;
    });
    PresetsOf(window) = PresetsOf(root);
    if (PresetsOf(window).Find(from) == nullptr && key == "preset:" + from) {
        key = "preset:" + to;
    }
}

void PrintPresets::Delete(JsonValue& window, const std::string& name, std::string& key) {
    const JsonValue* mine = PresetsOf(window).Find(name);
    const std::optional<JsonValue> held = mine ? std::optional<JsonValue>(*mine) : std::nullopt;
    JsonValue root = Update([&](JsonValue& file) {
        JsonValue& presets = PresetsOf(file);
        const JsonValue* stored = presets.Find(name);
        if (stored == nullptr || !held || !JsonValue::DeepEquals(*stored, *held)) {
            return false;
        }
        presets.Remove(name);
        return true;
    });
    PresetsOf(window) = PresetsOf(root);
    // The selection falls back to "last" whenever the preset is gone, also when another process
    // deleted it. If the deletion was refused because the preset had changed, the window now has
    // the new value and the selection stays.
    if (PresetsOf(window).Find(name) == nullptr && key == "preset:" + name) {
        key = "last";
    }
}

void PrintPresets::KeepLast(JsonValue& window, const JsonValue& last) {
    window.Set("last", last);
    // Replaces just "last" in the freshly read file, so presets stored by other windows are not
    // overwritten by this window's older copy.
    Update([&](JsonValue& file) {
        file.Set("last", last);
        return true;
    });
}

std::vector<std::string> PrintPresets::Names(const JsonValue& root) {
    std::vector<std::string> names;
    const JsonValue* presets = root.IsObject() ? root.Find("presets") : nullptr;
    if (presets != nullptr && presets->IsObject()) {
        for (const auto& member : presets->Members()) names.push_back(*member.first);
    }
    return names;
}

std::optional<std::string> PrintPresets::LastPrinter() {
    try {
        const JsonValue root = Read(false);
        const JsonValue* last = root.IsObject() ? root.Find("last") : nullptr;
        // last may be null here, when nothing has been saved yet; an empty printer name is
        // reported as none.
        std::string printer = PrintWindowJob::Read(last).Printer;
        if (!printer.empty())
            return printer;
    } catch (const std::exception&) {
        // The lenient read takes an unreadable file as empty: no printer is remembered.
    }
    return std::nullopt;
}

}  // namespace daduz
