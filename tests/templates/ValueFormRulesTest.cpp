/*
 * Follows a value form from stored JSON to editable state and back. Initial builds the state from
 * values and fields, the tests change its texts and nodes as a user would, and Read either returns
 * new values or throws the message to show. The number passed to Initial and Read is the scale of
 * millimetre fields and has to be the same in both calls. The last test covers the form kinds and
 * the preview resolution.
 */
#include <gtest/gtest.h>

#include "TemplatesTestSupport.h"
#include "templates/ValueFormRules.h"

namespace daduz::test {
namespace {

using V = ValueFormRules;

// Returns a reference into the state, so assigning to it edits the field. A misspelled name throws
// instead of leaving the test to pass without an edit.
std::string& TextOf(V::State& state, const std::string& name) {
    for (auto& [n, text] : state.Texts)
        if (n == name)
            return text;
    throw std::logic_error("no field " + name);
}

TEST(ValueFormRules, TypedNumbersAndIntegersReadByTheirRules) {
    const std::vector<V::Field> fields{{"step", "Шаг", "number"}, {"count", "Количество", "integer"}};
    const JsonValue values = JsonReader::Parse(R"({"step":1,"count":2})");
    struct Case {
        const char* step;
        const char* count;
        std::string result;
    };
    // A decimal comma, an exponent and outer spaces are accepted, and -0 is written as 0. The
    // value 1e309 overflows a double, and 9223372036854775808 is one more than the largest signed
    // 64-bit integer.
    const std::vector<Case> cases{
        {"1,5", "2", R"({"step":1.5,"count":2})"},
        {"1e3", " 42 ", R"({"step":1000,"count":42})"},
        {"-0", "-7", R"({"step":0,"count":-7})"},
        {"abc", "2", "Введите корректное число"},
        {"NaN", "2", "Введите корректное число"},
        {"1e309", "2", "Введите корректное число"},
        {"1", "4.2", "Введите целое число"},
        {"1", "9223372036854775808", "Введите целое число"},
        {"1", "", "Введите целое число"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " / " + c.count);
        V::State state = V::Initial(values, fields, 1);
        TextOf(state, "step") = c.step;
        TextOf(state, "count") = c.count;
        // Holds either the JSON or the refusal's text, so one expected column serves both
        // outcomes.
        std::string got;
        try {
            got = JsonWriter::Compact(V::Read(values, fields, state, 1, {}));
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result);
    }
}

TEST(ValueFormRules, AMillimetreFieldShowsTheUnitAndKeepsItsExactValueWhileUnchanged) {
    const std::vector<V::Field> fields{{"widthMM", "Ширина, мм: в миллиметрах", "number"},
                                       {"shape", "Форма: roundedRectangle / ellipse / circle", "text"},
                                       {"rounded", "Скругление", "boolean"},
                                       {"title", "Название", "text"}};
    const JsonValue values = JsonReader::Parse(R"({"widthMM":58,"shape":"star","title":"x"})");
    // The explanation after the colon is cut and the unit after the comma replaced.
    EXPECT_EQ(V::Caption(fields[0], std::string("см")), "Ширина, см");
    EXPECT_EQ(V::Caption(fields[1], std::string("см")), "Форма");
    EXPECT_EQ(V::ControlOf(fields[1]), V::Control::Choice);
    EXPECT_EQ(V::ControlOf(fields[2]), V::Control::Toggle);
    V::State state = V::Initial(values, fields, 10);
    // With a scale of 10 the stored 58 is shown as 5.8. Read gives back exactly 58 while the text
    // is untouched; typing 6 gives 6 × 10 = 60.
    EXPECT_EQ(TextOf(state, "widthMM"), "5.8");
    EXPECT_EQ(JsonWriter::Compact(V::Read(values, fields, state, 10, {})),
              R"({"widthMM":58,"shape":"star","title":"x"})");
    TextOf(state, "widthMM") = "6";
    EXPECT_EQ(JsonWriter::Compact(*V::Read(values, fields, state, 10, {}).Find("widthMM")), "60");
    // A choice outside its keys shows the first caption and keeps the value.
    EXPECT_EQ(V::ChoiceCaption(*V::ChoicesOf("shape"), state.Nodes["shape"]),
              "Прямоугольник / скруглённый");
    // A switch with no value starts off and writes its value only once set.
    EXPECT_FALSE(state.Nodes["rounded"]);
    EXPECT_FALSE(V::Read(values, fields, state, 10, {}).Contains("rounded"));
    // The signature depends on the state's content alone, so undoing an edit brings back the
    // earlier one and the form counts as unchanged.
    const std::string clean = V::Signature(state);
    state.Nodes["rounded"] = JsonValue::Bool(true);
    EXPECT_EQ(V::Read(values, fields, state, 10, {}).Find("rounded")->AsBool(), true);
    EXPECT_NE(V::Signature(state), clean);
    state.Nodes["rounded"].reset();
    EXPECT_EQ(V::Signature(state), clean);
    // The caller's check decides last.
    const auto refuse = [](const JsonValue& v) {
        if (v.Find("title")->AsString().empty())
            throw InvalidDataError("Введите название");
    };
    TextOf(state, "title") = "";
    EXPECT_EQ(ErrorOf([&] { V::Read(values, fields, state, 10, refuse); }), "Введите название");
    // Texts are kept as typed, spaces included.
    TextOf(state, "title") = " a ";
    EXPECT_EQ(V::Read(values, fields, state, 10, refuse).Find("title")->AsString(), " a ");
}

TEST(ValueFormRules, FormKindsAndThePreviewSize) {
    EXPECT_TRUE(V::TemplateForm("template-size"));
    EXPECT_FALSE(V::TemplateForm("honest-codes-name"));
    EXPECT_TRUE(V::Wide(JsonReader::Parse(R"({"pageWidthMM":210})")));
    EXPECT_FALSE(V::Wide(JsonReader::Parse(R"({"count":1})")));
    // A small page stays at 96, while the larger one is scaled down by its 841.89 side, to about
    // 35.9.
    EXPECT_EQ(V::PreviewDpi(100, 50), 96);
    EXPECT_DOUBLE_EQ(V::PreviewDpi(595.28, 841.89), 30240 / 841.89);
}

}  // namespace
}  // namespace daduz::test
