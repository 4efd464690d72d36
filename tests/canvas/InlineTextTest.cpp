/*
 * Tests inline text editing, where a token such as {SKU} of a known field is handled as one chip.
 * Text and caret positions are UTF-16 while editing, and Checked turns the result into UTF-8
 * before it is stored. TokenFor turns a picked or dropped key into a token and may put a new field
 * in the caller's pending list. When the draft is applied, FieldsKept picks the pending fields its
 * text still uses and ApplyDraft writes both into the label.
 */
#include "canvas/InlineText.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

using namespace daduz::test;
using R = InlineText::Range;

const std::set<std::u16string> kNames{u"Цена", u"SKU"};

TEST(InlineText, OnlyTokensOfKnownFieldsAreChips) {
    struct Case {
        std::u16string text;
        std::vector<R> chips;
    };
    // Ranges are half-open: {Цена} has six UTF-16 units and gives 0 to 6. After the unknown name
    // the search must resume at the next brace, so the token at 5 is still found.
    for (const Case& c : {
             Case{u"{Цена} руб", {{0, 6}}},
             Case{u"{нет {SKU}", {{5, 10}}},  // an unknown name, then a real token
             Case{u"{SKU}{Цена}", {{0, 5}, {5, 11}}},
             Case{u"{sku} {SKU", {}},         // names are case-sensitive; unclosed is text
             Case{u"", {}},
         }) {
        EXPECT_EQ(InlineText::ChipRanges(c.text, kNames), c.chips);
    }
}

TEST(InlineText, ChipsActAsOneCharacter) {
    using K = InlineText::Key;
    using E = InlineText::Edit;
    const std::u16string t = u"a{SKU}b";
    struct Case {
        int caret;
        K key;
        bool modifiers;
        std::optional<E> want;
    };
    for (const Case& c : {
             // The chip spans 1 to 6. An empty result leaves the key to the text field: at 7
             // Backspace removes the plain b, and at 0 Delete removes the plain a.
             Case{6, K::Backspace, false, E{u"ab", 1}},
             Case{1, K::Delete, false, E{u"ab", 1}},
             Case{6, K::Left, false, E{t, 1}},
             Case{1, K::Right, false, E{t, 6}},
             Case{1, K::Right, true, std::nullopt},  // Shift+arrow is the field's own
             Case{7, K::Backspace, false, std::nullopt},
             Case{0, K::Delete, false, std::nullopt},
         }) {
        EXPECT_EQ(InlineText::ChipKey(t, c.caret, c.caret, c.key, c.modifiers, kNames), c.want)
            << c.caret;
    }
    // With a selection, even one that covers the chip exactly, the key is again the field's own.
    EXPECT_EQ(InlineText::ChipKey(t, 1, 6, K::Backspace, false, kNames), std::nullopt);
    const auto chips = InlineText::ChipRanges(t, kNames);
    // A caret inside a chip goes to the nearer edge: 3 is two steps from 1 and three from 6, while
    // 4 is nearer to 6.
    EXPECT_EQ(InlineText::SnapCaret(3, chips), 1);
    EXPECT_EQ(InlineText::SnapCaret(4, chips), 6);
    EXPECT_EQ(InlineText::InsertToken(u"ab", 1, 1, u"{SKU}", std::nullopt), (E{u"a{SKU}b", 6}));
    // The last argument is a drop position that replaces the caret; 99 is cut to the text's
    // length, 3.
    EXPECT_EQ(InlineText::InsertToken(u"abc", 0, 0, u"{SKU}", 99), (E{u"abc{SKU}", 8}));
    // Selection ends may arrive reversed: 2 and 1 still mean the b, which the token replaces, and
    // the caret lands behind the token at 1 + 5 = 6.
    EXPECT_EQ(InlineText::InsertToken(u"abc", 2, 1, u"{SKU}", std::nullopt), (E{u"a{SKU}c", 6}));
}

