// The composition file: each rule with its exact message, in the order the first broken one
// is found; the version 1 upgrade; the size cap before parsing; writing whole, for chosen
// sheets and as the sheet format only.
#include "sheets/CompositionSchema.h"

#include <gtest/gtest.h>

#include "core/json/ValueRules.h"
#include "sheets/Composition.h"
#include "sheets/SheetsTestSupport.h"

namespace daduz {
namespace {

using test::ErrorOf;
using test::Id;
using test::Parse;

// One sheet with a placement in cell 0, one source, focused.
JsonValue Base() {
    // The valid tree that the rule table and several tests below start from. Because it passes as
    // it stands, a case that changes one thing is refused for that thing and not for something
    // left over from the setup.
    JsonValue tree = test::Tree(1);
    test::SheetAt(tree, 0).Find("placements")->Set("0", test::Placed(Id(1)));
    tree.Find("imported")->Push(test::SourceObject(Id(100), 58, 40));
    // The id has to match a source already in the list, otherwise the tree is refused with
    // "Выбранный источник отсутствует". A case that changes the id of the source must therefore
    // change this one too.
    tree.Set("selectedSourceID", JsonValue::String(Id(100)));
    return tree;
}

// Returns a reference into the tree, so what a case sets through it is what Validate sees. It has
// to be taken afresh once the list of sheets has been replaced.
JsonValue& Sheet0(JsonValue& tree) {
    return test::SheetAt(tree, 0);
}
JsonValue& Placement0(JsonValue& tree) {
    // Dereferences what Find returns without a check, so cell "0" must still be there. After a
    // case has moved the placement to another key this helper can no longer be used on that tree.
    return *Sheet0(tree).Find("placements")->Find("0");
}
JsonValue& Source0(JsonValue& tree) {
    // Needs at least one source in the list, as Base() provides; on an empty list the index would
    // be out of range.
    return tree.Find("imported")->Items()[0];
}

// Turns the outcome into text: the message of the first broken rule, or "no error" when Validate
// returns normally. That lets passing and refused cases share one comparison.
std::string ValidateError(const JsonValue& tree) {
    return ErrorOf([&] { CompositionSchema::Validate(tree, test::kValidator); });
}

// A cell key is a placement's cell only in the form the writer gives it.
TEST(CompositionSchemaTest, CellKeysOnlyInTheirWrittenForm) {
    // The accepted keys are exactly those that writing the number back would reproduce: "7" but
    // not "07", "+7" or "7 ". 2147483647 is the largest int32_t, so the next number has no cell.
    // "-3" is read as a number here, since the range is checked elsewhere: Validate refuses a
    // placement under "-1".
    const struct {
        const char* key;
        std::optional<int32_t> cell;
    } cases[] = {
        {"0", 0},          {"7", 7},           {"10", 10},          {"2147483647", 2147483647},
        {"-3", -3},        {"", std::nullopt}, {"-", std::nullopt}, {"00", std::nullopt},
        {"07", std::nullopt}, {"-0", std::nullopt}, {"-07", std::nullopt}, {"+7", std::nullopt},
        {" 7", std::nullopt}, {"7 ", std::nullopt}, {"7a", std::nullopt}, {"2147483648", std::nullopt},
    };
    // The key is printed in quotes because " 7", "7 " and the empty key could not be told apart in
    // a failure message otherwise.
    for (const auto& c : cases) {
        EXPECT_EQ(CompositionSchema::CellKey(c.key), c.cell) << '"' << c.key << '"';
    }
}

// Table of single changes to a valid tree. Validate stops at the first broken rule, so a new case
// must not break an earlier rule by accident, or it will report that rule's message instead of its
// own.
TEST(CompositionSchemaTest, EachRuleWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void(JsonValue&)> change;
        const char* message;  // null: passes
    };
    // Moves the placement of cell 0 to the given key instead of adding a second one, which would
    // bring the same placement id twice. The copy is taken before Remove, because the pointer from
    // Find refers to the member being removed.
    const auto placementKey = [](const char* key) {
        return [key](JsonValue& t) {
            JsonValue& placements = *Sheet0(t).Find("placements");
            JsonValue p = *placements.Find("0");
            placements.Remove("0");
            placements.Set(key, std::move(p));
        };
    };
    // The value is captured by copy: the returned function runs in the loop below, long after the
    // parameter of this factory is gone.
    const auto onPlacement = [](const char* key, JsonValue v) {
        return [key, v](JsonValue& t) { Placement0(t).Set(key, v); };
    };
    // Builds a tree with exactly n sheets, to try both ends of the permitted range: 0 is refused,
    // 512 passes and 513 is refused.
    const auto sheets = [](int n) {
        return [n](JsonValue& t) {
            JsonValue list = JsonValue::MakeArray();
            for (int i = 0; i < n; ++i) {
                list.Push(SheetLayout::Empty());
            }
            // The old list is replaced, not extended, so the count is n and not n + 1. The
            // placement in cell 0 goes with it, while the source and its selection stay valid,
            // which is why 512 sheets can pass.
            t.Set("sheets", std::move(list));
        };
    };
    // The default sheet has 21 cells, so the placement keys run from 0 to 20: "20" passes and "21"
    // is refused. The same bound holds for blocked cells, where 21 is refused as well.
    const Case cases[] = {
        {"the base", [](JsonValue&) {}, nullptr},
        {"an unknown root key", [](JsonValue& t) { t.Set("extra", JsonValue::Integer(1)); },
         "Неизвестное поле компоновки: extra"},
        {"no sheets key", [](JsonValue& t) { t.Remove("sheets"); },
         "Отсутствует поле компоновки: sheets"},
        {"a null format", [](JsonValue& t) { t.Set("format", JsonValue::Null()); },
         "Отсутствует поле компоновки: format"},
        {"version 3", [](JsonValue& t) { t.Set("version", JsonValue::Integer(3)); },
         "Неподдерживаемая компоновка"},
        {"a version that is text", [](JsonValue& t) { t.Set("version", JsonValue::String("2")); },
         "INVALID_NUMBER: version"},
        {"no sheets", sheets(0), "Неподдерживаемая компоновка"},
        {"513 sheets", sheets(513), "Неподдерживаемая компоновка"},
        {"512 sheets", sheets(512), nullptr},
        {"a sheet that is no object",
         [](JsonValue& t) { t.Find("sheets")->Push(JsonValue::Integer(1)); }, "Неверный лист"},
        {"a sheet of version 2",
         [](JsonValue& t) { Sheet0(t).Set("version", JsonValue::Integer(2)); },
         "Неподдерживаемый лист"},
        {"a blank format name",
         [](JsonValue& t) {
             // A space followed by a no-break space: the name is not empty and not made of plain
             // spaces alone, yet it still counts as blank.
             Sheet0(t).Find("template")->Set("name", JsonValue::String(" \u00A0"));
         },
         "Введите название формата"},
        {"a template key too many",
         [](JsonValue& t) { Sheet0(t).Find("template")->Set("colour", JsonValue::Integer(1)); },
         "Неизвестное поле компоновки: colour"},
        {"a grid past the page",
         [](JsonValue& t) { Sheet0(t).Find("template")->Set("columns", JsonValue::Integer(4)); },
         "Сетка не помещается на листе"},
        {"landscape as text",
         [](JsonValue& t) { Sheet0(t).Set("landscape", JsonValue::String("no")); },
         "INVALID_BOOLEAN: landscape"},
        {"placement key 07", placementKey("07"), "Неверная ячейка размещения"},
        {"placement key -1", placementKey("-1"), "Неверная ячейка размещения"},
        {"placement key 0x1", placementKey("0x1"), "Неверная ячейка размещения"},
        {"placement key ' 1'", placementKey(" 1"), "Неверная ячейка размещения"},
        {"placement key 1.0", placementKey("1.0"), "Неверная ячейка размещения"},
        {"placement key 7 of 21 cells", placementKey("7"), nullptr},
        {"placement key 20 of 21 cells", placementKey("20"), nullptr},
        {"placement key 21 of 21 cells", placementKey("21"), "Неверная ячейка размещения"},
        {"a placement that is text",
         [](JsonValue& t) { Sheet0(t).Find("placements")->Set("1", JsonValue::String("x")); },
         "Неверная ячейка размещения"},
        {"blocked [3, 3]", [](JsonValue& t) { Sheet0(t).Set("blockedIndices", Parse("[3,3]")); },
         "Неверная блокировка ячейки"},
        {"blocked [21]", [](JsonValue& t) { Sheet0(t).Set("blockedIndices", Parse("[21]")); },
         "Неверная блокировка ячейки"},
        {"blocked [1.5]", [](JsonValue& t) { Sheet0(t).Set("blockedIndices", Parse("[1.5]")); },
         "Неверная блокировка ячейки"},
        {"one placement id on two sheets",
         [](JsonValue& t) {
             // The second placement sits on another sheet and in another cell, so the id is the
             // one thing the two share. Placement ids have to be unique across the whole
             // composition, not just within a sheet.
             JsonValue second = SheetLayout::Empty();
             second.Find("placements")->Set("3", test::Placed(Id(1)));
             t.Find("sheets")->Push(std::move(second));
         },
         "Повторный идентификатор размещения"},
        {"a placement id that is no GUID", onPlacement("id", JsonValue::String("p1")),
         "Неверный идентификатор: id"},
        {"an upper-case placement id",
         onPlacement("id", JsonValue::String("ABCDEF01-2345-4678-9ABC-DEF012345678")), nullptr},
        {"a braced source document id",
         onPlacement("sourceDocumentID", JsonValue::String("{" + Id(5) + "}")),
         "Неверный идентификатор: sourceDocumentID"},
        {"an empty preview", onPlacement("previewPNGBase64", JsonValue::String("")), nullptr},
        {"preview abc", onPlacement("previewPNGBase64", JsonValue::String("abc")),
         "Неверный снимок предпросмотра"},
        {"colour #008eff80", onPlacement("colorHex", JsonValue::String("#008eff80")), nullptr},
        {"colour #08F", onPlacement("colorHex", JsonValue::String("#08F")),
         "Неверный цвет размещения"},
        {"colour 008EFF", onPlacement("colorHex", JsonValue::String("008EFF")),
         "Неверный цвет размещения"},
        {"a document the validator refuses", onPlacement("document", test::Label(1, 1, "bad")),
         "INVALID_DOCUMENT: title"},
        {"a document that is text", onPlacement("document", JsonValue::String("{}")),
         "INVALID_OBJECT: document"},
        {"manual rotation null", onPlacement("manualRotationQuarterTurns", JsonValue::Null()),
         nullptr},
        {"manual rotation 1.5", onPlacement("manualRotationQuarterTurns", JsonValue::Number(1.5)),
         "Неверный поворот"},
        {"resolved rotation 4", onPlacement("resolvedRotationQuarterTurns", JsonValue::Integer(4)),
         "Неверный поворот"},
        {"content scale 0 on a placement", onPlacement("contentScale", JsonValue::Integer(0)),
         "Неверный физический размер: contentScale"},
        // Finite, yet its drawing would not be: the drawn size is held to 10⁷ mm.
        {"content scale 1e300", onPlacement("contentScale", JsonValue::NumberText("1e300")),
         "Неверный физический размер: contentScale"},
        {"content scale 1e5 on a wide source",
         [](JsonValue& t) {
             // The limit is on the product, not on either number: 1000 mm × 100,000 gives 10⁸ mm,
             // ten times the 10⁷ mm allowed. The message names contentScale even though the width
             // was changed too.
             Placement0(t).Set("sourceWidthMM", JsonValue::Integer(1000));
             Placement0(t).Set("contentScale", JsonValue::Number(1e5));
         },
         "Неверный физический размер: contentScale"},
        {"content scale 1000", onPlacement("contentScale", JsonValue::Integer(1000)), nullptr},
        {"width -0", onPlacement("sourceWidthMM", JsonValue::NumberText("-0")),
         "Неверный физический размер: sourceWidthMM"},
        {"width 1e309", onPlacement("sourceWidthMM", JsonValue::NumberText("1e309")),
         "INVALID_NUMBER: sourceWidthMM"},
        {"a category that is a number", onPlacement("sourceCategory", JsonValue::Integer(1)),
         "INVALID_STRING: sourceCategory"},
        {"content scale on a source",
         [](JsonValue& t) { Source0(t).Set("contentScale", JsonValue::Integer(1)); },
         "Неизвестное поле компоновки: contentScale"},
        {"sources that are no list",
         [](JsonValue& t) { t.Set("imported", JsonValue::MakeObject()); },
         "Неверный список источников"},
        {"a source that is no object",
         [](JsonValue& t) { t.Find("imported")->Push(JsonValue::Integer(1)); },
         "Неверный источник"},
        {"one source id twice, in either case",
         [](JsonValue& t) {
             // Both texts are well-formed ids that differ in letter case alone, so this is refused
             // only if sources are compared without regard to case.
             t.Find("imported")
                 ->Push(test::SourceObject("ABCDEF01-2345-4678-9ABC-DEF012345678", 1, 1));
             t.Find("imported")
                 ->Push(test::SourceObject("abcdef01-2345-4678-9abc-def012345678", 1, 1));
         },
         "Повторный источник"},
        {"a selected source in upper case",
         [](JsonValue& t) {
             // Both ids are changed together. They match only when case is ignored, so passing
             // shows that the selected source is looked up that way; a plain text comparison would
             // report it as absent.
             Source0(t).Set("id", JsonValue::String("abcdef01-2345-4678-9abc-def012345678"));
             t.Set("selectedSourceID", JsonValue::String("ABCDEF01-2345-4678-9ABC-DEF012345678"));
         },
         nullptr},
        {"a selected source that is not there",
         [](JsonValue& t) { t.Set("selectedSourceID", JsonValue::String(Id(7))); },
         "Выбранный источник отсутствует"},
        {"hidden ids of no source",
         [](JsonValue& t) { t.Set("hiddenSourceIDs", Parse("[\"" + Id(7) + "\"]")); }, nullptr},
        {"a hidden id twice in two cases",
         [](JsonValue& t) {
             // The adjacent literals join into one JSON array of two ids. Hidden ids need not
             // belong to a source, as the case before shows, so the repeat is the reason for the
             // refusal here.
             t.Set("hiddenSourceIDs", Parse(R"(["abcdef01-2345-4678-9abc-def012345678",)"
                                            R"("ABCDEF01-2345-4678-9ABC-DEF012345678"])"));
         },
         "Неверный скрытый источник"},
        {"a hidden id that is a number",
         [](JsonValue& t) { t.Set("hiddenSourceIDs", Parse("[1]")); }, "Неверный скрытый источник"},
        {"panel order with a repeat",
         [](JsonValue& t) { t.Set("panelOrder", Parse(R"(["a","a"])")); },
         "Неверный порядок панелей"},
        {"panel order of 17",
         [](JsonValue& t) {
             // The 17 entries are the distinct texts "0" to "16", which keeps the rule against
             // repeats out of play: what is refused is the length of the list.
             JsonValue list = JsonValue::MakeArray();
             for (int i = 0; i < 17; ++i) {
                 list.Push(JsonValue::String(std::to_string(i)));
             }
             t.Set("panelOrder", std::move(list));
         },
         "Неверный порядок панелей"},
    };
    // Each case gets a tree of its own, so the changes do not add up and the order of the table
    // does not matter.
    for (const Case& c : cases) {
        JsonValue tree = Base();
        c.change(tree);
        // A null message stands for a case that has to pass, and is turned into the text ErrorOf
        // gives when nothing was thrown.
        EXPECT_EQ(ValidateError(tree), c.message ? c.message : "no error") << c.what;
    }
}

// Decode takes raw bytes, so besides the rules of Validate it has to deal with size, syntax,
// nesting, repeated keys and the older version, each tried here.
TEST(CompositionSchemaTest, DecodingUpgradesVersionOneAndCapsTheInput) {
    // A version 1 file is a single sheet with nothing around it. Decoding wraps it as the one
    // sheet of a version 2 tree with an empty list of sources.
    const std::string sheet = test::Text(SheetLayout::Empty());
    const JsonValue upgraded = Composition::Decode(sheet, test::kValidator);
    EXPECT_EQ(test::Text(upgraded), R"({"format":"zid.eruvezadude.sheet","version":2,"sheets":[)" +
                                        sheet + R"(],"imported":[]})");
    // An unknown key in a version 1 sheet is refused in the same words as in version 2; the
    // upgrade neither drops it nor lets it through.
    JsonValue extra = SheetLayout::Empty();
    extra.Set("note", JsonValue::String("x"));
    EXPECT_EQ(ErrorOf([&] { Composition::Decode(test::Text(extra), test::kValidator); }),
              "Неизвестное поле компоновки: note");

    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // One object and 64 arrays inside it make 65 levels, one more than the parser takes. The
    // brackets are balanced, so depth is the sole reason for the refusal.
    std::string deep = "{\"a\":";
    for (int i = 0; i < 64; ++i) {
        deep += "[";
    }
    deep += std::string(64, ']') + "}";
    // In the raw string the escape reaches the parser as written and becomes "format" only there,
    // so repeats have to be looked for among unescaped keys. A file without a version is reported
    // as a bad number and not as an absent field.
    const Case cases[] = {
        {"a root array", "[]", "Неверная компоновка"},
        {"a key repeated after unescaping", R"({"format":1,"form\u0061t":2})",
         "Повторное поле компоновки"},
        {"no version", R"({"format":"zid.eruvezadude.sheet"})", "INVALID_NUMBER: version"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { Composition::Decode(c.bytes, test::kValidator); }), c.message)
            << c.what;
    }
    // Nesting past 64 levels is the parser's refusal, not a crash.
    EXPECT_THROW(Composition::Decode(deep, test::kValidator), JsonFormatError);

