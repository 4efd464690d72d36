/*
 * Checks how the panel layout is validated, read, composed and stored in the profile.
 * EditorLayoutFile works on JSON values alone; EditorLayoutStore adds the file, with Load filling
 * an ArrangeState and handing other parts to callbacks, and Save writing back. Load comes before
 * Save, because a load that fails marks the store unusable and Save then refuses, which keeps the
 * user's file as it was. The store tests therefore compare the file itself after the refusal as
 * well as the returned values.
 */
#include "authoring/EditorLayoutFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "ui/model/ProfileFixture.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNotLoadedText =
    "Не удалось загрузить расположение панелей. Используется стандартное";
const std::string kBadButtonText = "Неверная кнопка панели";
const std::string kBadOrderText = "Неверный порядок панелей";
const std::string kBadSizeText = "Неверный размер панели";
const std::string kUnknownKeyText = "Неизвестные настройки расположения";
const std::string kUnknownVersionText = "Неизвестная версия расположения";

using testing::ProfileTest;

// Gives the exception's text, or an empty string when nothing is thrown, so one table can hold
// both accepted and refused inputs.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// These four fields are the required ones. Cases built on them can fail only through what With
// adds.
constexpr const char* kBase = R"("left":250.5,"right":300,"leftVisible":true,"rightVisible":false)";

std::string With(const std::string& extra) {
    return "{" + std::string(kBase) + (extra.empty() ? "" : "," + extra) + "}";
}

