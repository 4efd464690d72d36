/*
 * Checks how a document made with features unknown to this program is reduced to what it can
 * handle. Strip changes the document in place, removes unknown members, element kinds and variable
 * kinds that the document itself declares in "featureNames", and returns a note for the user about
 * what went. Whatever it leaves is judged by validation afterwards, so most cases check the notes,
 * the remaining document and the validation result together. Large inputs matter as well, because
 * stripping runs first. The last cases cover which element members can be edited and how flags are
 * read.
 */
#include "core/document/DocumentCompat.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/DocumentTestSupport.h"
#include "core/document/AuthoringData.h"
#include "core/document/AuthoringValues.h"
#include "core/json/JsonReader.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

using Notes = std::vector<std::string>;

JsonValue V(std::string_view json) {
    return JsonReader::Parse(json);
}

class DocumentCompatTest : public PolicyTest {
  protected:
    // The minimal valid document with declarations and extra content merged in.
    JsonValue Declaring(std::string_view features) {
        JsonValue document = MinimalDocument();
        // The declarations map a feature's name to the text shown to the user when it is removed.
        document.Set("featureNames", V(features));
        return document;
    }
    void AddElement(JsonValue& document, const char* kind, const char* name, const char* id) {
        // The new element is a copy of the first, so it carries whatever a case has set on that
        // element before this call.
        JsonValue e = FirstElement(document);
        e.Set("id", JsonValue::String(id));
        e.Set("kind", JsonValue::String(kind));
        // A null name removes the member altogether, which gives another note than an empty name
        // does.
        if (name) {
            e.Set("name", JsonValue::String(name));
        } else {
            e.Remove("name");
        }
        document.Find("elements")->Push(std::move(e));
    }
};

TEST_F(DocumentCompatTest, DeclaredUnknownMembersGoWithTheirNames) {
    JsonValue document = Declaring(
        R"({"weather":"погода на этикетке","daduz.glow":"x","glow":"","sparkle":"свечение",)"
        R"("preferredPrinter":"Принтер этикетки","fontName":"шрифт"})");
    document.Set("weather", JsonValue::String("sunny"));
    document.Set("preferredPrinter", JsonValue::String("Zebra"));
    document.Find("daduz")->Set("glow", JsonValue::Bool(true));
    FirstElement(document).Set("sparkle", JsonValue::Integer(3));
    FirstElement(document).Set("undeclared", JsonValue::Integer(3));
    // Notes follow the document's order: its own members, those of "daduz", then those of
    // elements. The member inside "daduz" is matched by its bare name "glow", not "daduz.glow",
    // and its empty text is replaced by the key.
    EXPECT_EQ(DocumentCompat::Strip(document), (Notes{"погода на этикетке", "glow", "свечение"}));
    EXPECT_FALSE(document.Contains("weather"));
    EXPECT_FALSE(document.Find("daduz")->Contains("glow"));
    EXPECT_FALSE(FirstElement(document).Contains("sparkle"));
    // Known members stay even when declared; undeclared unknowns stay for validation.
    EXPECT_TRUE(document.Contains("preferredPrinter"));
    EXPECT_TRUE(FirstElement(document).Contains("fontName"));
    EXPECT_EQ(Validation(document), "UNKNOWN_FIELD: element.undeclared");
    FirstElement(document).Remove("undeclared");
    EXPECT_EQ(Validation(document), "ok");
}

TEST_F(DocumentCompatTest, UndeclaredMemberStaysAndIsRefused) {
    JsonValue document = Declaring(R"({"other":"x"})");
    document.Set("weather", JsonValue::String("sunny"));
    EXPECT_EQ(DocumentCompat::Strip(document), Notes{});
    EXPECT_EQ(Validation(document), "UNKNOWN_FIELD: document.weather");
}

TEST_F(DocumentCompatTest, LongDisplayTextFallsBackToTheKey) {
    // A text of 121 characters is too long to show, so the note falls back to the member's name.
    JsonValue document = Declaring("{\"weather\":\"" + std::string(121, 'x') + "\",\"wind\":7}");
    document.Set("weather", JsonValue::Integer(1));
    document.Set("wind", JsonValue::Integer(1));  // declared by a number: not declared
    EXPECT_EQ(DocumentCompat::Strip(document), Notes{"weather"});
    EXPECT_TRUE(document.Contains("wind"));
}

