#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"
#include "core/storage/DeferredWrite.h"

namespace daduz {

// One JSON object in one private file, with the content that the last effective save
// replaced kept as ".previous". Writing is refused while the start-up read had failed and
// when the files changed behind the instance's back.
class PrivateValueFile {
  public:
    using Validator = std::function<void(const JsonValue&)>;
    using Parser = std::function<JsonValue(std::string_view)>;
    using Serializer = std::function<std::string(const JsonValue&)>;

    // Reads both generations; never fails (see LoadError).
    PrivateValueFile(std::string path, int32_t limit, Validator validator, Parser parser = {},
                     Serializer serializer = {});

    std::optional<JsonValue> Current() const { return current_; }
    const std::optional<std::string>& LoadError() const { return loadError_; }
    const std::optional<std::string>& MaintenanceWarning() const { return maintenanceWarning_; }
    void Save(const JsonValue& value);

    // A save in two steps, as ManagedStore::Prepare: checked and serialised here, its
    // `write` done on any thread, taken in here by Apply (false: a save made here before the
    // write began dropped it; the later save holds the whole value anyway).
    struct Prepared {
        std::string path;
        std::string previousPath;
        size_t limit = 0;
        std::optional<std::string> hash;
        std::optional<std::string> previousHash;
        bool previousDamaged = false;
        JsonValue stored;
        std::string bytes;
        bool unchanged = false;
        // Filled by the write.
        std::optional<std::string> onDisk;
        bool previousFailed = false;
        DeferredWrite write{[this] { WriteOut(*this); }};
    };
    std::shared_ptr<Prepared> Prepare(const JsonValue& value);
    bool Apply(Prepared& prepared);

  private:
    std::optional<std::string> ReadFile(const std::string& path) const;
    JsonValue ParseValue(std::string_view bytes) const;
    static std::optional<std::string> ReadIn(const std::string& path, size_t limit);
    static void WriteOut(Prepared& prepared);
    void Settle();
    void Take(Prepared& prepared);

    std::string path_;
    std::string previousPath_;
    size_t limit_;
    Validator validator_;
    Parser parser_;
    Serializer serializer_;
    std::optional<std::string> hash_;
    std::optional<std::string> previousHash_;
    std::optional<JsonValue> current_;
    std::optional<std::string> loadError_;
    std::optional<std::string> maintenanceWarning_;
    bool previousDamaged_ = false;
    std::shared_ptr<Prepared> pending_;
};

}  // namespace daduz
