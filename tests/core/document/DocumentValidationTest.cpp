/*
 * Plants faults in otherwise valid documents and compares the validation's text, "ok" or an error
 * code with a field, with the expected one. Small helpers turn a path and a piece of JSON into a
 * stored edit, and static tables pair these edits with verdicts: faults on their own, faults
 * together to show which check comes first, and values at or near a limit. The table tests start
 * each row from a fresh document, apply the edit, then validate. Later tests cover unchanged
 * input, label fixtures, element count, output size, the picture callback and validation beside an
 * earlier tree.
 */
#include "core/document/DocumentValues.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/DocumentTestSupport.h"
#include "core/json/JsonReader.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

using Edit = std::function<void(JsonValue& document)>;

// Turns JSON text into a value when an edit runs. Number texts such as 1e400 have to get through
// this parse, because the rows that use them expect the validation to refuse them with
// INVALID_NUMBER.
JsonValue V(std::string_view json) {
    return JsonReader::Parse(json);
}

// Sets a member by a short path: "key" on the root, "daduz.key", "e.key" on the first
// element, "e2.key" on a second element (copied from the first with a new id).
void Put(JsonValue& document, std::string_view path, JsonValue value) {
    // An object whose single member is "$remove" stands for deletion; the member's own value is
    // not looked at. The flag is worked out before the value is moved from below. A consequence is
    // that no edit can store such an object as real data.
    const bool remove = value.IsObject() && value.Size() == 1 && value.Find("$remove");
    auto dot = path.find('.');
    // Without a dot the path names a root member, so "daduz" alone replaces or removes the whole
    // label, while "daduz.widthMM" changes one member inside it.
    if (dot == std::string_view::npos) {
        // The casts to void give both arms of the conditional one type and drop whatever the two
        // calls return.
        remove ? (void)document.Remove(path) : (void)document.Set(path, std::move(value));
        return;
    }
    const std::string_view head = path.substr(0, dot);
    // The split is at the first dot, so a further dot would become part of the member's key and
    // not a deeper level.
    const std::string_view key = path.substr(dot + 1);
    // Stays null when the head is none of the three known words, or when the label is looked up
    // after an edit has removed it. The assertion below turns both into a test failure.
    JsonValue* target = nullptr;
    if (head == "daduz") {
        target = document.Find("daduz");
    } else if (head == "e") {
        target = &FirstElement(document);
    } else if (head == "e2") {
        auto& elements = *document.Find("elements");
        // The second element is made on first use and reused afterwards. With Both(Set("e2.id",
        // ...), Set("e2.fontSizePt", "0")) the first edit copies the element and the second finds
        // two elements and changes the same copy. A document that already has two elements gets no
        // copy at all.
        if (elements.Size() < 2) {
            // A copy by value, so the new id does not reach the first element. It takes the first
            // element as it is at this moment, including the changes that earlier "e." edits made,
            // so the order inside Both matters when a row uses both heads.
            JsonValue copy = elements[0];
            // The id has to differ from the first element's and have GUID form, or each "e2" row
            // would be refused for its id before the fault it is about.
            copy.Set("id", JsonValue::String("5b3c1d2e-4f6a-4b7c-8d9e-0f1a2b3c4d5e"));
            elements.Push(std::move(copy));
        }
        // The address is taken after the push: before it there may be no index 1, and growing an
        // array can move its items and leave an older pointer dangling.
        target = &elements[1];
    }
    // ASSERT_NE returns from the function when it fails, which is why Put returns void. It leaves
    // Put alone: the calling test goes on with the document unedited, and the failure is still
    // recorded with the path.
    ASSERT_NE(target, nullptr) << path;
    if (remove) {
        target->Remove(key);
    } else {
        target->Set(key, std::move(value));
    }
}

// Builds an edit that stores a JSON value at a path. Path and text are captured as owned strings
// because the edit outlives the call; a captured string_view would dangle when the text comes from
// a temporary, as it does in Kind and in the rows that call Quoted.
Edit Set(std::string path, std::string_view json) {
    // Parsing waits until the edit is run. The tables are filled during static initialisation,
    // where an exception from the parser would end the program before a test could report it. Each
    // run also gets a value of its own, which Put can move from, so one row can serve several
    // tests.
    return [path, text = std::string(json)](JsonValue& d) { Put(d, path, V(text)); };
}

// Goes through Set with the marker object that Put recognises, so deletions and assignments are
// the same type and can be combined in Both.
Edit Remove(std::string path) {
    return Set(std::move(path), R"({"$remove":true})");
}

// Joins two edits, first a and then b; nesting gives three or more. When both touch the same
// member the later one wins. The edits are captured by value, so the result does not depend on the
// arguments living on.
Edit Both(Edit a, Edit b) {
    return [a, b](JsonValue& d) {
        a(d);
        b(d);
    };
}

// Changes the first element's kind and nothing else. The other members stay as the minimal
// document has them, so a row that needs a different shape has to set its sides as well, as the
// "vertical line" row does.
Edit Kind(const char* kind) {
    return Set("e.kind", std::string("\"") + kind + "\"");
}

// Counts units, not bytes. Repeat("П", 1024) is 1024 letters but 2048 bytes in UTF-8, and the
// printer rows accept it and refuse 1025, so the limit they pin is one of characters. A count of
// zero gives an empty string.
std::string Repeat(std::string_view unit, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += unit;
    }
    return out;
}

// Adds the quotes and escapes nothing, so the argument must already be valid inside a JSON string:
// no bare quote, backslash or control character.
std::string Quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// One table row. Rows are independent, since the tests apply each edit to a new document.
struct Case {
    // Printed when the row fails; it is the way to find the row, as the loops report one shared
    // source line for all of them.
    const char* what;
    Edit edit;
    // The full text to match, as "CODE: field". An error with an empty field keeps the colon and
    // the space, so "FORMAT_VERSION: " must not be trimmed.
    const char* expected;
};

// A valid guide with exactly the three members that guides may have. It has no array brackets, so
// rows can place it once, twice for the duplicate id, or 1001 times for the count.
const char* kGuide =
    R"({"id":"1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e","orientation":"vertical","positionMM":5})";
const char* kTable = "2c3d4e5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f";
// Must equal the id of the first element in the minimal document. The binding rows that expect
// "ok" need an element with this id, and the duplicate id row gives it to the second element to
// cause the clash.
const char* kElement = "0a6b2c4d-8e1f-4a3b-9c5d-7e2f1a0b3c4d";

// Yields one bare object, so callers add the brackets and can join two with a comma. An empty
// column name is passed on as it is, which the "binding without a column" row uses.
std::string Binding(const std::string& element, const std::string& column = "Артикул") {
    return std::string(R"({"tableID":")") + kTable + R"(","elementID":")" + element +
           R"(","columnName":")" + column + "\"}";
}

// Yields a whole array holding one counter. The fixed part ends with a comma, so members must not
// be empty and must not begin with a comma. Rows leave a member out, add one or make one null to
// reach the keys check.
std::string Counter(const std::string& members) {
    return R"([{"id":"3d4e5f6a-7b8c-4d9e-8f0a-1b2c3d4e5f6a","name":"Номер","kind":"counter",)" +
           members + "}]";
}

// Here extra is either empty or begins with its own comma, unlike the argument of Counter. The
// code's last digit is its GTIN check digit: with weights 3, 1, 3 and so on from the left, 4*1 +
// 6*3 = 22, and 30 - 22 = 8. The row ending in 9 differs from this in the check digit and is
// refused.
std::string Honest(const std::string& extra) {
    return R"([{"id":"4e5f6a7b-8c9d-4e0f-9a1b-2c3d4e5f6a7b","name":"КМ","kind":"honestSign","gtin":"04600000000008")" +
           extra + "}]";
}

