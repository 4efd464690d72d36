#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

class PrivateValueFile;

// Ready templates: complete labels a user opens as a new label. The eight built-in product
// labels are made in memory ("section" "ready"); own ones are personal templates of kind
// "document". This holds what the ready templates window decides without a toolkit: the
// built-ins, the size groups and texts, section membership and order, the empty states,
// the card layout arithmetic and the card menu.
class ReadyTemplates {
  public:
    static constexpr const char* kMarkingVariable = "Код Честного знака";
    static constexpr int32_t kThumbnailWidth = 424;
    static constexpr int32_t kThumbnailHeight = 340;
    static constexpr int32_t kThumbnailMargin = 16;
    static constexpr const char* kNameTooLong = "Название категории слишком длинное";
    static constexpr size_t kCategoryNameMax = 120;  // UTF-16 code units, trimmed

    // One sample product by field name ("Название", "Артикул", … "Цена").
    using Goods = std::map<std::string, std::string, std::less<>>;

    // The eight built-ins in their fixed order, the n-th filled from goods[n] (eight rows
    // needed); every call makes fresh variable ids.
    static std::vector<JsonValue> BuildBuiltins(const std::vector<Goods>& goods);
    // The element name of a text: the field names in its braces joined with " · ", or the
    // text itself without any.
    static std::string TextName(std::string_view text);

    // The own ready templates among the personal store's rows, newest first.
    static std::vector<JsonValue> Mine(const std::vector<JsonValue>& storeRows);

    struct Size {
        double Width = 0;
        double Height = 0;
    };
    // The label size of the record's "document"; a missing value fails as the value rules do.
    static Size TemplateSize(const JsonValue& record);
    // "size:" + larger + "x" + smaller side, each to 2 decimals (ties to even), invariant.
    static std::string SizeKey(double width, double height);
    static std::string SizeKey(const JsonValue& record) {
        const Size s = TemplateSize(record);
        return SizeKey(s.Width, s.Height);
    }
    // "58 × 40 мм", "5,8 × 4 см", "2,28 × 1,57 in".
    static std::string SizeInUnits(std::string_view unit, double width, double height);

    struct Section {
        std::string_view Key;
        std::string_view Label;
    };
    static const std::array<Section, 4>& FixedSections();
    static bool IsFixed(std::string_view key);
    static std::string Id(const JsonValue& record);
    static std::string Name(const JsonValue& record);
    // The name as a window shows it: one plain line, its control and bidirectional
    // formatting characters shown as U+FFFD (a name put in from outside cannot reorder what
    // is read around it), cut after kShownName code points.
    static constexpr size_t kShownName = 200;
    static std::string ShownName(const JsonValue& record);
    // "ready" for built-ins, "mine" for a record without "section".
    static std::string SectionOf(const JsonValue& record);
    static bool InCategory(const JsonValue& record, std::string_view categoryId);
    static bool Belongs(const JsonValue& record, std::string_view section,
                        const std::set<std::string>& favorites);
    // The count beside a fixed section or an own category.
    static size_t Count(const std::vector<JsonValue>& all, std::string_view section,
                        const std::set<std::string>& favorites);

    struct Group {
        std::string Key;
        size_t Count = 0;
        double Width = 0;  // of the group's first template
        double Height = 0;
        bool operator==(const Group&) const = default;
    };
    // The size groups: most templates first, then the smaller first label, then first seen.
    // A template whose size cannot be read joins none.
    static std::vector<Group> Groups(const std::vector<JsonValue>& all);
    // The section kept on a refill, or "all" when it vanished.
    static std::string KeptSection(const std::string& section,
                                   const std::vector<JsonValue>& categories,
                                   const std::vector<Group>& groups);
    // `name` holds `search` with case folded as Russian readers see it.
    static bool NameHolds(std::string_view name, std::string_view search);
    // The templates of the section whose name holds the (trimmed) search, in order.
    static std::vector<JsonValue> Shown(const std::vector<JsonValue>& all,
                                        std::string_view section, std::string_view search,
                                        const std::set<std::string>& favorites);

    // The kinds of templates the window can be narrowed to ("Тип шаблонов"): "all" shows
    // every template, "thermal" the labels of a roll, "sheet" the labels laid several to a
    // sheet.
    static constexpr const char* kKindTitle = "Тип шаблонов";
    static const std::array<Section, 3>& Kinds();
    // The caption of a kind key; "all"'s for a key that is none of them.
    static std::string_view KindCaption(std::string_view kind);
    // "sheet" for a record of type "sheet", one with a sheet layout, or one whose label is
    // laid several to a sheet or has sheet margins or gaps; "thermal" otherwise (a label
    // alone on its sheet without margins reads as a roll label: nothing tells them apart).
    static std::string KindOf(const JsonValue& record);
    // The templates of the kind, in order; every template for "all" or an unknown kind.
    static std::vector<JsonValue> OfKind(const std::vector<JsonValue>& all, std::string_view kind);

