/*
 * Tests the text payload that carries copied label objects and the variables their texts use, from
 * encoding through checking to pasting. Encode turns elements into JSON, Read and Decode take it
 * back, and Plan adds the needed variables to the target document and returns the elements with
 * new ids and places, leaving the caller to insert them. The tests build labels with the fixture
 * helpers, vary or damage a payload and compare exact refusal texts, so the order of the checks
 * matters to them. PasteSeries supplies the distance for repeated pastes.
 */
#include "editor/ObjectClipboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/DocumentTestSupport.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/Utf8.h"
#include "core/document/CompleteValues.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "editor/PasteSeries.h"

using namespace daduz;
using daduz::testing::PolicyTest;

namespace {

// A print-date variable; its id is a GUID made from the short tag.
JsonValue Variable(const std::string& name, const std::string& tag,
                   const std::string& format = "dd.MM.yyyy") {
    // Each byte of the tag gives two hex digits and zeros fill up to 32: "date" becomes 64617465
    // and 24 zeros. A tag over 16 bytes is cut, so two with the same first 16 bytes would share an
    // id.
    std::string hex;
    for (unsigned char c : tag) {
        hex += "0123456789abcdef"[c >> 4];
        hex += "0123456789abcdef"[c & 15];
    }
    hex.resize(32, '0');
    JsonValue v = JsonValue::MakeObject();
    v.Set("id", JsonValue::String(Guid::Parse(hex)->Hyphenated()));
    v.Set("name", JsonValue::String(name));
    v.Set("kind", JsonValue::String("printDate"));
    v.Set("format", JsonValue::String(format));
    return v;
}

class ObjectClipboardTest : public PolicyTest {
  protected:
    // A label with one text element per text, and the variables.
    static JsonValue Label(const std::vector<std::string>& texts,
                           const std::vector<JsonValue>& variables = {}) {
        JsonValue document = daduz::testing::MinimalDocument("text");
        JsonValue& elements = *document.Find("elements");
        // The template has to be a copy, because clearing the list destroys the element it came
        // from.
        const JsonValue first = elements[0];
        elements.Items().clear();
        for (const auto& text : texts) {
            JsonValue element = first;
            // Each element needs its own id, since the document check refuses a duplicate.
            element.Set("id", JsonValue::String(Guid::New().Hyphenated()));
            element.Set("text", JsonValue::String(text));
            elements.Push(std::move(element));
        }
        // With no variables the member stays absent instead of being an empty list; the paste into
        // a label without variables depends on that.
        if (!variables.empty()) {
            document.Set("variables", JsonValue::MakeArray(variables));
        }
        // A faulty label throws here, so a refusal seen later comes from the clipboard code and
        // not from the test's own data.
        CompleteValues::Validate(document);
        return document;
    }
    static std::vector<JsonValue> Elements(const JsonValue& document) {
        return document.Find("elements")->Items();
    }
    static std::string Payload(const std::vector<std::string>& texts,
                               const std::vector<JsonValue>& variables = {}) {
        // The source document goes along with the elements, because Encode takes from it the
        // variables that the texts name.
        const JsonValue source = Label(texts, variables);
        return ObjectClipboard::Encode(Elements(source), &source);
    }
    static std::vector<std::string> Names(const JsonValue& document) {
        // Names keep the document's order, so a variable added last is at the back. The document
        // must have a variables member.
        std::vector<std::string> names;
        for (const JsonValue& v : document.Find("variables")->Items()) {
            names.push_back(v.Find("name")->AsString());
        }
        return names;
    }
};

// The message of the InvalidDataError the call raises, or what else it raised.
std::string Refusal(const std::function<void()>& f) {
    // The prefix keeps other PraloError refusals apart from InvalidDataError, whose text comes
    // back bare. An exception of another type passes through and fails the test.
    try {
        f();
    } catch (const InvalidDataError& e) {
        return e.what();
    } catch (const PraloError& e) {
        return std::string("PraloError ") + e.what();
    } catch (const JsonFormatError&) {
        return "JsonFormatError";
    }
    return "ok";
}

TEST_F(ObjectClipboardTest, EncodesWhatDecodesBack) {
    const JsonValue date = Variable("Дата", "date");
    const JsonValue unused = Variable("Срок", "term");
    const JsonValue source = Label({"Годен до {Дата}", "Без полей"}, {date, unused});
    const auto elements = Elements(source);

    const std::string both = ObjectClipboard::Encode(elements, &source);
    const JsonValue root = JsonReader::Parse(both);
    EXPECT_EQ(*root.Find("version"), JsonValue::Integer(2));
    // Only a variable named by a token travels: {Дата} stands in the first text, while Срок is
    // used nowhere.
    EXPECT_EQ(*root.Find("variables"), JsonValue::MakeArray({date}));
    const auto read = ObjectClipboard::Read(both);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], elements[0]);
    EXPECT_EQ(read[1], elements[1]);
    // Decode gives a whole document around the elements, with its own daduz section, where Read
    // gives just the list.
    const JsonValue decoded = ObjectClipboard::Decode(both);
    EXPECT_EQ(*decoded.Find("variables"), JsonValue::MakeArray({date}));
    EXPECT_EQ(*decoded.Find("daduz")->Find("widthMM"), JsonValue::Integer(200));

    // Without tokens: version 2 with no variables; without a document: version 1.
    const std::string plain = ObjectClipboard::Encode({elements[1]}, &source);
    EXPECT_EQ(*JsonReader::Parse(plain).Find("variables"), JsonValue::MakeArray());
    const std::string bare = ObjectClipboard::Encode({elements[1]}, nullptr);
    // The payload carries the plus sign as a JSON escape, so the raw literal spells that escape
    // out byte for byte.
    const std::string head =
        R"({"format":"application/x-labelpexton-elements\u002Bjson","version":1,"elements":[{)";
    EXPECT_EQ(bare.substr(0, head.size()), head);
    EXPECT_EQ(JsonReader::Parse(bare).Size(), 3u);
    EXPECT_EQ(bare, JsonWriter::Compact(JsonReader::Parse(bare)));  // compact, no BOM
}