// Yields an array with one variable and adds the comma itself, only when there are members. The id
// is fixed, so two results of this function in one document would clash on it; use VariableWithId
// for pairs.
std::string Variable(const std::string& kind, const std::string& members,
                     const std::string& name = "Поле") {
    return R"([{"id":"5f6a7b8c-9d0e-4f1a-8b2c-3d4e5f6a7b8c","name":)" + Quoted(name) +
           R"(,"kind":")" + kind + "\"" + (members.empty() ? "" : "," + members) + "}]";
}

// Some rows depend on exact numbers. 65536 * 32768 is 2147483648, one more than 2^31-1, while
// 46340 * 46340 is 2147395600 and fits. The picture text "iVBORw0Kx===" has 12 symbols, a multiple
// of four, so a length check alone would accept it; it is refused for the single symbol before
// three pads. Line breaks do not count towards the length. Optional members such as
// preferredPrinter accept null, but required ones such as title report null under the container's
// name, as document.title.
const Case kCases[] = {
    {"the templates alone", [](JsonValue&) {}, "ok"},
    // Root, in order of the checks.
    {"unknown root member before any later problem", Both(Set("colour", "1"), Set("id", "\"x\"")),
     "UNKNOWN_FIELD: document.colour"},
    {"missing label", Remove("daduz"), "INVALID_DOCUMENT: document.daduz"},
    {"required member null", Set("title", "null"), "INVALID_DOCUMENT: document.title"},
    {"version as text", Set("version", "\"1\""), "INVALID_DOCUMENT: version"},
    {"version 2", Set("version", "2"), "FORMAT_VERSION: "},
    {"version 1.0 is 1", Set("version", "1.0"), "ok"},
    {"format in other case", Set("format", "\"Zid.eruvezadude.document\""), "FORMAT_VERSION: "},
    {"version too large to read", Set("version", "1e400"), "INVALID_NUMBER: version"},
    {"id not a GUID", Set("id", "\"7f1c9d3e0b6a4c2e9a512d8e4f6b1a30\""), "INVALID_DOCUMENT: id"},
    {"id in upper case", Set("id", "\"7F1C9D3E-0B6A-4C2E-9A51-2D8E4F6B1A30\""), "ok"},
    {"printer null", Set("preferredPrinter", "null"), "ok"},
    {"printer blank", Set("preferredPrinter", "\" \\t \""), "INVALID_DOCUMENT: preferredPrinter"},
    {"printer no-break spaces only", Set("preferredPrinter", "\"\u00A0\u3000\""),
     "INVALID_DOCUMENT: preferredPrinter"},
    {"printer empty", Set("preferredPrinter", "\"\""), "INVALID_DOCUMENT: preferredPrinter"},
    {"printer with a control", Set("preferredPrinter", "\"Zebra\\u0085\""),
     "INVALID_DOCUMENT: preferredPrinter"},
    {"printer of 1024 Cyrillic letters", Set("preferredPrinter", Quoted(Repeat("П", 1024))), "ok"},
    {"printer of 1025", Set("preferredPrinter", Quoted(Repeat("П", 1025))),
     "INVALID_DOCUMENT: preferredPrinter"},
    {"printer as number", Set("preferredPrinter", "5"), "INVALID_DOCUMENT: preferredPrinter"},
    {"feature value not text", Set("featureNames", R"({"frameAuto":1})"),
     "INVALID_DOCUMENT: featureNames"},
    {"feature name of 65", Set("featureNames", "{" + Quoted(Repeat("a", 65)) + ":\"x\"}"),
     "INVALID_DOCUMENT: featureNames"},
    {"feature text of 121", Set("featureNames", "{\"a\":" + Quoted(Repeat("я", 121)) + "}"),
     "INVALID_DOCUMENT: featureNames"},
    {"features as array", Set("featureNames", "[]"), "INVALID_DOCUMENT: featureNames"},
    {"created with an offset", Set("createdAt", "\"2025-03-14T08:30:00+03:00\""), "ok"},
    {"created in words", Set("createdAt", "\"вчера\""), "INVALID_DOCUMENT: createdAt"},
    {"created on 30 February", Set("createdAt", "\"2025-02-30T00:00:00Z\""),
     "INVALID_DOCUMENT: createdAt"},
    {"modified at 24:00", Set("modifiedAt", "\"2025-03-14T24:00:00Z\""),
     "INVALID_DOCUMENT: modifiedAt"},
    {"label as text (the algorithm's field)", Set("daduz", "\"58x40\""), "INVALID_DOCUMENT: daduz"},
    // The label.
    {"label member unknown", Set("daduz.colour", "1"), "UNKNOWN_FIELD: daduz.colour"},
    {"label member missing", Remove("daduz.cornerRadiusMM"),
     "INVALID_DOCUMENT: daduz.cornerRadiusMM"},
    {"label width 0", Set("daduz.widthMM", "0"), "INVALID_DOCUMENT: widthMM"},
    {"label height over 1000", Set("daduz.heightMM", "1000.5"), "INVALID_DOCUMENT: heightMM"},
    {"columns not whole", Set("daduz.columns", "1.5"), "INVALID_DOCUMENT: columns"},
    {"rows 0", Set("daduz.rows", "0"), "INVALID_DOCUMENT: rows"},
    {"product over 2^31-1", Both(Set("daduz.columns", "65536"), Set("daduz.rows", "32768")),
     "INVALID_DOCUMENT: rows*columns"},
    {"46340 by 46340", Both(Set("daduz.columns", "46340"), Set("daduz.rows", "46340")), "ok"},
    {"negative margin", Set("daduz.marginBottomMM", "-0.1"), "INVALID_DOCUMENT: marginBottomMM"},
    {"shape null is a rounded rectangle", Set("daduz.shape", "null"), "ok"},
    {"shape unknown", Set("daduz.shape", "\"square\""), "INVALID_DOCUMENT: shape"},
    {"circle with unequal sides", Set("daduz.shape", "\"circle\""), "INVALID_DOCUMENT: circle"},
    {"circle within a micrometre",
     Both(Set("daduz.shape", "\"circle\""),
          Both(Set("daduz.widthMM", "40.0000005"), Set("daduz.heightMM", "40"))),
     "ok"},
    // Root values after the label.
    {"grid 0", Set("gridMM", "0"), "INVALID_DOCUMENT: gridMM"},
    {"grid smallest positive", Set("gridMM", "5e-324"), "ok"},
    {"grid as huge number", Set("gridMM", "1e400"), "INVALID_NUMBER: gridMM"},
    {"guides flag as text", Set("guidesLocked", "\"no\""), "INVALID_DOCUMENT: guidesLocked"},
    {"colour with a fifth member", Set("guideColor", R"({"r":0,"g":0,"b":0,"a":1,"x":0})"),
     "INVALID_DOCUMENT: guideColor"},
    {"colour alpha 1.5", Set("backgroundColor", R"({"r":0,"g":0,"b":0,"a":1.5})"),
     "INVALID_DOCUMENT: backgroundColor.a"},
    {"colour without alpha", Set("backgroundColor", R"({"r":0,"g":0,"b":0,"x":1})"),
     "INVALID_NUMBER: a"},
    {"colour as array", Set("backgroundColor", "[0,0,0,1]"), "INVALID_DOCUMENT: backgroundColor"},
    {"preview with line breaks", Set("previewPNGBase64", "\"iVBO\\r\\nRw0K\""), "ok"},
    {"preview not Base64", Set("previewPNGBase64", "\"iVBOR*w0K\""),
     "INVALID_DOCUMENT: previewPNGBase64"},
    {"preview with padding", Set("previewPNGBase64", "\"iVBORw0=\""), "ok"},
    {"preview with inner padding", Set("previewPNGBase64", "\"iV=ORw0K\""),
     "INVALID_DOCUMENT: previewPNGBase64"},
    {"preview with three pads", Set("previewPNGBase64", "\"iVBORw0Kxy===\""),
     "INVALID_DOCUMENT: previewPNGBase64"},
    {"preview with a lone symbol before its pads", Set("previewPNGBase64", "\"iVBORw0Kx===\""),
     "INVALID_DOCUMENT: previewPNGBase64"},
    {"background of odd length", Set("backgroundImageBase64", "\"abc\""),
     "INVALID_DOCUMENT: backgroundImageBase64"},
    // Elements.
    {"elements as object", Set("elements", "{}"), "INVALID_DOCUMENT: elements"},
    {"element as number", Set("elements", "[5]"), "INVALID_DOCUMENT: element"},
    {"element member unknown", Set("e.colour", "1"), "UNKNOWN_FIELD: element.colour"},
    {"element without fill", Remove("e.fill"), "INVALID_DOCUMENT: element.fill"},
    {"element fill null", Set("e.fill", "null"), "INVALID_DOCUMENT: element.fill"},
    {"element text as number", Set("e.text", "5"), "INVALID_DOCUMENT: text"},
    {"frameAuto as text", Set("e.frameAuto", "\"yes\""), "INVALID_DOCUMENT: frameAuto"},
    {"shrinkToFit null", Set("e.shrinkToFit", "null"), "ok"},
    {"element id not a GUID", Set("e.id", "\"e1\""), "INVALID_DOCUMENT: id"},
    {"duplicate id before the copy's own faults",
     Both(Set("e2.id", Quoted(kElement)), Set("e2.fontSizePt", "0")),
     "INVALID_DOCUMENT: duplicate id"},
    {"unknown kind", Kind("hologram"), "UNSUPPORTED_KIND: hologram"},
    {"kind in other case", Kind("QR"), "UNSUPPORTED_KIND: QR"},
    {"font size 0", Set("e.fontSizePt", "0"), "INVALID_DOCUMENT: fontSizePt"},
    {"font size 1001", Set("e.fontSizePt", "1001"), "INVALID_DOCUMENT: limit"},
    {"negative width", Set("e.widthMM", "-1"), "INVALID_DOCUMENT: widthMM"},
    {"negative line width", Set("e.lineWidthMM", "-0.1"), "INVALID_DOCUMENT: lineWidthMM"},
    {"far to the left", Set("e.xMM", "-10000.5"), "INVALID_DOCUMENT: limit"},
    {"line spacing -1001", Set("e.lineSpacing", "-1001"), "INVALID_DOCUMENT: limit"},
    {"rotation unreadable", Set("e.rotation", "-1e400"), "INVALID_NUMBER: rotation"},
    {"rotation large but finite", Set("e.rotation", "1e300"), "ok"},
    {"rectangle without height", Both(Kind("rectangle"), Set("e.heightMM", "0")),
     "INVALID_DOCUMENT: empty geometry"},
    {"text without width", Set("e.widthMM", "0"), "INVALID_DOCUMENT: empty geometry"},
    {"vertical line", Both(Kind("line"), Both(Set("e.widthMM", "0"), Set("e.heightMM", "5"))),
     "ok"},
    {"line of no length", Both(Kind("line"), Both(Set("e.widthMM", "0"), Set("e.heightMM", "0"))),
     "INVALID_DOCUMENT: empty geometry"},
    {"kerning unreadable", Set("e.kerningPt", "1e999"), "INVALID_NUMBER: kerningPt"},
    {"bar width null", Set("e.barcodeBarWidthMM", "null"), "ok"},
    {"corner radius over 1000", Set("e.cornerBottomLeftMM", "1000.01"),
     "INVALID_DOCUMENT: cornerBottomLeftMM"},
    {"caption colour red over 1", Set("e.barcodeTextColor", R"({"r":2,"g":0,"b":0,"a":1})"),
     "INVALID_DOCUMENT: barcodeTextColor.r"},
    {"caption colour given", Set("e.barcodeTextColor", R"({"r":1,"g":0,"b":0,"a":1})"), "ok"},
    {"bold as text", Set("e.bold", "\"true\""), "INVALID_DOCUMENT: bold"},
    {"group not a GUID", Set("e.groupID", "\"g1\""), "INVALID_DOCUMENT: groupID"},
    {"group as number", Set("e.groupID", "5"), "INVALID_DOCUMENT: groupID"},
    {"line cap unknown", Set("e.lineCap", "\"flat\""), "INVALID_DOCUMENT: stroke style"},
    {"dash style null", Set("e.strokeStyle", "null"), "ok"},
    {"join as empty text", Set("e.lineJoin", "\"\""), "INVALID_DOCUMENT: stroke style"},
    {"barcode without its text member", Both(Kind("code128"), Remove("e.text")),
     "INVALID_DOCUMENT: element.text"},
    {"label fill last", Both(Set("e2.kind", "\"daduzFill\""), Set("e2.fillEnabled", "true")), "ok"},
    // Guides.
    {"guides as object", Set("guides", "{}"), "INVALID_DOCUMENT: guides"},
    {"a guide", Set("guides", std::string("[") + kGuide + "]"), "ok"},
    {"guide with a fourth member",
     Set("guides",
         R"([{"id":"1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e","orientation":"vertical","positionMM":5,"x":1}])"),
     "INVALID_DOCUMENT: guide"},
    {"guide with a wrong member",
     Set("guides",
         R"([{"id":"1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e","orientation":"vertical","x":5}])"),
     "INVALID_DOCUMENT: guide"},
    {"two guides of one id", Set("guides", std::string("[") + kGuide + "," + kGuide + "]"),
     "INVALID_DOCUMENT: guide"},
    {"guide id not a GUID",
     Set("guides", R"([{"id":"g","orientation":"vertical","positionMM":5}])"),
     "INVALID_DOCUMENT: id"},
    {"guide diagonal",
     Set("guides",
         R"([{"id":"1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e","orientation":"diagonal","positionMM":5}])"),
     "INVALID_DOCUMENT: guide"},
    {"guide position as text",
     Set("guides",
         R"([{"id":"1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e","orientation":"vertical","positionMM":"5"}])"),
     "INVALID_NUMBER: positionMM"},
    // Bindings.
    {"bindings as object", Set("dataColumnBindings", "{}"), "INVALID_DOCUMENT: bindings"},
    {"binding of a text", Set("dataColumnBindings", "[" + Binding(kElement) + "]"), "ok"},
    {"binding of a barcode",
     Both(Kind("ean13"), Set("dataColumnBindings", "[" + Binding(kElement) + "]")), "ok"},
    {"binding of an image",
     Both(Kind("image"), Set("dataColumnBindings", "[" + Binding(kElement) + "]")),
     "INVALID_DOCUMENT: binding"},
    {"binding of a missing element",
     Set("dataColumnBindings", "[" + Binding("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d") + "]"),
     "INVALID_DOCUMENT: binding"},
    {"two bindings of one element",
     Set("dataColumnBindings", "[" + Binding(kElement) + "," + Binding(kElement, "Цена") + "]"),
     "INVALID_DOCUMENT: binding"},
    {"binding without a column", Set("dataColumnBindings", "[" + Binding(kElement, "") + "]"),
     "INVALID_DOCUMENT: binding"},
    {"binding table not a GUID",
     Set("dataColumnBindings", R"([{"tableID":"t","elementID":"x","columnName":"c"}])"),
     "INVALID_DOCUMENT: tableID"},
    {"binding element not a GUID",
     Set("dataColumnBindings",
         std::string(R"([{"tableID":")") + kTable + R"(","elementID":"x","columnName":"c"}])"),
     "INVALID_DOCUMENT: elementID"},
    // Variables.
    {"variables as object", Set("variables", "{}"), "INVALID_DOCUMENT: variables.array"},
    {"variables null", Set("variables", "null"), "ok"},
    {"variable as text", Set("variables", "[\"x\"]"), "INVALID_DOCUMENT: variables.field"},
    {"variable of unknown kind", Set("variables", Variable("weather", "")),
     "INVALID_DOCUMENT: variables.kind"},
    {"variable without a kind", Set("variables", R"([{"id":"x"}])"), "MISSING_STRING: kind"},
    {"counter", Set("variables", Counter(R"("start":1,"step":1,"digits":6)")), "ok"},
    {"counter step 0", Set("variables", Counter(R"("start":1,"step":0,"digits":6)")),
     "INVALID_DOCUMENT: variables.step"},
    {"counter start fractional", Set("variables", Counter(R"("start":1.5,"step":1,"digits":6)")),
     "INVALID_DOCUMENT: variables.start"},
    {"counter start past the ceiling",
     Set("variables", Counter(R"("start":1000000000000,"step":1,"digits":6)")),
     "INVALID_DOCUMENT: variables.start"},
    {"counter digits 13", Set("variables", Counter(R"("start":1,"step":1,"digits":13)")),
     "INVALID_DOCUMENT: variables.digits"},
    {"counter with an extra member",
     Set("variables", Counter(R"("start":1,"step":1,"digits":6,"x":1)")),
     "INVALID_DOCUMENT: variables.keys"},
    {"counter missing a member", Set("variables", Counter(R"("start":1,"step":1)")),
     "INVALID_DOCUMENT: variables.keys"},
    {"counter member null", Set("variables", Counter(R"("start":1,"step":1,"digits":null)")),
     "INVALID_DOCUMENT: variables.keys"},
    {"marking code with its options",
     Set("variables", Honest(R"(,"remark":false,"requiredMatrix":true)")), "ok"},
    {"marking code remark as text", Set("variables", Honest(R"(,"remark":"x")")),
     "INVALID_DOCUMENT: variables.keys"},
    {"marking code wrong check digit",
     Set("variables",
         R"([{"id":"4e5f6a7b-8c9d-4e0f-9a1b-2c3d4e5f6a7b","name":"КМ","kind":"honestSign","gtin":"04600000000009"}])"),
     "INVALID_DOCUMENT: variables.gtin"},
    {"variable id not a GUID",
     Set("variables", R"([{"id":"v","name":"Д","kind":"printDate","format":"dd.MM.yyyy"}])"),
     "INVALID_DOCUMENT: variables.id"},
    {"name with a brace", Set("variables", Variable("printDate", R"("format":"dd.MM.yy")", "{Д}")),
     "INVALID_DOCUMENT: variables.name"},
    {"name with a space at the end",
     Set("variables", Variable("printDate", R"("format":"dd.MM.yy")", "Дата ")),
     "INVALID_DOCUMENT: variables.name"},
    {"name of 40 letters",
     Set("variables", Variable("printDate", R"("format":"dd.MM.yy")", Repeat("Ж", 40))), "ok"},
    {"name of 41 letters",
     Set("variables", Variable("printDate", R"("format":"dd.MM.yy")", Repeat("Ж", 41))),
     "INVALID_DOCUMENT: variables.name"},
    {"date format unknown", Set("variables", Variable("printDate", R"("format":"dd/MM/yyyy")")),
     "INVALID_DOCUMENT: variables.format"},
    {"time with a date format", Set("variables", Variable("printTime", R"("format":"dd.MM.yyyy")")),
     "INVALID_DOCUMENT: variables.format"},
    {"column empty", Set("variables", Variable("column", R"("column":"","sample":"")")),
     "INVALID_DOCUMENT: variables.column"},
    {"column with a tab", Set("variables", Variable("column", R"("column":"a\tb","sample":"")")),
     "INVALID_DOCUMENT: variables.column"},
    {"sample of 1025",
     Set("variables",
         Variable("column", "\"column\":\"A\",\"sample\":" + Quoted(Repeat("s", 1025)))),
     "INVALID_DOCUMENT: variables.sample"},
    {"best before in weeks",
     Set("variables",
         Variable("bestBefore", R"("format":"dd.MM.yy","offsetAmount":1,"offsetUnit":"weeks")")),
     "INVALID_DOCUMENT: variables.offsetUnit"},
    {"best before 1201 months",
     Set("variables", Variable("bestBefore",
                               R"("format":"dd.MM.yy","offsetAmount":1201,"offsetUnit":"months")")),
     "INVALID_DOCUMENT: variables.offsetAmount"},
    {"best before 100 years",
     Set("variables",
         Variable("bestBefore", R"("format":"dd.MM.yy","offsetAmount":100,"offsetUnit":"years")")),
     "ok"},
    {"best before amount as text",
     Set("variables",
         Variable("bestBefore", R"("format":"dd.MM.yy","offsetAmount":"1","offsetUnit":"days")")),
     "INVALID_NUMBER: offsetAmount"},
};

// Two faults at once, each caught by a different step: the step that runs first decides
// the code and field, so a bad file always gives the same message whatever else is wrong.
const char* kRed2 = R"({"r":2,"g":0,"b":0,"a":1})";
// A guide whose one fault is its id, so a row using it expects "INVALID_DOCUMENT: id" and not the
// general "guide" message.
const char* kBadGuide = R"([{"id":"g","orientation":"vertical","positionMM":5}])";

// Merges two one-item arrays into one by cutting the first and last character from each: "[5]"
// becomes "5", and the result has the form "[{...},5]". Both arguments must begin and end with a
// bracket, with no space outside them.
std::string TwoVariables(const std::string& first, const std::string& second) {
    return "[" + first.substr(1, first.size() - 2) + "," + second.substr(1, second.size() - 2) +
           "]";
}

// Lets id and name vary separately while the rest stays valid, so a pair can share just the id or
// just the name. Variable can't do this because its id is fixed.
std::string VariableWithId(const std::string& id, const std::string& name) {
    return R"([{"id":")" + id + R"(","name":)" + Quoted(name) +
           R"(,"kind":"printDate","format":"dd.MM.yy"}])";
}

// The amount goes in without quotes and is therefore a JSON number: "0.5" tests a fractional
// amount, not a text. The unit is quoted here, so callers pass the bare word.
std::string BestBefore(const std::string& amount, const std::string& unit) {
    return Variable("bestBefore", R"("format":"dd.MM.yy","offsetAmount":)" + amount +
                                      R"(,"offsetUnit":")" + unit + "\"");
}

