/*
 * Exercises DocumentFields, which replaces brace tokens such as {Номер} in label texts with the
 * values of the document's variables. Doc and Vars build small JSON documents, which then take one
 * of two routes: Resolve fills the tokens for one print moment, while the Fix functions bake
 * chosen variables into the text and drop them from the list. Braces in a baked value are kept as
 * the kOpen and kClose markers until Resolve turns them back, so a baked value can't be read as a
 * token. Text reads the results, and a fixed print moment keeps the dates repeatable.
 */
#include "core/document/DocumentFields.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "core/DocumentTestSupport.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

// Held as std::string so that expected texts can be joined with +, as in kOpen + "d" + kClose for
// a baked {d}.
const std::string kOpen(DocumentFields::kOpenMark);
const std::string kClose(DocumentFields::kCloseMark);

JsonValue V(std::string_view json) {
    return JsonReader::Parse(json);
}

// Without a key this reads the member that Slot names for the element's kind, so a qr yields
// barcodeValue, and an element with no slot falls back to text. The element and the member have to
// exist, because the lookups are dereferenced unchecked.
std::string Text(const JsonValue& document, size_t index, const char* key = nullptr) {
    const JsonValue& e = (*document.Find("elements"))[index];
    return e.Find(key ? key : DocumentFields::Slot(e).value_or("text").data())->AsString();
}

// A document with one element per (kind, slot text) and the given variables.
JsonValue Doc(std::initializer_list<std::pair<const char*, const char*>> elements,
              std::string_view variables) {
    JsonValue document = JsonValue::MakeObject();
    JsonValue list = JsonValue::MakeArray();
    for (const auto& [kind, text] : elements) {
        JsonValue e = JsonValue::MakeObject();
        e.Set("kind", JsonValue::String(kind));
        e.Set("text", JsonValue::String(text));
        // The same text goes into both possible slots, so a test can change the kind without
        // caring which member that kind reads.
        e.Set("barcodeValue", JsonValue::String(text));
        list.Push(std::move(e));
    }
    document.Set("elements", std::move(list));
    // An empty string leaves the "variables" member out altogether, while "[]" adds an empty list.
    // Tests rely on both forms.
    if (!variables.empty()) {
        document.Set("variables", V(variables));
    }
    return document;
}

// The start has fewer digits than the padding asks for, so an unsupplied counter is easy to
// recognise as 00007.
const char* kCounter =
    R"({"id":"c1","name":"Номер","kind":"counter","start":7,"step":5,"digits":5})";
// The variable's name and its table column differ on purpose: tokens use Артикул, while table
// headers are searched for Код.
const char* kColumn =
    R"({"id":"a1","name":"Артикул","kind":"column","column":"Код","sample":"ART-1"})";
const char* kDate = R"({"id":"d1","name":"Дата","kind":"printDate","format":"d MMMM yyyy"})";
const char* kHonest = R"({"id":"h1","name":"КМ","kind":"honestSign","gtin":"04600000000008"})";

// Joins raw JSON items into an array. The opening bracket alone has size 1, so the first item gets
// no comma and later ones do. Items aren't checked here, which lets a test slip in a bare number.
std::string Vars(std::initializer_list<const char*> items) {
    std::string out = "[";
    for (const char* item : items) {
        out += (out.size() > 1 ? "," : "");
        out += item;
    }
    return out + "]";
}

// Day, month, minute and second are single digits, so padded and unpadded formats give different
// texts: dd gives 05 where d gives 5.
const PrintMoment kMoment = PrintMoment::Of(2025, 1, 5, 14, 7, 9, 180);

// Unknown names and unpaired braces pass through unchanged, and names match by exact case. A token
// starts at the nearest opening brace before its closing one, so "{a {long name}" becomes "{a Д"
// and "{{lot}}" keeps its outer pair as "{42}".
TEST(DocumentFields, FillReplacesKnownTokensOnly) {
    const DocumentFields::ValueMap values = {{"lot", "42"}, {"long name", "Д"}, {"x", "{lot}"}};
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Партия {lot}", "Партия 42"},
        {"{lot", "{lot"},
        {"{unknown} {lot}", "{unknown} 42"},
        {"{{lot}}", "{42}"},
        {"{lot}{lot}", "4242"},
        {"}{lot}{", "}42{"},
        {"{a {long name}", "{a Д"},
        {"{Lot}", "{Lot}"},
        {"{x}", "{lot}"},  // values are not substituted again
        {"{}", "{}"},
        {"нет скобок", "нет скобок"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DocumentFields::Fill(c.text, values), c.expected) << c.text;
    }
    // With no values at all, even a well-formed token stays in the text.
    EXPECT_EQ(DocumentFields::Fill("{lot}", {}), "{lot}");
}

