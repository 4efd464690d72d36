/*
 * Finds the problems of a document's barcodes and returns them as one list. Issues runs a Check
 * for each element it selects, and the checks append to that list. Run first tests the content,
 * then encodes and measures the symbol, and only then judges module width, bar height, edges,
 * length and overlaps, because those steps need the record and metrics. A content error or a
 * failed encoding therefore ends the check of that element. Limits are compared through Below and
 * FrameStepReaches, which keep rounding noise from raising issues.
 */
#include "barcode/BarcodeIssues.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "barcode/BarcodeKinds.h"
#include "barcode/BarcodeRules.h"
#include "barcode/Gs1ElementStrings.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/R.h"
#include "core/culture/RussianCulture.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentValues.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

// 72 points to the inch over 25.4 mm to the inch.
constexpr double kPointsPerMm = 2.834645669291339;
// The module width in mm that Run takes as magnification 1 for retail kinds.
constexpr double kNominalModule = 0.33;

using Rounding = RussianCulture::Rounding;

// A value that is below `limit` never reads as the limit (0.246 mm is 1.966 dots at
// 203 dpi, which rounds to "2,0" against a rule of 2): rounded as usual, or toward zero
// where rounding would reach the limit.
std::string Short(double value, double limit, int places, bool trim) {
    std::string text = RussianCulture::Number(value, places, trim);
    std::string plain = text;
    // from_chars reads only a point as the decimal separator, while the Russian text has a comma.
    std::replace(plain.begin(), plain.end(), ',', '.');
    double shown = 0;
    std::from_chars(plain.data(), plain.data() + plain.size(), shown);
    // For 1.966 against 2 at one place, `shown` is 2.0 and the text becomes "1,9"; 1.94 already
    // shows 1.9 and is kept.
    if (value < limit && shown >= limit) {
        text = RussianCulture::Number(value, places, trim, Rounding::TowardZero);
    }
    return text;
}

// An explicit JSON null counts as absent, so callers use their default for it.
bool Present(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v != nullptr && !v->IsNull();
}

std::string TextOf(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    return v != nullptr && v->IsString() ? v->AsString() : std::string();
}

struct Side {
    BarcodeRuleKind rule;
    const char* cut;   // "Штрихкод обрезан … краем"
    const char* edge;  // "пустого поля у … края"
};

// The order left, right, top, bottom is an index shared with Edges: its arrays and the side it
// computes from a corner use the same numbers, so the entries cannot be reordered here alone.
constexpr Side kSides[4] = {
    {BarcodeRuleKind::LeftEdge, "левым", "левого"},
    {BarcodeRuleKind::RightEdge, "правым", "правого"},
    {BarcodeRuleKind::TopEdge, "верхним", "верхнего"},
    {BarcodeRuleKind::BottomEdge, "нижним", "нижнего"},
};

struct LengthRule {
    std::string_view kind;
    std::vector<size_t> lengths;  // empty: 0 to 20
    BarcodeRuleKind rule;
};

// A kind without an entry here gets no length check.
const std::vector<LengthRule>& LengthRules() {
    static const std::vector<LengthRule> rules = {
        {"isbn", {10, 13}, BarcodeRuleKind::IsbnLength},
        {"pzn8", {7, 8}, BarcodeRuleKind::PznLength},
        {"planet", {11, 13}, BarcodeRuleKind::PlanetLength},
        {"sscc18", {17, 18}, BarcodeRuleKind::SsccLength},
        {"postnet", {5, 6, 9, 11}, BarcodeRuleKind::PostnetLength},
        {"japanPost", {}, BarcodeRuleKind::JapanPostLength},
        {"intelligentMail", {20, 25, 29, 31}, BarcodeRuleKind::IntelligentMailLength},
    };
    return rules;
}

