/*
 * Pins which parts, states and properties each element family offers, and the checks that answer
 * from that contract. The first tests read the contract tables through For and compare them as
 * joined strings, so order counts as well as content. The next ones ask yes-or-no questions about
 * single elements and pairs of families, and Validate is driven through accepted and refused
 * values with its exact messages. The last test covers the descriptor that carries the parts: its
 * JSON text, its defaults on reading, and how copies and equality behave.
 */
#include "ui/model/appearance/UiContracts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AppearanceFixtures.h"
#include "core/base/Errors.h"
#include "settings/HostJson.h"

using namespace daduz;
using daduz::testing::Element;

namespace {

// Joins the part ids in array order with single spaces, so that one string comparison checks
// membership, order and duplicates together. An empty array gives an empty string.
std::string Ids(const PartContractArray& parts) {
    std::string out;
    for (const auto& p : parts) {
        out += (out.empty() ? "" : " ") + p.Id();
    }
    return out;
}

// The same joining for plain strings, used for the state lists, where order is part of the
// expectation too.
std::string Joined(const StringArray& items) {
    std::string out;
    for (const auto& s : items) {
        out += (out.empty() ? "" : " ") + s;
    }
    return out;
}

TEST(UiContracts, PartsOfEveryFamily) {
    struct Case {
        const char* family;
        // Passed to For in this order. As the flagged cases show, icon adds an icon part ahead of
        // the border, noBorder drops the border and layout goes last. A panel with icon and layout
        // gives "backing icon border layout". The separator, sheetGrid and service cases set flags
        // and still keep their fixed lists.
        bool icon, noBorder, layout;
        const char* parts;
    } cases[] = {
        {"panel", false, false, false, "backing border"},
        {"button", false, false, false, "backing text font textBacking border focus"},
        {"caption", false, false, false, "text font"},
        {"row", false, false, false, "backing text font textBacking border focus"},
        {"tab", false, false, false, "backing text font textBacking border focus"},
        {"toggle", false, false, false, "backing text font textBacking border focus"},
        {"disclosure", false, false, false, "backing text font textBacking border focus"},
        {"field", false, false, false, "backing text font border focus"},
        {"icon", false, false, false, "backing icon border focus"},
        {"stepper", false, false, false, "backing icon border focus"},
        {"iconToggle", false, false, false, "backing icon border focus"},
        {"rowCaption", false, false, false, "text font"},
        {"separator", true, true, true, "backing"},
        {"sheetGrid", true, false, true,
         "grid blocked selected focus badgeAuto badgeManual badgeText"},
        {"service", true, true, true,
         "outline groupOutline handle.fill handle.stroke rotation.pivot rotation.guide "
         "marquee.fill marquee.stroke locked guide smart grid ruler.backing ruler.text "
         "ruler.ticks ruler.edge ruler.markers font"},
        // Flags.
        {"caption", true, false, false, "text font icon"},
        {"caption", true, false, true, "text font icon layout"},
        {"rowCaption", false, true, false, "text font"},
        {"button", true, true, true, "backing text font textBacking icon focus layout"},
        {"panel", true, false, true, "backing icon border layout"},
        {"field", false, true, false, "backing text font focus"},
        // An unknown family: backing and border, normal only.
        {"gadget", false, false, false, "backing border"},
        {"", false, false, false, "backing border"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        EXPECT_EQ(Ids(*UiContracts::For(c.family, c.icon, c.noBorder, c.layout)), c.parts);
    }
    // The count fails when a family is added, as a reminder to give it a case in the table above.
    EXPECT_EQ(UiContracts::Families().size(), 15u);
    // For still answers an unknown family with a backing and a border, so its result cannot tell
    // whether a family exists; IsFamily is the question for that.
    EXPECT_FALSE(UiContracts::IsFamily("gadget"));
    // The tables are made once: every descriptor of a family shares one array.
    EXPECT_TRUE(UiContracts::For("row") == UiContracts::For("row"));
}

// Looks up one part by id and one property on it, and compares the states in order. Names are
// checked as shown to the user; sheetGrid parts go by their ids there, as badgeText does.
TEST(UiContracts, StatesNamesAndPropertiesOfParts) {
    struct Case {
        const char* family;
        const char* part;
        const char* name;
        const char* property;
        const char* states;  // nullptr: the part lacks the property
    } cases[] = {
        {"row", "backing", "Фон", "visible", "normal hover pressed selected disabled inactive"},
        {"rowCaption", "text", "Текст", "color", "normal hover pressed selected disabled inactive"},
        {"caption", "text", "Текст", "color", "normal"},
        {"button", "font", "Шрифт", "italic", "normal"},
        {"button", "textBacking", "Подложка текста", "visible", "normal hover pressed disabled"},
        {"button", "focus", "Фокус", "color", "focus"},
        {"field", "border", "Граница", "visible", "normal disabled focus"},
        {"disclosure", "backing", "Фон", "color", "normal hover focus"},
        {"iconToggle", "icon", "Значок", "color",
         "normal hover pressed selected selectedHover disabled inactive"},
        {"stepper", "icon", "Значок", "color", "normal hover pressed disabled"},
        {"panel", "border", "Граница", "color", "normal"},
        {"separator", "backing", "Структурная линия", "color", "normal"},
        {"separator", "backing", "Структурная линия", "visible", nullptr},
        {"service", "outline", "Рамка выделения", "visible", "normal inactive"},
        {"service", "handle.stroke", "Контур маркеров", "color", nullptr},
        {"service", "rotation.guide", "Линия поворота", "visible", nullptr},
        {"service", "ruler.markers", "Маркеры границ выделения", "color", "normal inactive"},
        {"service", "font", "Подписи линеек", "size", "normal"},
        {"sheetGrid", "badgeText", "badgeText", "color", "normal inactive"},
        {"sheetGrid", "grid", "grid", "visible", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.part + " " + c.property);
        // The handle stays in a local because part below is a raw pointer into this array.
        const auto parts = UiContracts::For(c.family);
        const PartContract* part = nullptr;
        for (const auto& p : *parts) {
            if (p.Id() == c.part) {
                part = &p;
            }
        }
        // This check is fatal because the next lines dereference the pointer. It ends the whole
        // test, so cases after a missing part are not run.
        ASSERT_NE(part, nullptr);
        EXPECT_EQ(part->Name(), c.name);
        // StatesOf answers null for a property the part does not have. A separator's backing has
        // color but no visible, so the second question gets null and not an empty list.
        const StringArray* states = part->StatesOf(c.property);
        if (c.states) {
            ASSERT_NE(states, nullptr);
            EXPECT_EQ(Joined(*states), c.states);
        } else {
            EXPECT_EQ(states, nullptr);
        }
    }
    // Layout and font properties in their order.
    const auto button = UiContracts::For("button", false, false, true);
    std::string props;
    // back() relies on layout being the last part. Each name adds a trailing space, which the
    // expected string ends with as well.
    for (const auto& [name, states] : *button->back().Properties()) {
        props += name + " ";
    }
    EXPECT_EQ(props, "gap paddingLeft paddingRight paddingTop paddingBottom ");
    // Index 3 is handle.stroke, counted from outline, groupOutline and handle.fill. It stays in
    // the list with a property map that exists but is empty, so code that walks the parts must
    // cope with a part that offers nothing.
    EXPECT_TRUE(UiContracts::For("service")->at(3).Properties()->empty());
}

TEST(UiContracts, PartSharesOneStateArrayBetweenItsProperties) {
    const std::string_view props[] = {"color", "visible"};
    const PartContract p = UiContracts::Part("backing", "Фон", UiContracts::ServiceStates(), props);
    // Find answers a pointer to the stored handle, and handles compare by identity. The check
    // therefore asks for the very same array; two arrays with equal states would fail it.
    EXPECT_TRUE(*p.Properties()->Find("color") == *p.Properties()->Find("visible"));
    EXPECT_TRUE(*p.Properties()->Find("color") == UiContracts::ServiceStates());
}

TEST(UiContracts, SupportsLegacyAndCompatibleFamilies) {
    const auto button = Element("home.open", "button");
    // Part, property and state must all match the family's contract, and the case of letters
    // counts. A button's backing has pressed but not selected, and its font has properties such as
    // italic but no color.
    EXPECT_TRUE(UiContracts::Supports(button, "backing", "color", "pressed"));
    EXPECT_FALSE(UiContracts::Supports(button, "backing", "color", "selected"));
    EXPECT_FALSE(UiContracts::Supports(button, "Backing", "color", "normal"));
    EXPECT_FALSE(UiContracts::Supports(button, "icon", "color", "normal"));
    EXPECT_FALSE(UiContracts::Supports(button, "font", "color", "normal"));

    struct Case {
        const char* id;
        const char* family;
        const char* part;
        const char* property;
        const char* state;
        // True for questions the contract does not answer but LegacyInert still recognises. The
        // service cases need the right family, part, property and state together: handle.stroke
        // passes for color in normal and fails in hover. The toggle cases also depend on the id,
        // where "data.table.items.7.checked" passes while "data.table.items.7.check" and
        // "data.other.items.7.checked" do not.
        bool inert;
    } cases[] = {
        {"editor.canvas.selection", "service", "handle.stroke", "color", "normal", true},
        {"editor.canvas.selection", "service", "handle.stroke", "visible", "inactive", true},
        {"editor.canvas.selection", "service", "handle.stroke", "color", "hover", false},
        {"editor.canvas.selection", "service", "rotation.pivot", "visible", "normal", true},
        {"editor.canvas.selection", "service", "rotation.guide", "visible", "inactive", true},
        {"editor.canvas.selection", "service", "rotation.guide", "color", "normal", false},
        {"editor.canvas.selection", "panel", "handle.stroke", "color", "normal", false},
        {"data.table.items.7.checked", "toggle", "text", "color", "selected", true},
        {"imported-data.items.2.checked", "toggle", "font", "size", "normal", true},
        {"imported-data.items.2.checked", "toggle", "font", "size", "hover", false},
        {"data.table.items.7.checked", "toggle", "border", "color", "normal", false},
        {"data.table.items.7.check", "toggle", "text", "color", "normal", false},
        {"data.other.items.7.checked", "toggle", "text", "color", "normal", false},
        {"data.table.items.7.checked", "button", "text", "color", "normal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.part + " " + c.property + " " + c.state);
        EXPECT_EQ(UiContracts::LegacyInert(Element(c.id, c.family), c.part, c.property, c.state),
                  c.inert);
    }

    // A family is compatible with itself, and caption and rowCaption stand in for each other both
    // ways. Row and rowCaption do not, despite the shared word, and a different letter case makes
    // a different family.
    EXPECT_TRUE(UiContracts::CompatibleFamily("row", "row"));
    EXPECT_TRUE(UiContracts::CompatibleFamily("caption", "rowCaption"));
    EXPECT_TRUE(UiContracts::CompatibleFamily("rowCaption", "caption"));
    EXPECT_FALSE(UiContracts::CompatibleFamily("row", "rowCaption"));
    EXPECT_FALSE(UiContracts::CompatibleFamily("Row", "row"));
}

// Each case gives one value to Validate, which either returns quietly or throws with a message
// that depends on the property.
TEST(UiContracts, ValidateChecksEveryValueKind) {
    // NaN compares false with every number, so a range check written as "below the minimum or
    // above the maximum" would let it through. The cases that use it keep the checks in a form
    // that refuses it.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // The messages are compared letter for letter below, so a change of wording in Validate must
    // be made here too.
    const char* kBadValue = "Некорректное значение оформления.";
    const char* kChannels = "Каналы RGBA: 0–1.";
    const char* kSwitch = "Ожидается переключатель.";
    const char* kFont = "Выберите установленный шрифт.";
    struct Case {
        const char* part;
        const char* property;
        // The four-argument constructor takes colour, number, text and switch in that order, and
        // exactly one of them must be set. Number limits include both ends, so sizes 1 and 200
        // pass. Weight, gap and padding take whole numbers, so 450.5 and 2.5 fail there, while
        // size 12.5 and radius 2.5 pass.
        PaintValue value;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"backing", "color", PaintValue::Color(0, 0.5, 1, 1), nullptr},
        {"backing", "color", PaintValue::Color(0, 0, 0, 0), nullptr},
        {"backing", "color", PaintValue::Color(RgbaArray(DoubleArray{0, 0, 0})), kChannels},
        {"backing", "color", PaintValue::Color(RgbaArray(DoubleArray{0, 0, 0, 1, 1})), kChannels},
        {"backing", "color", PaintValue::Color(1.0000001, 0, 0, 1), kChannels},
        {"backing", "color", PaintValue::Color(1.02, 0, 0, 1), kChannels},
        {"backing", "color", PaintValue::Color(-0.1, 0, 0, 1), kChannels},
        {"backing", "color", PaintValue::Color(0, 0, 0, 1.5), kChannels},
        {"backing", "color", PaintValue::Color(nan, 0, 0, 1), kChannels},
        {"backing", "color", PaintValue::Color(inf, 0, 0, 1), kChannels},
        {"backing", "color", PaintValue::Num(1), kChannels},
        {"border", "visible", PaintValue::Bool(false), nullptr},
        {"border", "visible", PaintValue::Num(1), kSwitch},
        {"font", "italic", PaintValue::Str("true"), kSwitch},
        {"font", "family", PaintValue::Str("Inter"), nullptr},
        {"font", "family", PaintValue::Str(std::string(128, 'a')), nullptr},
        {"font", "family", PaintValue::Str(std::string(129, 'a')), kFont},
        {"font", "family", PaintValue::Str("Шрифт"), nullptr},
        {"font", "family", PaintValue::Str("Fonts/Inter"), kFont},
        {"font", "family", PaintValue::Str("Fonts\\Inter"), kFont},
        {"font", "family", PaintValue::Str("In\tter"), kFont},
        {"font", "family", PaintValue::Str("In\xC2\x85ter"), kFont},  // U+0085
        {"font", "family", PaintValue::Bool(true), kFont},
        // Two kinds are refused before the property is looked at, even for "family".
        {"font", "family", PaintValue(std::nullopt, std::nullopt, std::string("Inter"), true),
         kBadValue},
        {"backing", "color",
         PaintValue(RgbaArray(DoubleArray{0, 0, 0, 1}), 1.0, std::nullopt, std::nullopt),
         kBadValue},
        {"backing", "color", PaintValue(std::nullopt, std::nullopt, std::nullopt, std::nullopt),
         kBadValue},
        {"font", "size", PaintValue::Num(12.5), nullptr},
        {"font", "size", PaintValue::Num(1), nullptr},
        {"font", "size", PaintValue::Num(200), nullptr},
        {"font", "size", PaintValue::Num(0.5), "Допустимо 1–200."},
        {"font", "size", PaintValue::Num(nan), "Допустимо 1–200."},
        {"font", "size", PaintValue::Str("12"), "Допустимо 1–200."},
        {"font", "weight", PaintValue::Num(450), nullptr},
        {"font", "weight", PaintValue::Num(450.5), "Допустимо 100–900."},
        {"font", "weight", PaintValue::Num(901), "Допустимо 100–900."},
        {"layout", "paddingLeft", PaintValue::Num(2), nullptr},
        {"layout", "paddingLeft", PaintValue::Num(2.5), "Допустимо 0–64, шаг 1 DIP."},
        {"layout", "gap", PaintValue::Num(65), "Допустимо 0–64, шаг 1 DIP."},
        {"layout", "gap", PaintValue::Num(inf), "Допустимо 0–64, шаг 1 DIP."},
        {"backing", "radius", PaintValue::Num(2.5), nullptr},
        {"backing", "radius", PaintValue::Num(-1), "Допустимо 0–64."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.part) + " " + c.property + " " + c.value.ToString());
        if (!c.error) {
            EXPECT_NO_THROW(UiContracts::Validate(c.part, c.property, c.value));
            continue;
        }
        try {
            UiContracts::Validate(c.part, c.property, c.value);
            // Reached only when Validate returned without throwing, which would otherwise pass
            // unnoticed because the catch block holds the real check. An exception of another type
            // is not caught here and fails the test through the framework.
            ADD_FAILURE() << "accepted";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(UiDescriptor, JsonFormAndCopies) {
    const auto& entry = HostJson::For<UiDescriptor>();
    const UiDescriptor d = Element("editor.tools.select", "separator", std::nullopt);
    EXPECT_EQ(entry.ToText(d),
              R"({"Id":"editor.tools.select","Window":"editor","Name":"editor.tools.select",)"
              R"("Family":"separator","Role":null,"Parent":null,"BackgroundOwner":null,)"
              R"("Parts":[{"Id":"backing","Name":"\u0421\u0442\u0440\u0443\u043A\u0442\u0443)"
              R"(\u0440\u043D\u0430\u044F \u043B\u0438\u043D\u0438\u044F","Properties":)"
              R"({"color":["normal"]}}],"Instance":"primary","Metrics":null,"StyleOwner":null})");

    // A missing Instance reads as "primary", missing optional members as none.
    const UiDescriptor read = *entry.Read(R"({"Id":"a.b","Window":"a","Family":"row",)"
                                          R"("Role":"","Metrics":{"gap":4}})");
    EXPECT_EQ(read.Instance(), "primary");
    // An empty Role in the JSON stays a present, empty string. It must not turn into a missing
    // one, because the two are different roles.
    EXPECT_EQ(read.Role(), std::string());
    EXPECT_EQ(read.Parent(), std::nullopt);
    // Metrics is an optional that holds a handle, hence the two dereferences before Find.
    EXPECT_EQ(*(*read.Metrics())->Find("gap"), 4);
    EXPECT_TRUE(read.Parts()->empty());

    // Copies replace one field; equality compares Parts by identity.
    const UiDescriptor copy = d.WithRole("title");
    EXPECT_EQ(copy.Role(), "title");
    EXPECT_EQ(d.Role(), std::nullopt);
    // Setting the role and clearing it again gives back an equal descriptor, because the copies
    // carry the same Parts handle along.
    EXPECT_EQ(copy.WithRole(std::nullopt), d);
    // The new array has the same parts in the same order, yet the descriptors differ. Code that
    // rebuilds the parts loses equality with the descriptor it started from.
    EXPECT_NE(d.WithParts(Shared<PartContractArray>(*d.Parts())), d);
    // Equal descriptors must hash alike, or a lookup in a hashed container would miss them.
    EXPECT_EQ(d.Hash(), copy.WithRole(std::nullopt).Hash());
}

}  // namespace