TEST(EditorLayoutFileTest, ValidationNamesWhatIsWrong) {
    struct Case {
        std::string json;
        std::string message;  // "" accepted
    };
    // Version and schema are optional but must be the number 1, and "Schema" with a capital is
    // still taken as a version key. The old preview height is accepted, though Compose drops it
    // later. A number such as 1e400 is beyond the range of a double and is refused as a size, not
    // clamped. Order lists and toolbars refuse repeated ids, and a toolbar entry refuses extra
    // keys.
    const Case cases[] = {
        {With(""), ""},
        {With(R"("version":1,"schema":1)"), ""},
        {With(R"("version":2)"), kUnknownVersionText},
        {With(R"("Schema":2)"), kUnknownVersionText},
        {With(R"("version":"1")"), kUnknownVersionText},
        {With(R"("width":3)"), kUnknownKeyText},
        {R"({"right":300,"leftVisible":true,"rightVisible":true})", "Нет поля расположения «left»"},
        {With(R"("compactLeft":"wide")"), kBadSizeText},
        {With(R"("compactRight":1e400)"), kBadSizeText},
        {With(R"("sheetPreviewHeight":240)"), ""},
        {R"({"left":1,"right":300,"leftVisible":1,"rightVisible":true})",
         "Поле расположения «leftVisible» должно быть логическим значением"},
        {With(R"("sections":{"transform":true,"text":"yes"})"),
         "Поле раздела «text» должно быть логическим значением"},
        {With(R"("leftOrder":["a","a"])"), kBadOrderText},
        {With(R"("rightOrder":[")" + std::string(201, 'x') + R"("])"), kBadOrderText},
        {With(R"("toolbar":[{"id":"editor.toolbar.grid","visible":true,"extra":1}])"),
         kBadButtonText},
        {With(R"("toolbar":[{"id":"x","visible":true},{"id":"x","visible":false}])"),
         kBadButtonText},
        {With(R"("toolbar":[{"id":"x","visible":"no"}])"),
         "Поле расположения «visible» должно быть логическим значением"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageOf([&] { EditorLayoutFile::Validate(JsonReader::Parse(c.json)); }),
                  c.message)
            << c.json;
    // The 65 names are different from one another, so the list is refused for its length and not
    // for a repeat.
    std::string many = "[";
    for (int i = 0; i < 65; ++i)
        many += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    EXPECT_EQ(MessageOf([&] {
                  EditorLayoutFile::Validate(JsonReader::Parse(With("\"leftOrder\":" + many + "]")));
              }),
              kBadOrderText);
}

TEST(EditorLayoutFileTest, WidthsAreClampedOnRead) {
    struct Case {
        double left, right, wantLeft, wantRight;
    };
    // Widths out of range are no error here: 100 and -5 become 180, 900 and 1e300 become 370, and
    // values between are kept exactly. The text form writes 1e300 out as a long row of digits,
    // which the reader must also accept.
    const Case cases[] = {{100, 900, 180, 370}, {250.5, 200, 250.5, 200}, {-5, 1e300, 180, 370}};
    for (const Case& c : cases) {
        const JsonValue object = JsonReader::Parse(
            R"({"left":)" + std::to_string(c.left) + R"(,"right":)" + std::to_string(c.right) +
            R"(,"leftVisible":true,"rightVisible":true})");
        const auto values = EditorLayoutFile::Read(object);
        EXPECT_EQ(values.Left, c.wantLeft);
        EXPECT_EQ(values.Right, c.wantRight);
    }
}

TEST(EditorLayoutFileTest, ComposeKeepsKeyPlacesAndDropsThePreviewHeight) {
    EditorLayoutFile::Saved saved;
    saved.Sections = {{"transform", true}};
    saved.LeftOrder = {"left.sheet", "left.layers"};
    // With nothing loaded the keys come in a fixed order, and the ones left empty in Saved are
    // written too.
    const JsonValue fresh = EditorLayoutFile::Compose(JsonValue::MakeObject(), saved);
    std::vector<std::string> keys;
    for (const JsonMember& m : fresh.Members())
        keys.push_back(*m.first);
    EXPECT_EQ(keys, (std::vector<std::string>{"left", "right", "compactLeft", "compactRight",
                                              "leftVisible", "rightVisible", "sections",
                                              "leftOrder", "rightOrder", "toolbar"}));
    const JsonValue loaded = JsonReader::Parse(
        R"({"toolbar":[],"sheetPreviewHeight":240,"version":1,"left":200,"right":200,)"
        R"("leftVisible":true,"rightVisible":true,"sections":{"gone":false}})");
    const JsonValue kept = EditorLayoutFile::Compose(loaded, saved);
    // Keys that were in the loaded object keep their places, so toolbar and version stay in front
    // of the widths.
    EXPECT_EQ(*kept.Members()[0].first, "toolbar");
    EXPECT_EQ(*kept.Members()[1].first, "version");
    EXPECT_FALSE(kept.Contains("sheetPreviewHeight"));
    // The two are "gone" from the loaded object and "transform" from the saved one.
    EXPECT_EQ(kept.Find("sections")->Members().size(), 2u) << "unknown sections stay";
}

class EditorLayoutStoreTest : public ProfileTest {
  protected:
    std::string Path() const { return profile_ + "/" + EditorLayoutFile::kFile; }
    // Reads raw bytes, so a comparison also notices a file rewritten with the same meaning but
    // other spacing.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(EditorLayoutStoreTest, ARoundTripKeepsTheArrangement) {
    ArrangeState state;
    EditorLayoutStore store(profile_);
    store.Load(state, {});
    // A missing file is a normal first start: the store can be used and Save may create the file.
    EXPECT_TRUE(store.Usable());
    EXPECT_FALSE(store.Exists());
    EditorLayoutFile::Saved saved;
    // The four widths lie within their limits, so the clamping on load returns them unchanged.
    saved.Widths = {250.5, 300, 210, 250};
    saved.RightVisible = false;
    EXPECT_EQ(store.Save(saved), std::nullopt);

    ArrangeState again;
    EditorLayoutStore second(profile_);
    std::vector<std::pair<std::string, bool>> sections;
    bool toolbarAsked = false;
    // Callbacks may be left empty, and the toolbar one gets a pointer that can be null. It is not
    // null here because Save writes the toolbar key even when none was set.
    second.Load(again, {[&](const auto& s) { sections = s; }, {}, {},
                        [&](const JsonValue* t) { toolbarAsked = t != nullptr; }});
    EXPECT_EQ(again.Widths, (PanelWidths{250.5, 300, 210, 250}));
    EXPECT_FALSE(again.RightVisible);
    EXPECT_TRUE(toolbarAsked);
}

TEST_F(EditorLayoutStoreTest, ABadFileGivesDefaultsAndIsNeverRewritten) {
    const std::string base = R"("left":300,"right":300,"leftVisible":false,"rightVisible":true)";
    // These cover an unknown key with a long value, text that is not JSON, a repeated key, NaN, a
    // number too large for a double and a repeated toolbar id. In the fifth, left at -5 alone
    // would just be clamped; compactLeft is what spoils the file.
    const std::string cases[] = {
        "{" + base + ",\"pad\":\"" + std::string(8'192, 'x') + "\"}",
        "not json",
        "{" + base + R"(,"left":300})",
        R"({"left":NaN,"right":300,"leftVisible":true,"rightVisible":true})",
        R"({"left":-5,"right":300,"leftVisible":true,"rightVisible":true,"compactLeft":1e309})",
        "{" + base + R"(,"toolbar":[{"id":"nope","visible":true},{"id":"nope","visible":true}]})",
    };
    for (const std::string& bytes : cases) {
        Put(Path(), bytes);
        ArrangeState state;
        EditorLayoutStore store(profile_);
        store.Load(state, {});
        EXPECT_FALSE(store.Usable()) << bytes.substr(0, 60);
        // Nothing is taken from a file that fails, not even the valid left of 300 that some of
        // these contain.
        EXPECT_EQ(state.Widths, PanelWidths{}) << bytes.substr(0, 60);
        EXPECT_EQ(store.Save({}), kNotLoadedText);
        EXPECT_EQ(Read(Path()), bytes) << "left for the user to restore";
    }
}

TEST_F(EditorLayoutStoreTest, AFailingRestoreStepMakesTheLayoutUnusable) {
    Put(Path(), R"({"left":300,"right":300,"leftVisible":false,"rightVisible":true,"toolbar":[]})");
    ArrangeState state;
    EditorLayoutStore store(profile_);
    bool sectionsApplied = false;
    // The file is valid, and the failure comes from the toolbar callback, which runs after the
    // sections one. Load catches the exception and marks the store unusable.
    store.Load(state, {[&](const auto&) { sectionsApplied = true; }, {}, {},
                       [](const JsonValue*) { throw InvalidDataError("Некорректная панель"); }});
    EXPECT_FALSE(store.Usable());
    EXPECT_TRUE(sectionsApplied) << "what was applied before the failure stays";
    // The width is the default 270, not the 300 in the file.
    EXPECT_EQ(state.Widths.Left, 270);
}

TEST_F(EditorLayoutStoreTest, AFifoOrFolderInPlaceOfTheFileIsNeitherWaitedOnNorReplaced) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a Load that did so
    // would hang this test.
    for (const Spoil how : {Spoil::Fifo, Spoil::Folder}) {
        // The second round needs the FIFO of the first one gone before a folder can be made at the
        // same path.
        std::filesystem::remove_all(Path());
        Make(Path(), how, "");
        ArrangeState state;
        EditorLayoutStore store(profile_);
        store.Load(state, {});
        EXPECT_FALSE(store.Usable());
        EXPECT_TRUE(store.Save({}).has_value());
        EXPECT_EQ(std::filesystem::is_fifo(Path()), how == Spoil::Fifo);
        EXPECT_EQ(std::filesystem::is_directory(Path()), how == Spoil::Folder);
    }
}

TEST_F(EditorLayoutStoreTest, ALinkInPlaceOfTheFileIsRefused) {
    const std::string target = profile_ + "/elsewhere.json";
    const std::string bytes = R"({"left":300,"right":300,"leftVisible":true,"rightVisible":true})";
    Put(target, bytes);
    // Must succeed, or the path would simply be missing and the store would count as usable. The
    // target holds a valid layout, so the link is the only reason to refuse.
    ASSERT_EQ(::symlink(target.c_str(), Path().c_str()), 0);
    ArrangeState state;
    EditorLayoutStore store(profile_);
    store.Load(state, {});
    EXPECT_FALSE(store.Usable());
    EXPECT_EQ(state.Widths.Left, 270);
    EXPECT_TRUE(store.Save({}).has_value());
    EXPECT_TRUE(std::filesystem::is_symlink(Path()));
    // Save neither replaced the link nor wrote through it to the target.
    EXPECT_EQ(Read(target), bytes);
}

}  // namespace
}  // namespace daduz