    // Exactly 64 MiB go on to parsing; one byte more is refused before it.
    std::string bytes = Composition::Encode(Base(), test::kValidator);
    // Pads a valid file with trailing spaces, which JSON ignores, up to 64 × 1,048,576 bytes. The
    // content stays the same on both sides of the limit, so the one extra space below decides the
    // outcome by size alone.
    bytes.resize(67'108'864, ' ');
    EXPECT_EQ(ErrorOf([&] { Composition::Decode(bytes, test::kValidator); }), "no error");
    bytes += ' ';
    EXPECT_EQ(ErrorOf([&] { Composition::Decode(bytes, test::kValidator); }),
              "Слишком много данных");
}

TEST(CompositionSchemaTest, CountsAndSizesAtTheirCaps) {
    // 100,001 placements on eleven sheets of 100 × 100 cells.
    JsonValue templ = SheetLayout::Default();
    // Small cells and no margins let 100 × 100 cells take just 200 × 200 mm, so the grid still
    // fits the page and the count of placements is the rule that is reached. The first pair is
    // spelled out to give the list its element type.
    for (const auto& [key, value] : {std::pair{"columns", 100},
                                     {"rows", 100},
                                     {"cellWidthMM", 2},
                                     {"cellHeightMM", 2},
                                     {"marginLeftMM", 0},
                                     {"marginRightMM", 0},
                                     {"marginTopMM", 0},
                                     {"marginBottomMM", 0}}) {
        templ.Set(key, JsonValue::Integer(value));
    }
    JsonValue tree = test::Tree(0);
    const JsonValue placed = test::Placed(Id(0));
    int n = 0;
    for (int s = 0; s < 11; ++s) {
        JsonValue sheet = SheetLayout::Empty(&templ);
        // The members are appended directly, so this loop itself has to keep the keys distinct; it
        // does, as c counts up from 0 on each sheet.
        JsonValue::Object& members = sheet.Find("placements")->Members();
        // n runs on across the sheets and serves both as the total and as the source of ids. Ten
        // sheets take 0 to 99,999, and the eleventh gets one placement, number 100,000, which
        // makes 100,001.
        for (int c = 0; c < 10'000 && n < 100'001; ++c, ++n) {
            JsonValue p = placed;
            // Without an id of its own for each copy, the rule against repeated placement ids
            // would be broken as well.
            p.Set("id", JsonValue::String(Id(n)));
            members.emplace_back(std::make_shared<const std::string>(std::to_string(c)),
                                 std::move(p));
        }
        tree.Find("sheets")->Push(std::move(sheet));
    }
    EXPECT_EQ(ValidateError(tree),
              "В раскладке больше 100 000 размещений. Уменьшите число этикеток или разделите "
              "раскладку на части.");
    // Takes away the single placement of the eleventh sheet. Exactly 100,000 remain, and the sheet
    // left empty is still valid.
    tree.Find("sheets")->Items().back().Find("placements")->Members().pop_back();
    EXPECT_EQ(ValidateError(tree), "no error");

    JsonValue preview = Base();
    // 25,165,824 characters are 24 × 1,048,576 and divisible by four, as Base64 requires, so the
    // longest permitted preview is also well formed. It holds 18,874,368 bytes of picture.
    Placement0(preview).Set("previewPNGBase64", JsonValue::String(std::string(25'165'824, 'A')));
    EXPECT_EQ(ValidateError(preview), "no error");
    Placement0(preview).Set("previewPNGBase64", JsonValue::String(std::string(25'165'825, 'A')));
    EXPECT_EQ(ValidateError(preview), "Неверный снимок предпросмотра");
}

