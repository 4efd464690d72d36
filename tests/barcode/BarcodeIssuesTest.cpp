/*
 * Runs the barcode checker over small label documents and compares the issues it reports, in
 * order, with a table of expected rules, levels, messages and measured values. Element and Label
 * build the documents, and several helpers encode a symbol first to find the frame or position
 * that puts it a known distance from a limit. Check supplies one fixed caption size, so geometry
 * computed in the tests matches the checker's. Overlaps are tested apart with a scripted ink
 * source, which needs the exact bar polygon before the check runs.
 */
#include "barcode/BarcodeIssues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "barcode/BarcodeRules.h"

namespace daduz {
namespace {

// Captions as the text engine measures them for a 7 pt caption.
const CaptionMetrics kCaption{7, 3.5, 0.7};

std::string Title(std::string_view kind) {
    // The transparent comparator std::less<> lets find take the string_view without building a
    // string. A kind that is not in the map, such as "qr", comes back as its own title.
    static const std::map<std::string, std::string, std::less<>> titles = {
        {"code128", "Code 128"},    {"code128C", "Code 128 C"}, {"ean13", "EAN-13"},
        {"ean8", "EAN-8"},          {"isbn", "ISBN"},           {"postnet", "POSTNET"},
        {"japanPost", "Japan Post"}};
    const auto it = titles.find(kind);
    return it != titles.end() ? it->second : std::string(kind);
}

JsonValue Element(std::string id, std::string kind, std::string value, double x, double y, double w,
                  double h) {
    JsonValue e = JsonValue::MakeObject();
    e.Set("id", JsonValue::String(std::move(id)));
    e.Set("kind", JsonValue::String(std::move(kind)));
    e.Set("name", JsonValue::String("Штрихкод"));
    e.Set("barcodeValue", JsonValue::String(std::move(value)));
    e.Set("xMM", JsonValue::Number(x));
    e.Set("yMM", JsonValue::Number(y));
    e.Set("widthMM", JsonValue::Number(w));
    e.Set("heightMM", JsonValue::Number(h));
    // With no rotation, the frame's sides run parallel to the label's, so the edge distances
    // expected in the table follow directly from x, y, width and height.
    e.Set("rotation", JsonValue::Number(0));
    // The caption is switched on, so it takes room from the bars; the case with bars that are too
    // low depends on that.
    e.Set("showHumanReadable", JsonValue::Bool(true));
    return e;
}

// The defaults give a plain 100 × 60 mm rectangle with square corners. VerticalZoneOver relies on
// the height of 60, so a change here must be made there as well.
JsonValue Label(std::vector<JsonValue> elements, double w = 100, double h = 60,
                std::string shape = "rectangle") {
    JsonValue label = JsonValue::MakeObject();
    label.Set("widthMM", JsonValue::Number(w));
    label.Set("heightMM", JsonValue::Number(h));
    label.Set("shape", JsonValue::String(std::move(shape)));
    label.Set("cornerRadiusMM", JsonValue::Number(0));
    JsonValue doc = JsonValue::MakeObject();
    doc.Set("daduz", std::move(label));
    doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
    return doc;
}

// The frame width that gives a linear symbol the module `m`.
double WidthFor(const std::string& kind, const std::string& value, double m) {
    // The 50 × 20 frame is a placeholder: only the encoded width is read from the record.
    const BarcodeRecord r = BarcodeRules::Encode(Element("x", kind, value, 0, 0, 50, 20));
    // The engine counts two units per module, so half its width is the number of modules. A symbol
    // of 200 units at 0.15 mm would need a frame of 100 × 0.15 = 15 mm.
    return r.EngineWidth() / 2 * m;
}

// Without an ink source the checker cannot test overlaps, so a document that holds other visible
// elements then gets GeometryUnavailable. Documents with a lone barcode can leave the argument
// out.
std::vector<BarcodeIssue> Check(const JsonValue& doc, int dpi, IBarcodeInk* ink = nullptr) {
    return BarcodeIssues::Issues(
        doc, dpi, Title, [](const JsonValue&, const BarcodeRecord&) { return kCaption; }, ink);
}

// An empty value means that the issue must carry no measurement at all, which is different from a
// measurement of 0.
struct Expect {
    BarcodeRuleKind rule;
    const char* level;
    const char* message;
    std::optional<double> value;  // compared to 1e-9
};

struct Case {
    const char* name;
    // Stored as a function, so the document is built and its symbols are encoded when the case
    // runs, not while the static table is being initialised.
    std::function<JsonValue()> document;
    int dpi;
    std::vector<Expect> issues;
};

using R = BarcodeRuleKind;

// A code128 of "123456" whose quiet zone stands `over` mm past the label's left edge.
JsonValue LeftZoneOver(double over) {
    JsonValue e = Element("a", "code128", "123456", 10, 5, 40, 20);
    const BarcodeRecord r = BarcodeRules::Encode(e);
    // The zone must be computed with the same caption that Check hands to the checker, otherwise
    // the overhang would not be exactly `over`.
    const auto zone = BarcodeRules::Protected(e, r, BarcodeRules::Metrics(e, r, kCaption));
    double minX = zone[0].X;
    for (const auto& p : zone) {
        minX = std::min(minX, p.X);
    }
    // Moving the element moves its zone by the same amount. If the zone began at 4 mm with x at
    // 10, an `over` of 0.02 gives x = 10 - 4 - 0.02 = 5.98, and the zone begins at -0.02.
    e.Set("xMM", JsonValue::Number(10 - minX - over));
    return Label({e});
}

// A code128 of "123456" on a rounded label just narrower than its quiet zones, which
// stand `over` mm past both edges.
JsonValue BothZonesOver(double over) {
    JsonValue doc = LeftZoneOver(over);
    JsonValue& e = doc.Find("elements")->Items()[0];
    // The left side already stands `over` mm out, so the zone is measured again at the new
    // position before the label is cut to fit the right side.
    const BarcodeRecord r = BarcodeRules::Encode(e);
    const auto zone = BarcodeRules::Protected(e, r, BarcodeRules::Metrics(e, r, kCaption));
    double maxX = zone[0].X;
    for (const auto& p : zone) {
        maxX = std::max(maxX, p.X);
    }
    JsonValue& label = *doc.Find("daduz");
    // The label ends `over` mm before the zone does. A zone that ends at 50 mm with an `over` of
    // 0.02 gives a label 49.98 mm wide.
    label.Set("widthMM", JsonValue::Number(maxX - over));
    label.Set("shape", JsonValue::String("roundedRectangle"));
    // The rounded corners bring in the shape check on top of the edge checks, and the two together
    // must still give one issue per side.
    label.Set("cornerRadiusMM", JsonValue::Number(1.5));
    return doc;
}

// A 30 × 10 mm symbol whose bottom offset leaves its bars no room.
JsonValue OffsetPastTheFrame(std::string kind, std::string value, double offset) {
    JsonValue e = Element("a", std::move(kind), std::move(value), 5, 5, 30, 10);
    e.Set("barcodeUseCustomSize", JsonValue::Bool(true));
    // The offset is taken from the 10 mm frame height, so 12 goes past the frame and 10 leaves
    // exactly nothing for the symbol. Both must be refused.
    e.Set("barcodeBottomOffsetMM", JsonValue::Number(offset));
    return Label({e});
}

// The frame width on the 0.01 mm step just short of 80 % magnification for an ean8
// whose half-step wider frame would reach it.
double Ean8StepWidth() {
    const BarcodeRecord r = BarcodeRules::Encode(Element("x", "ean8", "12345670", 0, 0, 50, 40));
    const double nominal = static_cast<double>(r.EngineWidth() * 0.5f) * 0.33;
    // Takes the first 0.01 mm step that reaches 80 % once half a step is added. With 162 engine
    // units the nominal width is 81 × 0.33 = 26.73 mm and 80 % of it is 21.384 mm. Less 0.005 and
    // rounded up, that gives 21.38 mm, which is short of the limit by itself.
    const double w = std::ceil((0.8 * nominal - 0.005) * 100) / 100;
    // Guards the case itself: if the step fell on the limit or within rounding noise of it, the
    // table entry would pass without testing the half-step allowance.
    EXPECT_LT(w, 0.8 * nominal * 0.999999);
    return w;
}

// A code128 of "123456" placed so that its quiet zone reaches `over` mm past the top
// (negative `over`) or the bottom of the 60 mm high label.
JsonValue VerticalZoneOver(double over) {
    // The element starts at y = 0, so minY and maxY are the zone's own extent and can be
    // subtracted directly to get the new position.
    JsonValue e = Element("a", "code128", "123456", 10, 0, 40, 20);
    const BarcodeRecord r = BarcodeRules::Encode(e);
    const auto zone = BarcodeRules::Protected(e, r, BarcodeRules::Metrics(e, r, kCaption));
    double minY = zone[0].Y, maxY = zone[0].Y;
    for (const auto& p : zone) {
        minY = std::min(minY, p.Y);
        maxY = std::max(maxY, p.Y);
    }
    // The sign of `over` picks the edge. With -0.02 the zone's top lands at y = -0.02, and with 5
    // its bottom lands at 65 on the 60 mm label.
    e.Set("yMM", JsonValue::Number(over < 0 ? over - minY : 60 + over - maxY));
    return Label({e});
}

// The barcode under test must have the id "a" and be the only one that reports anything, because
// the test compares that id for each issue. The expected issues stand in the order in which the
// checker returns them.
const Case kCases[] = {
    {"HiddenAndNonBarcodeElements",
     [] {
         // The empty value would give EmptyValue if the element were visited, as the case of that
         // name shows, so an empty result proves that hidden elements are skipped.
         JsonValue hidden = Element("a", "code128", "", 5, 5, 40, 20);
         hidden.Set("hidden", JsonValue::Bool(true));
         return Label({hidden, Element("t", "text", "", 5, 30, 40, 10)});
     },
     203,
     {}},
    {"Opc",
     [] { return Label({Element("a", "opc", "123", 5, 5, 40, 20)}); },
     203,
     {{R::UnsupportedOPC, "error", "OPC: кодирование не поддерживается", {}}}},
    {"EmptyValue",
     [] { return Label({Element("a", "code128", "", 5, 5, 40, 20)}); },
     203,
     {{R::EmptyValue, "error", "Введите содержимое штрихкода", {}}}},
    {"Code128CWithALetter",
     [] { return Label({Element("a", "code128C", "12a45", 5, 5, 40, 20)}); },
     203,
     {{R::NumericOnly, "error", "Для Code 128 C допустимы только цифры", {}},
      {R::Code128CEvenDigits, "error", "Code 128 C: нужно чётное количество цифр", {}}}},
    {"Code128Cyrillic",
     [] { return Label({Element("a", "code128", "Сыр", 5, 5, 40, 20)}); },
     203,
     {{R::Code128Characters,
       "error",
       "Code 128 не поддерживает русские буквы. Используйте QR или Data Matrix",
       {}}}},
    {"Code128ALowerCase",
     [] { return Label({Element("a", "code128A", "abc", 5, 5, 40, 20)}); },
     203,
     {{R::Code128ACharacters, "error", "Code 128 A: допустимы только символы ASCII 0–95", {}}}},
    {"Code128BControl",
     [] { return Label({Element("a", "code128B", "a\tb", 5, 5, 40, 20)}); },
     203,
     {{R::Code128BCharacters, "error", "Code 128 B: допустимы только символы ASCII 32–127", {}}}},
    {"Ean13OfTwelveDigits",
     [] { return Label({Element("a", "ean13", "123456789012", 5, 5, 40, 30)}); },
     203,
     {{R::InvalidValue,
       "error",
       "Нужно 13 цифр вместе с контрольной, введено 12. Контрольная цифра для этих 12 — 8. Если "
       "потерян ноль в начале, допишите его",
       {}}}},
    {"ModuleOfOneAndAHalfDotsAt203",
     [] {
         // At 203 dpi a dot is 25.4 / 203 = 0.1251 mm, so 0.15 mm is 1.199 dots, shown as 1,2. Two
         // dots are 0.25025 mm, and the message shows that limit rounded up to 0,251 so that
         // following it really gives two dots.
         return Label(
             {Element("a", "code128", "123456", 5, 5, WidthFor("code128", "123456", 0.15), 20)});
     },
     203,
     {{R::ModuleSmall, "warning",
       "Модуль 0,15 мм — 1,2 точки принтера при 203 dpi, надёжно от 2 точек (0,251 мм)", 0.15}}},
    // 5/32 mm is a tie in binary as well: the user's number form rounds it up.
    {"ModuleOnAHalfInTheLastPlace",
     [] {
         // The value is exact in binary, so formatting at four places meets a true tie:
         // half-to-even would print 0,1562, and the expected text has 0,1563.
         return Label(
             {Element("a", "code128", "123456", 5, 5, WidthFor("code128", "123456", 0.15625), 20)});
     },
     203,
     {{R::ModuleSmall, "warning",
       "Модуль 0,1563 мм — 1,2 точки принтера при 203 dpi, надёжно от 2 точек (0,251 мм)",
       0.15625}}},
    // 0.246 mm is 1.966 dots: never shown as the 2 dots it falls short of.
    {"ModuleJustShortOfTwoDots",
     [] {
         // The dot count is cut rather than rounded: 1.966 rounded to one place would read 2,0 in
         // a message that asks for 2.
         return Label(
             {Element("a", "code128", "123456", 5, 5, WidthFor("code128", "123456", 0.246), 20)});
     },
     203,
     {{R::ModuleSmall, "warning",
       "Модуль 0,246 мм — 1,9 точки принтера при 203 dpi, надёжно от 2 точек (0,251 мм)", 0.246}}},
    {"ModuleJustShortOfTheRecommended",
     [] {
         // At 300 dpi this is 2.24 dots, so the printer limit is met and the recommended module
         // decides. Rounded to four places, 0.18996 would read 0,19, the very limit it misses, so
         // the text is cut to 0,1899.
         return Label(
             {Element("a", "code128", "123456", 5, 5, WidthFor("code128", "123456", 0.18996), 20)});
     },
     300,
     {{R::ModuleSmall, "warning", "Модуль 0,1899 мм: рекомендуется не менее 0,19 мм", 0.18996}}},
    {"ModuleJustShortOfHalfTheRecommended",
     [] {
         // Half of the recommended 0.19 mm is 0.095 mm, the point where the warning turns into an
         // error. The text is again cut, to 0,0949, because rounding would show 0,095.
         return Label(
             {Element("a", "code128", "123456", 5, 5, WidthFor("code128", "123456", 0.09496), 20)});
     },
     600,
     {{R::ModuleTooSmall, "error", "Модуль 0,0949 мм слишком мал: для этого вида минимум 0,095 мм",
       0.09496}}},
    {"ModuleThinnerThanADot",
     [] {
         // The module is above 0.095 mm but only 0.80 of a dot at 203 dpi, so the error names the
         // printer's dot and not the minimum for the kind.
         return Label(
             {Element("a", "code128", "123456", 5, 5, WidthFor("code128", "123456", 0.1), 20)});
     },
     203,
     {{R::ModuleTooSmall, "error", "Модуль 0,1 мм тоньше одной точки принтера при 203 dpi", 0.1}}},
    {"ModuleBelowHalfTheRecommendedAt600",
     [] {
         // At 600 dpi this is 2.1 dots, which rules out both dot messages and leaves the minimum
         // for the kind as the cause.
         return Label(
             {Element("a", "code128", "123456", 5, 5, WidthFor("code128", "123456", 0.09), 20)});
     },
     600,
     {{R::ModuleTooSmall, "error", "Модуль 0,09 мм слишком мал: для этого вида минимум 0,095 мм",
       0.09}}},
    {"ModuleBelowTheRecommended",
     [] {
         // At 300 dpi this is 2.1 dots, enough for the printer, and it lies between 0.095 and 0.19
         // mm, so the result is a warning and not an error.
         return Label(
             {Element("a", "code128", "123456", 5, 5, WidthFor("code128", "123456", 0.18), 20)});
     },
     300,
     {{R::ModuleSmall, "warning", "Модуль 0,18 мм: рекомендуется не менее 0,19 мм", 0.18}}},
    {"RetailBelowEightyPercent",
     [] {
         // One narrow frame breaks two rules: the magnification is 0.26 / 0.33 = 0.79, and the
         // module is below 0.264 mm, which is 80 % of 0.33. Both are reported, the magnification
         // first.
         return Label(
             {Element("a", "ean8", "12345670", 5, 5, WidthFor("ean8", "12345670", 0.26), 40)});
     },
     300,
     {{R::RetailMagnification, "warning", "Масштаб EAN/UPC вне 80–200%", 0.26 / 0.33},
      {R::ModuleSmall, "warning", "Модуль 0,26 мм: рекомендуется не менее 0,264 мм", 0.26}}},
    // Widening this frame by half a 0.01 mm step would reach 0.264 mm: neither the
    // magnification nor the module is reported.
    {"RetailJustShortOfEightyPercentOnTheStep",
     [] { return Label({Element("a", "ean8", "12345670", 5, 5, Ean8StepWidth(), 40)}); },
     300,
     {}},
    {"RetailAboveTwoHundredPercent",
     [] { return Label({Element("a", "ean8", "12345670", 5, 2, 80, 55)}); },
     300,
     {{R::RetailMagnification, "warning", "Масштаб EAN/UPC вне 80–200%", 55 / 22.43}}},
    {"WrongCheckDigit",
     [] { return Label({Element("a", "ean13", "5901234123458", 5, 5, 40, 30)}); },
     300,
     {{R::BadChecksum, "error", "Неверная контрольная цифра: должна быть 7", {}}}},
    // A marking code pasted without its GS separators: the crypto tail "93…" ran into
    // the serial number.
    {"MarkingCodeWithoutSeparators",
     [] {
         return Label(
             {Element("a", "gs1DataMatrix", "0104607809591331215LM>a'8xkNrE93dGVz", 5, 5, 20, 20)});
     },
     300,
     {{R::Gs1SeparatorLost,
       "warning",
       "Возможно, потерян разделитель GS после (21). Вставьте код заново из файла или со сканера",
       {}}}},
    {"BarsTooLow",
     [] { return Label({Element("a", "code128", "123456", 5, 5, 40, 6)}); },
     300,
     // 6 mm less a caption of max((7 + 3) pt, 3.2 mm).
     {{R::BarsTooLow, "warning", "Недостаточная высота штрихов", 6 - 10 / 2.834645669291339}}},
    {"BarsCutByTheRightEdge",
     [] { return Label({Element("a", "code128", "123456", 70, 5, 40, 20)}); },
     300,
     {{R::RightEdge, "error", "Штрихкод обрезан правым краем этикетки", 10}}},
    // The shape check finds the same zone corner off the paper: one warning per side.
    {"QuietZoneOverTheLeftEdge",
     [] { return LeftZoneOver(0.02); },
     300,
     {{R::LeftEdge, "warning",
       "У штрихкода нет пустого поля у левого края: сканер может не прочитать", 0.02}}},
    // The case as it was met: the edge checks give left and right, and the rounded
    // corners' check gave left once more.
    {"QuietZonesOverBothEdgesOfARoundedLabel",
     [] { return BothZonesOver(0.02); },
     300,
     {{R::LeftEdge, "warning",
       "У штрихкода нет пустого поля у левого края: сканер может не прочитать", 0.02},
      {R::RightEdge, "warning",
       "У штрихкода нет пустого поля у правого края: сканер может не прочитать", 0.02}}},
    // ITF-14 keeps its quiet zones inside its bearer box: a box just inside the label
    // is right on both sides.
    {"ItfBoxJustInsideTheLabel",
     [] {
         const double w = WidthFor("gtin14", "12345678901231", 0.5);
         // The label is 1 mm wider than the box, which starts at 0.5, so 0.5 mm stays free on
         // either side. That is less than the quiet zones a linear symbol would need outside its
         // frame.
         return Label({Element("a", "gtin14", "12345678901231", 0.5, 5, w, 40)}, w + 1);
     },
     300,
     {}},
    {"ItfBoxOverTheLeftEdge",
     [] {
         const double w = WidthFor("gtin14", "12345678901231", 0.5);
         // The box moves 1 mm to the left, so 0.5 mm of it is off the label. What is cut is the
         // symbol and not an empty margin, hence an error instead of a warning.
         return Label({Element("a", "gtin14", "12345678901231", -0.5, 5, w, 40)}, w + 1);
     },
     300,
     {{R::LeftEdge, "error", "Штрихкод обрезан левым краем этикетки", 0.5}}},
    // A linear symbol has no quiet zone above its bars: 0.02 mm over the top cuts them.
    {"BarsCutByTheTopEdge",
     [] { return VerticalZoneOver(-0.02); },
     300,
     {{R::TopEdge, "error", "Штрихкод обрезан верхним краем этикетки", 0.02}}},
    {"BarsCutByTheBottomEdge",
     [] { return VerticalZoneOver(5); },
     300,
     {{R::BottomEdge, "error", "Штрихкод обрезан нижним краем этикетки", 5}}},
    {"QuietZoneJustInside", [] { return LeftZoneOver(0.005); }, 300, {}},
    // The catalogue's words, not the bare kind, whatever the kind's layout.
    {"OffsetPastTheFrameOfALinearSymbol",
     [] { return OffsetPastTheFrame("code128", "123456", 12); },
     300,
     {{R::InvalidValue, "error", "Штрихкод не помещается в рамку", {}}}},
    {"OffsetOfTheLargestNumber",
     [] { return OffsetPastTheFrame("code128", "123456", 1e308); },
     300,
     {{R::InvalidValue, "error", "Штрихкод не помещается в рамку", {}}}},
    {"OffsetPastTheFrameOfAnEan13",
     [] { return OffsetPastTheFrame("ean13", "5901234123457", 12); },
     300,
     {{R::InvalidValue, "error", "Штрихкод не помещается в рамку", {}}}},
    {"OffsetPastTheFrameOfAnUpcA",
     [] { return OffsetPastTheFrame("upca", "036000291452", 12); },
     300,
     {{R::InvalidValue, "error", "Штрихкод не помещается в рамку", {}}}},
    {"OffsetPastTheFrameOfAQr",
     [] { return OffsetPastTheFrame("qr", "hello", 10); },
     300,
     {{R::InvalidValue, "error", "Штрихкод не помещается в рамку", {}}}},
    {"CornerOfARoundLabel",
     [] { return Label({Element("a", "code128", "123456", 0, 0, 40, 20)}, 60, 60, "circle"); },
     300,
     {{R::TopEdge, "error", "Штрихкод обрезан верхним краем этикетки", 0}}},
    {"PostnetOfSevenDigits",
     [] { return Label({Element("a", "postnet", "1234567", 5, 5, 60, 20)}); },
     300,
     {{R::EncoderWarning,
       "warning",
       "Код отступает от стандарта: проверьте сканером, читается ли он",
       {}},
      {R::PostnetLength, "warning", "Проверьте длину содержимого POSTNET", {}}}},
    {"IsbnOfTwelveDigits",
     [] { return Label({Element("a", "isbn", "978-3-16-148410", 5, 5, 60, 30)}); },
     300,
     {{R::IsbnLength, "warning", "Проверьте длину содержимого ISBN", {}}}},
    {"JapanPostTooLong",
     [] { return Label({Element("a", "japanPost", std::string(21, '1'), 5, 5, 60, 20)}); },
     300,
     {{R::TooLong, "error", "Слишком длинное содержимое: не больше 20", {}}}},
    {"OthersWithoutAnInkTest",
     [] {
         // Two rectangles share the label with the barcode, yet one issue is expected: the missing
         // ink test is reported once for the barcode, not once for each neighbour.
         return Label({Element("a", "code128", "123456", 5, 5, 40, 20),
                       Element("b", "rectangle", "", 0, 0, 10, 10),
                       Element("c", "rectangle", "", 50, 0, 10, 10)});
     },
     300,
     {{R::GeometryUnavailable,
       "error",
       "Не удалось проверить, перекрывают ли другие объекты штрихкод или его свободную зону. "
       "Проверьте их расположение на этикетке.",
       {}}}},
};

class BarcodeIssueTable : public ::testing::TestWithParam<Case> {};

TEST_P(BarcodeIssueTable, IssuesInOrderWithTheirMessages) {
    const Case& c = GetParam();
    const auto issues = Check(c.document(), c.dpi);
    // A different count must stop the test here, since the loop indexes both lists by the same i.
    // The first issue's text is printed only when there is one.
    ASSERT_EQ(issues.size(), c.issues.size()) << (issues.empty() ? "" : issues[0].DebugText());
    for (size_t i = 0; i < issues.size(); ++i) {
        const Expect& e = c.issues[i];
        EXPECT_EQ(issues[i].ElementId, "a");
        EXPECT_EQ(issues[i].Rule, e.rule) << i;
        EXPECT_EQ(issues[i].Code, BarcodeIssue::CodeFor(e.rule)) << i;
        EXPECT_EQ(issues[i].Level, e.level) << i;
        EXPECT_EQ(issues[i].Message, e.message) << i;
        // This has to be an ASSERT: after a mismatch the optional below could be empty when it is
        // dereferenced.
        ASSERT_EQ(issues[i].PhysicalValue.has_value(), e.value.has_value()) << i;
        if (e.value) {
            EXPECT_NEAR(*issues[i].PhysicalValue, *e.value, 1e-9) << i;
        }
    }
}

// GoogleTest needs parameter names that are unique and made of letters, digits and underscores, so
// a new case must have a name of that form.
INSTANTIATE_TEST_SUITE_P(Rules, BarcodeIssueTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Answers from a table: which other elements reach into the zone and into the bars.
class TableInk : public IBarcodeInk {
  public:
    std::map<std::string, std::pair<bool, bool>> reach;  // id → (zone, bars)
    // Compared for exact equality in HasInk, so a test must fill it with the result of
    // BarcodeRules::Bars for the same element, record and caption that the checker uses.
    BarcodeRules::Polygon bars{};
    // Records the id and the `below` argument of each question in order, so a test can check which
    // elements were asked about and how often.
    std::vector<std::pair<std::string, std::optional<std::string>>> calls;

    bool HasInk(const JsonValue& other, const std::array<BarcodePoint, 4>& polygon,
                const std::optional<std::string>& below) override {
        const std::string id = other.Find("id")->AsString();
        calls.emplace_back(id, below);
        // An id that is not in the table gets a fresh entry of two false values, so an unexpected
        // element counts as having no ink but still shows up in calls.
        const auto [zone, inBars] = reach[id];
        // The polygon is the one thing that tells the two questions apart: a match with bars asks
        // about the bars, and anything else is taken as the zone.
        return polygon == bars ? inBars : zone;
    }
};

TEST(BarcodeIssues, OverlapsByInkInZoneAndBars) {
    JsonValue code = Element("a", "code128", "123456", 5, 5, 40, 20);
    JsonValue under = Element("u", "rectangle", "", 0, 0, 10, 10);
    under.Set("name", JsonValue::String("Рамка"));
    JsonValue over = Element("o", "text", "", 0, 0, 10, 10);
    over.Set("text", JsonValue::String("Цена"));
    over.Set("name", JsonValue::String("Цена"));
    JsonValue empty = Element("e", "text", "", 0, 0, 10, 10);
    JsonValue fill = Element("f", "daduzFill", "", 0, 0, 100, 60);
    JsonValue hidden = Element("h", "rectangle", "", 0, 0, 10, 10);
    hidden.Set("hidden", JsonValue::Bool(true));
    JsonValue clear = Element("c", "rectangle", "", 0, 0, 10, 10);
    // Position in the list is the stacking order. `under` comes before the barcode and so lies
    // beneath it, while `over` and `clear` come after it and lie on top.
    const JsonValue doc = Label({fill, under, code, empty, hidden, over, clear});

    TableInk ink;
    const BarcodeRecord r = BarcodeRules::Encode(code);
    // Uses kCaption just as Check does; another caption would give other bars, and HasInk would
    // answer the bars question with the zone's value.
    ink.bars = BarcodeRules::Bars(code, r, BarcodeRules::Metrics(code, r, kCaption));
    // One neighbour for each outcome: u reaches the bars and gives an error, o reaches just the
    // zone and gives a warning, and c reaches neither and gives nothing.
    ink.reach = {{"u", {true, true}}, {"o", {true, false}}, {"c", {false, false}}};
    const auto issues = Check(doc, 300, &ink);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].Level, "error");
    EXPECT_EQ(issues[0].Message,
              "Штрихкод пересекается с объектом «Рамка». Передвиньте один из них.");
    EXPECT_EQ(issues[1].Level, "warning");
    EXPECT_EQ(issues[1].Message, "«Цена» заходит в свободную зону штрихкода. Отодвиньте объект");
    EXPECT_EQ(issues[1].Rule, R::Overlap);
    // The element under the barcode is tested with the barcode as its cover; the label
    // fill, the empty text and the hidden element are not visited.
    const std::vector<std::pair<std::string, std::optional<std::string>>> calls = {
        {"u", "a"}, {"u", "a"}, {"o", std::nullopt}, {"o", std::nullopt}, {"c", std::nullopt}};
    // The zone is asked about first and the bars only if the zone was reached, so u and o appear
    // twice and c once.
    EXPECT_EQ(ink.calls, calls);
    // A name from the file on one line and cut, in the narrow panel that shows it.
    JsonValue named = doc;
    // Item 1 is `under`. The newline becomes one replacement character, and the name is cut after
    // 120 characters: 3 letters, the replacement, 2 letters and 114 of the 1000 W, followed by the
    // ellipsis.
    named.Find("elements")->Items()[1].Set("name", JsonValue::String("Рам\nка" + std::string(1000, 'W')));
    EXPECT_EQ(Check(named, 300, &ink)[0].Message,
              "Штрихкод пересекается с объектом «Рам\uFFFDка" + std::string(114, 'W') +
                  "…». Передвиньте один из них.");
}

TEST(BarcodeIssues, MissingFunctionsAreProgrammingErrors) {
    // The label has no elements, so the exceptions must come from checking the arguments up front
    // and not from first using a function on some barcode.
    const JsonValue doc = Label({});
    try {
        BarcodeIssues::Issues(
            doc, 203, nullptr, [](const JsonValue&, const BarcodeRecord&) { return kCaption; },
            nullptr);
        // Without this, a call that returned normally would let the test pass. The message checked
        // below is the name of the missing parameter.
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "title");
    }
    try {
        BarcodeIssues::Issues(doc, 203, Title, nullptr, nullptr);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "measureCaption");
    }
}