// A fraction in offsetAmount is dropped, not rounded: 13.9 months from 5 January 2025 counts as 13
// and gives 5 February 2026, where 14 would give March. A column shows its sample and a counter
// its start when no real value is supplied.
TEST(DocumentFields, ValuesAtAPrintMoment) {
    struct Case {
        const char* variable;
        const char* expected;
    } cases[] = {
        {R"({"kind":"printDate","format":"dd.MM.yyyy"})", "05.01.2025"},
        {R"({"kind":"printDate","format":"dd.MM.yy"})", "05.01.25"},
        {R"({"kind":"printDate","format":"d MMMM yyyy"})", "5 января 2025"},
        {R"({"kind":"printDate","format":"MM.yyyy"})", "01.2025"},
        {R"({"kind":"printDate","format":"yyyy-MM-dd"})", "2025-01-05"},
        {R"({"kind":"printDate","format":"yyMMdd"})", "250105"},
        {R"({"kind":"printTime","format":"HH:mm"})", "14:07"},
        {R"({"kind":"printTime","format":"HH:mm:ss"})", "14:07:09"},
        {R"({"kind":"bestBefore","format":"dd.MM.yyyy","offsetAmount":30,"offsetUnit":"days"})",
         "04.02.2025"},
        {R"({"kind":"bestBefore","format":"d MMMM yyyy","offsetAmount":13.9,"offsetUnit":"months"})",
         "5 февраля 2026"},
        {R"({"kind":"bestBefore","format":"yyyy-MM-dd","offsetAmount":2,"offsetUnit":"years"})",
         "2027-01-05"},
        {R"({"kind":"counter","start":7,"step":1,"digits":5})", "00007"},
        {R"({"kind":"column","column":"Код","sample":"ART-1"})", "ART-1"},
        {R"({"kind":"honestSign","gtin":"04600000000008"})",
         "01"
         "04600000000008"
         "21"
         "0000000000000"
         "\x1D"
         "930000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DocumentFields::Value(V(c.variable), kMoment), c.expected) << c.variable;
    }
    // The third argument takes the place of the counter's start. Six digits exceed the padding of
    // five, and the number is kept whole instead of being cut.
    EXPECT_EQ(DocumentFields::Value(V(kCounter), kMoment, 123456), "123456");
    // The literal is split into pieces because a hex escape takes in every hex digit that follows
    // it. Written in one piece, \x1D930000 would be read as a single oversized escape.
    EXPECT_EQ(DocumentFields::HonestSample("04600000000008"),
              "01"
              "04600000000008"
              "21"
              "0000000000000"
              "\x1D"
              "930000");
    // A date variable without a format is an error, with no default format to fall back on.
    EXPECT_THROW(DocumentFields::Value(V(R"({"kind":"printDate"})"), kMoment), PraloError);
}

// A month or year offset that lands on a day the target month lacks is pulled back to that month's
// last day.
TEST(DocumentFields, BestBeforeKeepsToTheCalendar) {
    // Only the two offset members are set, so BestBefore is shown to need neither a kind nor a
    // format.
    auto best = [](const PrintMoment& m, int amount, const char* unit) {
        JsonValue v = JsonValue::MakeObject();
        v.Set("offsetAmount", JsonValue::Integer(amount));
        v.Set("offsetUnit", JsonValue::String(unit));
        return DocumentFields::BestBefore(v, m);
    };
    // The time of day is reset to midnight while the last argument of the moment, 180, is carried
    // over. 31 January plus one month stops at 28 February and doesn't run on into March.
    EXPECT_EQ(best(PrintMoment::Of(2025, 1, 31, 23, 59, 59, 180), 1, "months"),
              PrintMoment::Of(2025, 2, 28, 0, 0, 0, 180));
    EXPECT_EQ(best(PrintMoment::Of(2024, 1, 31), 1, "months"), PrintMoment::Of(2024, 2, 29));
    EXPECT_EQ(best(PrintMoment::Of(2024, 2, 29), 1, "years"), PrintMoment::Of(2025, 2, 28));
    EXPECT_EQ(best(PrintMoment::Of(2024, 12, 31), 1, "days"), PrintMoment::Of(2025, 1, 1));
    // Days are counted exactly. The hundred years from 1 March 2025 contain 24 leap days, because
    // 2100 isn't a leap year, so 36,500 days end 24 days short of 1 March 2125.
    EXPECT_EQ(best(PrintMoment::Of(2025, 3, 1), 36'500, "days"), PrintMoment::Of(2125, 2, 5));
    // Any unit other than days and months counts in years.
    EXPECT_EQ(best(PrintMoment::Of(2025, 3, 1), 1, "weeks"), PrintMoment::Of(2026, 3, 1));
}

TEST(DocumentFields, CountersPadAndStopAtTheCeiling) {
    // The start sits just under the ceiling with a step of 5, so very few labels are enough to
    // cross it.
    auto counter = [](const char* digits) {
        return V(std::string(R"({"name":"Номер","start":999999999990,"step":5,"digits":)") +
                 digits + "}");
    };
    EXPECT_EQ(DocumentFields::CounterText(counter("5"), 7), "00007");
    EXPECT_EQ(DocumentFields::CounterText(counter("3"), 123456), "123456");
    // The minus sign isn't counted in the padding: five digits follow it.
    EXPECT_EQ(DocumentFields::CounterText(counter("5"), -7), "-00007");
    // Zero digits means no padding, yet the value 0 still prints as one digit.
    EXPECT_EQ(DocumentFields::CounterText(counter("0"), 0), "0");
    // After returns the value that follows the given count of labels: 999,999,999,990 + 2 × 5.
    // That result may pass the ceiling because the last label used is only 999,999,999,995. A
    // third label would itself carry 1,000,000,000,000, so the next call is refused.
    EXPECT_EQ(DocumentFields::After(counter("0"), 999'999'999'990, 2), 1'000'000'000'000);
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared too. Its
    // digit groups are separated by no-break spaces.
    try {
        DocumentFields::After(counter("0"), 999'999'999'990, 3);
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Счётчик «Номер» превысит 999\u00A0999\u00A0999\u00A0999");
    }
    // Multiplying such a count by the step doesn't fit in 64 bits, and this is reported as an
    // overflow, not as invalid data.
    EXPECT_THROW(DocumentFields::After(counter("0"), 0, std::numeric_limits<int64_t>::max()),
                 std::overflow_error);
}

TEST(DocumentFields, ReadingVariablesAndTokens) {
    const JsonValue document =
        Doc({{"text", "№ {Номер}"}, {"qr", "{КМ}"}, {"image", "{Дата}"}, {"line", ""}},
            Vars({kCounter, "5", kHonest, kDate}));
    EXPECT_EQ(DocumentFields::List(document).size(), 3u);  // the number is skipped
    EXPECT_TRUE(DocumentFields::Has(document));
    // A present but empty list counts as having no variables.
    EXPECT_FALSE(DocumentFields::Has(Doc({}, "[]")));
    EXPECT_TRUE(DocumentFields::Uses(document, "Номер"));
    // The qr element is searched through barcodeValue, so tokens in barcodes count as use just
    // like those in text.
    EXPECT_TRUE(DocumentFields::Uses(document, "КМ"));
    EXPECT_FALSE(DocumentFields::Uses(document, "Дата"));  // images have no token member
    EXPECT_FALSE(DocumentFields::Uses(document, "номер"));
    const auto& elements = document.Find("elements")->Items();
    EXPECT_EQ(DocumentFields::Slot(elements[0]), "text");
    EXPECT_EQ(DocumentFields::Slot(elements[1]), "barcodeValue");
    EXPECT_EQ(DocumentFields::Slot(elements[2]), std::nullopt);
    EXPECT_TRUE(DocumentFields::Templated(document, elements[0]));
    EXPECT_FALSE(DocumentFields::Templated(document, elements[2]));
    // An empty text holds no token, so the element isn't a template.
    EXPECT_FALSE(DocumentFields::Templated(document, elements[3]));
    EXPECT_FALSE(DocumentFields::Marked(document));
    // One closing marker is enough to make a document marked, even with no opening marker and no
    // variables.
    EXPECT_TRUE(DocumentFields::Marked(Doc({{"code128", ("a" + kClose).c_str()}}, "")));
    // Counters and honestSign codes are both numbered, while a table column isn't.
    EXPECT_TRUE(DocumentFields::IsNumbered(V(kCounter)));
    EXPECT_TRUE(DocumentFields::IsNumbered(V(kHonest)));
    EXPECT_FALSE(DocumentFields::IsNumbered(V(kColumn)));
    EXPECT_EQ(DocumentFields::Token("Дата"), "{Дата}");
    EXPECT_EQ(DocumentFields::Formats("printTime").size(), 2u);
    EXPECT_EQ(DocumentFields::Formats("bestBefore").size(), 6u);
    EXPECT_TRUE(DocumentFields::Formats("honestSign").empty());
    EXPECT_EQ(DocumentFields::MaxOffsetIn("months"), 1200);
    // An unknown unit gets the limit of 36,500 instead of an error.
    EXPECT_EQ(DocumentFields::MaxOffsetIn("fortnights"), 36'500);
    // The vector comparison checks the order of the keys as well as their names.
    EXPECT_EQ(DocumentFields::Keys("column"),
              (std::vector<std::string_view>{"id", "name", "kind", "column", "sample"}));
    EXPECT_EQ(DocumentFields::Start(V(kCounter)), 7);
    EXPECT_EQ(DocumentFields::Step(V(kCounter)), 5);
}

// Braces are refused in names because they would break the token syntax. Spaces are allowed inside
// a name but not at its edges, and a no-break space counts as a space there. The last bad name is
// 41 characters long.
TEST(DocumentFields, NamesAndGtins) {
    for (const char* good : {"Дата", "a", "Годен до", "Лот №1"}) {
        EXPECT_TRUE(DocumentFields::ValidName(good)) << good;
    }
    for (const char* bad : {"", " Дата", "Дата\u00A0", "a{b", "a}b", "a\x7f", "a\u0085b",
                            "12345678901234567890123456789012345678901"}) {
        EXPECT_FALSE(DocumentFields::ValidName(bad)) << bad;
    }
    EXPECT_TRUE(DocumentFields::ValidGtin("04600000000008"));
    // The last digit is a check digit: weights 3 and 1 alternate over the first thirteen digits,
    // giving 87 + 22 = 109, and 1 brings this to a multiple of ten. The same number ending in 2
    // therefore fails.
    EXPECT_TRUE(DocumentFields::ValidGtin("12345678901231"));
    EXPECT_FALSE(DocumentFields::ValidGtin("12345678901232"));
    EXPECT_FALSE(DocumentFields::ValidGtin("4600000000008"));
    // The final character is a full-width 8, which looks like a digit but isn't an ASCII one.
    EXPECT_FALSE(DocumentFields::ValidGtin("0460000000000８"));
}

TEST(DocumentFields, ResolveFillsAndUnmarks) {
    const JsonValue plain = Doc({{"text", "{Номер}"}}, "");
    // With neither variables nor markers there is nothing to do, and the empty optional tells the
    // caller to keep using its own document.
    EXPECT_EQ(DocumentFields::Resolve(plain, kMoment), std::nullopt);

    const JsonValue document =
        Doc({{"text", "№ {Номер} от {Дата}"}, {"ean13", "{Номер}"}, {"rectangle", "{Номер}"}},
            Vars({kCounter, kDate}));
    const std::string before = JsonWriter::Compact(document);
    // The supplier gives the counter's number, here 42, which is then padded to 00042.
    auto printed =
        DocumentFields::Resolve(document, kMoment, [](const JsonValue&) -> int64_t { return 42; });
    ASSERT_TRUE(printed);
    EXPECT_EQ(Text(*printed, 0), "№ 00042 от 5 января 2025");
    EXPECT_EQ(Text(*printed, 1), "00042");
    EXPECT_EQ(Text(*printed, 2, "text"), "{Номер}");  // shapes carry no tokens
    // Resolve works on a copy, so the source has to serialise to the same text afterwards.
    EXPECT_EQ(JsonWriter::Compact(document), before);
    // Without a supplier the counter shows its start.
    EXPECT_EQ(Text(*DocumentFields::Resolve(document, kMoment), 1), "00007");
}

// Only a label whose printed texts would change is resolved: one with fields that no slot
// uses is drawn as it is, without a whole copy (and a second check) of its elements.
TEST(DocumentFields, ResolvesOnlyWhatWouldChange) {
    // Pairs a real marker on each side of a letter, with no variables, to show that markers alone
    // call for resolving.
    const std::string baked = "a" + kOpen + "b" + kClose;
    const struct {
        const char* name;
        JsonValue document;
        bool resolves;
    } cases[] = {
        {"no fields", Doc({{"text", "{Номер}"}}, ""), false},
        {"fields no slot uses", Doc({{"text", "Чай"}, {"rectangle", "{Номер}"}}, Vars({kCounter})), false},
        {"a token", Doc({{"text", "Чай"}, {"ean13", "{Номер}"}}, Vars({kCounter})), true},
        {"braces of no field", Doc({{"text", "{x}"}}, Vars({kCounter})), true},
        {"a baked marker", Doc({{"text", baked.c_str()}}, ""), true},
    };
    for (const auto& c : cases) {
        // The answer may err towards true: once a document has variables, braces in a slot count
        // even if no variable has that name.
        EXPECT_EQ(DocumentFields::Resolves(c.document), c.resolves) << c.name;
        // Whatever it says, a label it passes over resolves to itself.
        if (!c.resolves) {
            const std::optional<JsonValue> resolved = DocumentFields::Resolve(c.document, kMoment);
            EXPECT_TRUE(!resolved || JsonValue::DeepEquals(*resolved, c.document)) << c.name;
        }
    }
}

TEST(DocumentFields, BakedValuesAreNeverTakenForTokens) {
    // A table cell that looks like a token is baked with markers, survives the later
    // substitution of the real variable, and prints as the braced text.
    const JsonValue document = Doc({{"text", "{Артикул} / {Номер}"}}, Vars({kColumn, kCounter}));
    // The header Код is at index 1, so the cell at index 1 of the row is baked. Its braces become
    // markers at this point.
    auto baked = DocumentFields::FixColumns(document, {"Цена", "Код"}, {"10", "{Номер}"});
    ASSERT_TRUE(baked);
    EXPECT_EQ(Text(*baked, 0), kOpen + "Номер" + kClose + " / {Номер}");
    EXPECT_TRUE(DocumentFields::Marked(*baked));
    ASSERT_EQ(DocumentFields::List(*baked).size(), 1u);  // the column variable is gone
    // Tokens have to be filled before markers become braces again. In the opposite order the cell
    // text {Номер} would be taken for the counter and print as 00007.
    auto printed = DocumentFields::Resolve(*baked, kMoment);
    ASSERT_TRUE(printed);
    EXPECT_EQ(Text(*printed, 0), "{Номер} / 00007");

    // A marked document without variables still resolves.
    auto counted = DocumentFields::FixCounters(*baked, {{"c1", 12}});
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->Find("variables"), nullptr);
    EXPECT_EQ(Text(*DocumentFields::Resolve(*counted, kMoment), 0), "{Номер} / 00012");
}

TEST(DocumentFields, BakingWrappers) {
    const JsonValue document =
        Doc({{"text", "{Артикул} {Номер} {Дата} {КМ}"}}, Vars({kColumn, kCounter, kDate, kHonest}));

    // Without a code for the variable's id nothing is baked, and the empty optional reports that
    // no new document was made.
    EXPECT_EQ(DocumentFields::FixHonest(document, {}), std::nullopt);
    EXPECT_EQ(DocumentFields::FixHonest(document, {{"other", "x"}}), std::nullopt);
    // Braces that belong to the code itself are marked as well, so {d} can't be taken for a token
    // later.
    auto honest = DocumentFields::FixHonest(document, {{"h1", "0104600000000008215abc{d}"}});
    ASSERT_TRUE(honest);
    EXPECT_EQ(Text(*honest, 0),
              "{Артикул} {Номер} {Дата} 0104600000000008215abc" + kOpen + "d" + kClose);
    EXPECT_EQ(DocumentFields::List(*honest).size(), 3u);

    auto dates = DocumentFields::FixDates(document, kMoment);
    ASSERT_TRUE(dates);
    EXPECT_EQ(Text(*dates, 0), "{Артикул} {Номер} 5 января 2025 {КМ}");

    // Unlike FixHonest, an empty map still bakes here: a counter without an entry uses its start.
    auto counters = DocumentFields::FixCounters(document, {});
    ASSERT_TRUE(counters);
    EXPECT_EQ(Text(*counters, 0), "{Артикул} 00007 {Дата} {КМ}");

    // A short row bakes the empty text; a missing column is refused with nothing changed.
    auto shortRow = DocumentFields::FixColumns(document, {"Цена", "Код"}, {"10"});
    ASSERT_TRUE(shortRow);
    EXPECT_EQ(Text(*shortRow, 0), " {Номер} {Дата} {КМ}");
    const std::string before = JsonWriter::Compact(document);
    try {
        DocumentFields::FixColumns(document, {"Цена"}, {"10"});
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "В таблице нет столбца «Код» для поля «Артикул»");
    }
    EXPECT_EQ(JsonWriter::Compact(document), before);

    // A chooser that bakes everything leaves no "variables" member.
    auto all = DocumentFields::Fix(document, [](const JsonValue&) { return std::string("·"); });
    ASSERT_TRUE(all);
    EXPECT_EQ(Text(*all, 0), "· · · ·");
    EXPECT_EQ(all->Find("variables"), nullptr);
}

TEST(DocumentFields, FillAllNeedsStringSlots) {
    // Doc writes only strings, so the slot is overwritten with a number afterwards to reach the
    // type check.
    JsonValue document = Doc({{"text", "{a}"}}, "");
    (*document.Find("elements"))[0].Set("text", JsonValue::Integer(5));
    EXPECT_EQ(ErrorOf([&] {
                  DocumentFields::FillAll(document, {{"a", "b"}});
              }),
              "INVALID_STRING: text");
    // An object without an elements list is refused as an invalid document, not treated as an
    // empty one.
    JsonValue noElements = JsonValue::MakeObject();
    EXPECT_EQ(ErrorOf([&] {
                  DocumentFields::FillAll(noElements, {{"a", "b"}});
              }),
              "INVALID_DOCUMENT: elements");
}

TEST(DocumentFields, MarkPlacementSurvivesRemovingTheToken) {
    const JsonValue previous = Doc({{"text", "{КМ}"}}, Vars({kHonest}));
    JsonValue edited = Doc({{"text", "без кода"}}, Vars({kHonest}));
    // The previous text placed the code and the edited one doesn't, so the variable in the edited
    // document gets requiredMatrix to remember the placement.
    DocumentFields::PreserveMarkPlacement(previous, edited);
    EXPECT_EQ(DocumentFields::List(edited)[0]->Find("requiredMatrix")->AsBool(), true);

    // Once set, it stays across further edits that still lack the token.
    JsonValue later = Doc({{"text", "всё ещё без кода"}}, Vars({kHonest}));
    // Here the earlier document lacks the token too, so the flag can only come from its
    // requiredMatrix member.
    DocumentFields::PreserveMarkPlacement(edited, later);
    EXPECT_TRUE(DocumentFields::List(later)[0]->Find("requiredMatrix"));

    // A code that was never placed, or is still placed, is left alone.
    JsonValue never = Doc({{"text", "x"}}, Vars({kHonest}));
    DocumentFields::PreserveMarkPlacement(Doc({{"text", "x"}}, Vars({kHonest})), never);
    EXPECT_EQ(DocumentFields::List(never)[0]->Find("requiredMatrix"), nullptr);
    JsonValue still = Doc({{"qr", "{КМ}"}}, Vars({kHonest}));
    DocumentFields::PreserveMarkPlacement(previous, still);
    EXPECT_EQ(DocumentFields::List(still)[0]->Find("requiredMatrix"), nullptr);
}

}  // namespace