TEST(CompositionSchemaTest, WritingWholeScopedAndFormatOnly) {
    JsonValue tree = Base();
    // The added sheets differ from each other in orientation and placement id, so the checks below
    // can tell which sheet was written and in what order.
    for (int i = 1; i <= 2; ++i) {
        JsonValue sheet = SheetLayout::Empty();
        sheet.Set("landscape", JsonValue::Bool(i == 2));
        sheet.Find("placements")->Set("4", test::Placed(Id(10 + i)));
        sheet.Set("blockedIndices", Parse("[5]"));
        tree.Find("sheets")->Push(std::move(sheet));
    }
    // Set so that there is something to lose: the whole file keeps the panel order, the scoped one
    // leaves it out.
    tree.Set("panelOrder", Parse(R"(["sources","sheets"])"));
    const std::string whole = Composition::Encode(tree, test::kValidator);
    EXPECT_EQ(whole, test::Text(tree));
    EXPECT_TRUE(Composition::Decode(whole, test::kValidator) == tree);

    // Sheets come out in the order asked for, 2 and then 0, not in the order of the tree. The
    // sources and the selected source go along whichever sheets are chosen.
    const JsonValue scoped = Composition::Decode(
        Composition::EncodeScope(tree, {2, 0}, test::kValidator), test::kValidator);
    ASSERT_EQ(scoped.Find("sheets")->Size(), 2u);
    EXPECT_TRUE(scoped.Find("sheets")->Items()[0] == test::SheetAt(tree, 2));
    EXPECT_TRUE(scoped.Find("sheets")->Items()[1] == test::SheetAt(tree, 0));
    EXPECT_EQ(scoped.Find("panelOrder"), nullptr);
    EXPECT_TRUE(*scoped.Find("imported") == *tree.Find("imported"));
    EXPECT_EQ(test::Text(*scoped.Find("selectedSourceID")), "\"" + Id(100) + "\"");
    // An empty choice would make a composition without sheets, so it is refused like one. Index 3
    // with three sheets is a mistake of the caller and gives std::out_of_range instead of a
    // message.
    EXPECT_EQ(ErrorOf([&] { Composition::EncodeScope(tree, {}, test::kValidator); }),
              "Неподдерживаемая компоновка");
    EXPECT_THROW(Composition::EncodeScope(tree, {3}, test::kValidator), std::out_of_range);

    // The format of the third sheet alone, from an index past the end.
    JsonValue format = Composition::FormatOnly(tree, 9);
    JsonValue expected = SheetLayout::Empty();
    expected.Set("landscape", JsonValue::Bool(true));
    EXPECT_EQ(test::Text(format), R"({"format":"zid.eruvezadude.sheet","version":2,"sheets":[)" +
                                      test::Text(expected) + R"(],"imported":[]})");
    EXPECT_TRUE(
        Composition::FormatOnly(tree, -3).Find("sheets")->Items()[0].Find("landscape")->AsBool() ==
        false);
}

}  // namespace
}  // namespace daduz
