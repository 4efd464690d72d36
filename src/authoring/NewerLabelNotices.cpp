#include "authoring/NewerLabelNotices.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "core/base/Errors.h"
#include "core/document/DocumentCompat.h"
#include "core/json/JsonWriter.h"
#include "core/storage/PrivateValueFile.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

JsonValue NewFile() {
    JsonValue value = JsonValue::MakeObject();
    value.Set("version", JsonValue::Integer(1));
    value.Set("shown", JsonValue::MakeArray());
    return value;
}

void SetAside(const std::string& path) {
    // The refused file stays beside the new one for a look later; an older one goes.
    (void)std::rename(path.c_str(), (path + ".refused").c_str());
}

}  // namespace

void NewerLabelNotices::Check(const JsonValue& value) {
    const char* unknown = "Неизвестный файл уведомлений";
    if (!value.IsObject())
        throw InvalidDataError(unknown);
    for (const auto& member : value.Members()) {
        if (*member.first != "version" && *member.first != "shown")
            throw InvalidDataError(unknown);
    }
    const JsonValue* shown = value.Find("shown");
    if (!shown || !shown->IsArray())
        throw InvalidDataError(unknown);
}

std::string NewerLabelNotices::Text(const std::vector<std::string>& features) {
    return DocumentCompat::Notice(features);
}

bool NewerLabelNotices::Take(const std::string& profileFolder, const std::string& key) {
    const std::string path = SafeFiles::Join(profileFolder, kFile);
    JsonValue value = NewFile();
    std::optional<PrivateValueFile> file;
    try {
        file.emplace(path, kLimit, &Check);
        if (file->LoadError()) {
            SetAside(path);
            SetAside(path + ".previous");
            file.emplace(path, kLimit, &Check);
            if (file->LoadError())
                file.reset();
        } else if (file->Current()) {
            value = *file->Current();
        }
    } catch (const std::exception&) {
        file.reset();
    }
    JsonValue& shown = *value.Find("shown");
    if (key.empty())
        return true;
    for (const JsonValue& id : shown.Items()) {
        if (id.IsString() && id.AsString() == key)
            return false;
    }
    shown.Push(JsonValue::String(key));
    if (!file)
        return true;
    // Keep the newest ids within the limit, so the file never becomes one that cannot be
    // written again.
    while (shown.Size() > 1 && JsonWriter::Compact(value).size() > static_cast<size_t>(kLimit))
        shown.Items().erase(shown.Items().begin());
    try {
        file->Save(value);
    } catch (const std::exception&) {
        // Shown all the same; the label is told about again next time.
    }
    return true;
}

}  // namespace daduz