TEST_F(ObjectClipboardTest, EncodeRefusesWhatCouldNotBePasted) {
    const JsonValue source = Label({"a"});
    auto elements = Elements(source);
    EXPECT_EQ(Refusal([&] { ObjectClipboard::Encode({}, &source); }), "Нет выбранных объектов.");
    // As many objects as a paste takes, and one more.
    std::vector<JsonValue> most(ObjectClipboard::kMaxElements, elements[0]);
    // Copies of one element share its id, so each gets a new one; otherwise the duplicates and not
    // the count could decide the result.
    for (JsonValue& e : most)
        e.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    EXPECT_EQ(ObjectClipboard::Read(ObjectClipboard::Encode(most, &source)).size(), ObjectClipboard::kMaxElements);
    std::vector<JsonValue> more = most;
    more.push_back(elements[0]);
    more.back().Set("id", JsonValue::String(Guid::New().Hyphenated()));
    EXPECT_EQ(Refusal([&] { ObjectClipboard::Encode(more, &source); }),
              "За один раз можно скопировать не больше 256 объектов.");
    // The text alone is as long as the whole limit, so the JSON around it takes the payload over.
    elements[0].Set("text", JsonValue::String(std::string(ObjectClipboard::kMaxBytes, 'x')));
    EXPECT_EQ(Refusal([&] { ObjectClipboard::Encode(elements, &source); }), "Слишком много данных");
    elements[0].Set("kind", JsonValue::String("hologram"));
    // The text has to be short again, or the size limit could refuse the element before its kind
    // is looked at.
    elements[0].Set("text", JsonValue::String("a"));
    EXPECT_EQ(Refusal([&] { ObjectClipboard::Encode(elements, nullptr); }),
              "PraloError UNSUPPORTED_KIND: hologram");
}

