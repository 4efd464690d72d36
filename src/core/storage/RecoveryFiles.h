#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/Json.h"

namespace daduz {

// One open document as the main window hands it over for recovery.
class RecoveryDocument {
  public:
    using Producer = std::function<JsonValue()>;
    // std::invalid_argument("current") without a producer.
    RecoveryDocument(bool present, Producer current, std::optional<std::string> path, bool dirty,
                     std::optional<std::string> boundHash);

    bool Present() const { return present_; }
    JsonValue Current() const { return current_(); }
    const std::optional<std::string>& Path() const { return path_; }
    bool Dirty() const { return dirty_; }
    const std::optional<std::string>& BoundHash() const { return boundHash_; }

  private:
    bool present_;
    Producer current_;
    std::optional<std::string> path_;
    bool dirty_;
    std::optional<std::string> boundHash_;
};

struct RecoveryWorkspace {
    std::string Id;  // hyphenated identifier
    RecoveryDocument Document;
};

struct RecoveredTab {
    std::string Id;
    JsonValue Document;
    std::optional<std::string> Path;
    bool Dirty = false;
    std::optional<std::string> BoundHash;
    bool operator==(const RecoveredTab&) const = default;
};

// A recorded tab whose copy cannot be read back; the others come back without it.
struct DamagedTab {
    std::string Id;
    std::optional<std::string> Title;  // when the copy still parses
    std::optional<std::string> Path;
    std::string Message;
    bool operator==(const DamagedTab&) const = default;
};

struct RecoveryRecord {
    std::string Generation;
    std::optional<std::string> Active;
    std::vector<RecoveredTab> Tabs;
    std::vector<DamagedTab> Damaged;  // only from a reader that tolerates them
    JsonValue Index;
    std::optional<std::string> RawHash;
    bool operator==(const RecoveryRecord&) const = default;
};

// Another copy of the program wrote the recovery index since our last write.
class RecoveryChangedElsewhere : public InvalidDataError {
  public:
    RecoveryChangedElsewhere();
    const char* Flag() const { return "recovery-changed-elsewhere"; }
    static bool Is(const std::exception& error);
};

// Copies of every open document, in generations under the profile's "sessions" folder, so
// that work survives a crash. An instance is a captured state of the folder.
class RecoveryFiles {
  public:
    static constexpr size_t kIndexLimit = 1'048'576;
    static constexpr size_t kSnapshotLimit = 67'108'864;
    static constexpr size_t kGenerationLimit = 134'217'728;
    static constexpr size_t kMaxSessions = 128;

    struct ResetResult {
        bool Published = false;
        std::string IndexHash;
        std::string Message;
        std::vector<std::string> Preserved;
        bool operator==(const ResetResult&) const = default;
    };

    // A reset that failed half-way; the copies set aside are named in the message.
    class MaintenanceException : public IoError {
      public:
        using IoError::IoError;
    };

    using Warning = std::function<void(const std::string&)>;

    // Writes a new generation and returns the hash of the new "current.json".
    static std::string Write(const std::string& folder,
                             const std::vector<RecoveryWorkspace>& workspaces,
                             const std::optional<std::string>& active,
                             const std::optional<std::string>& expectedHash, bool checkIndex,
                             const Warning& warning);
    static RecoveryFiles Capture(const std::string& folder);
    static void Verify(const RecoveryFiles& captured);
    static void VerifyForNewRoot(const RecoveryFiles& captured);
    // One damaged copy does not cost the others: it is listed in Damaged instead.
    static std::optional<RecoveryRecord> LoadCaptured(const RecoveryFiles& captured);
    static ResetResult StartFreshPreserving(const std::string& folder,
                                            const std::optional<RecoveryFiles>& captured);
    static void RestorePreviousPreserving(const std::string& folder,
                                          const std::optional<RecoveryFiles>& captured);

    // The pieces, public for their own tests.
    static std::optional<RecoveryRecord> Load(const std::string& folder, const std::string& name,
                                              bool withDocuments);
    // Strict: any unreadable copy fails the record, unless tolerated.
    static RecoveryRecord Decode(const std::string& folder, std::string_view bytes,
                                 bool withDocuments, bool tolerateDamagedCopies = false);
    struct Chosen {
        size_t index;  // position in the given list
        std::string bytes;
    };
    static std::vector<Chosen> Within(const std::vector<const RecoveryWorkspace*>& workspaces,
                                      const std::optional<std::string>& active);
    static std::vector<std::string> Preserve(const RecoveryFiles& captured);
    static void Tidy(const std::string& folder, const std::string& keepA, const std::string& keepB);
    static std::optional<std::string> IndexHash(const std::optional<RecoveryRecord>& record);
    static bool IsGenerationName(std::string_view name);

    const std::string& Folder() const { return folder_; }
    const std::string& Stamp() const { return stamp_; }
    const std::optional<std::string>& CurrentBytes() const { return current_; }
    const std::optional<std::string>& PreviousBytes() const { return previous_; }
    const std::string& Identity() const { return identity_; }

  private:
    RecoveryFiles() = default;
    bool Matches(const RecoveryFiles& other) const {
        return stamp_ == other.stamp_ && current_ == other.current_ &&
               previous_ == other.previous_ && identity_ == other.identity_;
    }

    std::string folder_;
    std::string stamp_;
    std::optional<std::string> current_;
    std::optional<std::string> previous_;
    std::string identity_;
};

}  // namespace daduz