TEST_F(DocumentCompatTest, DeclaredUnknownKindsAreRemovedOncePerNote) {
    JsonValue document = Declaring(R"({"hologram":"голограмма","qr":"QR"})");
    AddElement(document, "hologram", "Защита", "11111111-1111-4111-8111-111111111111");
    AddElement(document, "hologram", "Защита", "22222222-2222-4222-8222-222222222222");
    AddElement(document, "hologram", "", "33333333-3333-4333-8333-333333333333");
    AddElement(document, "hologram", nullptr, "44444444-4444-4444-8444-444444444444");
    AddElement(document, "qr", "Код", "55555555-5555-4555-8555-555555555555");
    AddElement(document, "sparkle", "Блеск", "66666666-6666-4666-8666-666666666666");
    document.Find("elements")->Push(JsonValue::Integer(5));
    // Four elements go but three notes come back, since the two with the same name share one. An
    // empty name still shows its quotes, and a missing name leaves them out.
    EXPECT_EQ(DocumentCompat::Strip(document),
              (Notes{"голограмма («Защита»)", "голограмма («»)", "голограмма"}));
    const auto& elements = document.Find("elements")->Items();
    // What stays is the original element, the known kind "qr" although it is declared, the
    // undeclared "sparkle" and the bare number.
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[1].Find("kind")->AsString(), "qr");
    EXPECT_EQ(elements[2].Find("kind")->AsString(), "sparkle");
    EXPECT_EQ(Validation(document), "UNSUPPORTED_KIND: sparkle");
}

TEST_F(DocumentCompatTest, DeclaredUnknownVariableKindsLeaveTheirSamples) {
    JsonValue document = Declaring(R"({"weight":"вес нетто","colour":"цвет"})");
    FirstElement(document).Set("text", JsonValue::String("Вес: {Вес} / {Вес} {Цвет}"));
    AddElement(document, "code128", "Код", "11111111-1111-4111-8111-111111111111");
    (*document.Find("elements"))[1].Set("barcodeValue", JsonValue::String("{Вес}"));
    AddElement(document, "rectangle", "Рамка", "22222222-2222-4222-8222-222222222222");
    (*document.Find("elements"))[2].Set("text", JsonValue::String("{Вес}"));
    // The second variable has no sample, so its token will be replaced by the plain name.
    document.Set("variables", V(R"([
        {"id":"a","name":"Вес","kind":"weight","sample":"0,5 кг"},
        {"id":"b","name":"Цвет","kind":"colour"},
        {"id":"c","name":"Дата","kind":"printDate","format":"dd.MM.yy"},
        {"id":"d","name":"Лот","kind":"lot"},
        7])"));
    EXPECT_EQ(DocumentCompat::Strip(document),
              (Notes{"переменная «Вес» (вес нетто)", "переменная «Цвет» (цвет)"}));
    const auto& elements = document.Find("elements")->Items();
    // Every occurrence of a token is replaced, not just the first, so no text points to a variable
    // that is gone.
    EXPECT_EQ(elements[0].Find("text")->AsString(), "Вес: 0,5 кг / 0,5 кг Цвет");
    EXPECT_EQ(elements[1].Find("barcodeValue")->AsString(), "0,5 кг");
    EXPECT_EQ(elements[2].Find("text")->AsString(), "{Вес}");  // shapes hold no tokens
    EXPECT_EQ(document.Find("variables")->Size(), 3u);         // known, undeclared, and the number

    // When the only variable goes, so does the member; an empty list goes too.
    JsonValue single = Declaring(R"({"weight":"вес нетто"})");
    single.Set("variables", V(R"([{"id":"a","name":"Вес","kind":"weight"}])"));
    EXPECT_EQ(DocumentCompat::Strip(single), Notes{"переменная «Вес» (вес нетто)"});
    EXPECT_FALSE(single.Contains("variables"));
    JsonValue empty = MinimalDocument();
    empty.Set("variables", JsonValue::MakeArray());
    EXPECT_EQ(DocumentCompat::Strip(empty), Notes{});
    EXPECT_FALSE(empty.Contains("variables"));
}

