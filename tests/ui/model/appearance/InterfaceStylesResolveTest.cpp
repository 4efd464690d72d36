/*
 * Checks which rule supplies a style value and the provenance text that Resolve reports with it.
 * The fixture binds a small tree with rows, captions, a field and elements that share a style
 * owner; a case then writes values, groups or memberships into the draft and resolves one element,
 * part, state and property. Value keys have the form theme|element|part|state|property, with "@"
 * and a group id in the element's place for a group's values. The table of cases runs against one
 * registry, so each case is undone before the next. The remaining tests cover built-in values, the
 * limits of the ancestor walk, cycles, compact windows, theme names and inheritors.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "StylesFixture.h"
#include "core/base/Errors.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/UiDefaults.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

// Cases create a group under kGroup; kOther is never defined as a group and serves the case where
// a membership points at nothing.
const std::string kGroup = "0123456789abcdef0123456789abcdef";
const std::string kOther = "fedcba9876543210fedcba9876543210";

class Resolution : public StylesTest {
  public:
    // main.panel (panel)
    //   main.panel.row (row "contentRow", named "Строка")
    //     main.panel.row.caption (rowCaption), main.panel.row.icon (icon "rowAccessory")
    //   main.panel.tab (tab "formatless")
    //     main.panel.tab.caption (rowCaption)
    //   main.panel.button (button, shares main.owner), main.panel.field (field),
    //   main.panel.other (button, shares main.box)
    // main.owner (button), main.box (panel)
    void SetUp() override {
        StylesTest::SetUp();
        Bind("main.panel", "panel");
        // The row is kept in a member because some cases change its control: whether it is
        // selected, its paint state, and whether it exists.
        row_ =
            Bind(Describe("main.panel.row", "row", "contentRow", "main.panel").WithName("Строка"));
        Bind("main.panel.row.caption", "rowCaption", std::string(), "main.panel.row");
        Bind("main.panel.row.icon", "icon", "rowAccessory", "main.panel.row");
        // The tab's role is "plain", and that role is the ending of its built-in provenance,
        // "Исходное оформление · plain".
        Bind(Describe("main.panel.tab", "tab", "plain", "main.panel").WithName("Вкладка"));
        Bind("main.panel.tab.caption", "rowCaption", std::string(), "main.panel.tab");
        Bind("main.owner", "button", "primary");
        Bind("main.box", "panel");
        // This button has both a parent and a style owner, so cases can set values on the two and
        // see which is asked first.
        Bind(Describe("main.panel.button", "button", "primary", "main.panel")
                 .WithStyleOwner(std::string("main.owner")));
        Bind("main.panel.field", "field", std::string(), "main.panel");
        // The owner here is a panel, which has fewer parts than a button. That lets a case ask for
        // a part the owner cannot answer.
        Bind(Describe("main.panel.other", "button", "primary", "main.panel")
                 .WithStyleOwner(std::string("main.box")));
    }

    // Creates the group alone. Its values are written separately under "@" + id, and elements join
    // through Member.
    void Group(const std::string& id, const std::string& name, const std::string& family) {
        Styles().EditDraft().Groups().Set(id, StyleGroup(id, name, family));
    }
    // Membership is keyed by theme and element, so an element can be in a group in one theme and
    // in none in another.
    void Member(const std::string& theme, const std::string& element, const std::string& group) {
        Styles().EditDraft().Membership().Set(theme + "|" + element, group);
    }

    Bound& Row() { return row_; }
    Bound row_;
};

// One row of the rule table: `set` prepares the draft and the controls, the next four fields say
// what to resolve, and the last two say what must come back. An empty `number` means that only the
// provenance is checked.
struct Case {
    const char* name;
    std::function<void(Resolution&)> set;
    const char* element;
    const char* part;
    const char* state;
    const char* property;
    std::string provenance;
    std::optional<double> number;  // the value's number, when it is one the case set
};

// Provenance and value of each rule, in the order the rules are tried.
class ResolutionRules : public Resolution {
  public:
    void Run(const Case& c) {
        // Adds the case's name to a failure, since all cases fail at the same few lines.
        SCOPED_TRACE(c.name);
        c.set(*this);
        const UiDescriptor* d = Styles().Catalogued(c.element);
        // A failed ASSERT leaves Run and not the test body, so the loop still resets the state and
        // goes on to the next case.
        ASSERT_NE(d, nullptr);
        const auto r = Styles().Resolve(*d, c.part, c.state, c.property);
        EXPECT_EQ(r.Provenance, c.provenance);
        if (c.number) {
            // The number is checked for presence before it is dereferenced, because a resolved
            // value may be a colour, a string or a flag.
            ASSERT_TRUE(r.Value.Number());
            EXPECT_EQ(*r.Value.Number(), *c.number);
        }
    }
};

TEST_F(ResolutionRules, EachRuleWithItsProvenance) {
    const Case cases[] = {
        {"own value over owner, group and ancestors",
         [](Resolution& t) {
             // Three sources hold different numbers, so 11 shows that the element's own value beat
             // the owner's 12 and the panel's 13.
             t.Set("Dark|main.panel.button|font|normal|size", PaintValue::Num(11));
             t.Set("Dark|main.owner|font|normal|size", PaintValue::Num(12));
             t.Set("Dark|main.panel|font|normal|size", PaintValue::Num(13));
         },
         "main.panel.button", "font", "normal", "size", "Локально: main.panel.button", 11},
        {"own value in a hover state",
         [](Resolution& t) {
             // An own value of false is a value that was set, not a missing one, so it must win
             // over the owner's true.
             t.Set("Dark|main.panel.button|border|hover|visible", PaintValue::Bool(false));
             t.Set("Dark|main.owner|border|hover|visible", PaintValue::Bool(true));
         },
         "main.panel.button",
         "border",
         "hover",
         "visible",
         "Локально: main.panel.button",
         {}},
        {"the style owner's own resolution",
         [](Resolution& t) {
             // With no own value the owner comes before the ancestors: 12 wins over 13. The
             // provenance nests, with the owner's prefix followed by how the owner itself got the
             // value.
             t.Set("Dark|main.owner|font|normal|size", PaintValue::Num(12));
             t.Set("Dark|main.panel|font|normal|size", PaintValue::Num(13));
         },
         "main.panel.button", "font", "normal", "size",
         "Общий владелец: main.owner · Локально: main.owner", 12},
        {"the style owner's built-in value",
         [](Resolution&) {},
         "main.panel.button",
         "backing",
         "hover",
         "color",
         "Общий владелец: main.owner · Исходное оформление · primary",
         {}},
        {"an owner without the part is passed over for the group",
         [](Resolution& t) {
             // main.box is a panel: it has no text part.
             t.Set("Dark|main.box|text|hover|color", PaintValue::Color(0, 1, 0, 1));
             t.Group(kGroup, "Кнопки", "button");
             // The element has an owner, and normally the owner would answer before the group. It
             // does not here because the owner lacks the part, even though the draft holds a value
             // under the owner's key.
             t.Member("Dark", "main.panel.other", kGroup);
             t.Set("Dark|@" + kGroup + "|text|hover|color", PaintValue::Color(1, 0, 0, 1));
         },
         "main.panel.other",
         "text",
         "hover",
         "color",
         "Группа: Кнопки",
         {}},
        {"the group's value",
         [](Resolution& t) {
             t.Group(kGroup, "Поля", "field");
             t.Member("Dark", "main.panel.field", kGroup);
             t.Set("Dark|@" + kGroup + "|border|focus|color", PaintValue::Color(1, 0, 0, 1));
         },
         "main.panel.field",
         "border",
         "focus",
         "color",
         "Группа: Поля",
         {}},
        {"a group of another theme's membership does not apply",
         [](Resolution& t) {
             t.Group(kGroup, "Поля", "field");
             // The membership is for Light while the theme is Dark. The group and its Dark value
             // both exist, so the missing link alone makes the result fall back to the built-in
             // one.
             t.Member("Light", "main.panel.field", kGroup);
             t.Set("Dark|@" + kGroup + "|border|focus|color", PaintValue::Color(1, 0, 0, 1));
         },
         "main.panel.field",
         "border",
         "focus",
         "color",
         "Исходное оформление · ",
         {}},
        {"a membership naming a missing group does not apply",
         [](Resolution& t) {
             // The value under "@" + kOther is there, but without a group of that id it must not
             // be reached.
             t.Member("Dark", "main.panel.field", kOther);
             t.Set("Dark|@" + kOther + "|border|focus|color", PaintValue::Color(1, 0, 0, 1));
         },
         "main.panel.field",
         "border",
         "focus",
         "color",
         "Исходное оформление · ",
         {}},
        {"a selected row's accessory icon follows the row's text in its paint state",
         [](Resolution& t) {
             // The row is selected and painted as "hover". The icon is asked for its normal colour
             // but takes the row's text colour in the row's paint state, which is why the value is
             // set on the hover key.
             t.Row().control->button = BoundControl::ButtonState{true, "hover"};
             t.Set("Dark|main.panel.row|text|hover|color", PaintValue::Color(0, 1, 0, 1));
         },
         "main.panel.row.icon",
         "icon",
         "normal",
         "color",
         "От строки: Строка · Локально: main.panel.row",
         {}},
        {"the accessory keeps its own disabled colour",
         [](Resolution& t) {
             // The same row as in the case before, but the icon is asked for "disabled", a state
             // in which it does not follow the row.
             t.Row().control->button = BoundControl::ButtonState{true, "hover"};
             t.Set("Dark|main.panel.row|text|hover|color", PaintValue::Color(0, 1, 0, 1));
         },
         "main.panel.row.icon",
         "icon",
         "disabled",
         "color",
         "Исходное оформление · rowAccessory",
         {}},
        {"an unselected row leaves the accessory to its own rules",
         [](Resolution& t) {
             // Only the selected flag differs from the first accessory case, which shows that the
             // flag is what ties the icon to its row.
             t.Row().control->button = BoundControl::ButtonState{false, "hover"};
             t.Set("Dark|main.panel.row|text|hover|color", PaintValue::Color(0, 1, 0, 1));
         },
         "main.panel.row.icon",
         "icon",
         "normal",
         "color",
         "Исходное оформление · rowAccessory",
         {}},
        {"a row whose control is gone leaves the accessory alone",
         [](Resolution& t) {
             t.Row().control->button = BoundControl::ButtonState{true, "hover"};
             // The row stays in the catalogue, but its selection is read from the live control.
             // With the control gone there is nothing to follow, whatever the button state says.
             t.Row().control->exists = false;
         },
         "main.panel.row.icon",
         "icon",
         "normal",
         "color",
         "Исходное оформление · rowAccessory",
         {}},
        {"a caption takes its row's own value in every state",
         [](Resolution& t) {
             // The caption asks its row for the same state it was asked for itself, here
             // "selected", and not for a paint state as the icon does.
             t.Set("Dark|main.panel.row|text|selected|color", PaintValue::Color(0, 1, 0, 1));
         },
         "main.panel.row.caption",
         "text",
         "selected",
         "color",
         "Текст строки: Строка · Локально: main.panel.row",
         {}},
        {"under a content row with a built-in text the caption's selected colour is its normal one",
         [](Resolution&) {},
         "main.panel.row.caption",
         "text",
         "selected",
         "color",
         "Исходное оформление · ",
         {}},
        {"the same for inactive",
         [](Resolution&) {},
         "main.panel.row.caption",
         "text",
         "inactive",
         "color",
         "Исходное оформление · ",
         {}},
        {"a content row's hover text stays the caption's own",
         [](Resolution&) {},
         "main.panel.row.caption",
         "text",
         "hover",
         "color",
         "Исходное оформление · ",
         {}},
        {"in a compact window the row's built-in text counts as set",
         [](Resolution& t) { t.Styles().SetCompactWindow("main", true); },
         "main.panel.row.caption",
         "text",
         "selected",
         "color",
         "Текст строки: Строка · Базовое компактное оформление · contentRow",
         {}},
        {"under another row the caption follows the built-in text outside normal",
         [](Resolution&) {},
         "main.panel.tab.caption",
         "text",
         "hover",
         "color",
         "Текст строки: Вкладка · Исходное оформление · plain",
         {}},
        {"a panel's font family reaches a descendant in normal",
         [](Resolution& t) {
             // The panel is two levels above the caption, with the row between them; the row sets
             // no font, so the walk goes on to the panel.
             t.Set("Dark|main.panel|font|normal|family", PaintValue::Str("PT Sans"));
         },
         "main.panel.row.caption",
         "font",
         "normal",
         "family",
         "Родитель: main.panel",
         {}},
        {"a panel's normal text colour reaches a Dark field",
         [](Resolution& t) {
             t.Set("Dark|main.panel|text|normal|color", PaintValue::Color(0, 0, 1, 1));
         },
         "main.panel.field",
         "text",
         "normal",
         "color",
         "Родитель: main.panel",
         {}},
        {"but not a Light field",
         [](Resolution& t) {
             // The value is stored under Light as well, so a missed key can't be the reason: it is
             // the field that refuses an inherited text colour in this theme.
             t.Styles().SetTheme("Light");
             t.Set("Light|main.panel|text|normal|color", PaintValue::Color(0, 0, 1, 1));
         },
         "main.panel.field",
         "text",
         "normal",
         "color",
         "Исходное оформление · ",
         {}},
        {"a Light field still takes its font from the panel",
         [](Resolution& t) {
             // The refusal in Light concerns the text colour alone; the font size still comes down
             // from the panel.
             t.Styles().SetTheme("Light");
             t.Set("Light|main.panel|font|normal|size", PaintValue::Num(15));
         },
         "main.panel.field", "font", "normal", "size", "Родитель: main.panel", 15},
        {"a Gray field takes the panel's text colour",
         [](Resolution& t) {
             t.Styles().SetTheme("Gray");
             t.Set("Gray|main.panel|text|normal|color", PaintValue::Color(0, 0, 1, 1));
         },
         "main.panel.field",
         "text",
         "normal",
         "color",
         "Родитель: main.panel",
         {}},
        {"a hover value does not flow down",
         [](Resolution& t) {
             // Inheritance works for the normal state. A hover colour on the panel is not passed
             // on, although the key's theme and part match.
             t.Set("Dark|main.panel|text|hover|color", PaintValue::Color(0, 0, 1, 1));
         },
         "main.panel.field",
         "text",
         "hover",
         "color",
         "Исходное оформление · ",
         {}},
        {"the ancestor's group",
         [](Resolution& t) {
             // The field is in no group itself; it is the panel's membership that counts, and the
             // provenance names the group of the parent instead of the parent.
             t.Group(kGroup, "Панели", "panel");
             t.Member("Dark", "main.panel", kGroup);
             t.Set("Dark|@" + kGroup + "|font|normal|weight", PaintValue::Num(700));
         },
         "main.panel.field", "font", "normal", "weight", "Группа родителя: Панели", 700},
        {"a value on another theme's key never shows",
         [](Resolution& t) {
             // The value sits on the very element asked for, but under Light while Dark is active.
             t.Set("Light|main.panel.field|font|normal|size", PaintValue::Num(20));
         },
         "main.panel.field",
         "font",
         "normal",
         "size",
         "Исходное оформление · ",
         {}},
        {"the built-in value of a compact window",
         [](Resolution& t) { t.Styles().SetCompactWindow("main", true); }, "main.panel.field",
         "font", "normal", "size", "Базовое компактное оформление · ", 13},
    };
    for (const Case& c : cases) {
        Run(c);
        // A fresh profile drops the values, groups and memberships of the case at once. The
        // compact flag, the theme and the row's control live outside the draft and are reset one
        // by one.
        Styles().EditDraft() = InterfaceProfile();
        Styles().SetCompactWindow("main", false);
        // The theme is set back only when a case changed it, which spares the other cases a
        // needless switch.
        if (Styles().Theme() != "Dark") {
            Styles().SetTheme("Dark");
        }
        Row().control->button.reset();
        // One case marks the row's control as gone; without this the caption cases after it would
        // run against a row that does not exist.
        Row().control->exists = true;
    }
}

TEST_F(Resolution, TheBuiltInValueIsTheThemeDefault) {
    const UiDescriptor& d = *Styles().Catalogued("main.panel.field");
    for (const char* theme : {"Dark", "Light", "Gray"}) {
        Styles().SetTheme(theme);
        const auto r = Styles().Resolve(d, "backing", "normal", "color");
        // The values are compared in the form Shown gives them, with the defaults table asked
        // directly for the same theme, so no rule may alter an untouched value.
        EXPECT_EQ(Shown(r.Value), Shown(UiDefaults::Value(d, theme, "backing", "normal", "color")))
            << theme;
    }
}

TEST_F(Resolution, TheAncestorWalkLooksAtSixtyThreeAncestors) {
    // chain.e0 ← chain.e1 ← … ← chain.e70: e0's ancestors are e1, e2, …
    for (int i = 70; i >= 0; --i) {
        // Parents are bound before their children: e70 has none, and each e(i) names e(i+1). For
        // e0 the nth ancestor is therefore e(n), so e63 is the sixty-third and the last one looked
        // at, and e64 is one too far.
        Bind(
            "chain.e" + std::to_string(i), "panel", std::string(),
            i == 70 ? std::nullopt : std::optional<std::string>("chain.e" + std::to_string(i + 1)));
    }
    const UiDescriptor& d = *Styles().Catalogued("chain.e0");
    Set("Dark|chain.e63|font|normal|size", PaintValue::Num(21));
    EXPECT_EQ(Styles().Resolve(d, "font", "normal", "size").Provenance, "Родитель: chain.e63");
    // Without clearing the values, e63 would still answer and the second check would say nothing
    // about e64.
    Styles().EditDraft().Values() = {};
    Set("Dark|chain.e64|font|normal|size", PaintValue::Num(21));
    EXPECT_EQ(Styles().Resolve(d, "font", "normal", "size").Provenance, "Исходное оформление · ");
}

TEST_F(Resolution, CyclesEndTheWalk) {
    // A parent cycle: a's parent b, b's parent a.
    Bind("loop.a", "panel", std::string(), "loop.b");
    Bind("loop.b", "panel", std::string(), "loop.a");
    // loop.c is outside the cycle but leads into it: its walk goes loop.a, loop.b and back to
    // loop.a, and must end there with the built-in value.
    Bind("loop.c", "button", std::string(), "loop.a");
    // An unrelated value keeps the draft from being empty, while the chain being walked still has
    // nothing to offer.
    Set("Dark|other.x|font|normal|size", PaintValue::Num(9));
    EXPECT_EQ(Styles().Resolve(*Styles().Catalogued("loop.c"), "font", "normal", "size").Provenance,
              "Исходное оформление · ");

    // Style owners naming each other (only a catalogue file can hold them).
    const auto a = Describe("own.a", "button").WithStyleOwner(std::string("own.b"));
    const auto b = Describe("own.b", "button").WithStyleOwner(std::string("own.a"));
    Bind(a);
    Bind(b);
    // own.a asks own.b, whose owner is own.a again. The second step is not taken, so own.b's
    // built-in value is used and the provenance names one owner.
    EXPECT_EQ(Styles().Resolve(a, "backing", "hover", "color").Provenance,
              "Общий владелец: own.b · Исходное оформление · ");
}

TEST_F(Resolution, CompactWindowsOverrideSizesAndTheInspectorBody) {
    Bind("editor.title", "caption", "title");
    Bind("editor.name", "caption", "hint");
    Bind(Element("editor.inspector.text.body", "panel")
             .WithParts(UiContracts::For("panel", false, false, true)));
    // The window is the first segment of the ids: "editor" covers editor.title, editor.name and
    // the inspector body, just as "main" covers main.panel.
    Styles().SetCompactWindow("editor", true);
    // Dereferences the number unchecked, so it is meant for properties that are known to hold one.
    const auto number = [&](const char* id, const char* part, const char* property) {
        return *Styles().BaseValue(*Styles().Catalogued(id), part, "normal", property).Number();
    };
    // The compact size depends on the role: two captions in the same window get 14 as "title" and
    // 13 as "hint".
    EXPECT_EQ(number("editor.title", "font", "size"), 14);
    EXPECT_EQ(number("editor.name", "font", "size"), 13);
    const char* body = "editor.inspector.text.body";
    // The inspector body has its own compact spacing, and the top and bottom differ (2 and 6), so
    // swapped sides would show up here.
    EXPECT_EQ(number(body, "layout", "gap"), 4);
    EXPECT_EQ(number(body, "layout", "paddingLeft"), 8);
    EXPECT_EQ(number(body, "layout", "paddingRight"), 8);
    EXPECT_EQ(number(body, "layout", "paddingTop"), 2);
    EXPECT_EQ(number(body, "layout", "paddingBottom"), 6);

    Styles().SetCompactWindow("editor", false);
    const UiDescriptor& title = *Styles().Catalogued("editor.title");
    // Leaving the compact mode must bring back the plain default; nothing of the override may stay
    // behind.
    EXPECT_EQ(Shown(Styles().BaseValue(title, "font", "normal", "size")),
              Shown(UiDefaults::Value(title, "Dark", "font", "normal", "size")));
}

TEST_F(Resolution, AFrozenReferenceValueWinsOverTheCompactSize) {
    // The first table holds a single frozen value, 19 for editor.title in Dark; the calibrated
    // table is taken over from the process-wide one.
    const UiReferenceTables tables({{"Dark|editor.title|font|normal|size", PaintValue::Num(19)}},
                                   UiReferenceTables::Process().CalibratedTable());
    tables_ = &tables;
    // The registry has to be made again to take up the new tables, so the old one is dropped after
    // tables_ is set and before the next Bind.
    styles_.reset();
    kept_.clear();
    Bind("editor.title", "caption", "title");
    Bind("editor.name", "caption", "title");
    Styles().SetCompactWindow("editor", true);
    EXPECT_EQ(*Styles()
                   .BaseValue(*Styles().Catalogued("editor.title"), "font", "normal", "size")
                   .Number(),
              19);
    // Same role and same window but no frozen value, so this caption gets the compact 14. The 19
    // above therefore comes from the table and not from the role.
    EXPECT_EQ(
        *Styles().BaseValue(*Styles().Catalogued("editor.name"), "font", "normal", "size").Number(),
        14);
    // The registry was built with tables that are local to this test, so bindings and registry are
    // let go before the tables leave scope.
    kept_.clear();
    styles_.reset();
}

TEST_F(Resolution, ThemesAndKeys) {
    EXPECT_EQ(Styles().Theme(), "Dark");
    EXPECT_EQ(InterfaceStyles::Key("Gray", "@g", "font", "normal", "size"),
              "Gray|@g|font|normal|size");
    // Theme names must match exactly: another case, an empty name, a trailing space and an unknown
    // name are each refused.
    for (const char* bad : {"dark", "", "Dark ", "Blue"}) {
        EXPECT_THROW(Styles().SetTheme(bad), InvalidDataError) << bad;
        EXPECT_EQ(Styles().Theme(), "Dark");
    }
    // The refused switches must not have raised the context epoch, or listeners would be told of a
    // change that did not happen.
    EXPECT_EQ(Styles().ContextEpoch(), 0u);
}

TEST_F(Resolution, InheritorsFollowTheParentChains) {
    // The starting id is part of its own result, followed by the elements whose parent chain leads
    // to it.
    const auto ids = Styles().Inheritors({"main.panel.row"});
    EXPECT_EQ(ids, (std::vector<std::string>{"main.panel.row", "main.panel.row.caption",
                                             "main.panel.row.icon"}));
    // main.panel.other has main.box as its style owner, but that is not a parent link, so main.box
    // has no inheritors besides itself.
    EXPECT_EQ(Styles().Inheritors({"main.box"}), std::vector<std::string>{"main.box"});
    // Nine: the panel, the row with its caption and icon, the tab with its caption, and the
    // button, the field and the other button.
    EXPECT_EQ(Styles().Inheritors({"main.panel"}).size(), 9u);
}

}  // namespace
