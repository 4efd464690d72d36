/*
 * Feeds index texts, category names and whole library folders to SymbolStore and compares the
 * outcome with an expected value or message. The first three tests need no folder and call the
 * static Read and Name directly. The SymbolOpenTest cases lay a library under root_, construct a
 * store on it and ask Failure(), because opening records a problem instead of throwing it. The
 * tables vary a valid input row by row, so the message shows which rule refused it, and rows that
 * use the disk start from a cleared folder.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "SymbolFixture.h"
#include "core/base/Errors.h"
#include "templates/SymbolStore.h"

namespace daduz::testing {
namespace {

// Both ids are lower case and hyphenated, the form used in file names. kGuid is the id and the
// file name of the sample image; kOther stands wherever a second id is needed, as the generation
// or a category.
const std::string kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kOther = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

std::string Image(const std::string& extra = "", const std::string& page = "\"page\": 1,") {
    return "{\"id\": \"" + kGuid + "\", \"name\": \"a\", \"fileName\": \"" + kGuid +
           ".png\", \"mime\": \"image/png\", \"categoryID\": null, \"builtinCategoryID\": null, " +
           page + " \"hash\": null" + extra + "}";
}

// `head` takes the place of the version property and carries no trailing comma, because one
// follows it here. `images` is the inside of the array, so an empty string would give an empty
// list.
std::string IndexText(const std::string& images, const std::string& head = "\"version\": 1") {
    return "{" + head + ", \"generation\": \"" + kOther + "\", \"categories\": [], \"images\": [" +
           images + "]}";
}

// The outer object is the first level and the arrays under "x" give the other depth - 1, so
// Nested(16) is one object and 15 arrays. The depth must be at least 1: with 0, the count -1
// turned into size_t would ask for an enormous string.
std::string Nested(int depth) {
    return "{\"version\": 1, \"categories\": [], \"images\": [], \"x\": " +
           std::string(size_t(depth - 1), '[') + std::string(size_t(depth - 1), ']') + "}";
}

// The 16-level row still fails, but with the message an unexpected property gets, because "x" is
// not part of the shape; nesting itself is refused from 17. The size row pads a readable index
// with blanks to 4 × 1,048,576 + 1 bytes, so its length alone refuses it. Ids may be in upper case
// but not in braces.
TEST(SymbolIndexTest, ReadsOnlyTheStrictShape) {
    struct Case {
        const char* what;
        std::string text;
        std::string expected;  // "" reads; "*" any failure
    } cases[] = {
        {"the written shape", IndexText(Image()), ""},
        {"\"Version\" for \"version\"", IndexText(Image(), "\"Version\": 1"), "Неполный индекс символов."},
        {"an extra image property", IndexText(Image(", \"size\": 3")), "Повреждён индекс символов."},
        {"no images", "{\"version\": 1, \"categories\": []}", "Неполный индекс символов."},
        {"images not an array", "{\"version\": 1, \"categories\": [], \"images\": {}}", "Неполный индекс символов."},
        {"version as text", "{\"version\": \"1\", \"categories\": [], \"images\": []}", "Неполный индекс символов."},
        {"null", "null", "Пустой индекс символов."},
        {"a key twice", IndexText(Image(", \"name\": \"b\"")), "Повторное поле индекса символов."},
        {"an id in braces", IndexText(Replace(Image(), "\"id\": \"" + kGuid + "\"", "\"id\": \"{" + kGuid + "}\"")),
         "Повреждён индекс символов."},
        {"an upper-case id", IndexText(Replace(Image(), "\"id\": \"" + kGuid + "\"", "\"id\": \"" + Upper(kGuid) + "\"")), ""},
        {"a page that is no integer", IndexText(Image("", "\"page\": 1.5,")), "Повреждён индекс символов."},
        {"16 levels", Nested(16), "Повреждён индекс символов."},
        {"17 levels", Nested(17), "*"},
        {"4,194,305 bytes", IndexText(Image()) + std::string(4'194'305 - IndexText(Image()).size(), ' '),
         "Слишком много данных"},
    };
    for (const Case& c : cases) {
        // MessageOf gives "" when nothing is thrown, which is why "" in the table means that the
        // text reads.
        const std::string got = MessageOf([&] { SymbolStore::Read(c.text); });
        if (std::string(c.expected) == "*")
            EXPECT_NE(got, "") << c.what;
        else
            EXPECT_EQ(got, c.expected) << c.what;
    }
}

// The short text leaves out the generation, page, hash and both categories. The same index is then
// filled in step by step, so the round trip covers the optional values when they are present as
// well.
TEST(SymbolIndexTest, OmittedValuesReadAsTheirDefaultsAndTheIndexRoundTrips) {
    const SymbolIndex index = SymbolStore::Read(
        "{\"version\": 1, \"categories\": [], \"images\": [{\"id\": \"" + kGuid +
        "\", \"name\": \"a\", \"fileName\": \"" + kGuid + ".png\", \"mime\": \"image/png\"}]}");
    // ASSERT ends the test here on a wrong count, because the lines below use Images[0].
    ASSERT_EQ(index.Images.size(), 1u);
    EXPECT_EQ(index.Generation, EmptyGuid());
    EXPECT_EQ(index.Images[0].Page, 1);
    EXPECT_EQ(index.Images[0].Hash, std::nullopt);
    // With neither category set, Category() answers the fixed key "uncategorized". An own category
    // gives its hyphenated id and a built-in one its key, as the checks further down show.
    EXPECT_EQ(index.Images[0].Category(), "uncategorized");

    SymbolIndex full = index;
    full.Generation = Guid::New();
    // Cyrillic letters, guillemets, an ampersand and angle brackets in one name show that whatever
    // Serialize does to such characters, Read gives the same name back.
    full.Categories.push_back({*Guid::ParseHyphenated(kOther), "Свои «знаки» & <символы>"});
    full.Images[0].CategoryID = full.Categories[0].Id;
    // Read sees only text, so a hash that belongs to no file passes here. It is compared with real
    // bytes when a library is opened or an asset is read.
    full.Images[0].Hash = std::string(64, 'a');
    EXPECT_EQ(SymbolStore::Read(full.Serialize()), full);
    EXPECT_EQ(full.Images[0].Category(), kOther);
    // The own category is cleared before the built-in key is set, because a record carrying both
    // is refused when a library is opened.
    full.Images[0].CategoryID.reset();
    full.Images[0].BuiltinCategoryID = "crypto";
    EXPECT_EQ(full.Images[0].Category(), "crypto");
    // Camel-case names in their order, absent values as null.
    EXPECT_NE(full.Serialize().find("\"categoryID\": null,\n      \"builtinCategoryID\": \"crypto\""),
              std::string::npos);
}

// U+3000 counts as a blank, so a name made of it and spaces is as good as empty. Comparison with
// the built-in titles and the other names ignores case and accents: "cafe" collides with "Café".
TEST(SymbolIndexTest, CategoryNamesAreTrimmedCountedInScalarsAndUnique) {
    const std::string refused = "Введите уникальное название категории длиной от 1 до 128 знаков.";
    // Each emoji is one scalar but four UTF-8 bytes and two UTF-16 units, so this string has 512
    // bytes. Its acceptance shows that the limit of 128 counts scalars.
    const std::string emoji128 = [] {
        std::string s;
        for (int i = 0; i < 128; ++i)
            s += "😀";
        return s;
    }();
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::string> others;
        std::string expected;  // the name returned, or the failure
    } cases[] = {
        {"blanks around a word", "  Чай\t", {}, "Чай"},
        {"empty", "", {}, refused},
        {"blanks only", " \u3000 ", {}, refused},
        {"128 letters", std::string(128, 'a'), {}, std::string(128, 'a')},
        {"129 letters", std::string(129, 'a'), {}, refused},
        {"128 emoji", emoji128, {}, emoji128},
        {"a control character", "Чай\x01", {}, refused},
        {"a C1 control", "Ча\u0085й", {}, refused},
        {"a built-in title in another case", "валюты", {}, refused},
        {"\"Без категории\"", "БЕЗ КАТЕГОРИИ", {}, refused},
        {"an own name in another case", "кофе", {"Кофе"}, refused},
        {"an own name with an accent", "cafe", {"Café"}, refused},
        {"another name", "Чай", {"Кофе"}, "Чай"},
    };
    for (const Case& c : cases) {
        std::string got;
        // Name either returns the trimmed name or throws, and both land in `got`, so one column
        // can hold either outcome. An exception of another type is not caught here and fails the
        // test.
        try {
            got = SymbolStore::Name(c.name, c.others);
        } catch (const InvalidDataError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

// Opens a store on a folder that differs from a good library only in the record changed by the
// row, so a failure can be traced to that change.
class SymbolOpenTest : public SymbolFolder {
  protected:
    // Opens the library laid out with one image and the given changes to its record.
    std::optional<std::string> OpenWith(const std::function<void(SymbolAsset&)>& change,
                                        const std::string& bytes) {
        SymbolIndex index;
        index.Generation = Guid::New();
        SymbolAsset asset = Asset("знак", "image/png", bytes);
        // The change runs before the file is laid, so the file is stored under the name the record
        // now has. Otherwise a row with a new file name could fail for a missing file instead of
        // its own reason.
        change(asset);
        index.Images.push_back(asset);
        fs::remove_all(root_);
        Lay(index, {{asset.FileName, bytes}});
        // The store is a temporary; the message is returned by value and outlives it.
        return SymbolStore(root_).Failure();
    }
};

// Opening checks the record and the file's size and hash, not the picture itself: PNG bytes pass
// as a PDF on page 256, and a run of 'x' passes as a PNG once the hash is removed. The size limit
// for a PNG is 2 × 1,048,576 = 2,097,152 bytes, and one byte more is refused.
TEST_F(SymbolOpenTest, ChecksEverySymbolAndItsFileInOrder) {
    const std::string png = Png();
    // The store puts the same introduction before each reason. The result is an optional so that
    // it compares directly with Failure(), where nullopt means that the library opened.
    const auto failure = [](const char* message) {
        return std::optional<std::string>(std::string("Не удалось открыть личную библиотеку. Данные сохранены: ") + message);
    };
    struct Case {
        const char* what;
        std::function<void(SymbolAsset&)> change;
        std::string bytes;
        std::optional<std::string> expected;
    } cases[] = {
        {"as written", [](SymbolAsset&) {}, png, std::nullopt},
        {"a PNG on page 2", [](SymbolAsset& a) { a.Page = 2; }, png, failure("Повреждён личный символ.")},
        {"a PDF on page 256",
         [](SymbolAsset& a) { a.Mime = "application/pdf"; a.FileName = a.Id.Hyphenated() + ".pdf"; a.Page = 256; },
         png, std::nullopt},
        {"a PDF on page 257",
         [](SymbolAsset& a) { a.Mime = "application/pdf"; a.FileName = a.Id.Hyphenated() + ".pdf"; a.Page = 257; },
         png, failure("Повреждён личный символ.")},
        {"an upper-case file name", [](SymbolAsset& a) { a.FileName = Upper(a.Id.Hyphenated()) + ".png"; }, png,
         failure("Некорректное имя управляемого файла.")},
        {"a file name leaving the folder", [](SymbolAsset& a) { a.FileName = "../x.png"; }, png,
         failure("Некорректное имя управляемого файла.")},
        {"another type", [](SymbolAsset& a) { a.Mime = "image/gif"; }, png, failure("Неподдерживаемый тип личного символа.")},
        {"both categories", [](SymbolAsset& a) { a.BuiltinCategoryID = "crypto"; a.CategoryID = Guid::New(); }, png,
         failure("Повреждён личный символ.")},
        {"an own category not in the index", [](SymbolAsset& a) { a.CategoryID = Guid::New(); }, png,
         failure("Повреждён личный символ.")},
        {"a built-in category in another case", [](SymbolAsset& a) { a.BuiltinCategoryID = "Crypto"; }, png,
         failure("Повреждён личный символ.")},
        {"a name with a control character", [](SymbolAsset& a) { a.Name = "a\nb"; }, png,
         failure("Повреждён личный символ.")},
        {"a replaced file of the same size",
         [&](SymbolAsset& a) { a.Hash = HashOf(std::string(png.size(), 'x')); }, png,
         failure("Файл символа изменён вне библиотеки.")},
        {"no hash: not hash-checked", [](SymbolAsset& a) { a.Hash.reset(); }, std::string(png.size(), 'x'),
         std::nullopt},
        {"a PNG of 2,097,152 bytes", [](SymbolAsset& a) { a.Hash.reset(); }, std::string(2'097'152, 'x'),
         std::nullopt},
        {"a PNG of 2,097,153 bytes", [](SymbolAsset& a) { a.Hash.reset(); }, std::string(2'097'153, 'x'),
         failure("Файл символа пуст или слишком велик. Выберите непустой файл: PDF до 16 МиБ, " "изображение другого поддерживаемого типа до 2 МиБ.")},
        {"an empty file", [](SymbolAsset& a) { a.Hash.reset(); }, "", failure("Файл символа пуст или слишком велик. Выберите непустой файл: PDF до 16 МиБ, " "изображение другого поддерживаемого типа до 2 МиБ.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OpenWith(c.change, c.bytes), c.expected) << c.what;
}

TEST_F(SymbolOpenTest, ReadsTheLibraryOrRecordsWhyNotLeavingTheFilesAlone) {
    // No library yet: empty and writable.
    {
        SymbolStore store(root_);
        EXPECT_EQ(store.Failure(), std::nullopt);
        EXPECT_EQ(store.Revision(), 0);
        EXPECT_TRUE(store.Index().Images.empty());
    }
    const std::string prefix = "Не удалось открыть личную библиотеку. Данные сохранены: ";
    // A stored category name must already have the form Name returns: " Чай" is refused here
    // although Name would trim it. An id used twice falls under the version and limit message, not
    // the category one. The last row passes Read and fails only when the image's file is looked
    // for.
    struct Case {
        const char* what;
        std::string index;
        std::string expected;
    } cases[] = {
        {"4,194,305 bytes", std::string(4'194'305, ' '), prefix + "Слишком много данных"},
        {"version 2", "{\"version\": 2, \"categories\": [], \"images\": []}", prefix + "Несовместимая версия или лимит личной библиотеки."},
        {"no images", "{\"version\": 1, \"categories\": []}", prefix + "Неполный индекс символов."},
        {"a category with a leading blank",
         "{\"version\": 1, \"categories\": [{\"id\": \"" + kGuid + "\", \"name\": \" Чай\"}], \"images\": []}",
         prefix + "Повреждена категория символов."},
        {"a category named like a built-in one",
         "{\"version\": 1, \"categories\": [{\"id\": \"" + kGuid + "\", \"name\": \"ВАЛЮТЫ\"}], \"images\": []}",
         prefix + "Повреждена категория символов."},
        {"two names differing in case",
         "{\"version\": 1, \"categories\": [{\"id\": \"" + kGuid + "\", \"name\": \"Чай\"}, {\"id\": \"" + kOther +
             "\", \"name\": \"чай\"}], \"images\": []}",
         prefix + "Повреждена категория символов."},
        {"one id twice",
         "{\"version\": 1, \"categories\": [{\"id\": \"" + kGuid + "\", \"name\": \"Чай\"}, {\"id\": \"" + kGuid +
             "\", \"name\": \"Кофе\"}], \"images\": []}",
         prefix + "Несовместимая версия или лимит личной библиотеки."},
        {"a missing file", IndexText(Image()), prefix + "Файл личного символа отсутствует."},
    };
    for (const Case& c : cases) {
        fs::remove_all(root_);
        WriteText(root_ + "/index.json", c.index);
        SymbolStore store(root_);
        EXPECT_EQ(store.Failure(), std::optional<std::string>(c.expected)) << c.what;
        // A refused index leaves the store empty, not partly filled, even where the first of two
        // clashing categories was good by itself.
        EXPECT_TRUE(store.Index().Images.empty() && store.Index().Categories.empty()) << c.what;
        // The file must still hold the very text written above, so opening neither repairs nor
        // rewrites it.
        EXPECT_EQ(Index(), c.index) << c.what;
        // A store with a recorded failure refuses changes with that same message. A publish from
        // its empty index would replace the library that could not be read.
        EXPECT_EQ(MessageOf([&] { Run(store.CreateCategory("Чай")); }), c.expected) << c.what;
    }
}

TEST_F(SymbolOpenTest, RefusesLinksInTheLibrary) {
    SymbolIndex index;
    index.Generation = Guid::New();
    const SymbolAsset asset = Asset("знак", "image/png", Png());
    index.Images.push_back(asset);
    Lay(index, {{asset.FileName, Png()}});
    const std::string generation = root_ + "/Assets/" + index.Generation.Hyphenated();
    // The folder is moved out whole and a link put in its place, so the content behind the link is
    // complete and the link alone is what gets refused.
    fs::rename(generation, dir_ + "/elsewhere");
    fs::create_directory_symlink(dir_ + "/elsewhere", generation);
    // value_or("") turns an opened library into an empty text, in which the search finds nothing,
    // so the check fails as it should.
    EXPECT_NE(SymbolStore(root_).Failure().value_or("").find("символическую ссылку"), std::string::npos);

    // fs::remove deletes the link, not the folder it leads to. The link has to go first, because a
    // directory cannot be renamed over it. After this the index is the only link left.
    fs::remove(generation);
    fs::rename(dir_ + "/elsewhere", generation);
    fs::rename(root_ + "/index.json", dir_ + "/index.json");
    fs::create_symlink(dir_ + "/index.json", root_ + "/index.json");
    EXPECT_NE(SymbolStore(root_).Failure().value_or("").find("символическую ссылку"), std::string::npos);
}

TEST_F(SymbolOpenTest, ReadsOnlyTheStoredRecordsFiles) {
    SymbolIndex index;
    index.Generation = Guid::New();
    const SymbolAsset asset = Asset("знак", "image/png", Png());
    index.Images.push_back(asset);
    Lay(index, {{asset.FileName, Png()}});
    SymbolStore store(root_);
    ASSERT_EQ(store.Failure(), std::nullopt);
    EXPECT_EQ(store.ReadAsset(asset), ReadBytes(Fixture("images/rgba.png")));
    EXPECT_EQ(store.SelectedAsset(asset).Path, root_ + "/Assets/" + index.Generation.Hyphenated() +
                                                   "/" + asset.FileName);
    // Id and file name stay the same and only the name differs. That is enough for a refusal, so a
    // record kept from before a rename is not matched by its id alone.
    SymbolAsset renamed = asset;
    renamed.Name = "другое";
    EXPECT_EQ(MessageOf([&] { store.ReadAsset(renamed); }), "Символ изменён. Повторите выбор.");
    // Changed on the disk after opening.
    WriteText(store.AssetPath(index, asset), std::string(Png().size(), 'x'));
    // The replacement has the same length as the original, so the size cannot give it away; the
    // content has to be compared.
    EXPECT_EQ(MessageOf([&] { store.ReadAsset(asset); }), "Файл символа изменён.");
    // One byte over 2 MiB. The content is wrong too, yet the size message comes, so the limit is
    // applied before the comparison.
    WriteText(store.AssetPath(index, asset), std::string(2'097'153, 'x'));
    EXPECT_EQ(MessageOf([&] { store.ReadAsset(asset); }), "Файл символа слишком велик. Выберите PDF до 16 МиБ или изображение другого " "поддерживаемого типа до 2 МиБ.");
}

}  // namespace
}  // namespace daduz::testing