// Used twice in one document for the clash of ids, and together with kIdB where the ids must
// differ so that the name check is the one that decides.
const char* kIdA = "6a7b8c9d-0e1f-4a2b-8c3d-4e5f6a7b8c9d";
const char* kIdB = "7b8c9d0e-1f2a-4b3c-9d4e-5f6a7b8c9d0e";

// The order inside Both does not decide the result: "created before modified" sets modifiedAt
// first and still expects createdAt. "every number is read before any range" pairs a negative
// width with an unreadable line width and expects the latter, since reading all numbers precedes
// the range checks. The guide count row holds 1001 copies of one guide; its message is "guides",
// where the duplicate id would give "guide". When a check moves in the validation, these rows show
// which messages change.
const Case kOrderCases[] = {
    // Root, step by step.
    {"format before id", Both(Set("version", "2"), Set("id", "\"x\"")), "FORMAT_VERSION: "},
    {"id before printer", Both(Set("id", "\"x\""), Set("preferredPrinter", "\"\"")),
     "INVALID_DOCUMENT: id"},
    {"printer before features", Both(Set("preferredPrinter", "\"\""), Set("featureNames", "[]")),
     "INVALID_DOCUMENT: preferredPrinter"},
    {"features before timestamps", Both(Set("featureNames", "[]"), Set("createdAt", "\"вчера\"")),
     "INVALID_DOCUMENT: featureNames"},
    {"created before modified",
     Both(Set("modifiedAt", "\"завтра\""), Set("createdAt", "\"вчера\"")),
     "INVALID_DOCUMENT: createdAt"},
    {"timestamps before the label", Both(Set("modifiedAt", "\"завтра\""), Set("daduz", "\"x\"")),
     "INVALID_DOCUMENT: modifiedAt"},
    {"label before grid", Both(Set("daduz.widthMM", "0"), Set("gridMM", "0")),
     "INVALID_DOCUMENT: widthMM"},
    {"label schema before its name", Both(Set("daduz.colour", "1"), Set("daduz.widthMM", "0")),
     "UNKNOWN_FIELD: daduz.colour"},
    {"height before columns", Both(Set("daduz.heightMM", "0"), Set("daduz.columns", "0")),
     "INVALID_DOCUMENT: heightMM"},
    {"columns before rows", Both(Set("daduz.rows", "0"), Set("daduz.columns", "0.5")),
     "INVALID_DOCUMENT: columns"},
    {"rows before the product and margins",
     Both(Set("daduz.rows", "0.5"), Set("daduz.marginTopMM", "-1")), "INVALID_DOCUMENT: rows"},
    {"product before margins",
     Both(Both(Set("daduz.columns", "65536"), Set("daduz.rows", "32768")),
          Set("daduz.marginTopMM", "-1")),
     "INVALID_DOCUMENT: rows*columns"},
    {"margins in their order",
     Both(Set("daduz.cornerRadiusMM", "-1"), Set("daduz.verticalGapMM", "-1")),
     "INVALID_DOCUMENT: verticalGapMM"},
    {"corner radius before shape",
     Both(Set("daduz.cornerRadiusMM", "-1"), Set("daduz.shape", "\"star\"")),
     "INVALID_DOCUMENT: cornerRadiusMM"},
    {"shape before grid", Both(Set("daduz.shape", "\"circle\""), Set("gridMM", "0")),
     "INVALID_DOCUMENT: circle"},
    {"grid before colours", Both(Set("gridMM", "1001"), Set("guideColor", kRed2)),
     "INVALID_DOCUMENT: gridMM"},
    {"a flag of the wrong kind before colours",
     Both(Set("invertsOutput", "1"), Set("guideColor", kRed2)), "INVALID_DOCUMENT: invertsOutput"},
    {"guide colour before background colour",
     Both(Set("backgroundColor", kRed2), Set("guideColor", kRed2)),
     "INVALID_DOCUMENT: guideColor.r"},
    {"colours before pictures",
     Both(Set("backgroundColor", kRed2), Set("backgroundImageBase64", "\"*\"")),
     "INVALID_DOCUMENT: backgroundColor.r"},
    {"background before preview",
     Both(Set("previewPNGBase64", "\"*\""), Set("backgroundImageBase64", "\"*\"")),
     "INVALID_DOCUMENT: backgroundImageBase64"},
    {"pictures before elements", Both(Set("previewPNGBase64", "\"*\""), Set("e.fontSizePt", "0")),
     "INVALID_DOCUMENT: previewPNGBase64"},
    {"elements before guides", Both(Set("e.fontSizePt", "0"), Set("guides", "{}")),
     "INVALID_DOCUMENT: fontSizePt"},
    {"guides before bindings", Both(Set("guides", kBadGuide), Set("dataColumnBindings", "{}")),
     "INVALID_DOCUMENT: id"},
    {"bindings before variables", Both(Set("dataColumnBindings", "{}"), Set("variables", "{}")),
     "INVALID_DOCUMENT: bindings"},
    {"variables before the size",
     Both(Set("variables", "{}"), Set("e.text", Quoted(std::string(11'200'000, '<')))),
     "INVALID_DOCUMENT: variables.array"},
    // One element, step by step.
    {"element schema before frameAuto", Both(Set("e.colour", "1"), Set("e.frameAuto", "1")),
     "UNKNOWN_FIELD: element.colour"},
    {"frameAuto before shrinkToFit", Both(Set("e.shrinkToFit", "1"), Set("e.frameAuto", "1")),
     "INVALID_DOCUMENT: frameAuto"},
    {"flags before id", Both(Set("e.shrinkToFit", "1"), Set("e.id", "\"e1\"")),
     "INVALID_DOCUMENT: shrinkToFit"},
    {"id before kind", Both(Set("e.id", "\"e1\""), Kind("hologram")), "INVALID_DOCUMENT: id"},
    {"kind before numbers", Both(Kind("hologram"), Set("e.rotation", "1e400")),
     "UNSUPPORTED_KIND: hologram"},
    {"every number is read before any range",
     Both(Set("e.widthMM", "-1"), Set("e.lineWidthMM", "1e400")), "INVALID_NUMBER: lineWidthMM"},
    {"numbers in their order", Both(Set("e.lineSpacing", "1e400"), Set("e.fontSizePt", "1e400")),
     "INVALID_NUMBER: fontSizePt"},
    {"width before height", Both(Set("e.heightMM", "-1"), Set("e.widthMM", "-1")),
     "INVALID_DOCUMENT: widthMM"},
    {"sides before line width", Both(Set("e.lineWidthMM", "-1"), Set("e.heightMM", "-1")),
     "INVALID_DOCUMENT: heightMM"},
    {"line width before font size", Both(Set("e.lineWidthMM", "-1"), Set("e.fontSizePt", "0")),
     "INVALID_DOCUMENT: lineWidthMM"},
    {"font size before limits", Both(Set("e.fontSizePt", "0"), Set("e.xMM", "20000")),
     "INVALID_DOCUMENT: fontSizePt"},
    {"limits before empty geometry", Both(Set("e.widthMM", "0"), Set("e.yMM", "-20000")),
     "INVALID_DOCUMENT: limit"},
    {"empty geometry before optional numbers",
     Both(Set("e.widthMM", "0"), Set("e.kerningPt", "1e400")), "INVALID_DOCUMENT: empty geometry"},
    {"optional numbers before corners",
     Both(Set("e.cornerTopLeftMM", "-1"), Set("e.barcodeBottomOffsetMM", "1e400")),
     "INVALID_NUMBER: barcodeBottomOffsetMM"},
    {"corners before colours", Both(Set("e.cornerTopLeftMM", "-1"), Set("e.foreground", kRed2)),
     "INVALID_DOCUMENT: cornerTopLeftMM"},
    {"colours in their order", Both(Set("e.stroke", kRed2), Set("e.fill", kRed2)),
     "INVALID_DOCUMENT: fill.r"},
    {"required colours before the caption colour",
     Both(Set("e.barcodeTextColor", kRed2), Set("e.stroke", kRed2)), "INVALID_DOCUMENT: stroke.r"},
    {"caption colour before group", Both(Set("e.barcodeTextColor", kRed2), Set("e.groupID", "5")),
     "INVALID_DOCUMENT: barcodeTextColor.r"},
    {"a flag of the wrong kind before group",
     Both(Set("e.barcodeUseCustomSize", "1"), Set("e.groupID", "\"g\"")),
     "INVALID_DOCUMENT: barcodeUseCustomSize"},
    {"group before stroke style", Both(Set("e.groupID", "\"g\""), Set("e.lineCap", "\"flat\"")),
     "INVALID_DOCUMENT: groupID"},
    {"an earlier element before a later one",
     Both(Set("e2.kind", "\"hologram\""), Set("e.fontSizePt", "0")),
     "INVALID_DOCUMENT: fontSizePt"},
    // Guides and bindings.
    {"guide count before its items",
     Set("guides", "[" + Repeat(std::string(kGuide) + ",", 1000) + kGuide + "]"),
     "INVALID_DOCUMENT: guides"},
    {"guide id before orientation",
     Set("guides", R"([{"id":"g","orientation":"diagonal","positionMM":5}])"),
     "INVALID_DOCUMENT: id"},
    {"orientation before position",
     Set("guides",
         R"([{"id":"1b2c3d4e-5f6a-4b7c-8d9e-0f1a2b3c4d5e","orientation":"diagonal","positionMM":"5"}])"),
     "INVALID_DOCUMENT: guide"},
    {"table before element",
     Set("dataColumnBindings", R"([{"tableID":"t","elementID":"x","columnName":""}])"),
     "INVALID_DOCUMENT: tableID"},
    // Variables.
    {"an earlier variable before a later one",
     Set("variables", TwoVariables(Variable("weather", ""), "[5]")),
     "INVALID_DOCUMENT: variables.kind"},
    {"keys before id", Set("variables", R"([{"id":"v","name":"Д","kind":"printDate"}])"),
     "INVALID_DOCUMENT: variables.keys"},
    {"id before name",
     Set("variables", R"([{"id":"v","name":" Д","kind":"printDate","format":"dd.MM.yy"}])"),
     "INVALID_DOCUMENT: variables.id"},
    {"name before format", Set("variables", Variable("printDate", R"("format":"HH:mm")", "{Д}")),
     "INVALID_DOCUMENT: variables.name"},
    {"start before step", Set("variables", Counter(R"("start":-1,"step":0,"digits":13)")),
     "INVALID_DOCUMENT: variables.start"},
    {"step before digits", Set("variables", Counter(R"("start":0,"step":0,"digits":13)")),
     "INVALID_DOCUMENT: variables.step"},
    {"column before sample",
     Set("variables",
         Variable("column", "\"column\":\"\",\"sample\":" + Quoted(Repeat("s", 1025)))),
     "INVALID_DOCUMENT: variables.column"},
    {"format before offset",
     Set("variables",
         Variable("bestBefore", R"("format":"HH:mm","offsetAmount":-1,"offsetUnit":"weeks")")),
     "INVALID_DOCUMENT: variables.format"},
    {"offset unit before amount",
     Set("variables",
         Variable("bestBefore", R"("format":"dd.MM.yy","offsetAmount":-1,"offsetUnit":"weeks")")),
     "INVALID_DOCUMENT: variables.offsetUnit"},
};

