#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codes/HonestFile.h"
#include "core/base/Task.h"

namespace daduz {

class HonestCodeStore;

// Reloading a label's code files from the files they were loaded from: a file whose source
// is gone is asked for by name, each source is read under a cap on the opened file, and the
// lines the store skipped are reported per file.
class CodeFileRefresh {
  public:
    static constexpr size_t kLimit = 67'108'864;  // 64 MiB, accepted exactly
    static constexpr const char* kPickTitle = "Укажите файл кодов «";
    static constexpr const char* kFilter = "Коды: текст, CSV или PDF";
    static constexpr const char* kAllFiles = "Все файлы";

    // The file panel asking for a moved file by its name: a local path, or none.
    using Pick = std::function<Task<std::optional<std::string>>(std::string name)>;

    // What a source gave: its lines, and for a PDF its pages and page count.
    struct Contents {
        std::vector<std::string> Lines;
        std::optional<std::map<std::string, std::vector<int32_t>>> Pages;
        std::optional<int32_t> PageCount;
    };

    // "Укажите файл кодов «name»".
    static std::string PickTitle(const std::string& name);
    // "Файл кодов «name» больше 64 МБ".
    static std::string TooLarge(const std::string& name);
    // Whether the recorded source still names a regular file (not a link).
    static bool SourceExists(const std::string& source);
    // Splits text at line feeds after a leading byte-order mark.
    static std::vector<std::string> Lines(std::string_view text);
    // A text source read whole: links, FIFOs and folders refused, at most kLimit bytes of
    // the opened file (one more is TooLarge, a file that grows while read is refused).
    static std::vector<std::string> ReadText(const std::string& path, const std::string& name);
    // ".pdf" in any letter case.
    static bool IsPdf(const std::string& path);
    // The skipped-lines texts of the refreshed files (name, text), joined by blanks; each
    // after its file's name and " — " when more than one file was refreshed.
    static std::string Report(const std::vector<std::pair<std::string, std::string>>& skipped,
                              size_t refreshed);

    // What a reload needs of a loaded file: not its codes, which may be a million keys.
    struct Target {
        std::string Id;
        std::string Name;
        std::string Source;
    };
    // The refreshable files among them, in order.
    static std::vector<Target> Targets(const std::vector<HonestFile>& files);

    // Reloads the files in order, the reads and the store's work on the pool. The report
    // text; a file over the cap ends the run with InvalidDataError (those before it stay
    // reloaded).
    static Task<std::string> Run(std::vector<Target> files, const HonestCodeStore& store, Pick pick);
};

}  // namespace daduz
