#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "core/storage/ManagedStore.h"
#include "core/storage/PrivateValueFile.h"

namespace daduz {

// The one place label and sheet templates live: the built-in catalogue shipped beside the
// program (read-only), the user's own templates and template categories (managed stores
// under the profile folder) and the favourite ids ("template-favorites.json"). One library
// per main window, used on the interface thread. Refusals are InvalidDataError with the
// Russian message the user reads; nothing is written when one occurs.
class TemplateLibrary {
  public:
    static constexpr int32_t kStoreRows = 512;
    static constexpr int32_t kCategoryRows = 128;
    static constexpr int32_t kIndexBytes = 16'777'216;
    static constexpr int32_t kFavoritesBytes = 65'536;
    static constexpr size_t kFavoritesMax = 1'024;
    static constexpr size_t kCategoryIdsMax = 128;
    static constexpr size_t kCategoryNameMax = 120;  // UTF-16 code units
    static constexpr size_t kCopiesMax = 512;
    static constexpr uint64_t kCopyBytesMax = 134'217'728;
    static constexpr const char* kCatalogueFile = "Complete template catalogue.json";
    static constexpr const char* kStoreFolder = "templates";
    static constexpr const char* kCategoriesFolder = "template-categories";
    static constexpr const char* kFavoritesFile = "template-favorites.json";

    static constexpr const char* kBadRecord = "Неверная запись личного шаблона";
    static constexpr const char* kBadMetadata = "Неверные метаданные шаблона";
    static constexpr const char* kNameMissing = "Введите название шаблона";
    static constexpr const char* kBuiltinCopyOnly = "Встроенный шаблон доступен только для копирования";
    static constexpr const char* kBaselineChanged = "Исходный шаблон изменился; прежний черновик сохранён";
    static constexpr const char* kNameTaken = "Такое название уже есть. Выберите другое название шаблона.";
    static constexpr const char* kTooManyCopies = "Слишком много шаблонов";
    static constexpr const char* kTooMuchData = "Слишком много данных";
    static constexpr const char* kGone = "Один из шаблонов уже недоступен";
    static constexpr const char* kFavoritesKept = "Избранное сохранено без изменений: ";
    static constexpr const char* kBadFavorites = "Неверное избранное";
    static constexpr const char* kBadCategory = "Неверная категория";
    static constexpr const char* kStoreFull = "Библиотека превышает предел";
    static constexpr const char* kCopySuffix = " копия";

    using DocumentValidator = std::function<void(const JsonValue&)>;

    // The catalogue from the program's Resources folder.
    explicit TemplateLibrary(const std::string& profileFolder);
    // A missing, unreadable or malformed catalogue fails construction with the reader's
    // error; unreadable stores and favourites keep their load errors instead.
    TemplateLibrary(const std::string& profileFolder, const std::filesystem::path& catalogue);
    // The favourites' validator holds the library.
    TemplateLibrary(const TemplateLibrary&) = delete;
    TemplateLibrary& operator=(const TemplateLibrary&) = delete;

    ManagedStore& Store() { return store_; }
    const ManagedStore& Store() const { return store_; }
    ManagedStore& Categories() { return categories_; }
    const ManagedStore& Categories() const { return categories_; }

    // Fresh deep copies on every call: the catalogue, then the own templates in store order.
    std::vector<JsonValue> Builtins() const;
    std::vector<JsonValue> All() const;
    const std::set<std::string>& Favorites() const { return favorites_; }
    const std::optional<std::string>& FavoritesError() const { return favoritesFile_.LoadError(); }
    bool IsCatalogueId(const std::string& id) const;

    // One personal record; the document goes through `validateDocument` (the installed
    // document validation when none is given).
    static void Validate(const JsonValue& record, const DocumentValidator& validateDocument = {});
    void ValidateFavorites(const JsonValue& tree) const;
    static void ValidateCategory(const JsonValue& row);

    // Adds or replaces one own template; `baseline` is the stored version the edit started
    // from (none for a new record).
    void Put(const JsonValue& record, const JsonValue* baseline);
    // Copies (built-in or own) stored as new own templates, in order; the copies.
    std::vector<JsonValue> CopyMany(const std::vector<JsonValue>& records);
    void RemoveMany(const std::vector<std::string>& ids);
    void ToggleFavorite(const std::string& id);

    // The copy CopyMany stores for a source, under `newId` (not validated).
    static JsonValue CopyOf(const JsonValue& source, const std::string& newId);
    // The object elements of the catalogue array, in file order.
    static std::vector<JsonValue> ReadCatalogue(const std::filesystem::path& file);
    static std::filesystem::path CataloguePath();
    // A GUID written 8-4-4-4-12 with hyphens, either letter case, nothing around it.
    static bool HyphenatedGuid(const JsonValue& value);

    // The favourites file's reader and writer: a JSON array on disk, {"ids": [...]} here.
    static JsonValue ReadFavorites(std::string_view bytes);
    static std::string WriteFavorites(const JsonValue& tree);

  private:
    std::vector<JsonValue> catalogue_;
    ManagedStore categories_;
    ManagedStore store_;
    std::set<std::string> favorites_;
    PrivateValueFile favoritesFile_;
};

}  // namespace daduz