// The limits, at them and one past them, and the uniqueness rules of variables.
const Case kBoundaryCases[] = {
    {"1000 guides",
     Set(
         "guides", "[" +
                       [] {
                           // Runs once, while the table is being built; the edit keeps the
                           // finished text. With the 1001 guides in the order table refused, this
                           // row places the limit at exactly 1000.
                           std::string items;
                           for (int i = 0; i < 1000; ++i) {
                               // A GUID in this form takes 36 characters and a terminating zero,
                               // 37 bytes in all, so 40 are enough.
                               char id[40];
                               // The counter fills the last group, padded with zeros to twelve
                               // digits: 7 gives 000000000007. Each id is therefore unique and has
                               // GUID form, leaving the count as the one thing tested.
                               std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
                               // The comma goes before each item but the first, since JSON allows
                               // none at the end.
                               items += std::string(i ? "," : "") + R"({"id":")" + id +
                                        R"(","orientation":"horizontal","positionMM":1})";
                           }
                           return items;
                       }() +
                       "]"),
     "ok"},
    {"64 feature names",
     Set("featureNames",
         [] {
             std::string out = "{";
             for (int i = 0; i < 64; ++i) {
                 // The number at the end keeps the names distinct, as equal keys would not make 64
                 // members. A name has 61 or 62 characters, 60 letters and one or two digits,
                 // which stays below the refused 65; each text has 120, and 121 is refused in the
                 // first table.
                 out += (i ? ",\"" : "\"") + Repeat("ф", 60) + std::to_string(i) +
                        "\":" + Quoted(Repeat("я", 120));
             }
             return out + "}";
         }()),
     "ok"},
    {"64 variables",
     Set("variables",
         [] {
             // Both uniqueness rules apply here, so the index goes into the id and into the name.
             // Without either one the row would fail as a duplicate and say nothing about the
             // count.
             std::string out = "[";
             for (int i = 0; i < 64; ++i) {
                 char id[40];
                 // The same padded form as for the guides. Ids need to be unique within the
                 // variables, and this row has no guides for them to meet.
                 std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
                 out += std::string(i ? "," : "") + R"({"id":")" + id + R"(","name":"Поле )" +
                        std::to_string(i) + R"(","kind":"printTime","format":"HH:mm:ss"})";
             }
             return out + "]";
         }()),
     "ok"},
    {"two variables of one id",
     Set("variables", TwoVariables(VariableWithId(kIdA, "Дата"), VariableWithId(kIdA, "Срок"))),
     "INVALID_DOCUMENT: variables.id"},
    {"two variables of one name",
     Set("variables", TwoVariables(VariableWithId(kIdA, "Дата"), VariableWithId(kIdB, "Дата"))),
     "INVALID_DOCUMENT: variables.name"},
    {"names differing in case only",
     Set("variables", TwoVariables(VariableWithId(kIdA, "Дата"), VariableWithId(kIdB, "дата"))),
     "ok"},
    {"best before 36500 days", Set("variables", BestBefore("36500", "days")), "ok"},
    {"best before 36501 days", Set("variables", BestBefore("36501", "days")),
     "INVALID_DOCUMENT: variables.offsetAmount"},
    {"best before 1200 months", Set("variables", BestBefore("1200", "months")), "ok"},
    {"best before 101 years", Set("variables", BestBefore("101", "years")),
     "INVALID_DOCUMENT: variables.offsetAmount"},
    {"best before half a day", Set("variables", BestBefore("0.5", "days")),
     "INVALID_DOCUMENT: variables.offsetAmount"},
    {"counter at the ceiling",
     Set("variables", Counter(R"("start":999999999999,"step":1000000,"digits":12)")), "ok"},
    {"counter step 1000001", Set("variables", Counter(R"("start":0,"step":1000001,"digits":0)")),
     "INVALID_DOCUMENT: variables.step"},
    {"column of 256",
     Set("variables",
         Variable("column", "\"column\":" + Quoted(Repeat("К", 256)) + ",\"sample\":\"\"")),
     "ok"},
    {"column of 257",
     Set("variables",
         Variable("column", "\"column\":" + Quoted(Repeat("К", 257)) + ",\"sample\":\"\"")),
     "INVALID_DOCUMENT: variables.column"},
    {"sample of 1024",
     Set("variables",
         Variable("column", "\"column\":\"A\",\"sample\":" + Quoted(Repeat("s", 1024)))),
     "ok"},
};

