#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "core/storage/Paths.h"
#include "templates/SymbolRecords.h"

namespace daduz {

// The user's own symbols under "Symbols/v1" of the profile folder: "index.json" (the
// current index), "previous-index.json" (the index before the last change), "writer.lock"
// and "Assets", which holds one folder of managed files per generation. Opening never
// fails: a library that cannot be read keeps its files untouched, records why in Failure
// and stays read-only. Every change is published whole (Publish): a fresh generation of
// files, then the index, so another window or another running copy reading the library
// sees either the old library or the new one.
//
// Opening and the file checks hold no lock; they may run on any thread, one at a time per
// store. Publish starts on the thread that awaits it, which alone reads the members.
class SymbolStore : public std::enable_shared_from_this<SymbolStore> {
  public:
    static constexpr size_t kIndexLimit = 4'194'304;
    static constexpr size_t kMaxCategories = 128;
    static constexpr size_t kMaxSymbols = 512;
    static constexpr size_t kCategoryNameMax = 128;
    static constexpr size_t kSymbolNameMax = 512;
    static constexpr int32_t kMaxPage = 256;
    static constexpr int64_t kPdfLimit = 16'777'216;
    static constexpr int64_t kPictureLimit = 2'097'152;
    static constexpr int64_t kTotalLimit = 268'435'456;
    static constexpr int64_t kNewFilesLimit = 134'217'728;
    static constexpr size_t kCopyChunk = 65'536;
    static constexpr int kIndexDepth = 16;

    static constexpr const char* kUncategorizedTitle = "Без категории";
    static constexpr const char* kFailurePrefix =
        "Не удалось открыть личную библиотеку. Данные сохранены: ";
    static constexpr const char* kTooMuch = "Слишком много данных";
    static constexpr const char* kDuplicateKey = "Повторное поле индекса символов.";
    static constexpr const char* kIncomplete = "Неполный индекс символов.";
    static constexpr const char* kEmpty = "Пустой индекс символов.";
    static constexpr const char* kBadIndex = "Повреждён индекс символов.";
    static constexpr const char* kLimit = "Несовместимая версия или лимит личной библиотеки.";
    static constexpr const char* kBadCategory = "Повреждена категория символов.";
    static constexpr const char* kBadSymbol = "Повреждён личный символ.";
    static constexpr const char* kBadMime = "Неподдерживаемый тип личного символа.";
    static constexpr const char* kBadFileName = "Некорректное имя управляемого файла.";
    static constexpr const char* kFileMissing = "Файл личного символа отсутствует.";
    static constexpr const char* kFileSize =
        "Файл символа пуст или слишком велик. Выберите непустой файл: PDF до 16 МиБ, "
        "изображение другого поддерживаемого типа до 2 МиБ.";
    static constexpr const char* kChangedOutside = "Файл символа изменён вне библиотеки.";
    static constexpr const char* kNameRule =
        "Введите уникальное название категории длиной от 1 до 128 знаков.";
    static constexpr const char* kAssetChanged = "Символ изменён. Повторите выбор.";
    static constexpr const char* kAssetTooLarge =
        "Файл символа слишком велик. Выберите PDF до 16 МиБ или изображение другого "
        "поддерживаемого типа до 2 МиБ.";
    static constexpr const char* kAssetModified = "Файл символа изменён.";
    static constexpr const char* kBusy = "Библиотека занята.";
    static constexpr const char* kRevision = "Библиотека изменилась. Повторите действие.";
    static constexpr const char* kPreviousChanged = "Предыдущий индекс изменён снаружи.";
    static constexpr const char* kIndexChanged = "Индекс изменён снаружи.";
    static constexpr const char* kNoAssetData = "Нет данных личного символа.";
    static constexpr const char* kNotPublished =
        "Индекс не опубликован; прежние поколения сохранены для восстановления: ";
    static constexpr const char* kUnknownOldFiles =
        "Библиотека сохранена; неизвестные старые файлы сохранены.";
    static constexpr const char* kCleanUpFailed =
        "Библиотека сохранена. Не удалось завершить очистку прежних файлов. Если сообщение "
        "повторится, обратитесь в поддержку.";
    static constexpr const char* kCategoryChanged = "Категория изменилась.";
    static constexpr const char* kBuiltinCategory = "Нельзя удалить встроенную категорию.";
    static constexpr const char* kAssetGone = "Личный символ изменился.";

