#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/base/Task.h"
#include "core/json/Json.h"

namespace daduz {

// The print window's named sets of settings and the last print's settings, in
// runtime/profile/print-presets.json, shared by every running copy.
class PrintPresets {
  public:
    static constexpr const char* kFile = "runtime/profile/print-presets.json";
    static constexpr size_t kLimit = 262'144;  // read: below it; written: at most it
    static constexpr const char* kUnreadable = "Не удалось прочитать наборы настроек печати.";
    static constexpr const char* kBusy = "Настройки печати заняты.";

    // {"version": 1, "presets": {}}.
    static JsonValue Fresh();
    static std::string Path();
    // The root when the file holds an object whose "presets" is an object. Lenient: anything
    // else (and any failure) is a fresh root. Strict: a missing file is a fresh root, a file
    // of the wrong shape or size the invalid-data error kUnreadable, other failures pass.
    static JsonValue Read(bool strict);
    // Compact, atomically; OUTPUT_LIMIT past kLimit with the file left as it was.
    static void Save(const JsonValue& root);
    // One read-change-write cycle under the in-process monitor and the lock file; a file the
    // strict read refuses for its shape, size, kind or syntax is kept beside it as
    // ".damaged-<32 hex>" and the change starts from a fresh root. Returns the root as read
    // and changed.
    static JsonValue Update(const std::function<bool(JsonValue& root)>& change);

    // Stores the job under the name, asking `confirm` (outside the lock) before replacing
    // a preset; a preset another copy changed after the question is asked about again.
    // `window` (the window's copy) gets the file's "presets" after every cycle.
    static Task<bool> TrySave(JsonValue& window, std::string name, JsonValue job,
                              std::function<Task<bool>()> confirm);
    // Renames a preset both the file and the window hold with equal values; a taken new
    // name or a changed preset changes nothing. `key` ("preset:" + name) follows the rename.
    static void Rename(JsonValue& window, const std::string& from, const std::string& to,
                       std::string& key);
    // Deletes a preset the file and the window hold with equal values; the chosen key falls
    // back to "last".
    static void Delete(JsonValue& window, const std::string& name, std::string& key);
    // After a successful print: the window's and the file's "last".
    static void KeepLast(JsonValue& window, const JsonValue& last);
    // The names in file order.
    static std::vector<std::string> Names(const JsonValue& root);
    // The printer of the print window's last job ("last" read as a print window job); none
    // when there is none or the file cannot be read.
    static std::optional<std::string> LastPrinter();
};

}  // namespace daduz
