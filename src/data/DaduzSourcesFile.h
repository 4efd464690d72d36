#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"

namespace daduz {

class PrivateValueFile;

// A label's sources as readers get them. Records are equal when their main ids are equal
// and they hold the very same lists: a fresh read makes a different record.
struct DaduzChoice {
    using List = std::shared_ptr<const std::vector<std::string>>;

    std::string Main;
    List Extra;
    List Files;
    // GTINs whose codes the label used before files were attached; carried over only.
    List Codes;

    bool operator==(const DaduzChoice& other) const {
        return Main == other.Main && Extra == other.Extra && Files == other.Files &&
               Codes == other.Codes;
    }
};

// A loaded marking-code file as the caller's code store gives it, in store order.
struct DaduzCodeFile {
    std::string Id;
    std::set<std::string> Gtins;
};

// What opening a label file decided about its id.
struct SharedSourceId {
    bool Open = true;
    // The id the document takes instead of its own, when it changes.
    std::optional<std::string> NewId;
};

// The label sources file "daduz-data.json": per label id its main and extra data sets,
// its marking-code files and legacy GTINs; per goods data set how its goods were chosen
// ("markets", carried over as they are). One instance per main window.
class DaduzSourcesFile {
  public:
    static constexpr int32_t kLimit = 1'048'576;
    static constexpr const char* kUnknownVersion = "Неизвестная версия файла с данными этикеток";

    struct Hooks {
        // The data status line.
        std::function<void(const std::string& text)> status;
        // The file path of the first open tab whose document has this id.
        std::function<std::optional<std::string>(const std::string& labelId)> tabPath;
        // After a label's sources were written: reset its preview row, caches and state keys.
        std::function<void(const std::string& labelId)> changed;
    };
    using Chooser = std::function<Task<std::string>(const std::string& knownPath,
                                                    const std::string& openedPath)>;

    explicit DaduzSourcesFile(std::string path = DaduzDataPath(), Hooks hooks = {});
    ~DaduzSourcesFile();
    DaduzSourcesFile(const DaduzSourcesFile&) = delete;
    DaduzSourcesFile& operator=(const DaduzSourcesFile&) = delete;

    static std::string DaduzDataPath();
    static void ValidateDaduzData(const JsonValue& root);
    static JsonValue EmptyDaduzData();
    // The string items of an array; empty for anything else.
    static std::vector<std::string> Strings(const JsonValue* node);

    const std::string& Path() const { return path_; }
    // A private copy of the value; the empty value when the file is missing or unusable.
    JsonValue DaduzData();
    // Reads the file afresh; InvalidDataError when it exists but failed to load.
    JsonValue ReadCopySourceRecords();
    // The failure text shown in the status line, none when saved. Never raises.
    std::optional<std::string> SaveDaduzData(const JsonValue& root);
    void WriteSourceRecords(const JsonValue& root);

    std::optional<DaduzChoice> DaduzSources(const std::string& labelId);
    std::optional<std::string> SetDaduzSources(const std::string& labelId, const std::string& main,
                                               const std::vector<std::string>& extra,
                                               const std::vector<std::string>& files);
    std::optional<std::string> SetMainSource(const JsonValue& label, const std::string& dataSetId,
                                             const std::vector<DaduzCodeFile>& allFiles);
    std::optional<std::string> KeepTemplateSources(const JsonValue& label,
                                                   const std::string& templateId,
                                                   const std::vector<DaduzCodeFile>& allFiles);
    std::optional<std::string> TakeTemplateSources(const std::string& templateId,
                                                   const JsonValue& newDocument);
    void CopyDaduzSources(const std::string& from, const std::string& to,
                          const std::optional<std::string>& path, bool markLegacy, bool clone);
    void DiscardCopySources(const std::string& labelId);
    void RememberSourcePath(const std::string& labelId, const std::string& path);
    // Separates two files that carry one label id; the caller reopens the document
    // under NewId when one is given, and closes it when Open is false.
    Task<SharedSourceId> ResolveSharedSourceId(JsonValue document, std::string openedPath,
                                               Chooser chooser);

    // The label's code files among `allFiles` (the store's files, in store order).
    std::vector<DaduzCodeFile> DaduzFiles(const JsonValue& label,
                                          const std::vector<DaduzCodeFile>& allFiles);
    // The same for a choice read before (none: the label has no entry), for work off the
    // window's thread.
    static std::vector<DaduzCodeFile> DaduzFiles(const std::optional<DaduzChoice>& choice,
                                                 const JsonValue& label,
                                                 const std::vector<DaduzCodeFile>& allFiles);
    std::vector<std::string> DefaultFiles(const JsonValue& label,
                                          const std::vector<DaduzCodeFile>& allFiles);

  private:
    PrivateValueFile& File();
    std::optional<std::string> LabelPath(const std::string& labelId, const JsonValue& data);

    std::string path_;
    Hooks hooks_;
    std::unique_ptr<PrivateValueFile> file_;
};

}  // namespace daduz