TEST_F(DocumentCompatTest, BadShapesAreLeftForValidation) {
    JsonValue document = Declaring(R"({"weather":"погода","weight":"вес"})");
    document.Set("weather", JsonValue::Integer(1));
    document.Set("elements", JsonValue::String("none"));
    document.Set("variables", V(R"([{"id":"a","name":"Вес","kind":"weight"}])"));
    // The unknown member has already been removed when the bad "elements" is met. The variables
    // stay, since their tokens could not be replaced in the elements.
    EXPECT_EQ(DocumentCompat::Strip(document), Notes{"погода"});
    EXPECT_TRUE(document.Contains("variables"));  // elements were not an array: stop there
    JsonValue notObject = JsonValue::MakeArray();
    // A root that is not an object gives no notes and raises nothing.
    EXPECT_EQ(DocumentCompat::Strip(notObject), Notes{});
}

std::string Guid(int i) {
    // 36 characters and the closing zero. The number fills the last group, so Guid(7) ends in
    // 000000000007, and different numbers give different ids.
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", i);
    return text;
}

TEST_F(DocumentCompatTest, ManyRemovalsStayLinear) {
    // Stripping runs before validation counts members: a file may hold a great many
    // declared unknowns, each with its own note.
    constexpr int kCount = 100'000;
    // Together with the element already in the document this makes exactly the permitted number,
    // the largest list that is still stripped.
    constexpr int kElements = static_cast<int>(DocumentValues::kMaxElements) - 1;
    JsonValue document = Declaring(R"({"hologram":"голограмма"})");
    JsonValue features = *document.Find("featureNames");
    JsonValue::Object extra;
    for (int i = 0; i < kCount; ++i) {
        if (i < kElements) {
            JsonValue e = JsonValue::MakeObject();
            e.Set("kind", JsonValue::String("hologram"));
            e.Set("name", JsonValue::String(std::to_string(i)));
            document.Find("elements")->Push(std::move(e));
        }
        const std::string key = "x" + std::to_string(i);
        // The pair is appended to the member list directly. Its empty text makes the key itself
        // the note, so each of these notes is distinct.
        features.Members().emplace_back(std::make_shared<const std::string>(key),
                                        JsonValue::String(""));
        extra.emplace_back(std::make_shared<const std::string>(key), JsonValue::Integer(i));
    }
    // The removed members stand before "featureNames", which moves as they go.
    document.Set("featureNames", std::move(features));
    JsonValue::Object& root = document.Members();
    // One insertion for the whole range: inserting the members one by one at the front would move
    // the rest every time and make the test itself quadratic.
    root.insert(root.begin(), extra.begin(), extra.end());
    const Notes notes = DocumentCompat::Strip(document);
    // No two notes are alike here, so none are merged and the count equals everything removed.
    EXPECT_EQ(notes.size(), size_t{kCount + kElements});
    EXPECT_EQ(notes.front(), "x0");
    EXPECT_EQ(notes.back(), "голограмма («" + std::to_string(kElements - 1) + "»)");
    EXPECT_EQ(document.Find("elements")->Size(), 1u);
    // The document's own first member is in front again, so none of the inserted ones is left.
    EXPECT_EQ(*document.Members().front().first, "format");
    // What is left is the document itself, with declarations past their own limit.
    EXPECT_EQ(Validation(document), "INVALID_DOCUMENT: featureNames");
}

TEST_F(DocumentCompatTest, ElementsPastTheLimitAreLeftForValidation) {
    // Validation's count comes first: nothing is stripped from a list it refuses anyway.
    JsonValue document = Declaring(R"({"hologram":"голограмма","weight":"вес"})");
    FirstElement(document).Set("text", JsonValue::String("{v}"));
    // The element from the minimal document comes on top of these, which puts the list one over
    // the limit.
    for (size_t i = 0; i < DocumentValues::kMaxElements; ++i) {
        AddElement(document, "hologram", "h", "11111111-1111-4111-8111-111111111111");
    }
    document.Set("variables", V(R"([{"id":"a","kind":"weight","name":"v"}])"));
    EXPECT_EQ(DocumentCompat::Strip(document), Notes{});
    EXPECT_EQ(document.Find("elements")->Size(), DocumentValues::kMaxElements + 1);
    // The variable is left alone too: its token is still in the text.
    EXPECT_EQ(FirstElement(document).Find("text")->AsString(), "{v}");
    EXPECT_EQ(Validation(document), "OBJECT_LIMIT: ");
}