// The checks of one barcode element.
class Check {
  public:
    // Most arguments are kept as references, so the object must not outlive the call that made it.
    // `index` must be within `elements`, and the element there must be an object.
    Check(const JsonValue& document, const JsonValue::Array& elements, size_t index, int32_t dpi,
          const BarcodeIssues::Title& title, const BarcodeIssues::MeasureCaption& caption,
          IBarcodeInk* ink, std::vector<BarcodeIssue>& out)
        : doc_(document),
          elements_(elements),
          index_(index),
          e_(elements[index]),
          dpi_(dpi),
          title_(title),
          caption_(caption),
          ink_(ink),
          out_(out) {}

    void Run();

  private:
    void Add(const char* level, BarcodeRuleKind rule, std::string message,
             std::optional<double> value = std::nullopt) {
        out_.push_back(
            BarcodeIssue{id_, level, BarcodeIssue::CodeFor(rule), std::move(message), rule, value});
    }
    void Error(BarcodeRuleKind rule, std::string message, std::optional<double> value = {}) {
        Add("error", rule, std::move(message), value);
    }
    void Warning(BarcodeRuleKind rule, std::string message, std::optional<double> value = {}) {
        Add("warning", rule, std::move(message), value);
    }
    bool Content();
    void Module(double m);
    void Edges(const BarcodeRecord& record, const BarcodeMetrics& metrics);
    void Lengths();
    void Overlaps(const BarcodeRecord& record, const BarcodeMetrics& metrics);

    const JsonValue& doc_;
    const JsonValue::Array& elements_;
    size_t index_;
    const JsonValue& e_;
    int32_t dpi_;
    const BarcodeIssues::Title& title_;
    const BarcodeIssues::MeasureCaption& caption_;
    // May be null; Overlaps then reports that it could not check.
    IBarcodeInk* ink_;
    // Shared by the checks of one Issues call, so it may already hold issues of earlier elements.
    std::vector<BarcodeIssue>& out_;
    // This and the next two fields are empty until Run fills them; Add stamps id_ on each issue,
    // so Run must set it before the first report.
    std::string id_;
    std::string kind_;
    std::string value_;
};

// Collects the content errors instead of stopping at the first, and returns whether there was one.
// The tests work on UTF-16 units, so a Cyrillic letter counts as one character and not as two
// bytes.
bool Check::Content() {
    const std::u16string v = Utf8::ToUtf16(value_);
    const BarcodeKind* info = BarcodeKinds::Find(kind_);
    bool found = false;
    // Kinds whose name starts with "fim" may have an empty value.
    if (v.empty() && kind_.rfind("fim", 0) != 0) {
        Error(BarcodeRuleKind::EmptyValue, "Введите содержимое штрихкода");
        found = true;
    }
    const auto any = [&](auto&& bad) { return std::any_of(v.begin(), v.end(), bad); };
    const auto nonDigit = [](char16_t c) { return c < u'0' || c > u'9'; };
    if (info != nullptr && info->DigitsOnly && !v.empty() && any(nonDigit)) {
        Error(BarcodeRuleKind::NumericOnly, "Для " + title_(kind_) + " допустимы только цифры");
        found = true;
    }
    // One message covers both faults: "123" fails by its length and "12A4" by its letter. An empty
    // value passes here, as it has its own error above.
    if (kind_ == "code128C" && (any(nonDigit) || v.size() % 2 != 0)) {
        Error(BarcodeRuleKind::Code128CEvenDigits, "Code 128 C: нужно чётное количество цифр");
        found = true;
    }
    if (kind_ == "code128" && any([](char16_t c) { return c > 0x7F; })) {
        Error(BarcodeRuleKind::Code128Characters,
              "Code 128 не поддерживает русские буквы. Используйте QR или Data Matrix");
        found = true;
    }
    // 0x60 is 96, the first value beyond the range that the message names.
    if (kind_ == "code128A" && any([](char16_t c) { return c >= 0x60; })) {
        Error(BarcodeRuleKind::Code128ACharacters,
              "Code 128 A: допустимы только символы ASCII 0–95");
        found = true;
    }
    if (kind_ == "code128B" && any([](char16_t c) { return c < 0x20 || c > 0x7F; })) {
        Error(BarcodeRuleKind::Code128BCharacters,
              "Code 128 B: допустимы только символы ASCII 32–127");
        found = true;
    }
    return found;
}

