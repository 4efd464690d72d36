/*
 * Pins down what UiProfileRules lets into a profile: catalogue descriptors, value keys and JSON
 * without repeated members. Descriptors come from Element, or from FromJson where a row spells out
 * its own parts, and pass through Failure, which turns a refusal into its message so that accepted
 * and refused rows share one comparison. The refusal texts are compared in full, so rewording one
 * in the rules means changing it here as well.
 */
#include "ui/model/appearance/UiProfileRules.h"

#include <gtest/gtest.h>

#include <string>

#include "AppearanceFixtures.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "settings/HostJson.h"

using namespace daduz;
using daduz::testing::Element;

namespace {

// Catches InvalidDataError alone; another exception type leaves the function and fails the running
// test instead of being mistaken for a refusal.
std::string Failure(const UiDescriptor& d) {
    try {
        UiProfileRules::ValidateDescriptor(d);
    } catch (const InvalidDataError& e) {
        return e.what();
    }
    return "(accepted)";
}

// Works on whole strings because a Cyrillic letter takes two bytes in UTF-8 and cannot be repeated
// as one char: 512 copies of я make 1024 bytes but 512 UTF-16 units, the figure the name limit
// counts.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

UiDescriptor FromJson(const std::string& json) {
    return *HostJson::For<UiDescriptor>().Read(json);
}

// Problems with the family, window, id, name or number of parts give the target message, and
// problems inside the parts give the properties message. The length rows sit on either side of
// their limits: "home." is 5 characters, so 395 more make the longest accepted id of 400, and 396
// more make 401.
TEST(UiProfileRules, CatalogueDescriptors) {
    const std::string kTarget = "Несовместимая цель каталога.";
    const std::string kProperties = "Несовместимые свойства каталога.";
    const auto service = Element("editor.canvas.selection", "service");
    struct Case {
        const char* name;
        UiDescriptor descriptor;
        std::string error;
    } cases[] = {
        {"a plain button", Element("home.open", "button"), "(accepted)"},
        {"every family's own parts", Element("editor.canvas.selection", "service"), "(accepted)"},
        {"the fullest parts",
         Element("home.open", "button").WithParts(UiContracts::For("button", true, false, true)),
         "(accepted)"},
        {"an unknown family", Element("home.open", "gadget"), kTarget},
        {"an id outside its window", Element("home.open", "button").WithWindow("editor"), kTarget},
        {"an id that is only the window", Element("home", "button"), kTarget},
        {"a slash in the id", Element("home.open/x", "button"), kTarget},
        {"a backslash in the id", Element("home.open\\x", "button"), kTarget},
        {"a bar in the id", Element("home.open|x", "button"), kTarget},
        {"a line feed in the id", Element("home.open\nx", "button"), kTarget},
        {"a 400-character id", Element("home." + std::string(395, 'x'), "button"), "(accepted)"},
        {"a 401-character id", Element("home." + std::string(396, 'x'), "button"), kTarget},
        {"a 513-character name", Element("home.open", "button").WithName(std::string(513, 'n')),
         kTarget},
        // Characters are UTF-16 units, not bytes.
        {"a 512-character name", Element("home.open", "button").WithName(Repeat("я", 512)),
         "(accepted)"},
        {"a 513-character Cyrillic name", Element("home.open", "button").WithName(Repeat("я", 513)),
         kTarget},
        // "handle.stroke" lists no properties, yet its retired colour key is admitted.
        {"a retired service key",
         FromJson(
             R"({"Id":"editor.canvas.selection","Window":"editor","Family":"service",)"
             R"("Parts":[{"Id":"handle.stroke","Name":"x","Properties":{"color":["normal"]}}]})"),
         "(accepted)"},
        {"a property the sheet grid lacks",
         FromJson(R"({"Id":"sheets.grid.paint","Window":"sheets","Family":"sheetGrid",)"
                  R"("Parts":[{"Id":"grid","Name":"grid","Properties":{"visible":["normal"]}}]})"),
         kProperties},
        {"a state the part lacks",
         FromJson(R"({"Id":"home.open","Window":"home","Family":"button",)"
                  R"("Parts":[{"Id":"backing","Name":"x","Properties":{"color":["selected"]}}]})"),
         kProperties},
        {"a part the family lacks",
         FromJson(R"({"Id":"home.open","Window":"home","Family":"panel",)"
                  R"("Parts":[{"Id":"text","Name":"x","Properties":{"color":["normal"]}}]})"),
         kProperties},
        {"a title backdrop's inactive backing",
         FromJson(
             R"({"Id":"home.title","Window":"home","Family":"panel","Role":"titleBackdrop",)"
             R"("Parts":[{"Id":"backing","Name":"x","Properties":{"color":["normal","inactive"]}}]})"),
         "(accepted)"},
        {"thirteen states",
         FromJson(
             R"({"Id":"home.open","Window":"home","Family":"button","Parts":[{"Id":"backing",)"
             R"("Name":"x","Properties":{"color":["normal","normal","normal","normal","normal",)"
             R"("normal","normal","normal","normal","normal","normal","normal","normal"]}}]})"),
         kProperties},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Failure(c.descriptor), c.error);
    }
    // No more parts than the larger of 12 and the family's own.
    PartContractArray many(*UiContracts::For("service"));
    EXPECT_EQ(Failure(service.WithParts(Shared<PartContractArray>(many))), "(accepted)");
    // One more than the family's own count is refused, which needs service to have at least 12
    // parts; with fewer, the extra one would still fit under the floor of 12.
    many.push_back(many.front());
    EXPECT_EQ(Failure(service.WithParts(Shared<PartContractArray>(many))), kTarget);
    // Twelve copies of a single part are accepted, so a repeated part is not what caused the
    // refusal above.
    PartContractArray twelve(12, UiContracts::For("panel")->front());
    EXPECT_EQ(Failure(Element("home.box", "panel").WithParts(Shared<PartContractArray>(twelve))),
              "(accepted)");
}