TEST_F(DocumentCompatTest, VariablesAreStrippedHoweverManyAreDeclared) {
    struct Case {
        int known;    // valid variables of a known kind that stay
        int unknown;  // declared variables of an unknown kind
        size_t notes;
        std::string text;
        std::string validation;
    } cases[] = {
        {0, 65, 65, "0,5 кг 0,5 кг", "ok"},
        {64, 1000, 1000, "0,5 кг 0,5 кг", "ok"},
        // Past the limit whatever goes: the list is left for validation to refuse.
        {65, 1, 0, "{v0} {v64}", "INVALID_DOCUMENT: variables.array"},
    };
    for (const Case& c : cases) {
        JsonValue document = Declaring(R"({"weight":"вес"})");
        // Both tokens name unknown variables when at least 65 of them exist; in the last case only
        // {v0} has one.
        FirstElement(document).Set("text", JsonValue::String("{v0} {v64}"));
        JsonValue list = JsonValue::MakeArray();
        for (int i = 0; i < c.known; ++i) {
            // Variables that stay must pass validation, so each gets its own id and a "d" name
            // that cannot clash with the "v" names. The unknown ones may share an id, as they are
            // gone by then.
            list.Push(V(R"({"id":")" + Guid(i) + R"(","name":"d)" + std::to_string(i) +
                        R"(","kind":"printDate","format":"dd.MM.yy"})"));
        }
        for (int i = 0; i < c.unknown; ++i) {
            list.Push(V(R"({"id":"a","kind":"weight","sample":"0,5 кг","name":"v)" +
                        std::to_string(i) + R"("})"));
        }
        document.Set("variables", std::move(list));
        // What counts is the number left over, not the number declared: 64 known variables may
        // remain after 1000 are removed, but 65 would still be too many, so nothing is touched.
        EXPECT_EQ(DocumentCompat::Strip(document).size(), c.notes) << c.known << "+" << c.unknown;
        EXPECT_EQ(FirstElement(document).Find("text")->AsString(), c.text);
        EXPECT_EQ(Validation(document), c.validation) << c.known << "+" << c.unknown;
    }
}

TEST_F(DocumentCompatTest, ReplacementsPastTheirBoundsLeaveTheVariables) {
    // Each sample doubles the text: thirty of them would make 3 GB of it. And very many
    // removals over many elements that might hold tokens would take minutes. Both are
    // left whole, and validation refuses the unknown kinds.
    JsonValue growing = Declaring(R"({"weight":"вес"})");
    FirstElement(growing).Set("text", JsonValue::String("{v0}"));
    JsonValue list = JsonValue::MakeArray();
    for (int i = 0; i < 30; ++i) {
        // Each sample names the next variable twice: {v0} becomes {v1}{v1}, then four {v2}, and so
        // on, doubling with every removal.
        const std::string next = "{v" + std::to_string(i + 1) + "}";
        list.Push(V(R"({"id":"a","kind":"weight","sample":")" + next + next + R"(","name":"v)" +
                    std::to_string(i) + R"("})"));
    }
    growing.Set("variables", std::move(list));
    // No notes and an untouched text show that the replacement is given up as a whole, not left
    // half done.
    EXPECT_EQ(DocumentCompat::Strip(growing), Notes{});
    EXPECT_EQ(FirstElement(growing).Find("text")->AsString(), "{v0}");
    EXPECT_EQ(Validation(growing), "INVALID_DOCUMENT: variables.kind");

    JsonValue many = Declaring(R"({"weight":"вес"})");
    // A lone brace is no token, but it means the text cannot be ruled out at a glance. The copies
    // made below carry it as well.
    FirstElement(many).Set("text", JsonValue::String("{"));
    for (int i = 1; i < 10'000; ++i) {
        AddElement(many, "text", "t", Guid(i).c_str());
    }
    JsonValue variables = JsonValue::MakeArray();
    const JsonValue variable = V(R"({"id":"a","kind":"weight","name":"v"})");
    for (int i = 0; i < 100'000; ++i) {
        variables.Push(variable);
    }
    many.Set("variables", std::move(variables));
    // 100'000 variables over 10'000 elements would need a billion passes over a text, so the
    // variables are left in place.
    EXPECT_EQ(DocumentCompat::Strip(many), Notes{});
    EXPECT_EQ(many.Find("variables")->Size(), 100'000u);
    // Validation refuses the length of the list before it looks at the kinds, hence "array" here
    // and "kind" above.
    EXPECT_EQ(Validation(many), "INVALID_DOCUMENT: variables.array");
}

