/*
 * Checks the value behaviour of the settings records: their text form, equality and hash, and the
 * optional captions member. Records are equal when their plain members are equal and their
 * collections are the same shared object, so two records with equal contents can differ. Where
 * contents matter, the tests compare the JSON text from HostJson instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "settings/HostJson.h"

using namespace daduz;

namespace {

// The texts are compared whole. Flags print as True and False, an absent value prints as nothing,
// and a collection prints as its type name without its contents.
TEST(RowRecords, TextFormNamesEveryMember) {
    // The margin of 0.5 is there to show the decimal comma: it prints as 0,5, unlike in JSON,
    // where a dot is used.
    const SoftwarePrintPlan plan(Shared<PrintPagePlanArray>(PrintPagePlanArray{}), "100%", 0.5,
                                 "data-label");
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {SettingsRow(1, "Light", "system", "mm", 300, true, true, false, true, true, false)
             .ToString(),
         "SettingsRow { version = 1, theme = Light, language = system, units = mm, "
         "qualityDPI = 300, outputWarnings = True, rulers = True, grid = False, smart = True, "
         "sharedSheets = True, captions = False }"},
        {PanelLayoutRow(1, ListString{}, StringArray{}, DictionaryStringDouble{}).ToString(),
         "PanelLayoutRow { version = 1, order = ListString, hidden = StringArray, "
         "widths = DictionaryStringDouble }"},
        {TemplateSignatureRow(std::nullopt, DictionaryStringString{}, DictionaryStringBoolean{},
                              std::string("{}"))
             .ToString(),
         "TemplateSignatureRow { name = , fields = DictionaryStringString, "
         "choices = DictionaryStringBoolean, shape = {} }"},
        {RecordingRow("cups", plan, 2, "sent").ToString(),
         "RecordingRow { backend = cups, plan = SoftwarePrintPlan { Pages = PrintPagePlanArray, "
         "Scale = 100%, MarginMM = 0,5, Purpose = data-label }, submittedJobs = 2, "
         "meaning = sent }"},
        {SoftwarePrintPlan(std::nullopt).ToString(),
         "SoftwarePrintPlan { Pages = , Scale = 100%, MarginMM = 0, Purpose = daduz }"},
        {ImportScopeRow(std::nullopt, "xlsx", "Лист1", StringArray{"A"}).ToString(),
         "ImportScopeRow { path = , kind = xlsx, sheet = Лист1, columns = StringArray }"},
        {SheetChoiceRow("a.xlsx", "/t").ToString(), "SheetChoiceRow { file = a.xlsx, path = /t }"},
        {ColumnChoiceRow("t", "f", "c").ToString(),
         "ColumnChoiceRow { tableID = t, fieldID = f, column = c }"},
        {DataMappingRow("manual", std::nullopt, true).ToString(),
         "DataMappingRow { decision = manual, column = , manual = True }"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
    }
}

TEST(RowRecords, EqualByValueWithCollectionsByIdentity) {
    // Held in Shared so that two records can be given the very same dictionaries; passing plain
    // dictionaries would create separate objects.
    const Shared<DictionaryStringString> fields(DictionaryStringString{{"a", "1"}});
    const Shared<DictionaryStringBoolean> choices(DictionaryStringBoolean{{"c", false}});
    const TemplateSignatureRow a(std::string("T"), fields, choices, std::nullopt);
    const TemplateSignatureRow same(std::string("T"), fields, choices, std::nullopt);
    // Equal contents in new dictionaries, which is enough to make this record unequal to the
    // first.
    const TemplateSignatureRow apart(std::string("T"), DictionaryStringString{{"a", "1"}},
                                     DictionaryStringBoolean{{"c", false}}, std::nullopt);
    EXPECT_EQ(a, same);
    EXPECT_EQ(a.Hash(), same.Hash());
    EXPECT_FALSE(a == apart);
    // What the template window compares is the text, and that is equal.
    EXPECT_EQ(HostJson::TemplateSignatureRow().ToText(a),
              HostJson::TemplateSignatureRow().ToText(apart));
    // An absent name differs from a present one, and below "t" differs from "T", so names compare
    // with case.
    EXPECT_FALSE(a == TemplateSignatureRow(std::nullopt, fields, choices, std::nullopt));
    EXPECT_FALSE(a == TemplateSignatureRow(std::string("t"), fields, choices, std::nullopt));

    const SettingsRow settings(1, "Dark", "ru", "cm", 600, false, true, true, false, true, true);
    EXPECT_EQ(settings,
              SettingsRow(1, "Dark", "ru", "cm", 600, false, true, true, false, true, true));
    EXPECT_EQ(settings.Hash(),
              SettingsRow(1, "Dark", "ru", "cm", 600, false, true, true, false, true, true).Hash());
    // A difference in the last flag alone must be noticed.
    EXPECT_FALSE(settings ==
                 SettingsRow(1, "Dark", "ru", "cm", 600, false, true, true, false, true, false));

    // A nested plan compares by its own equality: same pages object, equal margins, NaN
    // equal to NaN; 0 and -0 are equal and hash alike.
    const Shared<PrintPagePlanArray> pages(PrintPagePlanArray{PrintPagePlan(1, 2, std::nullopt)});
    // Ordinary floating-point comparison would make a NaN margin unequal even to itself, so the
    // records need their own rule for doubles.
    const SoftwarePrintPlan nanPlan(pages, "100%", std::nan(""));
    EXPECT_EQ(RecordingRow("b", nanPlan, 0, "m"),
              RecordingRow("b", SoftwarePrintPlan(pages, "100%", std::nan("")), 0, "m"));
    // Since 0 and -0 are equal, they must also hash alike, though their bit patterns differ; a
    // hash of the raw bits would break that.
    EXPECT_EQ(SoftwarePrintPlan(pages, "100%", 0.0), SoftwarePrintPlan(pages, "100%", -0.0));
    EXPECT_EQ(SoftwarePrintPlan(pages, "100%", 0.0).Hash(),
              SoftwarePrintPlan(pages, "100%", -0.0).Hash());
    // Copying the array out of its holder makes a second object with the same pages, and that
    // already counts as different.
    EXPECT_FALSE(SoftwarePrintPlan(pages) == SoftwarePrintPlan(Shared<PrintPagePlanArray>(*pages)));
    // Both rows share the pages, so the margins, NaN against the default 0, decide the result.
    EXPECT_FALSE(RecordingRow("b", nanPlan, 0, "m") ==
                 RecordingRow("b", SoftwarePrintPlan(pages), 0, "m"));
}

// Follows the flag through a tree in both directions: absent must read as false, and present as
// true.
TEST(RowRecords, SettingsRowWithoutCaptionsWritesTenMembers) {
    const SettingsRow off(1, "Light", "system", "mm", 300, true, true, false, true, true, false);
    const JsonValue tree = HostJson::SettingsRow().ToTree(off);
    EXPECT_EQ(tree.Size(), 10u);
    EXPECT_FALSE(tree.Contains("captions"));
    EXPECT_FALSE(HostJson::SettingsRow().FromTree(tree)->captions());
    const SettingsRow on(1, "Light", "system", "mm", 300, true, true, false, true, true, true);
    const JsonValue withCaptions = HostJson::SettingsRow().ToTree(on);
    // The extra member goes at the end, so the positions of the ten others do not depend on it.
    EXPECT_EQ(*withCaptions.Members().back().first, "captions");
    EXPECT_EQ(HostJson::SettingsRow().FromTree(withCaptions), on);
}

}  // namespace