TEST(InlineText, TheFieldSitsOnTheElementAtTheZoom) {
    Definitions();
    JsonValue label = Label(100, 50);
    CanvasView view(nullptr);
    view.SetZoom(1);
    JsonValue e = Element("text", 10, 10, 10, 5);
    e.Set("fontSizePt", JsonValue::Number(10));
    e.Remove("fontFamily");
    InlineText::Placement p = InlineText::Place(view, e);
    EXPECT_NEAR(p.Width, 37.795, 1e-3);
    EXPECT_NEAR(p.Height, 18.898, 1e-3);
    // A point is 1/72 inch and a screen pixel 1/96, so 10 pt becomes 10 × 96 / 72 = 13.333 px at
    // zoom 1.
    EXPECT_NEAR(p.FontPx, 13.333, 1e-3);
    EXPECT_EQ(p.Family, "Inter");
    e = Element("text", 10, 10, 2, 2);
    p = InlineText::Place(view, e);
    // Two millimetres are just 7.6 px, so the minimum field size of 20 × 18 px applies.
    EXPECT_EQ(p.Width, 20);
    EXPECT_EQ(p.Height, 18);
}

TEST(InlineText, TheDraftGoesInWithTheFieldsItKeepsOrIsRefused) {
    JsonValue tree = Label(100, 50, {Element("text", 0, 0, 10, 5), Element("rectangle", 0, 0, 5, 5)});
    const std::string text = Id(Elements(tree)[0]), box = Id(Elements(tree)[1]);
    JsonValue kept = J(R"({"name":"SKU","kind":"column"})"), dropped = J(R"({"name":"Цена"})");
    const auto fields = InlineText::FieldsKept({kept, dropped}, "код {SKU}");
    ASSERT_EQ(fields.size(), 1u);
    InlineText::ApplyDraft(tree, text, "код {SKU}", fields);
    EXPECT_EQ(ValueRules::S(Elements(tree)[0], "text"), "код {SKU}");
    EXPECT_EQ(tree.Find("variables")->Size(), 1u);
    // The id belongs to a rectangle, which has no text to edit, so the draft is refused.
    EXPECT_EQ(ErrorOf([&] { InlineText::ApplyDraft(tree, box, "x", {}); }), "STALE_TEXT: ");
    // What the keyboard or an input method hands over is checked before it is kept.
    EXPECT_EQ(InlineText::Checked(u"a\nb\t😀"), "a\nb\t😀");
    EXPECT_EQ(ErrorOf([] { InlineText::Checked(std::u16string(u"a") + char16_t(0xD83D)); })
                  .rfind("TEXT_ENCODING", 0),
              0u);
    EXPECT_EQ(ErrorOf([] { InlineText::Checked(u"a\x0001"); }).rfind("TEXT_CONTROL", 0), 0u);
}

JsonValue Field(const std::string& id, const std::string& name, const std::string& kind,
                const std::string& column = "") {
    JsonValue f = JsonValue::MakeObject();
    f.Set("id", JsonValue::String(id));
    f.Set("name", JsonValue::String(name));
    f.Set("kind", JsonValue::String(kind));
    if (kind == "column") {
        f.Set("column", JsonValue::String(column));
        f.Set("sample", JsonValue::String(""));
    }
    return f;
}