// Reports at most one issue, the most severe first: thinner than one dot, below half the
// recommended width, then the two warnings about the stricter limit. Example at 203 dpi: 0.246 mm
// is 0.246 / 25.4 × 203 = 1.966 dots, and two dots are 50.8 / 203 = 0.2502 mm.
void Check::Module(double m) {
    const double rec = BarcodeRules::RecommendedModule(kind_);
    const double dots = m / 25.4 * dpi_;
    const double twoDots = 50.8 / dpi_;
    // The two warnings are dropped when the module misses the limit only because the frame's width
    // is rounded; the errors below have no such allowance.
    const bool belowTwo =
        BarcodeIssues::Below(dots, 2, 0) && !BarcodeIssues::FrameStepReaches(e_, m, twoDots);
    const bool belowRec =
        BarcodeIssues::Below(m, rec, 0) && !BarcodeIssues::FrameStepReaches(e_, m, rec);
    const std::string dpi = std::to_string(dpi_);
    // T1 against the limit its message names; T2 against two dots.
    const auto t1 = [&](double limit) { return "Модуль " + Short(m, limit, 4, true) + " мм"; };
    const std::string t2 =
        Short(dots, 2, 1, false) + " точки принтера при " + dpi + " dpi, надёжно от 2 точек";
    if (BarcodeIssues::Below(dots, 1, 0)) {
        Error(BarcodeRuleKind::ModuleTooSmall,
              t1(rec / 2) + " тоньше одной точки принтера при " + dpi + " dpi", m);
    } else if (BarcodeIssues::Below(m, rec / 2, 0)) {
        Error(BarcodeRuleKind::ModuleTooSmall,
              t1(rec / 2) + " слишком мал: для этого вида минимум " +
                  RussianCulture::Number(rec / 2, 3, true) + " мм",
              m);
    } else if (belowTwo && twoDots >= rec) {
        // Two dots are the stricter limit here, so they are the one to name. The width is rounded
        // up to three places, 0.2502 to 0.251, because rounding down would recommend a value that
        // is still under two dots.
        Warning(BarcodeRuleKind::ModuleSmall,
                t1(twoDots) + " — " + t2 + " (" +
                    RussianCulture::Number(std::ceil(twoDots * 1000) / 1000, 3, true) + " мм)",
                m);
    } else if (belowRec) {
        Warning(BarcodeRuleKind::ModuleSmall,
                t1(rec) + ": рекомендуется не менее " + RussianCulture::Shortest(rec) + " мм", m);
    } else if (belowTwo) {
        Warning(BarcodeRuleKind::ModuleSmall, t1(twoDots) + " — " + t2, m);
    }
}