TEST(AuthoringValues, EditableMembersPerKind) {
    EXPECT_EQ(AuthoringValues::Fields("daduzFill"),
              (std::vector<std::string_view>{"fill", "fillEnabled"}));
    // A kind the program does not know has no editable members; asking for it is not an error.
    EXPECT_TRUE(AuthoringValues::Fields("hologram").empty());
    EXPECT_EQ(AuthoringValues::Fields("text").size(), 14u);
    EXPECT_EQ(AuthoringValues::Fields("rectangle").back(), "cornerBottomRightMM");
    EXPECT_EQ(AuthoringValues::Fields("line").front(), "stroke");
    for (auto kind : DocumentValues::BarcodeKinds) {
        EXPECT_EQ(AuthoringValues::Fields(kind).front(), "barcodeValue") << kind;
        EXPECT_EQ(AuthoringValues::Fields(kind).size(), 16u) << kind;
    }
}

TEST(AuthoringValues, FlagsAndEditability) {
    struct Case {
        const char* element;
        const char* key;
        bool fallback;
        bool expected;
    } cases[] = {
        {R"({"fill":{"r":1,"g":1,"b":1,"a":0}})", "fillEnabled", true, false},
        {R"({"fill":{"r":1,"g":1,"b":1,"a":0.5}})", "fillEnabled", false, true},
        {R"({"fill":{"r":1,"g":1,"b":1,"a":0.0001}})", "fillEnabled", true, false},
        {R"({})", "fillEnabled", true, false},
        {R"({"fill":null,"fillEnabled":null})", "fillEnabled", true, false},
        {R"({"fill":{"a":0},"fillEnabled":true})", "fillEnabled", false, true},
        {R"({"strokeEnabled":null})", "strokeEnabled", true, true},
        {R"({"locked":false})", "locked", true, false},
    };
    for (const auto& c : cases) {
        // A missing or null "fillEnabled" is worked out from the fill's alpha and ignores the
        // fallback: 0.5 counts as on, 0.0001 and no fill at all as off. A stated flag wins over
        // the alpha. Other flags use the fallback when they are missing or null.
        EXPECT_EQ(AuthoringValues::Flag(V(c.element), c.key, c.fallback), c.expected)
            << c.element << " " << c.key;
    }
    // A value of the wrong type is refused, not replaced by the fallback.
    EXPECT_EQ(ErrorOf([] { AuthoringValues::Flag(V(R"({"hidden":"yes"})"), "hidden", false); }),
              "INVALID_DOCUMENT: hidden");

    EXPECT_TRUE(AuthoringValues::Editable(V(R"({"kind":"text"})")));
    EXPECT_FALSE(AuthoringValues::Editable(V(R"({"kind":"text","locked":true})")));
    EXPECT_FALSE(AuthoringValues::Editable(V(R"({"kind":"qr","hidden":true})")));
    // This kind has editable members according to Fields, yet the element as such is not editable.
    EXPECT_FALSE(AuthoringValues::Editable(V(R"({"kind":"daduzFill"})")));
    // A null lock reads as not locked.
    EXPECT_TRUE(AuthoringData::Editable(V(R"({"kind":"oval","locked":null})")));
}

}  // namespace
