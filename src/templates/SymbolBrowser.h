#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "templates/SymbolRecords.h"

namespace daduz {

// What the symbol window shows, decided without a toolkit: the items of the built-in
// catalogue and of the personal index, the category rows with their counts, the tiles of
// the chosen category that match the search, the empty state and the banners.
class SymbolBrowser {
  public:
    static constexpr const char* kAll = "all";
    static constexpr const char* kAllTitle = "Все";

    // One symbol as a tile shows it; exactly one of Builtin and Asset is set.
    struct Item {
        std::string Id;
        std::string Name;
        std::string Category;
        std::optional<std::string> Sign;
        std::optional<BuiltinSymbol> Builtin;
        std::optional<SymbolAsset> Asset;
        bool operator==(const Item&) const = default;
    };
    struct Row {
        std::string Id;
        std::string Title;
        // Shown through the interface language; own categories are shown as stored.
        bool Translated = false;
        int32_t Count = 0;
        bool operator==(const Row&) const = default;
    };
    struct State {
        std::string SelectedCategory = kAll;
        std::optional<std::string> SelectedItem;
        std::string Query;
        std::optional<std::string> Failure;
        std::optional<std::string> LastError;
        std::optional<std::string> RecoveryWarning;
    };
    struct View {
        std::vector<Row> Rows;
        std::vector<Item> Visible;
        // The selection after the rebuild: a category that is no longer listed falls back
        // to "all", a symbol that is no longer shown to none.
        std::string SelectedCategory;
        std::optional<std::string> SelectedItem;
        bool Empty = false;
        std::string EmptyTitle;
        std::string EmptyText;
        std::string ErrorBanner;
        std::string WarningBanner;
    };

    // The built-in symbols in catalogue order, then the personal ones in index order.
    static std::vector<Item> Items(const std::vector<BuiltinSymbol>& builtins,
                                   const SymbolIndex& index);
    static std::string CategoryName(std::string_view id, const SymbolIndex& index);
    static bool InCategory(const Item& item, std::string_view id);
    // `query` trimmed: empty matches all; else the name holds it (case and accents
    // ignored), or the id holds it (case ignored), or the sign equals it exactly.
    static bool Matches(const Item& item, std::string_view query);
    static View Rebuild(const std::vector<Item>& items, const SymbolIndex& index, const State& state);
    // An own category's id ("d" form of a GUID).
    static bool OwnCategory(std::string_view id);

    // The thumbnail cache's key: a personal symbol's file hash (its id without one) and
    // page; a built-in one's id and page 1.
    static std::string ThumbnailKey(const Item& item);
};

}  // namespace daduz
