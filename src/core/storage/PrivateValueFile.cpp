/*
 * Keeps one validated JSON value in a file, with the generation before it in a ".previous" file.
 * The constructor loads both and remembers their hashes. A save then has three stages: Prepare
 * snapshots the value and hashes, the write step does the disk work on that snapshot alone, and
 * Apply brings the result back into the object. The hashes tie the stages together: WriteOut
 * refuses when the disk no longer matches them, and Apply and Settle compare them with the
 * object's own.
 */
#include "core/storage/PrivateValueFile.h"

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/culture/R.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/PrivateValueParser.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {
constexpr const char* kTooLarge = "Настройки превышают предел";
constexpr const char* kOutside = "Настройки вне частного хранилища";
}  // namespace

PrivateValueFile::PrivateValueFile(std::string path, int32_t limit, Validator validator,
                                   Parser parser, Serializer serializer)
    : path_(std::move(path)),
      previousPath_(path_ + ".previous"),
      limit_(limit > 0 ? static_cast<size_t>(limit) : 0),
      validator_(std::move(validator)),
      parser_(parser ? std::move(parser) : Parser(&PrivateValueParser::Parse)),
      serializer_(serializer ? std::move(serializer) : Serializer([](const JsonValue& v) {
          return JsonWriter::Compact(v);
      })) {
    // Tells a path outside "runtime" from a file that failed to load: in the first case the
    // previous generation is not read at all.
    bool located = false;
    try {
        if (!PrivateStorage::InsideRuntime(path_))
            throw InvalidDataError(kOutside);
        located = true;
        if (auto bytes = ReadFile(path_)) {
            // Hashed before parsing, so previousHash_ being set below means the bytes were read
            // and only their content was bad.
            hash_ = ValueRules::Hash(*bytes);
            current_ = ParseValue(*bytes);
        }
    } catch (const std::exception& e) {
        loadError_ = R::Reason(e);
        current_.reset();
    }
    if (!located)
        return;
    try {
        if (auto bytes = ReadFile(previousPath_)) {
            previousHash_ = ValueRules::Hash(*bytes);
            ParseValue(*bytes);
        }
    } catch (const std::exception& e) {
        // A readable but malformed previous file does not block saving while the current one
        // loaded without error; it is only marked, to be copied aside later. An unreadable one, or
        // any fault on top of a current failure, goes into loadError_, which makes Prepare refuse.
        if (!loadError_ && previousHash_) {
            previousDamaged_ = true;
        } else {
            loadError_ = (loadError_ ? *loadError_ + "; " : std::string()) +
                         "Предыдущее поколение: " + R::Reason(e);
        }
    }
}

std::optional<std::string> PrivateValueFile::ReadFile(const std::string& path) const {
    return ReadIn(path, limit_);
}

JsonValue PrivateValueFile::ParseValue(std::string_view bytes) const {
    JsonValue value = parser_(bytes);
    if (validator_)
        validator_(value);
    return value;
}

void PrivateValueFile::Save(const JsonValue& value) {
    const std::shared_ptr<Prepared> prepared = Prepare(value);
    prepared->write.Run();
    Apply(*prepared);
}

std::shared_ptr<PrivateValueFile::Prepared> PrivateValueFile::Prepare(const JsonValue& value) {
    // An earlier prepared write is settled first, since it may change hash_ and current_, which
    // are copied below.
    Settle();
    maintenanceWarning_.reset();
    if (loadError_) {
        throw InvalidDataError("Исходные настройки сохранены; запись заблокирована: " +
                               *loadError_);
    }
    JsonValue copy = value;
    if (validator_)
        validator_(copy);
    auto prepared = std::make_shared<Prepared>();
    prepared->stored = copy;
    prepared->bytes = serializer_(prepared->stored);
    if (prepared->bytes.size() > limit_)
        throw InvalidDataError(kTooLarge);
    prepared->path = path_;
    prepared->previousPath = previousPath_;
    prepared->limit = limit_;
    prepared->hash = hash_;
    prepared->previousHash = previousHash_;
    prepared->previousDamaged = previousDamaged_;
    // Even an unchanged value goes through the lock and the hash comparison in WriteOut; only the
    // writing is skipped.
    prepared->unchanged = current_ && JsonValue::DeepEquals(*current_, prepared->stored);
    pending_ = prepared;
    return prepared;
}