TEST(BarcodeIssues, SmallRules) {
    // Below by more than eight units in the last place.
    EXPECT_TRUE(BarcodeIssues::Below(1.9, 2, 0));
    // Doubles just below 2 lie about 2.2e-16 apart, so this value is two steps short and counts as
    // equal.
    EXPECT_FALSE(BarcodeIssues::Below(2 - 4e-16, 2, 0));
    EXPECT_FALSE(BarcodeIssues::Below(2, 2, 0));
    // The third argument sets the scale of the tolerance. Near 100 doubles are about 1.4e-14
    // apart, so a difference of 1e-15 is noise, although it would be many steps at the size of
    // 0.01.
    EXPECT_FALSE(BarcodeIssues::Below(-0.01 - 1e-15, -0.01, 100)) << "noise at the label's scale";
    // A frame on the 0.01 mm step that a half step more would bring to the wanted module.
    JsonValue e = Element("a", "ean8", "", 0, 0, 21.11, 10);
    // The module is chosen so that widening the frame from 21.11 to 21.115 mm brings it to 0.264.
    EXPECT_TRUE(BarcodeIssues::FrameStepReaches(e, 0.264 * 21.11 / 21.115, 0.264));
    // Half a step more gives 0.263 × 21.115 / 21.11 = 0.26306, still short of 0.264.
    EXPECT_FALSE(BarcodeIssues::FrameStepReaches(e, 0.263, 0.264));
    e.Set("widthMM", JsonValue::Number(21.115));
    // Half a step more would be enough here, but 21.115 is not a multiple of 0.01 mm, so the
    // allowance does not apply.
    EXPECT_FALSE(BarcodeIssues::FrameStepReaches(e, 0.2639999, 0.264)) << "not on the step";
    EXPECT_EQ(BarcodeIssues::EncoderWarningText(3),
              "Некоторые сканеры могут неверно прочитать русские буквы в этой кодировке. Проверьте "
              "отпечаток сканером.");
    EXPECT_EQ(BarcodeIssues::EncoderWarningText(2),
              "Код построен с поправками: проверьте сканером, читается ли он");
    // Hyphens and spaces are dropped, so they do not count towards a length.
    EXPECT_EQ(BarcodeIssues::Clean("978-0 306"), "9780306");
}

}  // namespace
}  // namespace daduz
