/*
 * Exercises TemplateLibrary on a profile folder on disk: validating records, storing, copying and
 * removing own templates, and keeping favourites. Own rows live in the templates index, favourites
 * in a file of their own, and the built-in catalogue comes from a path given to the constructor.
 * Tests change things through one library, then read the files' bytes or open another library on
 * the same profile, which checks what is stored as well as what is in memory. A library that could
 * not load a file keeps the error and refuses to change that file.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include "TemplatesTestSupport.h"
#include "core/base/Guid.h"
#include "core/json/ValueRules.h"

namespace daduz::test {
namespace {

using L = TemplateLibrary;

// The braced form of a valid GUID, which category ids must not take; the digits are right, so a
// refusal can come from the braces alone.
std::string Braced() {
    return "{" + Guid::New().Hyphenated() + "}";
}

TEST_F(TemplatesTest, ValidateRefusesEachBrokenRuleWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void(JsonValue&)> change;
        std::string expected;
    };
    const std::string ok = "no error";
    // builtin must be present and be exactly false: absent, null and a text are refused like true.
    // A roll label may carry a null sheet but not an empty object, while a sheet layout needs a
    // real one. The no-break space counts as a blank in names, and 9 columns of 58 mm are 522 mm
    // on a 210 mm page.
    const std::vector<Case> cases{
        {"a valid own layout", [](JsonValue&) {}, ok},
        {"a key of its own", [](JsonValue& r) { r.Set("colour", JsonValue::String("red")); }, "Неверная запись личного шаблона"},
        {"no type", [](JsonValue& r) { r.Remove("type"); }, "MISSING_STRING: type"},
        {"a type not a text", [](JsonValue& r) { r.Set("type", JsonValue::Integer(1)); }, "INVALID_STRING: type"},
        {"another type", [](JsonValue& r) { r.Set("type", JsonValue::String("roll")); }, "Неверная запись личного шаблона"},
        {"builtin absent", [](JsonValue& r) { r.Remove("builtin"); }, "Неверная запись личного шаблона"},
        {"builtin null", [](JsonValue& r) { r.Set("builtin", JsonValue::Null()); }, "Неверная запись личного шаблона"},
        {"builtin true", [](JsonValue& r) { r.Set("builtin", JsonValue::Bool(true)); }, "Неверная запись личного шаблона"},
        {"builtin a text", [](JsonValue& r) { r.Set("builtin", JsonValue::String("no")); }, "Неверная запись личного шаблона"},
        {"a sheet layout without its sheet", [](JsonValue& r) { r.Set("sheet", JsonValue::Null()); }, "Неверная запись личного шаблона"},
        {"a roll label with a null sheet",
         [](JsonValue& r) { r.Set("type", JsonValue::String("thermal")); r.Set("sheet", JsonValue::Null()); }, ok},
        {"a roll label with {} as sheet",
         [](JsonValue& r) { r.Set("type", JsonValue::String("thermal")); r.Set("sheet", JsonValue::MakeObject()); },
         "Неверная запись личного шаблона"},
        {"an empty kind", [](JsonValue& r) { r.Set("kind", JsonValue::String("")); }, "Неверные метаданные шаблона"},
        {"a null kind", [](JsonValue& r) { r.Set("kind", JsonValue::Null()); }, ok},
        {"no categories", [](JsonValue& r) { r.Set("categoryIDs", JsonValue::MakeArray()); }, ok},
        {"categories not a list", [](JsonValue& r) { r.Set("categoryIDs", JsonValue::MakeObject()); }, "Неверные метаданные шаблона"},
        {"128 categories",
         [](JsonValue& r) {
             JsonValue ids = JsonValue::MakeArray();
             // 128 is the largest accepted count, and the next case goes one over it. New GUIDs
             // keep the ids distinct, so the count is the one thing tested.
             for (int i = 0; i < 128; ++i) ids.Push(JsonValue::String(Guid::New().Hyphenated()));
             r.Set("categoryIDs", std::move(ids));
         }, ok},
        {"129 categories",
         [](JsonValue& r) {
             JsonValue ids = JsonValue::MakeArray();
             for (int i = 0; i < 129; ++i) ids.Push(JsonValue::String(Guid::New().Hyphenated()));
             r.Set("categoryIDs", std::move(ids));
         }, "Неверные метаданные шаблона"},
        {"a category in braces",
         [](JsonValue& r) { r.Set("categoryIDs", Parse("[\"" + Braced() + "\"]")); }, "Неверные метаданные шаблона"},
        {"a category in capitals",
         [](JsonValue& r) { r.Set("categoryIDs", Parse("[\"9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D\"]")); }, ok},
        {"a category that is a number", [](JsonValue& r) { r.Set("categoryIDs", Parse("[7]")); }, "Неверные метаданные шаблона"},
        {"a category that is no GUID", [](JsonValue& r) { r.Set("categoryIDs", Parse("[\"kitchen\"]")); }, "Неверные метаданные шаблона"},
        {"a name of blanks", [](JsonValue& r) { r.Set("name", JsonValue::String(" \u00A0\t")); }, "Введите название шаблона"},
        {"no document", [](JsonValue& r) { r.Remove("document"); }, "В шаблоне нет документа этикетки"},
        {"a document the label rules refuse",
         [](JsonValue& r) { r.Find("document")->Set("format", JsonValue::String("other")); }, "FORMAT: format"},
        {"a grid wider than its page",
         [](JsonValue& r) { r.Find("sheet")->Set("columns", JsonValue::Integer(9)); }, "Сетка не помещается на листе"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JsonValue record = OwnSheet();
        c.change(record);
        const std::string got = ErrorOf([&] { L::Validate(record); });
        // This expected text is a marker: the case passes on any message but the one for success,
        // so the document rules can word their refusal freely.
        if (c.expected == "FORMAT: format")
            EXPECT_NE(got, ok);  // the document rules' own code
        else
            EXPECT_EQ(got, c.expected);
    }
}

TEST_F(TemplatesTest, PutStoresOwnTemplatesAndRefusesBuiltInIdsStaleBaselinesAndNameClashes) {
    TemplateLibrary& lib = Library();
    // A catalogue id, even with a baseline.
    JsonValue builtin = OwnSheet();
    // An id from the catalogue is refused whatever the baseline, and no index file is created, so
    // an own row cannot take the place of a built-in template.
    builtin.Set("id", JsonValue::String("avery-6873"));
    EXPECT_EQ(ErrorOf([&] { lib.Put(builtin, nullptr); }), "Встроенный шаблон доступен только для копирования");
    EXPECT_EQ(ErrorOf([&] { lib.Put(builtin, &builtin); }), "Встроенный шаблон доступен только для копирования");
    EXPECT_FALSE(fs::exists(Index()));

    // Ready templates: a name that differs only in case clashes; the same one again does not;
    // a format template may share it.
    const JsonValue milk = OwnThermal("Молоко", true);
    // Put's second argument is the record the caller last saw stored, or null for a new one; a
    // mismatch with the stored row refuses the change.
    lib.Put(milk, nullptr);
    EXPECT_EQ(ErrorOf([&] { lib.Put(OwnThermal("МОЛОКО", true), nullptr); }), "Такое название уже есть. Выберите другое название шаблона.");
    // The name check must pass over the row being replaced, or a template could not be saved again
    // under its own name.
    EXPECT_EQ(ErrorOf([&] { lib.Put(milk, &milk); }), "no error");
    EXPECT_EQ(ErrorOf([&] { lib.Put(OwnThermal("молоко", false), nullptr); }), "no error");
    EXPECT_EQ(lib.All().size(), lib.Builtins().size() + 2);

    // A baseline that is no longer what is stored.
    JsonValue edited = milk;
    edited.Set("name", JsonValue::String("Кефир"));
    lib.Put(edited, &milk);
    JsonValue again = milk;
    again.Set("name", JsonValue::String("Ряженка"));
    // The store now holds edited, so milk is stale although its id matches. Comparing ids alone
    // would let this write discard the rename to Кефир.
    EXPECT_EQ(ErrorOf([&] { lib.Put(again, &milk); }), "Исходный шаблон изменился; прежний черновик сохранён");
    lib.RemoveMany({ValueRules::S(milk, "id")});
    // A removed row counts as changed too: edited was the last stored version, but with the row
    // gone there is nothing to match, and Put does not create it anew.
    EXPECT_EQ(ErrorOf([&] { lib.Put(again, &edited); }), "Исходный шаблон изменился; прежний черновик сохранён");

    // What was stored is read back by another library on the same profile.
    const std::vector<JsonValue> all = Reopen().All();
    ASSERT_EQ(all.size(), Library().Builtins().size() + 1);
    EXPECT_EQ(ValueRules::S(all.back(), "name"), "молоко");
}

TEST_F(TemplatesTest, RemoveManyTakesAwayExactlyTheNamedRowsOrNothing) {
    TemplateLibrary& lib = Library();
    lib.RemoveMany({});
    EXPECT_FALSE(fs::exists(Index()));
    const JsonValue a = OwnSheet("A"), b = OwnSheet("B");
    lib.Put(a, nullptr);
    lib.Put(b, nullptr);
    const std::string before = Slurp(Index());
    // One id exists and the other does not. The request fails as a whole, so A stays stored and
    // the file is the same byte for byte.
    EXPECT_EQ(ErrorOf([&] { lib.RemoveMany({ValueRules::S(a, "id"), Guid::New().Hyphenated()}); }),
              "Один из шаблонов уже недоступен");
    EXPECT_EQ(Slurp(Index()), before);
    // A repeated id names the same row once; counting it twice against the rows found would refuse
    // the request.
    lib.RemoveMany({ValueRules::S(a, "id"), ValueRules::S(a, "id")});
    const std::vector<JsonValue> rows = ManagedStore::SnapshotRows(lib.Store().Index());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ValueRules::S(rows[0], "name"), "B");
}

TEST_F(TemplatesTest, CopyManyMakesOwnFormatsOfBuiltInsAndBoundsItsWork) {
    TemplateLibrary& lib = Library();
    std::vector<JsonValue> avery;
    for (const JsonValue& r : lib.Builtins())
        if (ValueRules::S(r, "id") == "avery-6873")
            avery.push_back(r);
    ASSERT_EQ(avery.size(), 1u);
    const std::vector<JsonValue> copies = lib.CopyMany(avery);
    ASSERT_EQ(copies.size(), 1u);
    const JsonValue& copy = copies[0];
    const std::string id = ValueRules::S(copy, "id");
    EXPECT_TRUE(Guid::ParseHyphenated(id));
    EXPECT_EQ(id, Guid::ParseHyphenated(id)->Hyphenated());  // lower case
    EXPECT_EQ(ValueRules::S(copy, "name"), ValueRules::S(avery[0], "name") + " копия");
    EXPECT_EQ(ValueRules::S(copy, "kind"), "format");
    EXPECT_FALSE(copy.Find("builtin")->AsBool());
    const JsonValue& sheet = *copy.Find("sheet");
    // The sheet repeats the id, name and built-in mark of its record, so a copy must change both
    // places; otherwise the copied sheet would still point to the catalogue entry.
    EXPECT_EQ(ValueRules::S(sheet, "id"), id);
    EXPECT_FALSE(sheet.Find("isBuiltIn")->AsBool());
    EXPECT_EQ(ValueRules::S(sheet, "name"), ValueRules::S(copy, "name"));
    EXPECT_EQ(ValueRules::S(sheet, "manufacturer"), "");
    EXPECT_EQ(ValueRules::S(sheet, "number"), "");
    EXPECT_EQ(ValueRules::N(sheet, "cellWidthMM"), 63.5);

    // An own source keeps its kind and categories.
    JsonValue own = OwnThermal("Своя", true);
    // This record was not stored first: CopyMany works from the records handed to it. A built-in
    // source becomes a format, while this one stays a document.
    own.Set("categoryIDs", Parse("[\"" + Guid::New().Hyphenated() + "\"]"));
    const JsonValue second = lib.CopyMany({own}).at(0);
    EXPECT_EQ(ValueRules::S(second, "kind"), "document");
    EXPECT_EQ(*second.Find("categoryIDs"), *own.Find("categoryIDs"));

    // 513 records: refused on the last, nothing written.
    const std::string before = Slurp(Index());
    // This bound is on a single request, 513 being one above 512, and its message differs from the
    // one for a full store in the next test.
    std::vector<JsonValue> many(513, OwnSheet("Много"));
    EXPECT_EQ(ErrorOf([&] { lib.CopyMany(many); }), "Слишком много шаблонов");
    EXPECT_EQ(Slurp(Index()), before);
    EXPECT_TRUE(lib.CopyMany({}).empty());
}

TEST_F(TemplatesTest, CopiesPastTheStoresRowsAreRefusedAsOverTheLimit) {
    TemplateLibrary& lib = Library();
    // The store takes 512 rows: 500 + 13 is refused as a whole, 500 + 12 fits exactly, and then a
    // single Put is one too many.
    lib.CopyMany(std::vector<JsonValue>(500, OwnSheet("Много")));
    const std::string before = Slurp(Index());
    EXPECT_EQ(ErrorOf([&] { lib.CopyMany(std::vector<JsonValue>(13, OwnSheet("Ещё"))); }),
              "Библиотека превышает предел");
    EXPECT_EQ(Slurp(Index()), before);
    lib.CopyMany(std::vector<JsonValue>(12, OwnSheet("Ещё")));
    EXPECT_EQ(ErrorOf([&] { lib.Put(OwnSheet("Лишний"), nullptr); }), "Библиотека превышает предел");
}

TEST_F(TemplatesTest, FavoritesToggleSaveAndRefuseAFullOrDamagedFile) {
    {
        TemplateLibrary& lib = Library();
        lib.ToggleFavorite("avery-6873");
        EXPECT_EQ(lib.Favorites(), (std::set<std::string>{"avery-6873"}));
        EXPECT_EQ(Slurp(profile_ / L::kFavoritesFile), "[\"avery-6873\"]");
        lib.ToggleFavorite("avery-6873");
        EXPECT_TRUE(lib.Favorites().empty());
        EXPECT_EQ(Slurp(profile_ / L::kFavoritesFile), "[]");
        // An id that is neither built in nor a GUID.
        EXPECT_EQ(ErrorOf([&] { lib.ToggleFavorite("milk"); }), "Неверное избранное");
        EXPECT_TRUE(lib.Favorites().empty());
    }
    // 1,024 stored: one more is refused and nothing changes.
    std::string ids = "[";
    for (int i = 0; i < 1024; ++i)
        ids += (i ? ",\"" : "\"") + Guid::New().Hyphenated() + "\"";
    Put(profile_ / L::kFavoritesFile, ids + "]");
    // Drops the earlier copy kept beside the file, so that the new library has just the 1,024 ids
    // to load. remove() does not throw when the file is absent.
    fs::remove(profile_ / (std::string(L::kFavoritesFile) + ".previous"));
    TemplateLibrary& full = Reopen();
    ASSERT_FALSE(full.FavoritesError()) << *full.FavoritesError();
    EXPECT_EQ(full.Favorites().size(), 1024u);
    EXPECT_EQ(ErrorOf([&] { full.ToggleFavorite("generic-a4"); }), "Неверное избранное");
    EXPECT_EQ(full.Favorites().size(), 1024u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string many = "[";
    for (int i = 0; i < 1025; ++i)
        many += (i ? ",\"" : "\"") + Guid::New().Hyphenated() + "\"";
    // These are all well-formed JSON, so the refusals come from the rules for the list: an array
    // of at most 1,024 texts without repeats.
    const std::vector<Case> damaged{{"null", "null"},
                                    {"1,025 ids", many + "]"},
                                    {"a repeated id", "[\"avery-6873\",\"avery-6873\"]"},
                                    {"not texts", "[1]"}};
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.what);
        Put(profile_ / L::kFavoritesFile, c.bytes);
        TemplateLibrary& lib = Reopen();
        EXPECT_TRUE(lib.Favorites().empty());
        ASSERT_TRUE(lib.FavoritesError());
        const std::string refused = ErrorOf([&] { lib.ToggleFavorite("avery-6873"); });
        // The load error stays with the library and is quoted in the refusal. Were the toggle let
        // through, it would replace the user's damaged file with a list of one id.
        EXPECT_EQ(refused, "Избранное сохранено без изменений: " + *lib.FavoritesError());
        EXPECT_EQ(Slurp(profile_ / L::kFavoritesFile), c.bytes);
    }
}

TEST_F(TemplatesTest, CategoryRowsHoldAnIdAndAShortNameOnly) {
    const std::string id = Guid::New().Hyphenated();
    const auto row = [&](const std::string& name) {
        return Parse("{\"id\":\"" + id + "\",\"name\":\"" + name + "\"}");
    };
    EXPECT_EQ(ErrorOf([&] { L::ValidateCategory(row(std::string(120, 'a'))); }), "no error");
    // 120 Cyrillic letters are 240 bytes and still 120 characters.
    std::string cyrillic;
    for (int i = 0; i < 120; ++i)
        cyrillic += "я";
    EXPECT_EQ(ErrorOf([&] { L::ValidateCategory(row(cyrillic)); }), "no error");
    EXPECT_EQ(ErrorOf([&] { L::ValidateCategory(row(std::string(121, 'a'))); }), "Неверная категория");
    EXPECT_EQ(ErrorOf([&] { L::ValidateCategory(row("  ")); }), "Неверная категория");
    JsonValue third = row("Кухня");
    third.Set("colour", JsonValue::String("red"));
    EXPECT_EQ(ErrorOf([&] { L::ValidateCategory(third); }), "Неверная категория");
}

// Hostile profiles: each refused with its message, nothing written, the library usable.
TEST_F(TemplatesTest, DamagedStoresKeepTheirLoadErrorsAndWriteNothing) {
    const std::string row = JsonWriter::Compact(OwnSheet());
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string error;  // the start of the store's load error
    };
    const fs::path store = profile_ / "templates";
    const std::vector<Case> cases{
        {"an index of 16 MiB + 1",
         [&] {
             std::string big = "{\"version\":1,\"items\":[]}";
             // Padding with spaces keeps the text valid JSON, so its size, one byte over
             // kIndexBytes, is what causes the refusal.
             big.resize(static_cast<size_t>(L::kIndexBytes) + 1, ' ');
             Put(store / "index.json", big);
         },
         "Слишком много данных"},
        {"a link in place of templates/",
         [&] {
             fs::create_directories(profile_ / "elsewhere");
             // The link leads to a real folder, so following it would work; the refusal has to
             // come from noticing the link itself.
             fs::create_directory_symlink(profile_ / "elsewhere", store);
         },
         // In the user's words, not as the refusal's code.
         "Путь содержит символическую ссылку; такой путь не используется"},
        {"a row whose category is braced",
         [&] {
             JsonValue bad = OwnSheet();
             bad.Set("categoryIDs", Parse("[\"" + Braced() + "\"]"));
             Put(store / "index.json", "{\"version\":1,\"items\":[" + JsonWriter::Compact(bad) + "]}");
         },
         "Неверные метаданные шаблона"},
        {"a row whose document fails",
         [&] {
             JsonValue bad = OwnSheet();
             bad.Find("document")->Remove("daduz");
             Put(store / "index.json", "{\"version\":1,\"items\":[" + JsonWriter::Compact(bad) + "]}");
         },
         ""},
        {"a row whose id is no GUID",
         [&] {
             JsonValue bad = OwnSheet();
             bad.Set("id", JsonValue::String("not-a-guid"));
             Put(store / "index.json", "{\"version\":1,\"items\":[" + JsonWriter::Compact(bad) + "]}");
         },
         "Неверная идентичность библиотеки"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The former library must go before its files are deleted; Library() then has to build a
        // new one, which loads the damaged store.
        library_.reset();
        std::error_code ignored;
        fs::remove_all(store, ignored);
        // remove_all on a link removes the link and not its target, so elsewhere needs a call of
        // its own. The error_code form keeps a failed removal from throwing.
        fs::remove_all(profile_ / "elsewhere", ignored);
        c.make();
        TemplateLibrary& lib = Library();
        ASSERT_TRUE(lib.Store().LoadError());
        EXPECT_EQ(lib.Store().LoadError()->rfind(c.error, 0), 0u) << *lib.Store().LoadError();
        EXPECT_EQ(lib.All().size(), lib.Builtins().size());
        const std::string refused = ErrorOf([&] { lib.Put(OwnSheet(), nullptr); });
        EXPECT_EQ(refused.rfind("Исходная библиотека сохранена; изменения заблокированы: ", 0), 0u)
            << refused;
        EXPECT_FALSE(fs::exists(profile_ / "elsewhere" / "index.json"));
        // Favourites and the catalogue still serve.
        lib.ToggleFavorite("generic-a4");
        EXPECT_TRUE(lib.Favorites().contains("generic-a4"));
        // ToggleFavorite flips, so the favourite is taken off again; left on, the next pass would
        // switch it off and fail its contains check.
        lib.ToggleFavorite("generic-a4");
    }
}

TEST_F(TemplatesTest, ASecondCopyOfTheProgramChangingTheStoreIsNotOverwritten) {
    TemplateLibrary first(profile_.string(), Catalogue());
    // Both libraries are built before either one writes, so second keeps an outdated view of the
    // profile; saving from it would lose the row and favourite that first stored.
    TemplateLibrary second(profile_.string(), Catalogue());
    first.Put(OwnSheet("Первая"), nullptr);
    first.ToggleFavorite("generic-a4");
    const std::string index = Slurp(Index());
    const std::string favorites = Slurp(profile_ / L::kFavoritesFile);
    const std::string open = "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы.";
    EXPECT_EQ(ErrorOf([&] { second.Put(OwnSheet("Вторая"), nullptr); }), open);
    EXPECT_EQ(ErrorOf([&] { second.ToggleFavorite("generic-a5"); }), open);
    EXPECT_EQ(Slurp(Index()), index);
    EXPECT_EQ(Slurp(profile_ / L::kFavoritesFile), favorites);
    // A refused toggle must not stay in memory either, or second would show a favourite that was
    // not saved.
    EXPECT_TRUE(second.Favorites().empty());
}

TEST_F(TemplatesTest, AFifoInPlaceOfTheFavoritesIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo((profile_ / L::kFavoritesFile).c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    TemplateLibrary& lib = Library();
    // Opening a FIFO for reading normally waits until a writer appears, and here none does. The
    // limit is generous on purpose: a constructor that blocked would not get as far as this line.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    ASSERT_TRUE(lib.FavoritesError());
    EXPECT_TRUE(lib.Favorites().empty());
    EXPECT_EQ(ErrorOf([&] { lib.ToggleFavorite("generic-a4"); }).rfind("Избранное сохранено без изменений: ", 0), 0u);
    struct stat st {};
    // lstat looks at the path itself without following links. Finding the FIFO still there shows
    // that the refused toggle did not put a regular file in its place.
    ASSERT_EQ(::lstat((profile_ / L::kFavoritesFile).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(TemplatesTest, AMissingOrMalformedCatalogueFailsConstruction) {
    // For a missing file the wording of the error is left open; what matters is that the
    // constructor throws instead of giving a library with an empty catalogue.
    EXPECT_NE(ErrorOf([&] { TemplateLibrary(profile_.string(), profile_ / "none.json"); }), "no error");
    Put(profile_ / "cat.json", "{\"id\":1}");
    EXPECT_EQ(ErrorOf([&] { TemplateLibrary(profile_.string(), profile_ / "cat.json"); }),
              "Каталог шаблонов должен быть массивом JSON");
    // Elements that are not objects are passed over.
    Put(profile_ / "cat.json", "[1, \"x\", {\"id\": \"a\"}]");
    EXPECT_EQ(TemplateLibrary(profile_.string(), profile_ / "cat.json").Builtins().size(), 1u);
}

}  // namespace
}  // namespace daduz::test