TEST_F(ObjectClipboardTest, DecodeRefusesForeignAndDamagedPayloads) {
    const std::string good = Payload({"a {Дата}"}, {Variable("Дата", "date")});
    const JsonValue root = JsonReader::Parse(good);
    // Each change works on a fresh copy of the root, so the cases do not affect one another.
    auto edit = [&](const std::function<void(JsonValue&)>& change) {
        JsonValue copy = root;
        change(copy);
        return JsonWriter::Compact(copy);
    };
    const std::string element = JsonWriter::Compact((*root.Find("elements"))[0]);
    // All n entries are the same element with the same id. With 256 the count passes and the
    // duplicate id is refused; with 257 the count is refused first.
    auto elementsTimes = [&](size_t n) {
        std::string list = "[";
        for (size_t i = 0; i < n; ++i) {
            list += (i ? "," : "") + element;
        }
        return list + "]";
    };
    std::string manyVariables = "[";
    // These 65 variables have distinct names and ids, and the text uses none of them. The expected
    // refusal names the array, so their number is judged before their use.
    for (int i = 0; i < 65; ++i) {
        manyVariables += (i ? "," : "") + JsonWriter::Compact(Variable("v" + std::to_string(i),
                                                                       "id" + std::to_string(i)));
    }
    manyVariables += "]";
    // Spaces after the closing brace are valid JSON white space, so the payload grows to exactly
    // the limit with its content unchanged, and one more space is over it.
    const std::string padded = good + std::string(ObjectClipboard::kMaxBytes - good.size(), ' ');

    // The expected text shows which check stops the payload, so moving a check can change a result
    // even when the payload is still refused. In the depth cases, 3 + 29 levels get through the
    // parser and reach the unknown-field check, while 3 + 30 fail in the parser.
    struct Case {
        const char* name;
        std::string payload;
        const char* refusal;
    } cases[] = {
        {"good", good, "ok"},
        {"exactly 4 MiB", padded, "ok"},
        {"over 4 MiB", padded + " ", "Слишком много данных"},
        {"not JSON", good.substr(0, good.size() - 1), "JsonFormatError"},
        // The element is at depth 3: 29 more levels reach the limit of 32.
        {"32 levels deep", edit([](JsonValue& r) {
             (*r.Find("elements"))[0].Set(
                 "extra", JsonReader::Parse(std::string(29, '[') + std::string(29, ']')));
         }),
         "PraloError UNKNOWN_FIELD: element.extra"},
        {"33 levels deep", edit([](JsonValue& r) {
             (*r.Find("elements"))[0].Set(
                 "extra", JsonReader::Parse(std::string(30, '[') + std::string(30, ']')));
         }),
         "JsonFormatError"},
        {"repeated element key",
         good.substr(0, good.find("\"xMM\"")) + "\"xMM\":1," + good.substr(good.find("\"xMM\"")),
         "Повторное поле в буфере объектов."},
        {"repeated root key", good.substr(0, good.size() - 1) + R"(,"version":2})",
         "Повторное поле в буфере объектов."},
        {"array root", "[" + good + "]", "Неподдерживаемый буфер объектов."},
        {"text root", R"("x")", "Неподдерживаемый буфер объектов."},
        {"other format", edit([](JsonValue& r) {
             // Version and keys stay correct here, so the format string alone causes the refusal.
             r.Set("format", JsonValue::String("application/x-labelpexton-sheet-cells+json"));
         }),
         "В буфере нет поддерживаемых объектов Daduz Dorvane."},
        {"version 2 with three keys", edit([](JsonValue& r) { r.Remove("variables"); }),
         "В буфере нет поддерживаемых объектов Daduz Dorvane."},
        {"version 1 with four keys",
         edit([](JsonValue& r) { r.Set("version", JsonValue::Integer(1)); }),
         "В буфере нет поддерживаемых объектов Daduz Dorvane."},
        {"version 3", edit([](JsonValue& r) { r.Set("version", JsonValue::Integer(3)); }),
         "В буфере нет поддерживаемых объектов Daduz Dorvane."},
        {"version as text", edit([](JsonValue& r) { r.Set("version", JsonValue::String("2")); }),
         "В буфере нет поддерживаемых объектов Daduz Dorvane."},
        {"variables not a list",
         edit([](JsonValue& r) { r.Set("variables", JsonValue::MakeObject()); }),
         "В буфере нет поддерживаемых объектов Daduz Dorvane."},
        {"no elements", edit([](JsonValue& r) { r.Set("elements", JsonValue::MakeArray()); }),
         "В буфере нет поддерживаемых объектов Daduz Dorvane."},
        {"256 elements",
         edit([&](JsonValue& r) { r.Set("elements", JsonReader::Parse(elementsTimes(256))); }),
         "PraloError INVALID_DOCUMENT: duplicate id"},  // the document check runs
        {"257 elements",
         edit([&](JsonValue& r) { r.Set("elements", JsonReader::Parse(elementsTimes(257))); }),
         "В буфере нет поддерживаемых объектов Daduz Dorvane."},
        {"unused variable",
         edit([](JsonValue& r) { r.Find("variables")->Push(Variable("Срок", "term")); }),
         "В буфере есть поле без объекта."},
        {"variable without a name", edit([](JsonValue& r) {
             // No token can refer to a variable without a name, so it is refused as unused and not
             // for the missing member.
             r.Find("variables")->Push(JsonReader::Parse(R"({"id":"x","kind":"printDate"})"));
         }),
         "В буфере есть поле без объекта."},
        {"more variables than a label holds",
         edit([&](JsonValue& r) { r.Set("variables", JsonReader::Parse(manyVariables)); }),
         "PraloError INVALID_DOCUMENT: variables.array"},
        {"element the label rules refuse", edit([](JsonValue& r) {
             (*r.Find("elements"))[0].Set("widthMM", JsonValue::Integer(-1));
         }),
         "PraloError INVALID_DOCUMENT: widthMM"},
    };
    for (const auto& c : cases) {
        // All cases fail at the same statement, so the trace is what tells them apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Refusal([&] { ObjectClipboard::Decode(c.payload); }), c.refusal);
    }
}

