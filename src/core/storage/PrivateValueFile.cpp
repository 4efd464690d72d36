#include "core/storage/PrivateValueFile.h"

#include "core/base/Errors.h"
#include "core/base/Guid.h"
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
    bool located = false;
    try {
        if (!PrivateStorage::InsideRuntime(path_))
            throw InvalidDataError(kOutside);
        located = true;
        if (auto bytes = ReadFile(path_)) {
            hash_ = ValueRules::Hash(*bytes);
            current_ = ParseValue(*bytes);
        }
    } catch (const std::exception& e) {
        loadError_ = e.what();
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
        if (!loadError_ && previousHash_) {
            previousDamaged_ = true;
        } else {
            loadError_ = (loadError_ ? *loadError_ + "; " : std::string()) +
                         "Предыдущее поколение: " + e.what();
        }
    }
}

std::optional<std::string> PrivateValueFile::ReadFile(const std::string& path) const {
    return PrivateStorage::Read(
        path, limit_,
        {kTooLarge, "Настройки изменились при чтении", "Вместо настроек обнаружена папка"});
}

JsonValue PrivateValueFile::ParseValue(std::string_view bytes) const {
    JsonValue value = parser_(bytes);
    if (validator_)
        validator_(value);
    return value;
}

void PrivateValueFile::Save(const JsonValue& value) {
    maintenanceWarning_.reset();
    if (loadError_) {
        throw InvalidDataError("Исходные настройки сохранены; запись заблокирована: " +
                               *loadError_);
    }
    JsonValue copy = value;
    if (validator_)
        validator_(copy);
    const JsonValue stored = copy;
    const std::string bytes = serializer_(stored);
    if (bytes.size() > limit_)
        throw InvalidDataError(kTooLarge);

    const FileLock lock =
        PrivateStorage::TakeWriteLock(SafeFiles::Parent(path_), SafeFiles::Name(path_) + ".lock");
    const std::optional<std::string> onDisk = ReadFile(path_);
    const std::optional<std::string> previousOnDisk = ReadFile(previousPath_);
    if (PrivateStorage::HashOf(onDisk) != hash_ ||
        PrivateStorage::HashOf(previousOnDisk) != previousHash_) {
        throw InvalidDataError(PrivateStorage::kAlreadyOpen);
    }
    if (current_ && JsonValue::DeepEquals(*current_, stored))
        return;

    Paths::Atomic(path_, bytes, limit_);
    current_ = stored;
    hash_ = ValueRules::Hash(bytes);
    if (!onDisk)
        return;
    try {
        if (previousDamaged_ && previousOnDisk) {
            Paths::Atomic(previousPath_ + ".unreadable-" + Guid::New().Hex(), *previousOnDisk,
                          limit_);
        }
        Paths::Atomic(previousPath_, *onDisk, limit_);
        previousHash_ = ValueRules::Hash(*onDisk);
        previousDamaged_ = false;
    } catch (const std::exception&) {
        maintenanceWarning_ =
            "Настройки сохранены. Не удалось обновить резервную копию. Проверьте доступ к папке "
            "и свободное место.";
    }
}

}  // namespace daduz