// TEST_F takes the suite's name from the fixture class, so an empty class derived from PolicyTest
// is enough to group these tests under a name of their own.
class DocumentValidationTest : public PolicyTest {};

// Checks code and field together, because a right code with a wrong field would still give the
// user a misleading message.
TEST_F(DocumentValidationTest, RefusesTheFirstProblemWithItsCodeAndField) {
    for (const Case& c : kCases) {
        // Built inside the loop, since edits change the document in place and one row's fault
        // would otherwise carry over into the next.
        JsonValue document = MinimalDocument();
        c.edit(document);
        // EXPECT and not ASSERT, so one failing row does not hide the rows after it.
        EXPECT_EQ(Validation(document), c.expected) << c.what;
    }
}

// The same loop over the rows with several faults. A failure here usually means that two checks
// have changed places, even when each of them still works alone.
TEST_F(DocumentValidationTest, TheEarlierStepDecides) {
    for (const Case& c : kOrderCases) {
        JsonValue document = MinimalDocument();
        c.edit(document);
        EXPECT_EQ(Validation(document), c.expected) << c.what;
    }
}

// Covers both sides of a limit where the table has both, such as 36500 and 36501 days. Some
// partners are in the first table instead, such as the sample of 1025 characters for the 1024
// accepted here.
TEST_F(DocumentValidationTest, LimitsAndUniqueness) {
    for (const Case& c : kBoundaryCases) {
        JsonValue document = MinimalDocument();
        c.edit(document);
        EXPECT_EQ(Validation(document), c.expected) << c.what;
    }
}