    struct EmptyTexts {
        std::string Title;
        std::string Text;
        bool operator==(const EmptyTexts&) const = default;
    };
    static EmptyTexts EmptyState(std::string_view search, std::string_view section);

    // The card width for a view of `x` pixels (the scroll view's width − 30): none when it
    // stays `current` or x ≤ 0.
    static std::optional<double> Reflow(double x, double current);
    static int32_t ReflowColumns(double x);

    struct MenuItem {
        std::string Key;
        std::string Caption;
        std::string Category;  // the category a membership row toggles
        bool operator==(const MenuItem&) const = default;
    };
    // The menu of an own card: rename, delete, then the categories under a heading.
    static std::vector<MenuItem> CardMenu(const JsonValue& record,
                                          const std::vector<JsonValue>& categories);
    // Copies stored back through the template library.
    static JsonValue Renamed(const JsonValue& record, const std::string& name);
    static JsonValue ToggledCategory(const JsonValue& record, const std::string& categoryId);
    static JsonValue WithoutCategory(const JsonValue& record, const std::string& categoryId);
    // A category name as stored: trimmed; none for a blank answer; too long is refused.
    static std::optional<std::string> CategoryName(const std::optional<std::string>& answer);
    // "Удалить категорию «name»?" and, with templates in it, how many stay in "Мои шаблоны".
    static std::string DeleteCategoryQuestion(const std::string& name, size_t templates);
};

// The user's categories of ready templates, "ready-template-categories.json" in the profile
// folder: {"version": 1, "items": [{"id", "name"}, …]}, kept with its previous generation.
// Reading never fails; a damaged, oversized or unreadable file reads as no categories and
// refuses to be written.
class ReadyCategories {
  public:
    static constexpr const char* kFile = "ready-template-categories.json";
    static constexpr int32_t kBytes = 262'144;
    static constexpr size_t kItemsMax = 128;
    static constexpr const char* kBadFile = "Неизвестная версия файла с категориями готовых шаблонов";
    static constexpr const char* kBadItem = "Неверная категория готовых шаблонов";

    explicit ReadyCategories(std::string profileFolder);
    ~ReadyCategories();

    static void Validate(const JsonValue& root);
    // Copies of the entries that are objects, in file order.
    std::vector<JsonValue> Read();
    // Reads, lets `action` change the list and saves it; the failures of the save pass on.
    void Mutate(const std::function<void(JsonValue::Array&)>& action);
    const std::string& Path() const { return path_; }

  private:
    PrivateValueFile* Open();

    std::string path_;
    std::unique_ptr<PrivateValueFile> file_;
};

// Saving a label as an own ready template: which own template a name replaces, what the
// dialog shows while the name is typed, and the record written.
class ReadySave {
  public:
    static constexpr const char* kChanged = "Исходная этикетка изменилась; шаблон не сохранён";
    static constexpr const char* kChooseNext = "Выберите один из одноимённых шаблонов на следующем шаге.";
    static constexpr const char* kNote = "Сохраняются размер, объекты, переменные и поля";

    struct Match {
        std::vector<JsonValue> Matches;
        std::optional<JsonValue> Target;
    };
    // The own templates named `name` (trimmed) regardless of letter case; the target is the
    // only one, else the one with the default id.
    static Match Find(const std::vector<JsonValue>& own, std::string_view name,
                      const std::optional<std::string>& defaultTarget);

    struct Check {
        std::string Banner;
        bool BannerShown = false;
        std::string Button;
        bool Enabled = false;
        bool operator==(const Check&) const = default;
    };
    static Check Checked(const std::vector<JsonValue>& own, std::string_view text,
                         const std::optional<std::string>& defaultTarget);

    // The record in its key order; `category` "mine" is none; a replaced template keeps its
    // id and, without a chosen category, its categories.
    static JsonValue Record(const std::string& name, const JsonValue& snapshot,
                            const std::string& category, const JsonValue* replaced);
};

// The thumbnails of ready templates by id + "|" + the digest of the document, one entry
// per template id.
template <class Picture>
class ReadyThumbnailCache {
  public:
    static std::string Key(const JsonValue& record);
    const Picture* Find(const std::string& key) const {
        const auto found = pictures_.find(key);
        return found != pictures_.end() ? &found->second : nullptr;
    }
    const Picture& Store(const std::string& id, const std::string& key, Picture picture) {
        const std::string prefix = id + "|";
        for (auto it = pictures_.lower_bound(prefix);
             it != pictures_.end() && it->first.compare(0, prefix.size(), prefix) == 0;)
            it = pictures_.erase(it);
        return pictures_.insert_or_assign(key, std::move(picture)).first->second;
    }
    size_t Size() const { return pictures_.size(); }

  private:
    std::map<std::string, Picture> pictures_;
};

std::string ReadyThumbnailKey(const JsonValue& record);

template <class Picture>
std::string ReadyThumbnailCache<Picture>::Key(const JsonValue& record) {
    return ReadyThumbnailKey(record);
}

}  // namespace daduz