// Reports quiet zones and bars that leave the label, first against its rectangle and then against
// its real shape. The document must have a "daduz" object, which carries the label's size in mm.
void Check::Edges(const BarcodeRecord& record, const BarcodeMetrics& metrics) {
    const JsonValue& label = *doc_.Find("daduz");
    const double lw = ValueRules::N(label, "widthMM");
    const double lh = ValueRules::N(label, "heightMM");
    const BarcodeRules::Polygon protectedZone = BarcodeRules::Protected(e_, record, metrics);
    const BarcodeRules::Polygon bars = BarcodeRules::Bars(e_, record, metrics);
    const BarcodeBox p = BarcodeBox::Of(protectedZone);
    const BarcodeBox b = BarcodeBox::Of(bars);
    using B = BarcodeIssues;
    // An overhang of up to 0.01 mm is accepted: on a 50 mm label a right edge at 50.008 passes and
    // one at 50.02 is reported. The label's size goes in as the scale because positions near 0
    // come from sums of that magnitude.
    const bool zoneOut[4] = {B::Below(p.MinX, -0.01, lw), B::Below(lw + 0.01, p.MaxX, lw),
                             B::Below(p.MinY, -0.01, lh), B::Below(lh + 0.01, p.MaxY, lh)};
    const bool barsOut[4] = {B::Below(b.MinX, -0.01, lw), B::Below(lw + 0.01, b.MaxX, lw),
                             B::Below(b.MinY, -0.01, lh), B::Below(lh + 0.01, b.MaxY, lh)};
    // How far the protected zone sticks out, positive outside the label. A zone starting at -1.5
    // gives 1.5, and a cut reports this distance too, not that of the bars.
    const double values[4] = {-p.MinX, p.MaxX - lw, -p.MinY, p.MaxY - lh};
    // Where each side's issue stands in the list, so that the shape check below adds none
    // for a side already reported (it only turns a quiet-zone warning into a cut).
    std::optional<size_t> reported[4];
    // The loop below calls this once per side, so a second report for a side can come only from
    // the shape check. It may raise a warning to an error, but it never lowers an error or adds a
    // line.
    const auto add = [&](int side, bool cut, double value) {
        if (reported[side]) {
            BarcodeIssue& earlier = out_[*reported[side]];
            if (cut && earlier.Level == "warning") {
                earlier = BarcodeIssue{
                    id_,
                    "error",
                    BarcodeIssue::CodeFor(kSides[side].rule),
                    std::string("Штрихкод обрезан ") + kSides[side].cut + " краем этикетки",
                    kSides[side].rule,
                    value};
            }
            return;
        }
        // A position is kept, not a pointer, since the list can move its items when it grows.
        reported[side] = out_.size();
        if (cut) {
            Error(kSides[side].rule,
                  std::string("Штрихкод обрезан ") + kSides[side].cut + " краем этикетки", value);
        } else {
            Warning(kSides[side].rule,
                    std::string("У штрихкода нет пустого поля у ") + kSides[side].edge +
                        " края: сканер может не прочитать",
                    value);
        }
    };
    bool anyBarsOut = false;
    for (int side = 0; side < 4; ++side) {
        if (barsOut[side] || zoneOut[side]) {
            add(side, barsOut[side], values[side]);
        }
        anyBarsOut = anyBarsOut || barsOut[side];
    }
    // Bars beyond the rectangle are already errors, so the shape is not examined as well.
    if (anyBarsOut) {
        return;
    }
    const std::string shape =
        Present(label, "shape") ? ValueRules::S(label, "shape") : "roundedRectangle";
    double radius = 0;
    if (shape != "ellipse" && shape != "circle") {
        radius = Present(label, "cornerRadiusMM") ? ValueRules::N(label, "cornerRadiusMM") : 1.5;
        // The corner radius cannot exceed half the shorter side: on a 60 × 40 label, 25 becomes
        // 20. Ellipses and circles keep 0.
        radius = std::clamp(radius, 0.0, std::min(lw, lh) / 2);
    }
    const auto offPaper = [&](const BarcodeRules::Polygon& polygon) {
        std::vector<BarcodePoint> off;
        for (const BarcodePoint& c : polygon) {
            if (!BarcodeRules::OnPaper(shape, radius, lw, lh, c.X, c.Y)) {
                off.push_back(c);
            }
        }
        return off;
    };
    // The bars are tested before the quiet zone because the result decides the level: a corner of
    // the bars off the paper is a cut, a corner of the zone alone is a warning.
    std::vector<BarcodePoint> off = offPaper(bars);
    const bool cut = !off.empty();
    if (!cut) {
        off = offPaper(protectedZone);
    }
    if (off.empty()) {
        return;
    }
    // The first corner off the paper names the side. Its distance from the centre is divided by
    // the label's size so that a long label does not favour left and right. On a 100 × 50 label
    // the corner (95, 2) gives 0.45 and -0.46, so the top is reported; a tie goes to left or
    // right.
    const double dx = (off[0].X - lw / 2) / lw;
    const double dy = (off[0].Y - lh / 2) / lh;
    const int side = std::fabs(dx) < std::fabs(dy) ? (dy < 0 ? 2 : 3) : (dx < 0 ? 0 : 1);
    // A corner lost to the shape has no measured overhang, so the value is 0, also when it
    // replaces an earlier warning.
    add(side, cut, 0);
}