TEST_F(DocumentValidationTest, NeverChangesTheDocument) {
    for (const Case& c : kCases) {
        JsonValue document = MinimalDocument();
        c.edit(document);
        // Taken after the edit and before the validation, so the comparison covers what the
        // validation does and not what the edit did.
        const std::string before = ValueRules::Digest(document);
        // The verdict is ignored on purpose of coverage: accepted and refused rows alike must
        // leave the document as it was, and their verdicts are compared in another test.
        Validation(document);
        EXPECT_EQ(ValueRules::Digest(document), before) << c.what;
    }
}

TEST_F(DocumentValidationTest, AcceptsTheLabelFixtures) {
    // Names are relative, in the form ReadLabel is given elsewhere. This one lies outside the
    // labels folder, so the directory walk below does not find it.
    std::vector<std::string> files = {"sample-label.qx"};
    // Picks up new fixtures without a change here. The walk does not enter subfolders, and its
    // order is unspecified, which does no harm as each file is checked alone. A missing folder
    // throws, and the test fails.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(DADUZ_TEST_DATA) + "/labels")) {
        if (entry.path().extension() == ".qx") {
            // The folder prefix has to be put back, because filename() drops it.
            files.push_back("labels/" + entry.path().filename().string());
        }
    }
    // Keeps the test from passing with hardly any files. One name is in the list from the start,
    // so at least nine must come from the folder.
    ASSERT_GE(files.size(), 10u);
    for (const auto& file : files) {
        EXPECT_EQ(Validation(ReadLabel(file)), "ok") << file;
    }
}

