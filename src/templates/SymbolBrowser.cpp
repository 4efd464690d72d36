/*
 * Turns the symbol lists and the window's state into a finished View, with no state of its own.
 * Items merges both sources into one list, and Rebuild works on that list each time the search or
 * the selection changes. Rebuild depends on its order: rows first, then the selected category,
 * then the visible tiles, and last the selected symbol, since each step is checked against the one
 * before. State is read only, so the corrected selection comes back in the View.
 */
#include "templates/SymbolBrowser.h"

#include <algorithm>

#include "core/base/TextForms.h"
#include "templates/SymbolCatalog.h"
#include "templates/SymbolStore.h"
#include "templates/SymbolText.h"

namespace daduz {

std::vector<SymbolBrowser::Item> SymbolBrowser::Items(const std::vector<BuiltinSymbol>& builtins,
                                                      const SymbolIndex& index) {
    std::vector<Item> items;
    items.reserve(builtins.size() + index.Images.size());
    // A symbol without a title gets an empty name; the search can still reach it by its id or
    // sign.
    for (const BuiltinSymbol& symbol : builtins)
        items.push_back(Item{symbol.Id, symbol.Title.value_or(""), symbol.Category, symbol.Sign,
                             symbol, std::nullopt});
    for (const SymbolAsset& asset : index.Images)
        items.push_back(Item{asset.Id.Hyphenated(), asset.Name, asset.Category(), std::nullopt,
                             std::nullopt, asset});
    return items;
}

// Falls through from "all" to the built-in categories to the user's own. An id found nowhere, such
// as that of a deleted category, gets the uncategorized title instead of failing.
std::string SymbolBrowser::CategoryName(std::string_view id, const SymbolIndex& index) {
    if (id == kAll)
        return kAllTitle;
    for (const SymbolCatalog::Category& builtin : SymbolCatalog::Categories())
        if (id == builtin.Id)
            return builtin.Title;
    for (const SymbolCategory& own : index.Categories)
        if (own.Id.Hyphenated() == id)
            return own.Name;
    return SymbolStore::kUncategorizedTitle;
}

bool SymbolBrowser::InCategory(const Item& item, std::string_view id) {
    return id == kAll || item.Category == id;
}

bool SymbolBrowser::Matches(const Item& item, std::string_view query) {
    // Rebuild passes a query that is already trimmed, for which this changes nothing; it matters
    // to callers that pass raw input.
    const std::string trimmed = TextForms::TrimWhiteSpace(query);
    if (trimmed.empty())
        return true;
    if (SymbolText::ContainsLoosely(item.Name, trimmed))
        return true;
    if (SymbolText::ContainsIgnoringCase(item.Id, trimmed))
        return true;
    return item.Sign && *item.Sign == trimmed;
}

// Tells an own category by its form alone: names such as "all" or "currency" do not parse as a
// GUID. It does not look up whether the category exists.
bool SymbolBrowser::OwnCategory(std::string_view id) {
    return Guid::ParseHyphenated(id).has_value();
}

SymbolBrowser::View SymbolBrowser::Rebuild(const std::vector<Item>& items, const SymbolIndex& index,
                                           const State& state) {
    View view;
    view.Rows.push_back(Row{kAll, kAllTitle, true, 0});
    for (const SymbolCatalog::Category& builtin : SymbolCatalog::Categories())
        view.Rows.push_back(Row{builtin.Id, builtin.Title, true, 0});
    for (const SymbolCategory& own : index.Categories)
        view.Rows.push_back(Row{own.Id.Hyphenated(), own.Name, false, 0});
    // Looks at all items, not just the matching ones, so typing a query cannot make this row
    // vanish and throw the selection back to "all".
    if (std::any_of(items.begin(), items.end(),
                    [](const Item& item) { return item.Category == SymbolAsset::kUncategorized; }))
        view.Rows.push_back(Row{SymbolAsset::kUncategorized, SymbolStore::kUncategorizedTitle, true, 0});

    view.SelectedCategory = state.SelectedCategory;
    view.SelectedItem = state.SelectedItem;
    // The symbol selection is dropped together with the category, as it was made in a list that is
    // gone.
    if (std::none_of(view.Rows.begin(), view.Rows.end(),
                     [&](const Row& row) { return row.Id == view.SelectedCategory; })) {
        view.SelectedCategory = kAll;
        view.SelectedItem.reset();
    }

    const std::string query = TextForms::TrimWhiteSpace(state.Query);
    // The match is worked out once per item, because every row's count and the visible list need
    // it.
    std::vector<bool> matching(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        matching[i] = Matches(items[i], query);
    // Counts follow the search: when 3 of 50 symbols match, "all" shows 3, and a category without
    // a match stays listed with 0.
    for (Row& row : view.Rows)
        for (size_t i = 0; i < items.size(); ++i)
            if (matching[i] && InCategory(items[i], row.Id))
                ++row.Count;
    for (size_t i = 0; i < items.size(); ++i)
        if (matching[i] && InCategory(items[i], view.SelectedCategory))
            view.Visible.push_back(items[i]);
    if (view.SelectedItem &&
        std::none_of(view.Visible.begin(), view.Visible.end(),
                     [&](const Item& item) { return item.Id == *view.SelectedItem; }))
        view.SelectedItem.reset();

    view.Empty = view.Visible.empty();
    // The title and text are filled in even when tiles are visible, so Empty decides whether they
    // apply.
    if (!query.empty())
        view.EmptyTitle = "Символы не найдены";
    else if (OwnCategory(view.SelectedCategory))
        view.EmptyTitle = "Нет своих символов";
    else
        view.EmptyTitle = "Символы не найдены";
    view.EmptyText = query.empty() ? "Загрузите PNG, JPEG или PDF." : "Измените запрос";

    // Failure goes before LastError, and the recovery warning waits until there is no error text,
    // so at most one banner is filled.
    view.ErrorBanner = state.Failure ? *state.Failure : state.LastError.value_or("");
    view.WarningBanner = view.ErrorBanner.empty() ? state.RecoveryWarning.value_or("") : "";
    return view;
}

// With the hash as the key, two records of the same file share one thumbnail. The page is part of
// it because pages of one PDF look different: hash "ab12" and page 3 give "ab12/3".
std::string SymbolBrowser::ThumbnailKey(const Item& item) {
    if (item.Asset)
        return item.Asset->Hash.value_or(item.Asset->Id.Hyphenated()) + "/" +
               std::to_string(item.Asset->Page);
    return item.Id + "/1";
}

}  // namespace daduz
