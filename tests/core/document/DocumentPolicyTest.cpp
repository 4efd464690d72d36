/*
 * Checks the built-in document templates and kind tables against expectations written out by hand.
 * Contract lists the members of each section with their type and whether they are optional, and
 * the policy tests walk it to compare both the templates from ValueRules::Policy and the name sets
 * from ValueRules::Optional. The comparison runs in both directions, so a member added on one side
 * alone is reported unless its row allows that. The last test pins the barcode kinds, their order
 * and the matrix subset.
 */
#include "core/document/DocumentValues.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/DocumentTestSupport.h"
#include "core/json/ValueRules.h"

using namespace daduz;

namespace {

// Colour isn't a JSON type of its own: it is an object whose shape and ranges HasType checks
// further.
enum class T { String, Number, Boolean, Colour, Object, Array };

// One row of the table. Rows are brace-initialised by position, so the order of the fields
// matters, and a row that leaves out the last one gets false.
struct Key {
    const char* name;
    T type;
    // Drives two checks: only an optional key may have a null template, and exactly the optional
    // keys have to appear in ValueRules::Optional.
    bool optional;
    bool mayBeUnlisted = false;  // keys the validation adds by itself
};

// The document format's member table, section by section.
const std::map<std::string, std::vector<Key>>& Contract() {
    // Built once, on the first call, and shared by reference afterwards. A new format member needs
    // a row here, or the policy test reports its name as unknown. Rows marked as possibly
    // unlisted, such as variables, may be missing from the template but still have to be in the
    // optional list.
    static const std::map<std::string, std::vector<Key>> contract = {
        {"document",
         {{"format", T::String, false},
          {"version", T::Number, false},
          {"id", T::String, false},
          {"title", T::String, false},
          {"createdAt", T::String, false},
          {"modifiedAt", T::String, false},
          {"daduz", T::Object, false},
          {"elements", T::Array, false},
          {"gridMM", T::Number, false},
          {"guidesVisible", T::Boolean, true},
          {"guidesLocked", T::Boolean, true},
          {"mirrorsOutput", T::Boolean, true},
          {"invertsOutput", T::Boolean, true},
          {"guideColor", T::Colour, true},
          {"backgroundColor", T::Colour, true},
          {"backgroundImageBase64", T::String, true},
          {"previewPNGBase64", T::String, true},
          {"guides", T::Array, true},
          {"dataColumnBindings", T::Array, true},
          {"variables", T::Array, true, true},
          {"preferredPrinter", T::String, true, true},
          {"featureNames", T::Object, true, true}}},
        {"daduz",
         {{"name", T::String, false},
          {"widthMM", T::Number, false},
          {"heightMM", T::Number, false},
          {"columns", T::Number, false},
          {"rows", T::Number, false},
          {"marginTopMM", T::Number, false},
          {"marginLeftMM", T::Number, false},
          {"marginRightMM", T::Number, false},
          {"marginBottomMM", T::Number, false},
          {"horizontalGapMM", T::Number, false},
          {"verticalGapMM", T::Number, false},
          {"cornerRadiusMM", T::Number, false},
          {"shape", T::String, true}}},
        {"element",
         {{"id", T::String, false},
          {"kind", T::String, false},
          {"name", T::String, false},
          {"xMM", T::Number, false},
          {"yMM", T::Number, false},
          {"widthMM", T::Number, false},
          {"heightMM", T::Number, false},
          {"rotation", T::Number, false},
          {"fontSizePt", T::Number, false},
          {"lineSpacing", T::Number, false},
          {"lineWidthMM", T::Number, false},
          {"foreground", T::Colour, false},
          {"fill", T::Colour, false},
          {"stroke", T::Colour, false},
          {"text", T::String, false},
          {"fontFamily", T::String, false},
          {"fontName", T::String, false},
          {"barcodeValue", T::String, false},
          {"horizontalAlignment", T::String, false},
          {"verticalAlignment", T::String, false},
          {"groupID", T::String, true},
          {"locked", T::Boolean, true},
          {"hidden", T::Boolean, true},
          {"keepAspect", T::Boolean, true},
          {"bold", T::Boolean, true},
          {"italic", T::Boolean, true},
          {"underline", T::Boolean, true},
          {"strikethrough", T::Boolean, true},
          {"wraps", T::Boolean, true},
          {"frameAuto", T::Boolean, true, true},
          {"shrinkToFit", T::Boolean, true, true},
          {"kerningPt", T::Number, true},
          {"fillEnabled", T::Boolean, true},
          {"strokeEnabled", T::Boolean, true},
          {"strokeStyle", T::String, true},
          {"lineCap", T::String, true},
          {"lineJoin", T::String, true},
          {"cornerRadiiLinked", T::Boolean, true},
          {"cornerTopLeftMM", T::Number, true},
          {"cornerTopRightMM", T::Number, true},
          {"cornerBottomRightMM", T::Number, true},
          {"cornerBottomLeftMM", T::Number, true},
          {"barcodeTextColor", T::Colour, true},
          {"showHumanReadable", T::Boolean, true},
          {"barcodeCaptionFontAuto", T::Boolean, true},
          {"barcodeUseCustomSize", T::Boolean, true},
          {"barcodeBarWidthMM", T::Number, true},
          {"barcodeBarHeightMM", T::Number, true},
          {"barcodeFitMM", T::Number, true},
          {"barcodeSpacing", T::Number, true},
          {"barcodeBottomOffsetMM", T::Number, true},
          // Required on image elements only, so the schema lets other kinds omit them.
          {"imageBase64", T::String, true},
          {"imageMime", T::String, true}}},
    };
    return contract;
}

bool HasType(const JsonValue& v, T type) {
    switch (type) {
        case T::String:
            return v.IsString();
        case T::Number:
            return v.IsNumber();
        case T::Boolean:
            return v.IsBool();
        case T::Object:
            return v.IsObject();
        case T::Array:
            return v.IsArray();
        case T::Colour: {
            // Exactly four members, together with finding r, g, b and a below, rules out any
            // additional member.
            if (!v.IsObject() || v.Size() != 4) {
                return false;
            }
            for (const char* c : {"r", "g", "b", "a"}) {
                const JsonValue* n = v.Find(c);
                // Channels are fractions from 0 to 1 with both ends allowed, so 1 passes and 255
                // fails. Presence and conversion are tested first because the later comparisons
                // dereference both results.
                if (!n || !n->ToDouble() || *n->ToDouble() < 0 || *n->ToDouble() > 1) {
                    return false;
                }
            }
            return true;
        }
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return false;
}

// Adds nothing to the shared fixture. It gives these tests a suite name of their own, while the
// fixture's setup still runs before each of them.
class DocumentPolicyTest : public daduz::testing::PolicyTest {};

TEST_F(DocumentPolicyTest, EverySectionListsTheFormatsMembersWithTheirKinds) {
    for (const auto& [section, keys] : Contract()) {
        // Adds the section's name to failure messages, because names such as widthMM occur in more
        // than one section.
        SCOPED_TRACE(section);
        const JsonValue policy = ValueRules::Policy(section);
        std::set<std::string> contractNames;
        for (const Key& key : keys) {
            // Recorded before the early exits below, so a key that is missing or null still counts
            // as known in the reverse check.
            contractNames.insert(key.name);
            const JsonValue* value = policy.Find(key.name);
            if (!value) {
                // A missing key isn't fatal, and the loop goes on so that one run reports every
                // mismatch in the section.
                EXPECT_TRUE(key.mayBeUnlisted) << key.name << " is missing";
                continue;
            }
            if (value->IsNull()) {
                // A null template means "absent by default", which only optional keys allow.
                EXPECT_TRUE(key.optional) << key.name << " is required but has no default";
                continue;
            }
            EXPECT_TRUE(HasType(*value, key.type)) << key.name << " has the wrong kind";
        }
        // The reverse direction: the loop above can't notice a template member that has no row in
        // the table.
        for (const auto& [name, value] : policy.Members()) {
            EXPECT_TRUE(contractNames.count(*name)) << *name << " is not a member of the format";
        }
    }
}

TEST_F(DocumentPolicyTest, OptionalListsAreExactlyTheFormatsOptionalMembers) {
    for (const auto& [section, keys] : Contract()) {
        SCOPED_TRACE(section);
        // The comparator is part of a set's type, and == is defined only between sets of the same
        // type, so std::less<> has to be spelled out here.
        std::set<std::string, std::less<>> expected;
        for (const Key& key : keys) {
            if (key.optional) {
                expected.insert(key.name);
            }
        }
        // Compares whole sets, so an optional key that isn't listed and a listed key that is
        // required both fail.
        EXPECT_EQ(ValueRules::Optional(section), expected);
    }
}

TEST_F(DocumentPolicyTest, TemplatesStartValidDocuments) {
    const JsonValue document = ValueRules::Policy("document");
    EXPECT_EQ(document.Find("format")->AsString(), "zid.eruvezadude.document");
    // Compares the number as written, so the check covers its text form and not just its value.
    EXPECT_EQ(document.Find("version")->NumberText(), "1");
    EXPECT_EQ(document.Find("title")->AsString(), "Без названия");
    // The label stock has to be a usable label on its own.
    const JsonValue label = ValueRules::Policy("daduz");
    // Each lookup is dereferenced directly, so a template without a numeric size would break the
    // test instead of failing it neatly.
    EXPECT_GT(*label.Find("widthMM")->ToDouble(), 0);
    EXPECT_GT(*label.Find("heightMM")->ToDouble(), 0);
    EXPECT_EQ(label.Find("shape")->AsString(), "roundedRectangle");
}

// Both the contents and the order of the table are fixed here. Inserting a kind in the middle
// shifts the later entries and fails from that index on.
TEST(DocumentKinds, BarcodeKindsAreTheStableTable) {
    const std::vector<std::string> expected = {
        "postnet",       "planet",  "fimA",    "fimB",     "fimC",        "interleaved2of5",
        "msi",           "codabar", "upca",    "upce",     "japanPost",   "intelligentMail",
        "pharmacode",    "code39",  "code128", "code128A", "code128B",    "code128C",
        "gs1128",        "sscc18",  "gtin14",  "ean13",    "ean8",        "dataMatrix",
        "gs1DataMatrix", "qr",      "qrMicro", "pdf417",   "aztec",       "pzn8",
        "opc",           "isbn",    "issn",    "dbarOmni", "dbarLimited", "dbarExpanded",
        "code93"};
    // An assertion that stops the test, because the loop below indexes both tables by the expected
    // size and would run past the end of a shorter one.
    ASSERT_EQ(DocumentValues::BarcodeKinds.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(DocumentValues::BarcodeKinds[i], expected[i]) << i;
    }
    std::vector<std::string> matrix;
    // Filters the real table instead of probing chosen names, so a linear kind wrongly classed as
    // a matrix would show up as well. The result keeps the table's order, and pdf417 counts as a
    // matrix here.
    for (auto kind : DocumentValues::BarcodeKinds) {
        if (DocumentValues::Matrix(kind)) {
            matrix.emplace_back(kind);
        }
    }
    EXPECT_EQ(matrix, (std::vector<std::string>{"dataMatrix", "gs1DataMatrix", "qr", "qrMicro",
                                                "pdf417", "aztec"}));
    // Kind names are matched by exact case, so neither QR nor Text is recognised.
    EXPECT_FALSE(DocumentValues::Matrix("QR"));
    EXPECT_FALSE(DocumentValues::IsBarcodeKind("text"));
    // Known kinds go beyond the barcodes: daduzFill isn't in the barcode table and is still
    // accepted.
    EXPECT_TRUE(DocumentValues::IsKnownKind("daduzFill"));
    EXPECT_FALSE(DocumentValues::IsKnownKind("Text"));
}

}  // namespace