// A key is five fields joined by four bars, starting with an exact theme name. The fields after
// the theme may be empty, as Light|||| shows, but control characters are refused and the second
// field stops at 400 characters.
TEST(UiProfileRules, ValueKeys) {
    struct Case {
        std::string key;
        bool ok;
    } cases[] = {
        {"Light|home.open|backing|normal|color", true},
        {"Gray|@0123456789abcdef0123456789abcdef|text|hover|color", true},
        {"Dark|" + std::string(400, 'x') + "|backing|normal|color", true},
        {"Dark|" + std::string(401, 'x') + "|backing|normal|color", false},
        {"Light|home.open|backing|normal", false},
        {"Light|home.open|backing|normal|color|x", false},
        {"dark|home.open|backing|normal|color", false},
        {"|home.open|backing|normal|color", false},
        {"Light|home.open|backing|norm\tal|color", false},
        {"Light|home.open|backing|normal|color\x7F", false},
        {"Light||||", true},
    };
    for (const auto& c : cases) {
        // Shortens the long keys in the trace; the 400 and 401 character rows therefore look alike
        // there and differ in the expected result.
        SCOPED_TRACE(c.key.substr(0, 60));
        if (c.ok) {
            EXPECT_NO_THROW(UiProfileRules::ValidateValueKey(c.key));
            continue;
        }
        try {
            UiProfileRules::ValidateValueKey(c.key);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Некорректный ключ профиля.");
        }
    }
}

// The check runs on the parsed document, so parsing has to keep both copies of a member. The rows
// repeat one at the top, inside nested objects and inside an array element, where even two equal
// nulls are refused.
TEST(UiProfileRules, RepeatedMembersAtAnyDepth) {
    EXPECT_NO_THROW(UiProfileRules::RejectRepeatedMembers(
        JsonReader::Parse(R"({"Values":{"a":{"Flag":true}},"Groups":{}})")));
    for (const char* text :
         {R"({"Values":{},"Values":{}})", R"({"Values":{"k":{"Flag":true,"Flag":false}}})",
          R"({"SavedColors":[{"Rgba":null,"Rgba":null}]})"}) {
        try {
            UiProfileRules::RejectRepeatedMembers(JsonReader::Parse(text));
            ADD_FAILURE() << "accepted " << text;
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Повторное поле профиля.");
        }
    }
}

}  // namespace
