/*
 * Checks the layer list from three sides: the rows built from a document, the answer to a drop on
 * them, and the selection after a click. LayerRows::Build reads the element list backwards, so the
 * last element drawn becomes row 0, and Drop works on the rows it returned. Signature condenses
 * what the rows show into a string, and a caller can compare two of them to learn whether to build
 * again. LayerSelection keeps an anchor between clicks, so the order of calls in its test matters.
 */
#include "authoring/LayerRows.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"

namespace daduz {
namespace {

JsonValue Doc(std::string_view elements) {
    return JsonReader::Parse("{\"id\":\"d1\",\"elements\":[" + std::string(elements) + "]}");
}

// r1 and c1 share group "g", and c1 alone is hidden and locked, so one tree covers both states of
// the two icons as well as a row without a group.
const char* kThree =
    R"({"id":"bg","kind":"daduzFill","name":"Фон"},
       {"id":"r1","kind":"rectangle","name":"Рамка","xMM":1,"groupID":"g"},
       {"id":"c1","kind":"ean13","name":"Код","hidden":true,"locked":true,"groupID":"g"})";

TEST(LayerRowsTest, RowsTopmostFirstWithIconsAndGroups) {
    JsonValue doc = Doc(kThree);
    // The key joins a fixed prefix, the first argument and the element id. The id list marks which
    // rows are selected.
    auto rows = LayerRows::Build("w1", &doc, {"r1"});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Key, "editor.layers.w1.c1");
    EXPECT_EQ(rows[0].Icon, "barcode");
    EXPECT_EQ(rows[0].VisibilityIcon(), "hidden");
    EXPECT_DOUBLE_EQ(rows[0].VisibilityOpacity(), 0.4);
    EXPECT_EQ(rows[0].LockIcon(), "lock-filled");
    EXPECT_DOUBLE_EQ(rows[0].LockOpacity(), 1);
    EXPECT_EQ(rows[0].LockKey(), "editor.layers.w1.c1.lock");
    // The 2 counts the members of "g" in the whole document, r1 and c1, not the selected ones.
    EXPECT_EQ(rows[1].Tooltip, "Рамка · Группа: g · объектов: 2");
    EXPECT_EQ(rows[1].Help, "Группа g, объектов: 2");
    EXPECT_TRUE(rows[1].Selected);
    EXPECT_FALSE(rows[0].Selected);
    EXPECT_EQ(rows[1].VisibilityIcon(), "visible");
    EXPECT_DOUBLE_EQ(rows[1].LockOpacity(), 0.45);
    EXPECT_EQ(rows[2].Icon, "background-diagonal-fill");
    // An element with a short name and no group gets no tip.
    EXPECT_EQ(rows[2].Tooltip, "");
    EXPECT_EQ(LayerRows::TopmostFirst(&doc), (std::vector<std::string>{"c1", "r1", "bg"}));

    // A long name is cut in the tip, whose group facts stay; the row keeps the whole name.
    const std::string name(5000, 'W');
    doc.Find("elements")->Items()[1].Set("name", JsonValue::String(name));
    rows = LayerRows::Build("w1", &doc, {});
    EXPECT_EQ(rows[1].Caption, name);
    EXPECT_EQ(rows[1].Tooltip, std::string(120, 'W') + "… · Группа: g · объектов: 2");
}

TEST(LayerRowsTest, SignatureChangesOnlyWithWhatRowsShow) {
    const std::string base = LayerRows::Signature("w1", nullptr);
    EXPECT_NE(base.find("none"), std::string::npos);
    JsonValue doc = Doc(kThree);
    std::string before = LayerRows::Signature("w1", &doc);
    // Each case changes one thing, and rebuilds tells whether the signature must differ. Position
    // and fill do not appear in a row, so dragging or recolouring an element must not cost a
    // rebuild.
    struct Case {
        const char* what;
        std::function<void(JsonValue&)> change;
        bool rebuilds;
    } cases[] = {
        {"move", [](JsonValue& d) { d.Find("elements")->Items()[1].Set("xMM", JsonValue::Number(9)); }, false},
        {"colour", [](JsonValue& d) { d.Find("elements")->Items()[1].Set("fill", JsonValue::MakeObject()); }, false},
        {"rename", [](JsonValue& d) { d.Find("elements")->Items()[1].Set("name", JsonValue::String("Б")); }, true},
        {"lock", [](JsonValue& d) { d.Find("elements")->Items()[1].Set("locked", JsonValue::Bool(true)); }, true},
        {"hide", [](JsonValue& d) { d.Find("elements")->Items()[0].Set("hidden", JsonValue::Bool(true)); }, true},
        {"group", [](JsonValue& d) { d.Find("elements")->Items()[0].Set("groupID", JsonValue::String("g")); }, true},
        {"order",
         [](JsonValue& d) { std::swap(d.Find("elements")->Items()[0], d.Find("elements")->Items()[1]); }, true},
        {"document", [](JsonValue& d) { d.Set("id", JsonValue::String("d2")); }, true},
    };
    for (const Case& c : cases) {
        // The change goes to a copy, so each case is compared with the untouched document and not
        // with the result of the case before it.
        JsonValue changed = doc;
        c.change(changed);
        EXPECT_EQ(LayerRows::Signature("w1", &changed) != before, c.rebuilds) << c.what;
    }
    EXPECT_NE(LayerRows::Signature("w2", &doc), before);  // a tab switch rebuilds
    // An id and a name cannot run together into another element's parts.
    JsonValue ab = Doc(R"({"id":"a","name":"bc"})");
    JsonValue abc = Doc(R"({"id":"ab","name":"c"})");
    // Joined without a boundary, both would read "abc": "a" + "bc" and "ab" + "c".
    EXPECT_NE(LayerRows::Signature("w", &ab), LayerRows::Signature("w", &abc));
}