    // Writes a file atomically (Paths::Atomic); tests hand in one that fails.
    using AtomicWriter =
        std::function<void(const std::string& path, std::string_view bytes, size_t limit)>;
    using Change = std::function<void(SymbolIndex&)>;
    // Bytes of the symbols new in a publish, by their FileName.
    using NewFiles = std::map<std::string, std::vector<uint8_t>>;

    // "Symbols/v1" of a profile folder.
    static std::string RootIn(const std::string& profileFolder);

    // Opens the library at `root` (made a full path): reads and checks "index.json" with
    // its files, then "previous-index.json" without them.
    explicit SymbolStore(std::string root, AtomicWriter writer = {});

    const std::string& Root() const { return root_; }
    const SymbolIndex& Index() const { return index_; }
    const std::optional<std::string>& Failure() const { return failure_; }
    const std::optional<std::string>& RecoveryWarning() const { return recoveryWarning_; }
    // Successful changes since the store was opened.
    int64_t Revision() const { return revision_; }

    // Parses index bytes strictly.
    static SymbolIndex Read(std::string_view bytes);
    // The index rules in their order; with `checkFiles` also each file's presence, size
    // and hash and the total. `stop` ends a check of files between two files.
    void Validate(const SymbolIndex& index, bool checkFiles, std::stop_token stop = {}) const;
    // The trimmed name when it is a valid category name unlike `others`, the five built-in
    // titles and "Без категории"; kNameRule otherwise.
    static std::string Name(std::string_view name, const std::vector<std::string>& others);
    static bool EqualName(std::string_view a, std::string_view b);
    std::string GenerationRoot(const Guid& generation) const;
    std::string AssetPath(const SymbolIndex& index, const SymbolAsset& asset) const;
    // Lower-case hexadecimal SHA-256 of a regular file's content.
    static std::string HashFile(const std::string& path);
    // The checked bytes of a symbol of the current index.
    std::vector<uint8_t> ReadAsset(const SymbolAsset& asset) const;
    // The symbol's file as a read-only selection, after ReadAsset's checks.
    Paths::Selection SelectedAsset(const SymbolAsset& asset) const;

    // Applies `change` to a copy of the index and publishes it with the new files as a new
    // generation; nothing is written when neither the index nor the files change. One at
    // a time per store: a second one fails at once with kBusy, as does another copy of the
    // program holding "writer.lock". The store must outlive the task.
    Task<void> Publish(int64_t expectedRevision, Change change, std::optional<NewFiles> newFiles,
                       std::stop_token cancel);
    Task<void> CreateCategory(std::string name);
    Task<void> RenameCategory(Guid id, std::string name);
    Task<void> DeleteCategory(Guid id);
    Task<void> DeleteAsset(Guid id);
    Task<void> MoveAsset(Guid id, Guid category);

    // Published through this store: no other running publish.
    bool Publishing() const { return publishing_.load(); }

  private:
    struct WriteInput;
    struct WriteResult;
    WriteResult Write(const WriteInput& in) const;
    std::optional<std::string> CleanUp(const SymbolIndex& oldPrevious, const SymbolIndex& current,
                                       const SymbolIndex& next) const;
    std::string IndexPath() const;
    std::string PreviousPath() const;

    std::string root_;
    AtomicWriter writer_;
    std::optional<std::string> indexBytes_;
    std::optional<std::string> previousBytes_;
    SymbolIndex index_;
    std::optional<std::string> failure_;
    std::optional<std::string> recoveryWarning_;
    int64_t revision_ = 0;
    std::atomic<bool> publishing_{false};
};

}  // namespace daduz