std::optional<std::string> PrivateValueFile::ReadIn(const std::string& path, size_t limit) {
    return PrivateStorage::Read(
        path, limit,
        {kTooLarge, "Настройки изменились при чтении", "Вместо настроек обнаружена папка"});
}

// Touches nothing but `prepared`: it runs on any thread.
void PrivateValueFile::WriteOut(Prepared& prepared) {
    // Held until return, so the comparison and both replacements count as one step for other
    // writers taking this lock.
    const FileLock lock = PrivateStorage::TakeWriteLock(SafeFiles::Parent(prepared.path),
                                                        SafeFiles::Name(prepared.path) + ".lock");
    const std::optional<std::string> onDisk = ReadIn(prepared.path, prepared.limit);
    const std::optional<std::string> previousOnDisk = ReadIn(prepared.previousPath, prepared.limit);
    // Covers appearing and vanishing files too: a store loaded with no file has no hash, so a file
    // created since then is a mismatch.
    if (PrivateStorage::HashOf(onDisk) != prepared.hash ||
        PrivateStorage::HashOf(previousOnDisk) != prepared.previousHash) {
        throw InvalidDataError(PrivateStorage::kAlreadyOpen);
    }
    if (prepared.unchanged)
        return;
    // The new value goes first, then the old bytes: with A current and Z previous, saving B leaves
    // B current and A previous. If this write throws, the previous file is untouched.
    Paths::Atomic(prepared.path, prepared.bytes, prepared.limit);
    prepared.onDisk = onDisk;
    if (!onDisk)
        return;
    try {
        // The damaged bytes get a unique name before their file is overwritten; if that copy
        // fails, the overwrite is skipped as well.
        if (prepared.previousDamaged && previousOnDisk) {
            Paths::Atomic(prepared.previousPath + ".unreadable-" + Guid::New().Hex(), *previousOnDisk,
                          prepared.limit);
        }
        Paths::Atomic(prepared.previousPath, *onDisk, prepared.limit);
    } catch (const std::exception&) {
        // The new value is already in place, so a failed backup becomes a warning in Take, not a
        // failed save.
        prepared.previousFailed = true;
    }
}

void PrivateValueFile::Settle() {
    // The move empties pending_ before settling, so the same write is not settled twice.
    if (const std::shared_ptr<Prepared> pending = std::move(pending_))
        pending->write.Settle([&] { return pending->hash == hash_; }, [&] { Take(*pending); });
}

bool PrivateValueFile::Apply(Prepared& prepared) {
    // Forgets only this write; a newer one prepared meanwhile stays pending.
    if (pending_.get() == &prepared)
        pending_.reset();
    return prepared.write.Apply([&] { return prepared.hash == hash_; }, [&] { Take(prepared); });
}

void PrivateValueFile::Take(Prepared& prepared) {
    if (prepared.unchanged)
        return;
    current_ = prepared.stored;
    hash_ = ValueRules::Hash(prepared.bytes);
    // A first save had no earlier file to back up, so the previous generation's state stays as it
    // was.
    if (!prepared.onDisk)
        return;
    if (prepared.previousFailed) {
        maintenanceWarning_ =
            "Настройки сохранены. Не удалось обновить резервную копию. Проверьте доступ к папке "
            "и свободное место.";
        // Leaves previousHash_ and previousDamaged_ describing the old backup, so the next save
        // compares against it and tries again.
        return;
    }
    previousHash_ = ValueRules::Hash(*prepared.onDisk);
    previousDamaged_ = false;
}

}  // namespace daduz
