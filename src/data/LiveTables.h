#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/storage/PrivateValueFile.h"

namespace daduz {

// Per data set, whether its source file is watched and when its table was last replaced:
// "live-tables.json" in the profile folder ({"version": 1, "tables": {id: {"watch",
// "updated", "google"}}}). Loaded on first use and then kept; an unreadable file reads as
// empty and is never written over.
class LiveTables {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    using Message = std::function<void(const std::string&)>;

    static constexpr int32_t kLimit = 1024 * 1024;
    static const char kUnknownVersion[];
    static const char kDamaged[];
    static const char kNotSaved[];

    LiveTables(std::string profileFolder, Clock clock, Message showDataMessage);

    static void Validate(const JsonValue& document);

    // The "tables" object.
    const JsonValue& Tables();
    std::optional<JsonValue> Live(std::string_view id);
    // Sets the watch flag when given and, with `stamp`, the update time to now; then saves.
    // A failed save is told as the data message; the change stays in memory.
    void SetLive(const std::string& id, std::optional<bool> watch, bool stamp);
    // As SetLive in two steps: the change is made here at once and its save prepared (none:
    // the failure was told); the save's `write` is done on any thread and taken in here by
    // ApplyLive, which tells a failure the same way.
    std::shared_ptr<PrivateValueFile::Prepared> PrepareLive(const std::string& id,
                                                            std::optional<bool> watch, bool stamp);
    void ApplyLive(PrivateValueFile::Prepared& prepared);
    bool WatchFlag(std::string_view id);
    std::optional<std::chrono::system_clock::time_point> LiveTime(std::string_view id);
    // " Показаны данные от dd.MM, HH:mm." in local time, or "" when never updated.
    std::string ShownSince(std::string_view id);

  private:
    void Load();
    void Change(const std::string& id, std::optional<bool> watch, bool stamp);

    std::string path_;
    Clock clock_;
    Message showDataMessage_;
    std::unique_ptr<PrivateValueFile> file_;
    std::optional<JsonValue> document_;
};

}  // namespace daduz
