/*
 * Checks how a stored toolbar layout is laid over the built-in one. Restore takes the built-in
 * entries and the parsed list, and either returns a full toolbar or throws with a message for the
 * user. A stored list may be partial or name buttons that no longer exist, yet no built-in button
 * gets lost. Capture goes the other way, and its result must restore to the same toolbar.
 */
#include "authoring/ToolbarOrder.h"

#include <gtest/gtest.h>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNotArrayText = "Некорректная панель инструментов";
const std::string kRepeatedText = "Повторная кнопка панели";

// The order matters: missing buttons are placed by their neighbours here, and "fit", the last one,
// is the fixed entry.
std::vector<ToolbarEntry> Toolbar() {
    return {{"editor.toolbar.new"}, {"editor.toolbar.open"}, {"editor.toolbar.save"},
            {"editor.toolbar.print-express"}, {"editor.toolbar.grid"}, {"editor.toolbar.fit"}};
}

// Shortens a toolbar to one comparable line: a hidden "editor.toolbar.grid" becomes "grid- ". An
// id without a dot is kept whole, since npos + 1 wraps to 0.
std::string Ids(const std::vector<ToolbarEntry>& entries) {
    std::string out;
    for (const ToolbarEntry& e : entries)
        out += e.Id.substr(e.Id.rfind('.') + 1) + (e.Visible ? "" : "-") + " ";
    return out;
}

// Returns an empty string when nothing is thrown, so a refusal that fails to happen shows up as a
// wrong message.
std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(ToolbarOrderTest, RestoreCases) {
    struct Case {
        const char* name;
        const char* stored;
        const char* order;  // visible buttons plain, hidden with "-"
    };
    // In the second case the stored list gives grid, new. Then open goes behind new, save behind
    // open and print-express behind save, while fit keeps its place at the end.
    const Case cases[] = {
        {"an empty list keeps the toolbar", "[]", "new open save print-express grid fit "},
        {"moved and hidden",
         R"([{"id":"editor.toolbar.grid","visible":false},{"id":"editor.toolbar.new","visible":true}])",
         // the others come right behind the button before them in the built-in order
         "grid- fit new open save print-express "},
        {"a fixed entry is ignored",
         R"([{"id":"editor.toolbar.fit","visible":false},{"id":"editor.toolbar.new","visible":true}])",
         "new open save print-express grid fit "},
        {"the print button is never hidden",
         R"([{"id":"editor.toolbar.print-express","visible":false}])",
         "new open save print-express grid fit "},
        {"an unknown id is skipped",
         R"([{"id":"editor.toolbar.gone","visible":false},{"id":"editor.toolbar.save","visible":false}])",
         "new open save- print-express grid fit "},
    };
    for (const Case& c : cases) {
        const JsonValue stored = JsonReader::Parse(c.stored);
        EXPECT_EQ(Ids(ToolbarOrder::Restore(Toolbar(), &stored)), c.order) << c.name;
    }
    // A null pointer means no layout is stored and gives the built-in toolbar, just as an empty
    // list does.
    EXPECT_EQ(ToolbarOrder::Restore(Toolbar(), nullptr), Toolbar());
}

TEST(ToolbarOrderTest, RefusalsChangeNothing) {
    struct Case {
        const char* stored;
        std::string message;
    };
    // The repeated id is also unknown. One unknown id is skipped, but two equal ones are refused,
    // so the repeat check covers ids that the toolbar lacks.
    const Case cases[] = {
        {R"({"id":"x"})", kNotArrayText},
        {R"([{"id":"editor.toolbar.nope","visible":true},{"id":"editor.toolbar.nope","visible":true}])",
         kRepeatedText},
        {R"([{"visible":true}])", "MISSING_STRING: id"},
        {R"([{"id":"editor.toolbar.new","visible":1}])",
         "Поле кнопки панели «visible» должно быть логическим значением"},
    };
    for (const Case& c : cases) {
        // Parsing stays outside MessageOf, so a JSON error can't pass for a refusal by Restore.
        const JsonValue stored = JsonReader::Parse(c.stored);
        EXPECT_EQ(MessageOf([&] { ToolbarOrder::Restore(Toolbar(), &stored); }), c.message)
            << c.stored;
    }
}

TEST(ToolbarOrderTest, CaptureMoveAndCaptions) {
    auto bar = Toolbar();
    bar[1].Visible = false;
    const JsonValue captured = ToolbarOrder::Capture(bar);
    EXPECT_EQ(ToolbarOrder::Restore(Toolbar(), &captured), bar);
    // The arguments are index, count and whether to move up. At either end the index stays: 0
    // can't go up, and 4 is the last of 5. Index 2 moves up to 1.
    EXPECT_EQ(ToolbarOrder::Move(0, 5, true), 0u);
    EXPECT_EQ(ToolbarOrder::Move(4, 5, false), 4u);
    EXPECT_EQ(ToolbarOrder::Move(2, 5, true), 1u);
    EXPECT_EQ(ToolbarOrder::Caption("editor.tools.rectangle"), "Прямоуг.");
    EXPECT_EQ(ToolbarOrder::Caption("editor.toolbar.print-express"), std::nullopt);
    EXPECT_FALSE(ToolbarOrder::CanHide("editor.toolbar.print"));
}

}  // namespace
}  // namespace daduz