TEST_F(DocumentValidationTest, ElementCountLimit) {
    JsonValue document = MinimalDocument();
    // A reference into the document, so the clear and the pushes below change the document itself.
    auto& elements = *document.Find("elements");
    // Must be a copy: the next line destroys the element it is taken from.
    const JsonValue templ = elements[0];
    elements.Items().clear();
    for (int i = 0; i < 10'000; ++i) {
        JsonValue e = templ;
        char id[40];
        // Without a new id for each copy, the second element would already be refused as a
        // duplicate, long before the count matters.
        std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
        e.Set("id", JsonValue::String(id));
        elements.Push(std::move(e));
    }
    EXPECT_EQ(Validation(document), "ok");
    // The untouched template keeps its original id, which differs from the generated ones. The
    // 10,001st element is therefore valid in itself, and the count is the single thing wrong.
    elements.Push(templ);
    EXPECT_EQ(Validation(document), "OBJECT_LIMIT: ");
}

TEST_F(DocumentValidationTest, CompactSizeLimitCountsEscapes) {
    // 11.2 million "<" read as 11.2 MB but write as six bytes each: past 64 MiB compact.
    JsonValue document = MinimalDocument();
    // 11,200,000 * 6 is 67,200,000 bytes, more than the 67,108,864 of 64 MiB, from this text
    // alone.
    FirstElement(document).Set("text", JsonValue::String(std::string(11'200'000, '<')));
    EXPECT_EQ(Validation(document), "OUTPUT_LIMIT: ");
    // 11,000,000 * 6 is 66,000,000 bytes, which leaves 1,108,864 for the rest of the document. If
    // the limit were applied to the unescaped length, both texts would pass, so the pair shows
    // that the written form is counted.
    FirstElement(document).Set("text", JsonValue::String(std::string(11'000'000, '<')));
    EXPECT_EQ(Validation(document), "ok");
}

TEST_F(DocumentValidationTest, MediaCheckSeesPicturesAfterTheirOwnChecks) {
    JsonValue document = ReadLabel("labels/image.qx");
    std::vector<std::string> seen;
    // Notes each call in order. Image elements carry a name and the background does not, which is
    // how the two are told apart; for the background the list shows its MIME type instead.
    auto record = [&](const JsonValue& image) {
        const JsonValue* name = image.Find("name");
        seen.push_back(name ? name->AsString()
                            : "background:" + image.Find("imageMime")->AsString());
    };
    DocumentValues::Validate(document, record);
    // The background comes first, then the image elements in document order.
    EXPECT_EQ(seen, (std::vector<std::string>{"background:image/png", "Логотип", "Фото"}));

    // A refusal from the check ends validation with the check's own error.
    auto refuse = [](const JsonValue& image) {
        // Lets the background through, as it has no name, and throws at the first image element.
        // This shows that an error from the callback for an element reaches the caller with its
        // code unchanged.
        if (image.Find("name")) {
            throw PraloError("IMAGE_FORMAT", "");
        }
    };
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Validate(document, refuse); }), "IMAGE_FORMAT: ");

    // An image element that fails its own checks never reaches the media check.
    seen.clear();
    (*document.Find("elements"))[1].Set("fontSizePt", JsonValue::Integer(0));
    // Now the second element has a zero font size and is refused by its own checks.
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Validate(document, record); }),
              "INVALID_DOCUMENT: fontSizePt");
    // The background and the first image were still seen, so the callback runs for each element as
    // soon as that element has passed, and not in one pass at the end.
    EXPECT_EQ(seen, (std::vector<std::string>{"background:image/png", "Логотип"}));

    // A null callback is an error of the calling code and not of the document, hence another
    // exception type. The document still has the zero font size here, yet std::invalid_argument is
    // expected.
    EXPECT_THROW(DocumentValues::Validate(document, nullptr), std::invalid_argument);
}