// Gives warnings only: Run gets here after the encoder has accepted the value.
void Check::Lengths() {
    for (const LengthRule& rule : LengthRules()) {
        if (rule.kind != kind_) {
            continue;
        }
        // An ISBN is counted without its separators, so "1-23-456789-0" has length 10 and is
        // accepted.
        const size_t length =
            Utf8::Utf16Length(kind_ == "isbn" ? BarcodeIssues::Clean(value_) : value_);
        const bool accepted =
            rule.lengths.empty()
                ? length <= 20
                : std::find(rule.lengths.begin(), rule.lengths.end(), length) != rule.lengths.end();
        if (!accepted) {
            Warning(rule.rule, "Проверьте длину содержимого " + title_(kind_));
        }
    }
}

// Reports at most one issue for each other element: an error for ink on the bars, else a warning
// for ink in the protected zone.
void Check::Overlaps(const BarcodeRecord& record, const BarcodeMetrics& metrics) {
    std::optional<BarcodeRules::Polygon> zone;
    std::optional<BarcodeRules::Polygon> bars;
    for (size_t i = 0; i < elements_.size(); ++i) {
        const JsonValue& other = elements_[i];
        // Elements that share this barcode's id are skipped as well as the barcode itself.
        if (i == index_ || !other.IsObject() || TextOf(other, "id") == id_) {
            continue;
        }
        const std::string kind = TextOf(other, "kind");
        if (kind == "daduzFill" || AuthoringValues::Flag(other, "hidden", false) ||
            (kind == "text" && TextOf(other, "text").empty())) {
            continue;
        }
        // Reported once and only when there is an element to test, so a label with nothing else on
        // it gets no such error.
        if (ink_ == nullptr) {
            Error(BarcodeRuleKind::GeometryUnavailable,
                  "Не удалось проверить, перекрывают ли другие объекты штрихкод или его свободную "
                  "зону. Проверьте их расположение на этикетке.");
            return;
        }
        // The outlines are computed for the first element that needs them and reused for the rest.
        if (!zone) {
            zone = BarcodeRules::Protected(e_, record, metrics);
            bars = BarcodeRules::Bars(e_, record, metrics);
        }
        // Passes the barcode's id for an element that comes earlier in the list, and nothing for a
        // later one.
        const std::optional<std::string> below =
            i < index_ ? std::optional<std::string>(id_) : std::nullopt;
        // The zone is the first filter: without ink in it, the bars are not tested.
        if (!ink_->HasInk(other, *zone, below)) {
            continue;
        }
        // A name from the file, on one line and cut: the status shows it in a narrow panel.
        const std::string name = TextForms::PlainLine(TextOf(other, "name"), 120);
        if (ink_->HasInk(other, *bars, below)) {
            Error(BarcodeRuleKind::Overlap,
                  "Штрихкод пересекается с объектом «" + name + "». Передвиньте один из них.");
        } else {
            Warning(BarcodeRuleKind::Overlap,
                    "«" + name + "» заходит в свободную зону штрихкода. Отодвиньте объект");
        }
    }
}

