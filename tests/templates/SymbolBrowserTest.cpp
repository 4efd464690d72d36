/*
 * Checks the logic behind the symbol picker without a window: which symbols a query and a category
 * let through, how tiles are laid out, what a key press does and which thumbnails stay in memory.
 * SymbolBrowser::Items joins the built-in and personal symbols of the sample Library into one
 * list, and Rebuild turns that list, the index and a State into a View. Tests change the State and
 * rebuild to see the effect. The grid and key rules are given plain numbers and an Input, and the
 * thumbnail cache holds ints in place of pictures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "templates/SymbolBrowser.h"
#include "templates/SymbolGrid.h"
#include "templates/SymbolKeys.h"
#include "templates/SymbolThumbnailCache.h"

namespace daduz {
namespace {

using Item = SymbolBrowser::Item;

// All built-ins share one file name, as no picture is opened here. Without a sign the symbol can
// be found by title or id alone.
BuiltinSymbol Builtin(std::string id, std::string category, std::string title,
                      std::optional<std::string> sign = std::nullopt) {
    return BuiltinSymbol{std::move(id), std::move(category), std::move(title), "x.svg", std::move(sign)};
}

// The id is new on each call, so tests must take ids from the items and not from literals. The
// hash is the same for each personal symbol, which the thumbnail key test relies on.
SymbolAsset Personal(std::string name, std::optional<Guid> category = std::nullopt) {
    SymbolAsset asset;
    asset.Id = Guid::New();
    asset.Name = std::move(name);
    asset.FileName = asset.Id.Hyphenated() + ".png";
    asset.Mime = "image/png";
    asset.CategoryID = category;
    asset.Hash = std::string(64, 'b');
    return asset;
}

// Items lists the built-ins first, at 0 to 3, then the personal symbols in index order: 4 is
// \"ёлка\" and 5 is \"Логотип\". The tests below use these positions.
struct Library {
    std::vector<BuiltinSymbol> builtins{
        Builtin("rub", "currency", "Российский рубль", "₽"),
        Builtin("usd", "currency", "Доллар США", "$"),
        Builtin("eac", "product-marking", "Знак ЕАС"),
        Builtin("fragile", "handling", "Хрупкое"),
    };
    SymbolIndex index;
    Library() {
        // The category must be added before the first image, which takes its id. The second image
        // is left without a category on purpose.
        index.Categories.push_back({Guid::New(), "Ёлки"});
        index.Images.push_back(Personal("ёлка", index.Categories[0].Id));
        index.Images.push_back(Personal("Логотип"));
    }
    std::vector<Item> Items() const { return SymbolBrowser::Items(builtins, index); }
};

std::vector<std::string> Ids(const std::vector<Item>& items) {
    std::vector<std::string> ids;
    for (const Item& item : items)
        ids.push_back(item.Id);
    return ids;
}

TEST(SymbolBrowserTest, SearchFindsNamesLooselyIdsIgnoringCaseAndSignsOnlyWhole) {
    const Library lib;
    const auto items = lib.Items();
    // Titles match on a part of the text, ignoring case and accents, while a sign must equal the
    // whole query: \"$\" finds the dollar and \"$$\" finds nothing. \"USD\" matches by id, as that
    // title has no such text. Personal ids are random, so their rows read them from the list.
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {"rub", "usd", "eac", "fragile", items[4].Id, items[5].Id}},
        {"  рубль ", {"rub"}},
        {"РУБЛЬ", {"rub"}},
        {"елка", {items[4].Id}},  // ё as е: the accent does not count
        {"ЕАС", {"eac"}},
        {"USD", {"usd"}},
        {"₽", {"rub"}},
        {"$", {"usd"}},
        {"₽ ", {"rub"}},  // trimmed first
        {"$$", {}},       // a sign is found only whole
        {items[5].Id.substr(0, 8), {items[5].Id}},
        {"нет такого", {}},
    };
    for (const Case& c : cases) {
        std::vector<Item> found;
        for (const Item& item : items)
            if (SymbolBrowser::Matches(item, c.query))
                found.push_back(item);
        EXPECT_EQ(Ids(found), c.expected) << c.query;
    }
}

TEST(SymbolBrowserTest, RebuildListsRowsWithCountsTilesAndTheEmptyState) {
    const Library lib;
    const auto items = lib.Items();
    SymbolBrowser::State state;
    SymbolBrowser::View view = SymbolBrowser::Rebuild(items, lib.index, state);
    std::vector<std::string> rows;
    std::vector<int32_t> counts;
    for (const auto& row : view.Rows) {
        rows.push_back(row.Id);
        counts.push_back(row.Count);
    }
    const std::string own = lib.index.Categories[0].Id.Hyphenated();
    // The fixed categories are listed even when empty, as crypto is here. Own categories follow
    // them, and \"uncategorized\" closes the list.
    EXPECT_EQ(rows, (std::vector<std::string>{"all", "currency", "crypto", "handling", "product-marking",
                                              "general-pictograms", own, "uncategorized"}));
    // Four built-ins and two personal symbols make 6. \"ёлка\" counts in the own category and
    // \"Логотип\" in the uncategorized row, so the rows after the first add up to 6 as well.
    EXPECT_EQ(counts, (std::vector<int32_t>{6, 2, 0, 1, 1, 0, 1, 1}));
    // The name of an own category is the user's text, so the row is marked as not to be
    // translated.
    EXPECT_FALSE(view.Rows[6].Translated);
    EXPECT_EQ(view.Visible.size(), 6u);

    // Counts follow the query; an own category with nothing shows its own empty state.
    state.Query = "рубль";
    view = SymbolBrowser::Rebuild(items, lib.index, state);
    EXPECT_EQ(view.Rows[0].Count, 1);
    EXPECT_EQ(view.Rows[6].Count, 0);
    state.SelectedCategory = own;
    view = SymbolBrowser::Rebuild(items, lib.index, state);
    // The category is empty because of the query, so the advice is to change the query and not to
    // load files.
    EXPECT_TRUE(view.Empty);
    EXPECT_EQ(view.EmptyTitle, "Символы не найдены");
    EXPECT_EQ(view.EmptyText, "Измените запрос");
    // Works on a copy, since the full index is needed again below. With no images and no query the
    // own category is truly empty, and the text now suggests loading a file.
    SymbolIndex emptied = lib.index;
    emptied.Images.clear();
    state.Query = "";
    view = SymbolBrowser::Rebuild(SymbolBrowser::Items(lib.builtins, emptied), emptied, state);
    EXPECT_EQ(view.EmptyTitle, "Нет своих символов");
    EXPECT_EQ(view.EmptyText, "Загрузите PNG, JPEG или PDF.");
    // "Без категории" only while some symbol has no category.
    EXPECT_EQ(view.Rows.back().Id, own);

    // A category that went falls back to all, and a symbol no longer shown is let go.
    state.SelectedCategory = Guid::New().Hyphenated();
    state.SelectedItem = "rub";
    view = SymbolBrowser::Rebuild(items, lib.index, state);
    EXPECT_EQ(view.SelectedCategory, "all");
    // The symbol \"rub\" is visible under all, yet the selection is dropped: falling back from a
    // lost category clears it too.
    EXPECT_EQ(view.SelectedItem, std::nullopt);
    state.SelectedCategory = "currency";
    // \"fragile\" belongs to handling, so under currency it is not shown and cannot stay selected.
    state.SelectedItem = "fragile";
    view = SymbolBrowser::Rebuild(items, lib.index, state);
    EXPECT_EQ(view.SelectedItem, std::nullopt);
    EXPECT_EQ(Ids(view.Visible), (std::vector<std::string>{"rub", "usd"}));
}

TEST(SymbolBrowserTest, BannersShowTheLibraryFailureFirstAndTheWarningOnlyAlone) {
    const Library lib;
    SymbolBrowser::State state;
    state.RecoveryWarning = "старые файлы";
    state.LastError = "ошибка";
    auto view = SymbolBrowser::Rebuild(lib.Items(), lib.index, state);
    EXPECT_EQ(view.ErrorBanner, "ошибка");
    EXPECT_EQ(view.WarningBanner, "");
    // A library failure outranks the last error, although both are still set.
    state.Failure = "не открылась";
    view = SymbolBrowser::Rebuild(lib.Items(), lib.index, state);
    EXPECT_EQ(view.ErrorBanner, "не открылась");
    // The warning appears once neither error is left; with one present it stays empty and is not
    // shown beside it.
    state.Failure.reset();
    state.LastError.reset();
    view = SymbolBrowser::Rebuild(lib.Items(), lib.index, state);
    EXPECT_EQ(view.WarningBanner, "старые файлы");
}

TEST(SymbolBrowserTest, CategoryNames) {
    const Library lib;
    EXPECT_EQ(SymbolBrowser::CategoryName("all", lib.index), "Все");
    EXPECT_EQ(SymbolBrowser::CategoryName("crypto", lib.index), "Криптовалюты");
    EXPECT_EQ(SymbolBrowser::CategoryName(lib.index.Categories[0].Id.Hyphenated(), lib.index), "Ёлки");
    EXPECT_EQ(SymbolBrowser::CategoryName("uncategorized", lib.index), "Без категории");
    // An id that is not known gets the same name as \"uncategorized\", whereas Rebuild answers
    // such an id by going back to all.
    EXPECT_EQ(SymbolBrowser::CategoryName(Guid::New().Hyphenated(), lib.index), "Без категории");
}

TEST(SymbolBrowserTest, ThumbnailKeysFollowTheFileAndPage) {
    const Library lib;
    auto items = lib.Items();
    EXPECT_EQ(SymbolBrowser::ThumbnailKey(items[0]), "rub/1");
    Item twin = items[5];
    // A new id and name must not change the key, because the file's hash identifies the picture.
    twin.Asset->Id = Guid::New();
    twin.Asset->Name = "другой";
    // Two symbols with one file share an entry; another page is another picture.
    EXPECT_EQ(SymbolBrowser::ThumbnailKey(twin), SymbolBrowser::ThumbnailKey(items[5]));
    EXPECT_EQ(SymbolBrowser::ThumbnailKey(items[5]), std::string(64, 'b') + "/1");
    twin.Asset->Page = 3;
    EXPECT_EQ(SymbolBrowser::ThumbnailKey(twin), std::string(64, 'b') + "/3");
    // Without a hash the key falls back to the symbol's own id, so two symbols then no longer
    // share a picture. The page stays in the key.
    twin.Asset->Hash.reset();
    EXPECT_EQ(SymbolBrowser::ThumbnailKey(twin), twin.Asset->Id.Hyphenated() + "/3");
}

TEST(SymbolGridTest, ColumnsAndTileWidths) {
    // A tile is at least 124 wide, with 44 taken off for the sides and 8 between tiles. 300 - 44 -
    // 8 = 248 gives two tiles of exactly 124; at 299 one tile takes all 255. At 600 four tiles
    // share 532, or 133 each. Narrower, zero and negative widths still give one column of 124.
    struct Case {
        double width;
        int columns;
        double tile;
    } cases[] = {
        {168, 1, 124}, {300, 2, 124}, {299, 1, 255}, {100, 1, 124}, {0, 1, 124}, {-50, 1, 124},
        {600, 4, (600 - 44 - 24) / 4.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SymbolGrid::Fit(c.width), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(SymbolGrid::TileWidth(c.width, SymbolGrid::Fit(c.width)), c.tile) << c.width;
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Widths that are not finite are treated as 600 instead of reaching a conversion to int.
    EXPECT_EQ(SymbolGrid::Fit(nan), SymbolGrid::Fit(600));
    EXPECT_EQ(SymbolGrid::Fit(inf), SymbolGrid::Fit(600));
    // The column count is capped, since converting a double too large for int is undefined
    // behavior in C++.
    EXPECT_EQ(SymbolGrid::Fit(1e308), std::numeric_limits<int>::max() / 2);
    EXPECT_DOUBLE_EQ(SymbolGrid::TileWidth(1e-20, 1), 124);
}

TEST(SymbolGridTest, HeightsAndPlaces) {
    // No tiles leave the 20 of padding, and one row gives 124 + 20 = 144. Four tiles in three
    // columns need two rows: 248 + 20 + 8 = 276.
    EXPECT_DOUBLE_EQ(SymbolGrid::DesiredHeight(0, 3), 20);
    EXPECT_DOUBLE_EQ(SymbolGrid::DesiredHeight(1, 3), 144);
    EXPECT_DOUBLE_EQ(SymbolGrid::DesiredHeight(4, 3), 2 * 124 + 20 + 8);
    EXPECT_EQ(SymbolGrid::Arrange(0, 2, 124), (SymbolGrid::Place{16, 4, 124, 124}));
    // Index 3 in two columns is the second column of the second row: x = 16 + 130 + 8 = 154 and y
    // = 4 + 124 + 8 = 136. Width follows the tile while height stays 124.
    EXPECT_EQ(SymbolGrid::Arrange(3, 2, 130), (SymbolGrid::Place{16 + 138, 4 + 132, 130, 124}));
}

TEST(SymbolKeysTest, TheFirstMatchingRuleDecides) {
    using K = SymbolKeys::Key;
    using A = SymbolKeys::Act;
    // The common start is ten tiles in three columns, three category rows with the middle one
    // selected, and no tile selected. Each case then sets just what its rule depends on.
    auto base = [] {
        SymbolKeys::Input in;
        in.VisibleCount = 10;
        in.Columns = 3;
        in.RowIds = {"all", "currency", "crypto"};
        in.SelectedCategory = "currency";
        return in;
    };
    // An expected {} means the key is left alone. {A::None, true} is different: Return with
    // nothing to add is taken, though nothing is done.
    struct Case {
        const char* what;
        // Moves are clamped to the tiles 0 to 9. Having no selection counts as -1, so Down gives
        // -1 + 3 = 2 and Left gives 0. Down from 8 would reach 11 and stops at 9.
        std::function<void(SymbolKeys::Input&)> set;
        // On a category row Up, Down and End move between categories, while Right still moves the
        // tiles. A selected category missing from the rows goes to the first one, and Down on the
        // last row stays there.
        SymbolKeys::Outcome expected;
    } cases[] = {
        {"handled already", [](auto& in) { in.Handled = true; in.Pressed = K::Escape; }, {}},
        {"Ctrl+F", [](auto& in) { in.Pressed = K::F; in.ControlOnly = true; in.InField = true; }, {A::FocusSearch, true}},
        {"F alone", [](auto& in) { in.Pressed = K::F; }, {}},
        {"Escape with a menu", [](auto& in) { in.Pressed = K::Escape; in.MenuOpen = true; }, {A::CloseMenu, true}},
        {"Escape while typing", [](auto& in) { in.Pressed = K::Escape; in.InField = true; }, {A::CloseWindow, true}},
        {"Shift+Escape", [](auto& in) { in.Pressed = K::Escape; in.Modifiers = true; }, {}},
        {"Return in the search field", [](auto& in) { in.Pressed = K::Return; in.InField = true; in.AddEnabled = true; },
         {A::Insert, true}},
        {"Return with nothing to add", [](auto& in) { in.Pressed = K::Return; }, {A::None, true}},
        {"Return on a tile", [](auto& in) { in.Pressed = K::Return; in.NearestButton = "symbols.asset.rub"; in.AddEnabled = true; },
         {A::Insert, true}},
        {"Return on another button", [](auto& in) { in.Pressed = K::Return; in.NearestButton = "symbols.actions.cancel"; in.AddEnabled = true; },
         {}},
        {"an arrow while typing", [](auto& in) { in.Pressed = K::Right; in.InField = true; }, {}},
        {"Shift+Right", [](auto& in) { in.Pressed = K::Right; in.Modifiers = true; }, {}},
        {"Down on a row", [](auto& in) { in.Pressed = K::Down; in.NearestButton = "symbols.category.currency"; },
         {A::SelectCategory, true, "crypto"}},
        {"Down on the last row", [](auto& in) { in.Pressed = K::Down; in.SelectedCategory = "crypto"; in.NearestButton = "symbols.category.crypto"; },
         {A::SelectCategory, true, "crypto"}},
        {"Up from no row", [](auto& in) { in.Pressed = K::Up; in.SelectedCategory = "gone"; in.NearestButton = "symbols.category.all"; },
         {A::SelectCategory, true, "all"}},
        {"End on a row", [](auto& in) { in.Pressed = K::End; in.NearestButton = "symbols.category.all"; },
         {A::SelectCategory, true, "crypto"}},
        {"Right on a row moves the tiles", [](auto& in) { in.Pressed = K::Right; in.NearestButton = "symbols.category.all"; },
         {A::SelectTile, true, "", 0}},
        {"Right with no selection", [](auto& in) { in.Pressed = K::Right; }, {A::SelectTile, true, "", 0}},
        {"Down with no selection", [](auto& in) { in.Pressed = K::Down; }, {A::SelectTile, true, "", 2}},
        {"Left with no selection", [](auto& in) { in.Pressed = K::Left; }, {A::SelectTile, true, "", 0}},
        {"Up with no selection", [](auto& in) { in.Pressed = K::Up; }, {A::SelectTile, true, "", 0}},
        {"Page Down", [](auto& in) { in.Pressed = K::PageDown; in.SelectedIndex = 0; }, {A::SelectTile, true, "", 9}},
        {"Page Up", [](auto& in) { in.Pressed = K::PageUp; in.SelectedIndex = 9; }, {A::SelectTile, true, "", 0}},
        {"End", [](auto& in) { in.Pressed = K::End; }, {A::SelectTile, true, "", 9}},
        {"Home", [](auto& in) { in.Pressed = K::Home; in.SelectedIndex = 5; }, {A::SelectTile, true, "", 0}},
        {"Down past the end", [](auto& in) { in.Pressed = K::Down; in.SelectedIndex = 8; }, {A::SelectTile, true, "", 9}},
        {"arrows with no tiles", [](auto& in) { in.Pressed = K::Right; in.VisibleCount = 0; }, {}},
        {"Delete on a personal symbol", [](auto& in) { in.Pressed = K::Delete; in.SelectedPersonal = true; },
         {A::DeleteAsset, true}},
        {"Delete on a built-in one", [](auto& in) { in.Pressed = K::Delete; }, {}},
        {"another key", [](auto& in) { in.Pressed = K::Other; }, {}},
    };
    for (const Case& c : cases) {
        // A fresh input for each case, so that flags set by one do not leak into the next.
        SymbolKeys::Input in = base();
        c.set(in);
        EXPECT_EQ(SymbolKeys::Decide(in), c.expected) << c.what;
    }
}

TEST(SymbolThumbnailCacheTest, EvictsTheOldestPicturesNotOnScreen) {
    SymbolThumbnailCache<int> cache;
    const int capacity = int(SymbolThumbnailCache<int>::kBudget / SymbolThumbnailCache<int>::kEntryBytes);
    // Whole entries that fit the budget, rounded down. The number is pinned because the loop and
    // the checks below fill the cache exactly to this point.
    ASSERT_EQ(capacity, 113);
    for (int i = 0; i < capacity; ++i)
        ASSERT_TRUE(cache.Add("k" + std::to_string(i), i));
    // A full cache refuses a new picture rather than evicting by itself, so the caller has to call
    // MakeRoom before Add.
    EXPECT_FALSE(cache.Fits());
    EXPECT_FALSE(cache.Add("new", -1));
    // Every picture on screen: nothing to evict, the new one is not kept.
    EXPECT_FALSE(cache.MakeRoom([](const std::string&) { return true; }));
    EXPECT_EQ(cache.Size(), size_t(capacity));
    // k0 and k1 on screen: k2 is the oldest evictable.
    EXPECT_TRUE(cache.MakeRoom([](const std::string& key) { return key == "k0" || key == "k1"; }));
    // The two oldest entries are spared because the callback reports them as on screen; age
    // decides among the others.
    EXPECT_TRUE(cache.Contains("k0"));
    EXPECT_TRUE(cache.Contains("k1"));
    EXPECT_FALSE(cache.Contains("k2"));
    EXPECT_TRUE(cache.Add("new", -1));
    EXPECT_EQ(*cache.Find("new"), -1);
    // Back at exactly the full size after one Add, so MakeRoom removed a single entry and no more
    // than was needed.
    EXPECT_EQ(cache.Bytes(), capacity * SymbolThumbnailCache<int>::kEntryBytes);
    EXPECT_FALSE(cache.Add("k3", 3));  // present already (and no room)
}

}  // namespace
}  // namespace daduz
