/*
 * Gives the private stores their common ground: a test that a path is under "runtime", an
 * exclusive write lock, and bounded reading, hashing and parsing of a file. Failures that the
 * callers describe by plain texts are turned into InvalidDataError here, so the lower layers stay
 * free of those texts. A store tests the location first and holds the lock while it compares
 * hashes and writes.
 */
#include "core/storage/PrivateStorage.h"

#include <fcntl.h>

#include <filesystem>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {
// Keeps the pointer, not a copy, so the text must live until the failure is raised; string
// literals do.
Paths::Failure Invalid(const char* text) {
    return [text] { return std::make_exception_ptr(InvalidDataError(text)); };
}
}  // namespace

void PrivateStorage::RemoveAbandonedStaging() noexcept {
    try {
        Paths::RemoveAbandonedStaging(Paths::At("runtime"),
                                      {Paths::At("runtime/documents"), Paths::At("runtime/temp")});
    } catch (const std::exception&) {
        // Without a data root there is nothing to tidy; files that stay are skipped by readers.
    }
}

bool PrivateStorage::InsideRuntime(std::string_view path) {
    if (path.empty() || path.front() != '/')
        return false;
    // Compared in normal form, so "runtime/../x" does not pass for inside.
    const std::string full = std::filesystem::path(path).lexically_normal().string();
    // The closing slash keeps siblings out: with "/d/runtime/", the path "/d/runtime-old/a" does
    // not match, and "/d/runtime/" itself fails the size test.
    const std::string prefix = Paths::At("runtime") + "/";
    return full.size() > prefix.size() && full.compare(0, prefix.size(), prefix) == 0;
}

FileLock PrivateStorage::TakeWriteLock(const std::string& folder, const std::string& name) {
    const std::string path = SafeFiles::Join(folder, name);
    // Both link tests come before CreateFolders, so a refused path leaves no new folder behind.
    Paths::NoLinks(folder);
    Paths::NoLinks(path);
    UniqueFd dir = SafeFiles::CreateFolders(folder, 0700);
    try {
        return FileLock::Take(dir.Get(), name, path, O_RDWR, 0600, false);
    } catch (const LockBusyError&) {
        throw InvalidDataError(kAlreadyOpen);
    }
}

std::optional<std::string> PrivateStorage::Read(const std::string& path, size_t limit,
                                                const ReadFailures& failures, bool allowMissing) {
    return Paths::ReadBounded(path, limit, Invalid(failures.tooLarge), Invalid(failures.changed),
                              failures.isFolder ? Invalid(failures.isFolder) : Paths::Failure{},
                              allowMissing);
}

std::optional<std::string> PrivateStorage::HashOf(const std::optional<std::string>& bytes) {
    // No file stays no hash, so a missing file never compares equal to an empty one.
    if (!bytes)
        return std::nullopt;
    return ValueRules::Hash(*bytes);
}

JsonValue PrivateStorage::ParseObject(std::string_view bytes, size_t limit, const char* tooLarge,
                                      const char* duplicateKey, const char* malformed) {
    const StrictJson::Errors errors{
        Invalid(tooLarge),
        [duplicateKey](const std::string&) {
            return std::make_exception_ptr(InvalidDataError(duplicateKey));
        },
        Invalid(malformed),
    };
    try {
        return StrictJson::ParseObject(bytes, limit, errors);
    } catch (const JsonFormatError&) {
        throw InvalidDataError(malformed);
    }
}

}  // namespace daduz