TEST_F(ObjectClipboardTest, PasteKeepsAnEqualVariableAndRenamesAClash) {
    const std::string payload = Payload({"До {Дата}"}, {Variable("Дата", "date")});

    // The same variable under another id: nothing added, the token stays.
    JsonValue same = Label({"x"}, {Variable("Дата", "other-id")});
    // Name, kind and format agree, so the differing ids do not make a clash.
    const auto kept = ObjectClipboard::Plan(payload, same, 2);
    EXPECT_EQ(Names(same), std::vector<std::string>{"Дата"});
    EXPECT_EQ(kept[0].Find("text")->AsString(), "До {Дата}");

    // A different variable of that name: the pasted one becomes "Дата (2)".
    JsonValue clash = Label({"x"}, {Variable("Дата", "other-id", "yyyy-MM-dd")});
    // The formats differ, dd.MM.yyyy against yyyy-MM-dd, so sharing the name would change what the
    // pasted text prints. The pasted variable gets another name and its token follows.
    const auto renamed = ObjectClipboard::Plan(payload, clash, 2);
    EXPECT_EQ(Names(clash), (std::vector<std::string>{"Дата", "Дата (2)"}));
    EXPECT_EQ(renamed[0].Find("text")->AsString(), "До {Дата (2)}");
    const JsonValue& added = (*clash.Find("variables"))[1];
    EXPECT_NE(added.Find("id")->AsString(), "date");
    EXPECT_TRUE(Guid::ParseHyphenated(added.Find("id")->AsString()).has_value());
    EXPECT_EQ(added.Find("format")->AsString(), "dd.MM.yyyy");
    // Plan has already put the variable into the label but not the element. After this step the
    // check shows that both fit together in one document.
    clash.Find("elements")->Push(renamed[0]);
    EXPECT_NO_THROW(CompleteValues::Validate(clash));

    // A token the document already uses, even without a variable, counts as taken; so do
    // tokens of the pasted texts once the name has to change.
    JsonValue dangling = Label({"{Дата}"});
    // A new variable called Дата would give a value to the label's own {Дата}, which had none, so
    // that name is passed over.
    ObjectClipboard::Plan(payload, dangling, 2);
    EXPECT_EQ(Names(dangling), std::vector<std::string>{"Дата (2)"});
    const std::string literal = Payload({"{Дата} {Дата (2)}"}, {Variable("Дата", "date")});
    JsonValue both = Label({"x"}, {Variable("Дата", "other-id", "yyyy-MM-dd")});
    // The label holds Дата and the pasted text names Дата (2), so the first free name is Дата (3).
    // Taking (2) would bind the second token, which had no variable in its source.
    const auto pasted = ObjectClipboard::Plan(literal, both, 2);
    EXPECT_EQ(Names(both), (std::vector<std::string>{"Дата", "Дата (3)"}));
    EXPECT_EQ(pasted[0].Find("text")->AsString(), "{Дата (3)} {Дата (2)}");

    // Into a label without variables: the array is made.
    JsonValue empty = Label({"x"});
    // If the array were already there, the paste below would not test its creation.
    ASSERT_EQ(empty.Find("variables"), nullptr);
    ObjectClipboard::Plan(payload, empty, 2);
    EXPECT_EQ(Names(empty), std::vector<std::string>{"Дата"});
}