// The order matters: id_ and value_ are set before anything is reported, and the steps after the
// try block rely on a filled record and metrics.
void Check::Run() {
    kind_ = TextOf(e_, "kind");
    if (!DocumentValues::IsBarcodeKind(kind_) || AuthoringValues::Flag(e_, "hidden", false)) {
        return;
    }
    id_ = ValueRules::S(e_, "id");
    value_ = TextOf(e_, "barcodeValue");
    // Stops before the content tests, so this kind gets a single error whatever its value.
    if (kind_ == "opc") {
        Error(BarcodeRuleKind::UnsupportedOPC, "OPC: кодирование не поддерживается");
        return;
    }
    if (Content()) {
        return;
    }
    std::optional<BarcodeRecord> record;
    CaptionMetrics caption;
    BarcodeMetrics metrics;
    try {
        // Each step feeds the next: the caption is measured from the record, and the metrics need
        // both.
        record.emplace(BarcodeRules::Encode(e_));
        caption = caption_(e_, *record);
        metrics = BarcodeRules::Metrics(e_, *record, caption);
    } catch (const PraloError& error) {
        // Only PraloError becomes an issue; another exception leaves Issues and ends the whole
        // check. An absent status equals neither 5 nor 7, so such an error is sorted by its code.
        // Except for the two codes tested by name, a non-empty field is itself the message shown.
        const std::optional<int32_t> status = error.EncoderStatus();
        const std::string& field = error.Field();
        if (status == 5) {
            Error(BarcodeRuleKind::TooLong,
                  !field.empty() ? field : "Слишком длинное содержимое " + title_(kind_));
        } else if (status == 7) {
            Error(BarcodeRuleKind::BadChecksum,
                  !field.empty() ? field : "Неверная контрольная цифра " + title_(kind_));
        } else if (error.Code() == "BARCODE_ALLOCATION") {
            Error(BarcodeRuleKind::EncodingUnavailable, "Кодирование недоступно");
        } else if (error.Code() == "BARCODE_NONFIT") {
            // The field is only the kind, which tells the user nothing about the frame.
            Error(BarcodeRuleKind::InvalidValue, R::Error(&error));
        } else {
            Error(BarcodeRuleKind::InvalidValue,
                  !field.empty() ? field : "Недопустимое содержимое " + title_(kind_));
        }
        return;
    }
    // A positive status still comes with a usable record, so the remaining checks go on after the
    // warning.
    if (record->Status() > 0) {
        Warning(BarcodeRuleKind::EncoderWarning,
                BarcodeIssues::EncoderWarningText(record->Status()));
    }
    const BarcodeKind* info = BarcodeKinds::Find(kind_);
    const bool retail = info != nullptr && info->Retail();
    const double m = metrics.Module;
    if (retail) {
        const double a = m / kNominalModule;
        // The bounds 0.8 and 2 are widened by a millionth against rounding, and 0.264 is 0.8 ×
        // 0.33. A module of 0.25 mm gives 0.758 and a warning, unless half a step of frame width
        // would reach 0.264.
        if (a > 2.000001 || (a < 0.799999 && !BarcodeIssues::FrameStepReaches(e_, m, 0.264))) {
            Warning(BarcodeRuleKind::RetailMagnification, "Масштаб EAN/UPC вне 80–200%", a);
        }
    }
    Module(m);
    if (!DocumentValues::Matrix(kind_) && !retail) {
        // The caption takes its font size plus 3 points, but at least 3.2 mm: size 8 gives 11 /
        // 2.8346 = 3.88 mm, while size 6 gives 3.18 and is raised to 3.2.
        const double captionHeight = AuthoringValues::Flag(e_, "showHumanReadable", true)
                                         ? std::max((caption.FontSize + 3) / kPointsPerMm, 3.2)
                                         : 0;
        const double offset =
            Present(e_, "barcodeBottomOffsetMM") ? ValueRules::N(e_, "barcodeBottomOffsetMM") : 0;
        // What is left for the bars, never below 0. A 15 mm frame with a 3.88 mm caption and no
        // offset leaves 11.12 mm; a module of 0.33 mm asks for ten times that, 3.3 mm.
        const double room = std::max(ValueRules::N(e_, "heightMM") - captionHeight - offset, 0.0);
        if (room < 10 * m) {
            Warning(BarcodeRuleKind::BarsTooLow, "Недостаточная высота штрихов", room);
        }
    }
    Edges(*record, metrics);
    if (kind_ == "gs1DataMatrix") {
        if (auto hint = Gs1ElementStrings::LostSeparatorHint(value_)) {
            Warning(BarcodeRuleKind::Gs1SeparatorLost, *hint);
        }
    } else if ((kind_ == "gs1128" || kind_ == "dbarExpanded") &&
               value_.find('(') == std::string::npos) {
        Warning(BarcodeRuleKind::MissingGS1Identifiers, "Отсутствуют идентификаторы GS1");
    }
    Lengths();
    Overlaps(*record, metrics);
}

}  // namespace