// A field dragged or picked into the text: an existing field's token, or a new field kept
// pending until the text is applied; bad column names and a full label are refused.
TEST(InlineText, AFieldKeyGivesTheTokenOfAnExistingOrANewPendingField) {
    JsonValue doc = Label(58, 40);
    doc.Set("variables", JsonValue::MakeArray({Field("a1", "Цена", "column", "Цена, руб"),
                                               Field("c1", "Счётчик", "counter")}));
    struct Case {
        std::string key, sample;
        std::optional<std::string> token;
        std::string column;  // of the new pending field; empty when none is made
    };
    const std::string fortyLetters(40, 'x');
    // A plain key is a column name; a leading \x01 marks a key that names an existing field, a new
    // variable or a marking code. For a new column the token's name is tidied (braces and outer
    // spaces removed, 40 letters cut to 37, a default when nothing is left), but the column keeps
    // the exact key so it still matches its source.
    for (const Case& c : {
             Case{"Цена, руб", "", "{Цена}", ""},                     // the column's field
             Case{"\x01var:c1", "", "{Счётчик}", ""},                 // a field by id
             Case{"\x01var:gone", "", std::nullopt, ""},              // an id no longer there
             Case{"\x01var:new:counter", "", "{Счётчик 2}", ""},     // a new variable, unique name
             Case{"\x01var:new:nonsense", "", std::nullopt, ""},
             Case{"{Артикул}", "A-1", "{Артикул}", "{Артикул}"},      // braces leave the name
             Case{"цена, руб", "", "{цена, руб}", "цена, руб"},       // letter case matters
             Case{"  {}  ", "", "{Столбец}", "  {}  "},
             Case{fortyLetters, "", "{" + std::string(37, 'x') + "}", fortyLetters},
         }) {
        // A fresh list for each key, so that no case can find a field made by an earlier one.
        std::vector<JsonValue> pending;
        const InlineText::Token t = InlineText::TokenFor(&doc, pending, c.key, c.sample);
        EXPECT_EQ(t.Text, c.token) << c.key;
        EXPECT_EQ(t.Message, std::nullopt);
        // A new variable also lands in pending although its case lists no column, so for those
        // keys the token tells whether a field was made.
        const bool made = c.key.starts_with("\x01var:new:") ? bool(c.token) : !c.column.empty();
        ASSERT_EQ(pending.size(), made ? 1u : 0u) << c.key;
        if (!c.column.empty()) {
            EXPECT_EQ(ValueRules::S(pending[0], "kind"), "column");
            EXPECT_EQ(ValueRules::S(pending[0], "column"), c.column);
            EXPECT_EQ(ValueRules::S(pending[0], "sample"), c.sample);
            EXPECT_EQ(ValueRules::S(pending[0], "id").size(), 36u);
        }
    }
    // A second drop of the same new column finds the pending field instead of a new one.
    std::vector<JsonValue> pending;
    InlineText::TokenFor(&doc, pending, "Вес", std::string(2000, 'v'));
    EXPECT_EQ(ValueRules::S(pending[0], "sample").size(), 1024u);
    EXPECT_EQ(InlineText::TokenFor(&doc, pending, "Вес", "").Text, "{Вес}");
    EXPECT_EQ(pending.size(), 1u);

    // Marking codes go on a GS1 DataMatrix only.
    const InlineText::Token marking = InlineText::TokenFor(&doc, pending, "\x01honest:04600000000000", "");
    EXPECT_EQ(marking.Text, std::nullopt);
    EXPECT_EQ(marking.Message, "Код маркировки ставится только на штрихкод GS1 DataMatrix");
    // Without a document there is no token, even though the column is already pending.
    EXPECT_EQ(InlineText::TokenFor(nullptr, pending, "Вес", "").Text, std::nullopt);

    // The last name ends in U+0085, a control character that takes two bytes in UTF-8, so checking
    // single bytes below 0x20 would miss it.
    for (const std::string& bad : {std::string(257, 'x'), std::string("a\tb"), std::string("a\xC2\x85")}) {
        try {
            InlineText::TokenFor(&doc, pending, bad, "");
            ADD_FAILURE() << "accepted";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Название столбца слишком длинное для поля этикетки.");
        }
    }
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(InlineText::TokenFor(&doc, pending, std::string(256, 'x'), "").Text.has_value(), true);

    // 64 fields between the label and the editing: a new one is refused, known ones still come.
    pending.clear();
    // The document's two fields and these 62 make exactly 64; the limit counts both lists
    // together.
    for (int i = 0; i < 62; ++i) {
        pending.push_back(Field("p" + std::to_string(i), "F" + std::to_string(i), "column", "c" + std::to_string(i)));
    }
    try {
        InlineText::TokenFor(&doc, pending, "Новый", "");
        ADD_FAILURE() << "accepted";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "На этикетке уже 64 поля. Удалите ненужное поле, чтобы добавить новое.");
    }
    EXPECT_EQ(pending.size(), 62u);
    EXPECT_EQ(InlineText::TokenFor(&doc, pending, "c5", "").Text, "{F5}");
}

}  // namespace
}  // namespace daduz