// An edit's tree checked beside the tree before it, which passed: the same verdict as the
// whole check, whichever element the edit touched, moved, copied or left alone.
TEST_F(DocumentValidationTest, ACheckBesideTheTreeBeforeGivesTheWholeCheckVerdict) {
    JsonValue before = MinimalDocument();
    // Creates the second element through Put, so the moves below have two to exchange, and gives
    // it a different name from the first.
    Put(before, "e2.name", V(R"("второй")"));
    // A precondition of the whole test: the check beside an earlier tree relies on that tree
    // having passed. ASSERT stops here, as nothing below would mean anything otherwise.
    ASSERT_EQ(Validation(before), "ok");
    // Reads the earlier tree by reference, so it must stay unchanged for the rest of the test.
    // ErrorOf drops the returned measure and gives the same kind of text as Validation.
    const auto beside = [&](const JsonValue& document) {
        return ErrorOf([&] { DocumentValues::ValidateMeasured(document, NoMedia, &before); });
    };
    // The tables are arrays of different lengths and thus of different types; spans give them one
    // type to loop over.
    for (const std::span<const Case> table : {std::span<const Case>(kCases), std::span<const Case>(kOrderCases),
                                              std::span<const Case>(kBoundaryCases)}) {
        for (const Case& c : table) {
            // Starts from the earlier tree and not from a minimal document, so edits to "e2"
            // change the element already there instead of copying the first.
            JsonValue document = before;
            c.edit(document);
            // Compared with the whole check and not with the row's own expected text, since the
            // starting document here has two elements. What counts is that both ways agree.
            EXPECT_EQ(beside(document), Validation(document)) << c.what;
        }
    }
    // The return type is written out because a plain lambda would return a copy of the array, and
    // the swaps and pushes below would then change nothing in the document.
    const auto elements = [](JsonValue& d) -> JsonValue::Array& { return d.Find("elements")->Items(); };
    // Rows of its own rather than Case entries in a static table, because the lambdas refer to the
    // local helper above. An unchanged element still has to take part in the duplicate check, and
    // a changed order alone must not matter. The move rows also keep the order of checks: a null
    // yMM is reported before a text in xMM, and a yMM of the wrong type before an xMM past the
    // limit. 1e400 is refused as unreadable, but 1e-400 is accepted.
    const struct {
        const char* what;
        Edit edit;
        const char* expected;
    } moves[] = {
        {"the order turned", [&](JsonValue& d) { std::swap(elements(d)[0], elements(d)[1]); }, "ok"},
        {"a second element given the first one's id",
         [&](JsonValue& d) { elements(d)[1].Set("id", *elements(d)[0].Find("id")); },
         "INVALID_DOCUMENT: duplicate id"},
        {"an unchanged element copied beside itself",
         [&](JsonValue& d) { elements(d).push_back(elements(d)[0]); }, "INVALID_DOCUMENT: duplicate id"},
        {"the order turned and one made empty",
         [&](JsonValue& d) {
             // After the swap, index 0 holds the former second element. Emptying it puts the fault
             // in an element that has also changed its place, so comparing by position alone would
             // set it against the wrong one.
             std::swap(elements(d)[0], elements(d)[1]);
             elements(d)[0].Set("widthMM", JsonValue::Integer(0));
         },
         "INVALID_DOCUMENT: empty geometry"},
        {"a number written otherwise", [&](JsonValue& d) { elements(d)[0].Set("xMM", JsonValue::NumberText("0.0")); },
         "ok"},
        // Moves: only the place changed, which is all the check beside the tree before reads.
        {"moved to the limit", Both(Set("e.xMM", "10000"), Set("e.yMM", "-10000")), "ok"},
        {"moved past the limit", Set("e2.yMM", "10000.01"), "INVALID_DOCUMENT: limit"},
        {"moved past the limit and the order turned",
         Both(Set("e.xMM", "-10001"), [&](JsonValue& d) { std::swap(elements(d)[0], elements(d)[1]); }),
         "INVALID_DOCUMENT: limit"},
        {"moved to a number no double holds", Set("e2.xMM", "1e400"), "INVALID_NUMBER: xMM"},
        {"moved by a tiny number", Set("e.yMM", "1e-400"), "ok"},
        {"moved to a text", Set("e.xMM", R"("5")"), "INVALID_DOCUMENT: xMM"},
        {"moved to nothing", Set("e.yMM", "null"), "INVALID_DOCUMENT: element.yMM"},
        {"moved to a text and to nothing", Both(Set("e.xMM", R"("5")"), Set("e.yMM", "null")),
         "INVALID_DOCUMENT: element.yMM"},
        {"moved to a text and past the limit", Both(Set("e.xMM", "1e9"), Set("e.yMM", "true")),
         "INVALID_DOCUMENT: yMM"},
        {"moved and made empty", Both(Set("e.xMM", "1"), Set("e.widthMM", "0")),
         "INVALID_DOCUMENT: empty geometry"},
        {"moved and given an unknown member", Both(Set("e.xMM", "1"), Set("e.colour", "1")),
         "UNKNOWN_FIELD: element.colour"},
    };
    for (const auto& m : moves) {
        JsonValue document = before;
        m.edit(document);
        // Both verdicts are compared with a written text here, so a mistake shared by the two ways
        // of checking would show up, which comparing them with each other could not do.
        EXPECT_EQ(Validation(document), m.expected) << m.what;
        EXPECT_EQ(beside(document), m.expected) << m.what;
    }

    // Measured the same, and a picture the edit left alone is not decoded again.
    JsonValue pictures = ReadLabel("labels/image.qx");
    std::vector<std::string> seen;
    const auto record = [&](const JsonValue& image) {
        const JsonValue* name = image.Find("name");
        seen.push_back(name ? name->AsString() : "background");
    };
    // A separate copy, so the original can serve as the earlier tree after the edit.
    JsonValue edited = pictures;
    for (JsonValue& element : elements(edited)) {
        // Find is dereferenced without a test, so each element in this fixture must have a name.
        if (element.Find("name")->AsString() == "Фото")
            element.Set("xMM", JsonValue::Integer(3));
    }
    // The first call has the earlier tree and the recording callback; the second is the full
    // check, with NoMedia, so it adds nothing to the list. Their returned measures must match
    // although the first skips part of the work.
    EXPECT_EQ(DocumentValues::ValidateMeasured(edited, record, &pictures),
              DocumentValues::ValidateMeasured(edited, NoMedia));
    // "Логотип" is missing because its element did not change. "Фото" is there because its xMM
    // did, and the background is passed on even though the edit left it alone.
    EXPECT_EQ(seen, (std::vector<std::string>{"background", "Фото"}));
}

TEST_F(DocumentValidationTest, BuildingBlocks) {
    // One member of each sort that matters to Numeric: a number, a null, and a text that merely
    // looks like a number.
    const JsonValue object = V(R"({"n":5,"nul":null,"s":"5"})");
    // The upper bound is inclusive: 5 is accepted within 0 to 5, and with 4.9 as the bound it is
    // refused.
    EXPECT_EQ(DocumentValues::Numeric(object, "n", false, 0, 5), 5);
    // Out of range gives INVALID_DOCUMENT, while a value that is not a number gives
    // INVALID_NUMBER, as the cases below show.
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Numeric(object, "n", false, 0, 4.9); }),
              "INVALID_DOCUMENT: n");
    // The flag decides whether null is accepted: with true it passes, with false the same member
    // is refused.
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Numeric(object, "nul", true, 0, 1); }), "ok");
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Numeric(object, "nul", false, 0, 1); }),
              "INVALID_NUMBER: nul");
    // The text "5" is not converted, and the flag that lets null through does not help it.
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Numeric(object, "s", true, 0, 9); }),
              "INVALID_NUMBER: s");
    // -0.0 compares equal to 0, so it is not below the lowest allowed channel value.
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Color(V(R"({"r":0,"g":0,"b":-0.0,"a":0})"), "c"); }),
              "ok");
    // The error names the channel after the given prefix, so callers pass the member's name to get
    // fields such as fill.r.
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Color(V(R"({"r":0,"g":0,"b":-0.1,"a":0})"), "c"); }),
              "INVALID_DOCUMENT: c.b");
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Fail("x"); }), "INVALID_DOCUMENT: x");
    // The schema check alone: extras count as required.
    EXPECT_EQ(ErrorOf([&] { DocumentValues::Object(V(R"({"name":"x"})"), "daduz", {}); }),
              "INVALID_DOCUMENT: daduz.widthMM");
}

}  // namespace
