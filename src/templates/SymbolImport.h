#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "core/storage/Paths.h"
#include "templates/SymbolRecords.h"

namespace daduz {

class SymbolStore;

// The rules of importing picked files into the personal library: how many and how much,
// reading a picked file, what kind of file it is and the record it becomes. The files are
// stored byte for byte as read; only their kind is decided from their content.
class SymbolImport {
  public:
    static constexpr size_t kMaxFiles = 16;
    static constexpr size_t kFileLimit = 16'777'216;
    static constexpr int64_t kTotalLimit = 134'217'728;
    static constexpr size_t kPictureLimit = 2'097'152;
    static constexpr int kPageLongest = 2048;

    static constexpr const char* kTooMany = "За один раз можно добавить не больше 16 файлов.";
    static constexpr const char* kTotalTooLarge =
        "Общий размер файлов больше 128 МБ. Добавьте их частями";
    static constexpr const char* kChangedWhileRead = "Файл изменился при чтении.";
    static constexpr const char* kPdfChanged = "PDF изменился во время импорта.";
    // After the file's quoted name.
    static constexpr const char* kNotAPicture =
        " не добавлен: подходят только изображения PNG и JPEG и файлы PDF.";

    static void CheckCount(size_t picked);
    // The picked file's bytes: a regular file only, opened without waiting (a FIFO or a
    // device in its place is refused, never read), at most `limit` bytes, unchanged while
    // read; the selection is checked before and after.
    static std::vector<uint8_t> ReadBounded(const Paths::Selection& selection, size_t limit);
    // The running total with one more file; past 128 MiB it is refused.
    static int64_t AddToTotal(int64_t total, size_t length);

    // %PDF- after more than four bytes.
    static bool IsPdf(const std::vector<uint8_t>& bytes);
    // "image/png" for 0x89 first in at least 9 bytes, else "image/jpeg".
    // Whether the bytes begin as a PNG or a JPEG does.
    static bool IsPicture(const std::vector<uint8_t>& bytes);
    static std::string PictureMime(const std::vector<uint8_t>& bytes);
    static void CheckPictureSize(const std::vector<uint8_t>& bytes, std::string_view fileName);

    // Where an import puts its symbols: the chosen category, "all" meaning none.
    static std::string Target(std::string_view selectedCategory);
    // The last part of a path.
    static std::string FileName(std::string_view path);
    // The shown name of a picked file: its name without the extension (the whole name
    // when nothing else is left, as for ".png").
    static std::string NameOf(std::string_view fileName);
    static SymbolAsset Record(std::string_view fileName, const std::string& mime,
                              std::string_view target, int32_t page, std::string hash);
    // The publish's change: the target must still be there, then the records are appended
    // in order.
    static void Append(SymbolIndex& next, std::string_view target,
                       const std::vector<SymbolAsset>& records);

    // One picked file checked and ready to be published.
    struct Prepared {
        SymbolAsset Record;
        std::vector<uint8_t> Bytes;
        int64_t Total = 0;  // the running total with this file
    };
    // The page of a PDF of several pages; none cancels the whole import.
    using PageChooser =
        std::function<Task<std::optional<int>>(Paths::Selection file, int pageCount)>;
    // Throws to end the import (the source label went): OperationCancelled stops silently.
    using Check = std::function<void()>;

    // Reads and checks one picked file on the workers: its size, its kind from its content,
    // for a PDF its page (asked when there are several), the page drawn and the file read
    // again unchanged; for a picture its decode.
    static Task<Prepared> Prepare(std::string path, std::string target, int64_t total,
                                  PageChooser choose, Check ensure, std::stop_token stop);
    // Every file prepared in order, then one publish into `target` with the revision the
    // caller saw; all or nothing. The new records in order.
    static Task<std::vector<SymbolAsset>> Run(SymbolStore& store, int64_t expectedRevision,
                                              std::vector<std::string> paths, std::string target,
                                              PageChooser choose, Check ensure,
                                              std::stop_token stop);

  private:
    static Task<std::optional<int>> NoChoice();
};

}  // namespace daduz
