/*
 * Holds the watch flag and last update time of each data set in one JSON document that is loaded
 * on first use. Reads go through Live, which hands out one data set's entry. A write changes the
 * document first, then prepares a save, runs it and applies it; SetLive does this in one go, while
 * PrepareLive and ApplyLive let the caller run the middle step elsewhere. Failures in preparing or
 * applying become a message and do not undo the change.
 */
#include "data/LiveTables.h"

#include <ctime>

#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

const char LiveTables::kUnknownVersion[] = "Неизвестная версия файла живых таблиц";
const char LiveTables::kDamaged[] = "Файл живых таблиц повреждён";
const char LiveTables::kNotSaved[] = "Настройка обновления таблицы не сохранена: ";

namespace {

JsonValue Empty() {
    JsonValue document = JsonValue::MakeObject();
    document.Set("version", JsonValue::Integer(1));
    document.Set("tables", JsonValue::MakeObject());
    return document;
}

}  // namespace

LiveTables::LiveTables(std::string profileFolder, Clock clock, Message showDataMessage)
    : path_(SafeFiles::Join(profileFolder, "live-tables.json")),
      clock_(std::move(clock)),
      showDataMessage_(std::move(showDataMessage)) {}

void LiveTables::Validate(const JsonValue& document) {
    for (const JsonMember& member : document.Members())
        if (*member.first != "version" && *member.first != "tables")
            throw InvalidDataError(kUnknownVersion);
    const JsonValue* version = document.Find("version");
    // ToInt64 gives an optional, and an empty one differs from 1, so a number it cannot convert is
    // refused as well.
    if (!version || !version->IsNumber() || version->ToInt64() != 1)
        throw InvalidDataError(kUnknownVersion);
    const JsonValue* tables = document.Find("tables");
    if (!tables || !tables->IsObject())
        throw InvalidDataError(kDamaged);
    for (const JsonMember& entry : tables->Members()) {
        if (!entry.second.IsObject())
            throw InvalidDataError(kDamaged);
        // Only the key names are checked, not their values, so WatchFlag and LiveTime test the
        // type themselves.
        for (const JsonMember& key : entry.second.Members())
            if (*key.first != "watch" && *key.first != "updated" && *key.first != "google")
                throw InvalidDataError(kDamaged);
    }
}

void LiveTables::Load() {
    if (document_)
        return;
    try {
        file_ = std::make_unique<PrivateValueFile>(path_, kLimit, &LiveTables::Validate);
        // A file with a load error keeps its object in file_ but lends no content; document_ then
        // starts empty.
        if (!file_->LoadError())
            document_ = file_->Current();
    } catch (const std::exception&) {
        file_.reset();
    }
    if (!document_)
        document_ = Empty();
}

const JsonValue& LiveTables::Tables() {
    Load();
    // Needs no null check, because both Validate and Empty guarantee the "tables" object.
    return *document_->Find("tables");
}

std::optional<JsonValue> LiveTables::Live(std::string_view id) {
    const JsonValue* entry = Tables().Find(id);
    return entry && entry->IsObject() ? std::optional<JsonValue>(*entry) : std::nullopt;
}

void LiveTables::Change(const std::string& id, std::optional<bool> watch, bool stamp) {
    Load();
    // Starts from the existing entry, so keys not set here, such as "google", survive the change.
    JsonValue entry = Live(id).value_or(JsonValue::MakeObject());
    if (watch)
        entry.Set("watch", JsonValue::Bool(*watch));
    if (stamp) {
        // Stored as whole milliseconds since the clock's epoch, the unit LiveTime reads back.
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            clock_().time_since_epoch());
        entry.Set("updated", JsonValue::Integer(now.count()));
    }
    document_->Find("tables")->Set(id, std::move(entry));
}

void LiveTables::SetLive(const std::string& id, std::optional<bool> watch, bool stamp) {
    // A null result means PrepareLive has already told the failure, so there is nothing to run or
    // apply.
    if (const std::shared_ptr<PrivateValueFile::Prepared> save = PrepareLive(id, watch, stamp)) {
        save->write.Run();
        ApplyLive(*save);
    }
}

std::shared_ptr<PrivateValueFile::Prepared> LiveTables::PrepareLive(const std::string& id,
                                                                    std::optional<bool> watch,
                                                                    bool stamp) {
    // Stands outside the try and before the file is touched, so the new values hold in memory even
    // when no save can be prepared.
    Change(id, watch, stamp);
    try {
        // Opens the file again if Load gave it up after an exception.
        if (!file_)
            file_ = std::make_unique<PrivateValueFile>(path_, kLimit, &LiveTables::Validate);
        return file_->Prepare(*document_);
    } catch (const std::exception& e) {
        if (showDataMessage_)
            showDataMessage_(kNotSaved + R::Error(&e));
    }
    return nullptr;
}

void LiveTables::ApplyLive(PrivateValueFile::Prepared& prepared) {
    try {
        if (file_)
            file_->Apply(prepared);
    } catch (const std::exception& e) {
        if (showDataMessage_)
            showDataMessage_(kNotSaved + R::Error(&e));
    }
}

bool LiveTables::WatchFlag(std::string_view id) {
    const std::optional<JsonValue> entry = Live(id);
    const JsonValue* watch = entry ? entry->Find("watch") : nullptr;
    // A missing entry, a missing key and a value that is not a boolean all read as not watched.
    return watch && watch->IsBool() && watch->AsBool();
}

std::optional<std::chrono::system_clock::time_point> LiveTables::LiveTime(std::string_view id) {
    const std::optional<JsonValue> entry = Live(id);
    const JsonValue* updated = entry ? entry->Find("updated") : nullptr;
    const std::optional<int64_t> ms = updated && updated->IsNumber() ? updated->ToInt64() : std::nullopt;
    // Zero and negative times count as never updated, like a missing or non-numeric value.
    if (!ms || *ms <= 0)
        return std::nullopt;
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(*ms));
}

std::string LiveTables::ShownSince(std::string_view id) {
    const auto time = LiveTime(id);
    if (!time)
        return "";
    const std::time_t seconds = std::chrono::system_clock::to_time_t(*time);
    std::tm local{};
    // The variant that fills the caller's own struct, so no static buffer is shared between
    // threads.
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%d.%m, %H:%M", &local);
    // Begins with a space so that it can follow another sentence. An update on 5 March at 9:07
    // local time gives " Показаны данные от 05.03, 09:07."
    return std::string(" Показаны данные от ") + text + ".";
}

}  // namespace daduz