TEST_F(ObjectClipboardTest, RenamedVariablesStayWithinFortyUnits) {
    // The suffix " (2)" takes 4 of the 40 UTF-16 units, so at most 36 remain for the stem. In the
    // second case a cut at 36 would split the emoji, which fills units 36 and 37, so the stem ends
    // at 35. In the third, unit 36 is a space and is dropped, which again leaves 35 and a name of
    // 39 units.
    struct Case {
        const char* name;
        std::string variable;
        std::vector<std::string> taken;  // beside the variable itself
        std::string expected;
    } cases[] = {
        {"40 characters, 2 and 3 taken",
         std::string(40, 'a'),
         {std::string(36, 'a') + " (2)", std::string(36, 'a') + " (3)"},
         std::string(36, 'a') + " (4)"},
        {"a surrogate pair at the cut",
         std::string(35, 'a') + "😀" + "bbb",
         {},
         std::string(35, 'a') + " (2)"},
        {"white space before the cut",
         std::string(35, 'a') + " bbbb",
         {},
         std::string(35, 'a') + " (2)"},
        {"short name", "Цена", {"Цена (2)"}, "Цена (3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string payload = Payload({"{" + c.variable + "}"}, {Variable(c.variable, "v")});
        // The label holds the same name with another format, which forces the rename.
        std::vector<JsonValue> variables{Variable(c.variable, "w", "yyyy-MM-dd")};
        for (size_t i = 0; i < c.taken.size(); ++i) {
            variables.push_back(Variable(c.taken[i], "t" + std::to_string(i)));
        }
        JsonValue document = Label({"x"}, variables);
        const auto pasted = ObjectClipboard::Plan(payload, document, 2);
        // The new variable is appended, so the last name is the one Plan chose.
        const std::string name = Names(document).back();
        EXPECT_EQ(name, c.expected);
        EXPECT_TRUE(Utf8::IsValid(name));
        // The limit counts UTF-16 units, where the emoji is 2, and not UTF-8 bytes, where it is 4.
        EXPECT_LE(Utf8::ToUtf16(name).size(), 40u);
        EXPECT_EQ(pasted[0].Find("text")->AsString(), "{" + c.expected + "}");
        document.Find("elements")->Push(pasted[0]);
        EXPECT_NO_THROW(CompleteValues::Validate(document));
    }
}

TEST_F(ObjectClipboardTest, ManyTakenNamesDoNotStallThePaste) {
    // A pasted text may name thousands of variants; each candidate is one look-up.
    std::string text = "{x}";
    // The tokens take the numbers from 2 to 100000, so the search has to go on to 100001. The text
    // is a little over 1 MB, still below the payload limit; scanning it again for each candidate
    // would cost about 100000 passes.
    for (int k = 2; k <= 100000; ++k) {
        text += "{x (" + std::to_string(k) + ")}";
    }
    const std::string payload = Payload({text}, {Variable("x", "v")});
    JsonValue document = Label({"y"}, {Variable("x", "w", "yyyy-MM-dd")});
    ObjectClipboard::Plan(payload, document, 2);
    EXPECT_EQ(Names(document).back(), "x (100001)");
}

TEST_F(ObjectClipboardTest, PastedElementsGetNewIdsGroupsAndPlaces) {
    JsonValue source = Label({"a", "b", "c", "d"});
    // This is a reference, so the groups and the place set below go into the source document
    // itself.
    auto& elements = source.Find("elements")->Items();
    const std::string g1 = Guid::New().Hyphenated();
    const std::string g2 = Guid::New().Hyphenated();
    elements[0].Set("groupID", JsonValue::String(g1));
    elements[1].Set("groupID", JsonValue::String(g1));
    elements[2].Set("groupID", JsonValue::String(g2));
    elements[0].Set("xMM", JsonValue::NumberText("1.5"));
    const std::string payload = ObjectClipboard::Encode(elements, &source);

    JsonValue target = Label({"z"});
    const auto pasted = ObjectClipboard::Plan(payload, target, 2);
    ASSERT_EQ(pasted.size(), 4u);
    // Elements of one group stay together under a new group id; keeping g1 would join the copies
    // to the originals. Separate groups stay separate, and an element without a group keeps null.
    const std::string group = pasted[0].Find("groupID")->AsString();
    EXPECT_EQ(pasted[1].Find("groupID")->AsString(), group);
    EXPECT_NE(group, g1);
    EXPECT_NE(pasted[2].Find("groupID")->AsString(), group);
    EXPECT_NE(pasted[2].Find("groupID")->AsString(), g2);
    EXPECT_TRUE(pasted[3].Find("groupID")->IsNull());
    for (size_t i = 0; i < pasted.size(); ++i) {
        EXPECT_NE(pasted[i].Find("id")->AsString(), elements[i].Find("id")->AsString());
        EXPECT_EQ(pasted[i].Find("text")->AsString(), elements[i].Find("text")->AsString());
    }
    // The distance is added to both coordinates: x goes from 1.5 to 3.5 and y from 0 to 2.
    EXPECT_EQ(pasted[0].Find("xMM")->ToDouble(), 3.5);
    EXPECT_EQ(pasted[0].Find("yMM")->ToDouble(), 2);

    // Three pastes of one payload in a row land 2, 4 and 6 mm away; a copy starts again.
    PasteSeries series;
    std::vector<double> xs;
    // The returned elements are never put into the target, so the growing distance comes from the
    // series alone: 1.5 + 2, 1.5 + 4 and 1.5 + 6.
    for (int i = 0; i < 3; ++i) {
        xs.push_back(*ObjectClipboard::Plan(payload, target, series.Next(payload))[0]
                          .Find("xMM")
                          ->ToDouble());
    }
    EXPECT_EQ(xs, (std::vector<double>{3.5, 5.5, 7.5}));
    // A different payload begins at 2 without a restart.
    EXPECT_EQ(series.Next(ObjectClipboard::Encode({elements[3]}, nullptr)), 2);
    series.Restart();
    EXPECT_EQ(series.Next(payload), 2);
}

TEST_F(ObjectClipboardTest, ARefusedPasteLeavesTheDocumentAlone) {
    JsonValue root = JsonReader::Parse(Payload({"{Дата}"}, {Variable("Дата", "date")}));
    // The unused Срок makes the payload invalid, while Дата by itself would be renamed and added.
    // If Plan added variables before it had checked them all, Дата (2) would stay behind and the
    // last comparison would fail.
    root.Find("variables")->Push(Variable("Срок", "term"));
    const std::string bad = JsonWriter::Compact(root);
    JsonValue document = Label({"x"}, {Variable("Дата", "w", "yyyy-MM-dd")});
    const JsonValue before = document;
    EXPECT_EQ(Refusal([&] { ObjectClipboard::Plan(bad, document, 2); }),
              "В буфере есть поле без объекта.");
    EXPECT_EQ(document, before);
}

TEST_F(ObjectClipboardTest, UsesLooksOnlyAtTheValueSlot) {
    JsonValue document = Label({"{A}"});
    auto elements = Elements(document);
    EXPECT_TRUE(ObjectClipboard::Uses(elements, "A"));
    // Variable names are matched with regard to case.
    EXPECT_FALSE(ObjectClipboard::Uses(elements, "a"));
    // The element's name is not its value slot, so a token there does not count as a use.
    elements[0].Set("name", JsonValue::String("{B}"));
    EXPECT_FALSE(ObjectClipboard::Uses(elements, "B"));
    // The kind picks the slot: text for a text element, barcodeValue for a qr one. The text member
    // still holds {A}, but it no longer counts.
    elements[0].Set("kind", JsonValue::String("qr"));
    elements[0].Set("barcodeValue", JsonValue::String("x{B}y"));
    EXPECT_TRUE(ObjectClipboard::Uses(elements, "B"));
    EXPECT_FALSE(ObjectClipboard::Uses(elements, "A"));
    // A rectangle has no value slot, so the barcodeValue left over from the qr kind is ignored.
    elements[0].Set("kind", JsonValue::String("rectangle"));
    EXPECT_FALSE(ObjectClipboard::Uses(elements, "B"));
}

}  // namespace