// Both callbacks must be set, which is tested before the document is read. A document without an
// "elements" array gives an empty list.
std::vector<BarcodeIssue> BarcodeIssues::Issues(const JsonValue& document, int32_t dpi,
                                                const Title& title,
                                                const MeasureCaption& measureCaption,
                                                IBarcodeInk* ink, const std::optional<std::string>& only) {
    if (!title) {
        throw std::invalid_argument("title");
    }
    if (!measureCaption) {
        throw std::invalid_argument("measureCaption");
    }
    std::vector<BarcodeIssue> issues;
    const JsonValue* elements = document.Find("elements");
    if (elements == nullptr || !elements->IsArray()) {
        return issues;
    }
    const JsonValue::Array& list = elements->Items();
    for (size_t i = 0; i < list.size(); ++i) {
        // The filter limits which barcodes are checked, not what they are checked against: Check
        // still gets the whole list, so overlaps with other elements are found.
        if (only) {
            const JsonValue* id = list[i].IsObject() ? list[i].Find("id") : nullptr;
            if (!id || !id->IsString() || id->AsString() != *only)
                continue;
        }
        if (list[i].IsObject()) {
            Check(document, list, i, dpi, title, measureCaption, ink, issues).Run();
        }
    }
    return issues;
}

// True only when `a` is under `b` by more than eight steps of double precision at the largest of
// the three magnitudes. 0.3 is thus not below 0.1 + 0.2, whose sum lies one step higher. `scale`
// widens the margin when small numbers come from larger ones; 0 leaves it to `a` and `b`.
bool BarcodeIssues::Below(double a, double b, double scale) {
    const double m = std::max({scale, std::fabs(a), std::fabs(b)});
    const double u = std::nextafter(m, std::numeric_limits<double>::infinity()) - m;
    return a < b && b - a > 8 * u;
}

// Tells whether a width on the 0.01 mm grid may have lost the missing bit to rounding. The module
// grows in proportion to the width, so half a step, 0.005 mm, is added: at 30 mm, 0.32996 becomes
// 0.330015 and reaches 0.33. A width off the grid, such as 30.004, gives false. The width must be
// above zero, as it is the divisor.
bool BarcodeIssues::FrameStepReaches(const JsonValue& element, double module, double wanted) {
    const double width = ValueRules::N(element, "widthMM");
    const double steps = width * 100;
    return std::fabs(steps - std::nearbyint(steps)) < 0.000001 &&
           module * (width + 0.005) / width >= wanted;
}

// Run calls this for positive statuses; those other than 3 and 4 share the general text.
std::string BarcodeIssues::EncoderWarningText(int32_t status) {
    switch (status) {
        case 3:
            return "Некоторые сканеры могут неверно прочитать русские буквы в этой кодировке. "
                   "Проверьте отпечаток сканером.";
        case 4:
            return "Код отступает от стандарта: проверьте сканером, читается ли он";
        default:
            return "Код построен с поправками: проверьте сканером, читается ли он";
    }
}

// Works byte by byte, which UTF-8 allows because a space or hyphen byte does not occur inside a
// longer character.
std::string BarcodeIssues::Clean(std::string_view value) {
    std::string out;
    for (char c : value) {
        if (c != ' ' && c != '-') {
            out += c;
        }
    }
    return out;
}

}  // namespace daduz