// Row keys contain the element id, so two elements with one id would share a key. Build throws
// instead of returning such rows.
TEST(LayerRowsTest, RepeatedIdsAreRefused) {
    JsonValue doc = Doc(R"({"id":"x","kind":"text"},{"id":"x","kind":"line"})");
    try {
        LayerRows::Build("w", &doc, {});
        ADD_FAILURE() << "built";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Повторные строки интерфейса");
    }
}

TEST(LayerRowsTest, DropHalvesOfTheRows) {
    JsonValue doc = Doc(R"({"id":"a.1"},{"id":"b"},{"id":"c"})");
    auto rows = LayerRows::Build("w", &doc, {});
    // The rows run c, b, a.1. The upper half of row 0 means the very front and needs no target; in
    // the other valid hits the target is the id of the row under the pointer. No row, an index
    // past the end such as 7 of 3, or valid being false gives None with an empty target, even
    // where the row and half would otherwise mean Front.
    struct Case {
        std::optional<size_t> row;
        bool upper;
        bool valid;
        LayerDrop::Action action;
        const char* target;
    } cases[] = {
        {0, true, true, LayerDrop::Action::Front, ""},
        {0, false, true, LayerDrop::Action::Reorder, "c"},
        {1, true, true, LayerDrop::Action::Reorder, "b"},
        {2, false, true, LayerDrop::Action::Reorder, "a.1"},  // a dotted id still names its element
        {std::nullopt, false, true, LayerDrop::Action::None, ""},
        {0, true, false, LayerDrop::Action::None, ""},  // outside the list or after a tab switch
        {7, true, true, LayerDrop::Action::None, ""},
    };
    for (const Case& c : cases) {
        LayerDrop drop = LayerRows::Drop(rows, c.row, c.upper, c.valid);
        EXPECT_EQ(drop.What, c.action);
        EXPECT_EQ(drop.Target, c.target);
    }
    // A drag starts at a distance of 3 in either direction, the limit included: 2.9 is still a
    // click, while 13 and 7 are both 3 away from 10.
    EXPECT_FALSE(LayerRows::DragStarts(10, 12.9));
    EXPECT_TRUE(LayerRows::DragStarts(10, 13));
    EXPECT_TRUE(LayerRows::DragStarts(10, 7));
}

TEST(LayerRowsTest, SelectingRowsLikeAFileList) {
    const std::vector<std::string> list = {"d", "c", "b", "a"};
    // One object takes the whole sequence of clicks, as the anchor of a range has to survive from
    // one call to the next. The last two arguments of Click ask for toggling and for a range.
    LayerSelection selection;
    auto plain = selection.Click("w", {}, std::nullopt, list, "c", false, false);
    EXPECT_EQ(plain.Ids, (std::vector<std::string>{"c"}));
    EXPECT_EQ(plain.Primary, "c");
    // The range runs from the anchor "c" to the clicked "a" in list order, and the clicked row
    // becomes the primary.
    auto range = selection.Click("w", {"c"}, "c", list, "a", false, true);
    EXPECT_EQ(range.Ids, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(range.Primary, "a");
    // Toggling takes "b" out. The ids come back in list order, not in the order passed in, and the
    // primary is now "c" although "a" is still selected.
    auto toggled = selection.Click("w", {"a", "b", "c"}, "a", list, "b", true, false);
    EXPECT_EQ(toggled.Ids, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(toggled.Primary, "c");
    // The engine's selection changed elsewhere: the anchor follows its primary.
    auto resynced = selection.Click("w", {"d"}, "d", list, "b", false, true);
    EXPECT_EQ(resynced.Ids, (std::vector<std::string>{"d", "c", "b"}));
    // An id that is not in the list is refused with an exception, not ignored.
    EXPECT_THROW(selection.Click("w", {}, std::nullopt, list, "zz", false, false), InvalidDataError);
}

}  // namespace
}  // namespace daduz
