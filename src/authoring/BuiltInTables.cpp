/*
 * Holds the fixed lists behind size choices, sample goods, field kinds and preview styling. Each
 * list is a function-local static: the first call builds it, C++ guards that step against
 * concurrent callers, and later calls return a reference to the same object. `Goods` ties two
 * tables together by turning positional rows into maps keyed by the names in `GoodsColumns`.
 * `FieldKinds` is the one list filled from elsewhere, from `FieldRecords::KindTable`.
 */
#include "authoring/BuiltInTables.h"

#include <algorithm>
#include <stdexcept>

#include "core/document/FieldRecords.h"

namespace daduz {

bool operator==(const WizardSize& a, const WizardSize& b) {
    // Two absent Saved values are equal and a single absent one differs; the contents are compared
    // only when both are present, so neither dereference meets an empty optional.
    const bool savedEqual = a.Saved.has_value() == b.Saved.has_value() &&
                            (!a.Saved || JsonValue::DeepEquals(*a.Saved, *b.Saved));
    // Group takes part because sizes repeat: 58 × 40 stands under both "Товарные" and
    // "Маркетплейсы" as separate choices. Widths and heights are compared exactly, without a
    // tolerance.
    return a.Group == b.Group && a.W == b.W && a.H == b.H && a.Prefix == b.Prefix &&
           a.SheetId == b.SheetId && a.Grid == b.Grid && savedEqual;
}

namespace {

WizardSize Label(const char* group, double w, double h, const char* prefix = "") {
    return WizardSize{group, w, h, prefix, std::nullopt, "", std::nullopt};
}

WizardSize OnSheet(double w, double h, const char* sheetId, const char* grid) {
    return WizardSize{"Листы A4 с этикетками", w, h, "", sheetId, grid, std::nullopt};
}

// A sheet id with an empty Grid marks a whole sheet, while `OnSheet` fills both and `Label` fills
// neither.
WizardSize WholeSheet(double w, double h, const char* prefix, const char* sheetId) {
    return WizardSize{"Целый лист", w, h, prefix, sheetId, "", std::nullopt};
}

}  // namespace

const std::vector<WizardSize>& BuiltInTables::DaduzSizes() {
    static const std::vector<WizardSize> sizes = [] {
        std::vector<WizardSize> out;
        const char* ship = "Отправления";
        out.push_back(Label(ship, 100, 150));
        out.push_back(Label(ship, 101.6, 152.4, "4 × 6″"));
        out.push_back(Label(ship, 100, 100));
        out.push_back(Label(ship, 75, 120));
        // The first entry is spelled as std::pair with decimals because it fixes the element type
        // of the list, which bare braces such as {58, 30} cannot do; a plain 58 and 40 would make
        // it a pair of ints.
        for (auto [w, h] : {std::pair{58.0, 40.0},
                            {58, 30},
                            {58, 60},
                            {43, 25},
                            {40, 30},
                            {30, 20},
                            {40, 60},
                            {70, 100}})
            out.push_back(Label("Товарные", w, h));
        for (auto [w, h] : {std::pair{58.0, 40.0}, {75, 120}, {100, 150}, {43, 25}})
            out.push_back(Label("Маркетплейсы", w, h));
        for (auto [w, h] :
             {std::pair{89.0, 28.0}, {54, 25}, {57, 32}, {25, 25}, {20, 60}, {10, 20}})
            out.push_back(Label("Небольшие", w, h));
        for (auto [w, h] : {std::pair{110.0, 80.0}, {120, 80}, {130, 90}})
            out.push_back(Label("Крупные", w, h));
        return out;
    }();
    return sizes;
}

const std::vector<WizardSize>& BuiltInTables::SheetSizes() {
    // Grid counts columns, then rows, and has to fit the sheet: 2 × 4 labels of 105 × 74 make 210
    // × 296 on an A4 of 210 × 297. Grids repeat ("3 × 7" stands three times), while each sheet id
    // appears once.
    static const std::vector<WizardSize> sizes = {
        OnSheet(210, 148.5, "generic-210x148.5", "1 × 2"),
        OnSheet(105, 148.5, "generic-105x148.5", "2 × 2"),
        OnSheet(105, 99, "generic-105x99", "2 × 3"),
        OnSheet(105, 74, "generic-105x74", "2 × 4"),
        OnSheet(100, 50, "generic-100x50", "2 × 5"),
        OnSheet(105, 57, "generic-105x57", "2 × 5"),
        OnSheet(105, 48, "generic-105x48", "2 × 6"),
        OnSheet(105, 42.3, "generic-105x42.3", "2 × 7"),
        OnSheet(105, 37, "generic-105x37", "2 × 8"),
        OnSheet(58, 40, "generic-58x40", "3 × 7"),
        OnSheet(63.5, 38.1, "avery-6873", "3 × 7"),
        OnSheet(70, 42.3, "generic-70x42.3", "3 × 7"),
        OnSheet(70, 37, "generic-70x37", "3 × 8"),
        OnSheet(70, 29.7, "generic-70x29.7", "3 × 10"),
        OnSheet(70, 25.4, "generic-70x25.4", "3 × 11"),
        OnSheet(52.5, 29.7, "generic-52.5x29.7", "4 × 10"),
        OnSheet(38, 21.2, "generic-38x21.2", "5 × 13"),
        WholeSheet(210, 297, "A4", "generic-a4"),
        WholeSheet(148, 210, "A5", "generic-a5"),
        WholeSheet(297, 420, "A3", "generic-a3"),
    };
    return sizes;
}

const std::vector<KindCaption>& BuiltInTables::ReadyTemplateTabs() {
    static const std::vector<KindCaption> tabs = {
        {"all", "Все"}, {"favorites", "Избранное"}, {"ready", "Готовые"}, {"mine", "Мои шаблоны"}};
    return tabs;
}

const std::vector<std::string>& BuiltInTables::GoodsColumns() {
    // `Goods` pairs values with these names by position. Moving a name without moving the values
    // in every row of `SampleGoodsList` would mislabel them, and the size check would not notice.
    static const std::vector<std::string> columns = {"Название", "Артикул", "Штрихкод", "Цвет",
                                                     "Размер",   "Бренд",   "Состав",   "Страна",
                                                     "Продавец", "Цена"};
    return columns;
}

SampleGoods BuiltInTables::Goods(const std::vector<std::string>& values) {
    const auto& columns = GoodsColumns();
    // A row with a missing or extra value throws; for the built-in rows that would surface at the
    // first call of `SampleGoodsList`.
    if (values.size() != columns.size())
        throw std::invalid_argument("values");
    SampleGoods goods;
    // The map sorts by column name, so take the display order from `GoodsColumns`. Blank values
    // are stored too: the black tea has the key "Цвет" with an empty text.
    for (size_t i = 0; i < columns.size(); ++i)
        goods.emplace(columns[i], values[i]);
    return goods;
}

// Each barcode ends in a valid EAN-13 check digit, which new rows should keep: in 460123456789 the
// odd places sum to 24 and the even ones to 31, 24 + 3 × 31 = 117, and the final 3 makes 120.
// Prices are display text, such as "2 490".
const std::vector<SampleGoods>& BuiltInTables::SampleGoodsList() {
    // The second and the sixth product share one sole trader; the other three differ.
    static const std::vector<SampleGoods> goods = {
        Goods({"Футболка хлопковая", "FT-042", "4601234567893", "белый", "48", "Северный лён",
               "100% хлопок", "Россия", "ИП Лапина Р. Т.", "990"}),
        Goods({"Носки хлопковые, 3 пары", "SK-101", "4601234567855", "серый", "41–43", "Тёплый шаг",
               "80% хлопок, 20% полиамид", "Россия", "ИП Гурьев М. Л.", "350"}),
        Goods({"Чай чёрный листовой, 250 г", "TEA-250", "4601234567879", "", "250 г",
               "Чайная лавка", "чай чёрный байховый", "Россия", "ООО «Чайная лавка»", "420"}),
        Goods({"Мёд цветочный, 250 г", "HN-250", "4601234567862", "светлый", "250 г",
               "Пасека у реки", "мёд натуральный", "Россия", "ИП Зотова Е. К.", "540"}),
        Goods({"Худи с капюшоном", "HD-310", "4601234567848", "серый меланж", "52",
               "Городской стиль", "80% хлопок, 20% полиэстер", "Россия", "ИП Прохоров И. Г.",
               "2 490"}),
        Goods({"Шапка вязаная", "CP-007", "4601234567831", "синий", "56", "Тёплый шаг",
               "100% акрил", "Россия", "ИП Гурьев М. Л.", "690"}),
        Goods(
            {"Свеча ароматическая", "CN-12", "4601234567824", "", "", "", "", "Россия", "", "450"}),
        Goods({"Чай зелёный листовой, 100 г", "TEA-100", "4601234567817", "", "100 г",
               "Чайная лавка", "чай зелёный", "Россия", "ООО «Чайная лавка»", "349"}),
    };
    return goods;
}

const std::vector<KindCaption>& BuiltInTables::VariableKinds() {
    static const std::vector<KindCaption> kinds = {{"printDate", "Дата печати"},
                                                   {"printTime", "Время печати"},
                                                   {"bestBefore", "Годен до"},
                                                   {"counter", "Счётчик"}};
    return kinds;
}

const std::vector<FieldKind>& BuiltInTables::FieldKinds() {
    static const std::vector<FieldKind> kinds = [] {
        std::vector<FieldKind> rows;
        // `DefaultName` becomes the short caption and `Title` the long one, both copied into
        // strings the list owns.
        for (const FieldRecords::KindRow& row : FieldRecords::KindTable())
            rows.push_back({std::string(row.Kind), std::string(row.DefaultName), std::string(row.Title)});
        return rows;
    }();
    return kinds;
}

const std::vector<std::string>& BuiltInTables::LinearBarcodeKinds() {
    static const std::vector<std::string> kinds = {
        "ean13",   "ean8",     "upca",     "gtin14",  "interleaved2of5",
        "code128", "code128A", "code128B", "code128C"};
    return kinds;
}

bool BuiltInTables::IsLinearBarcodeKind(std::string_view kind) {
    const auto& kinds = LinearBarcodeKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

const std::vector<std::string>& BuiltInTables::TextFitKeys() {
    static const std::vector<std::string> keys = {"text",      "fontSizePt",  "fontFamily",
                                                  "fontName",  "bold",        "italic",
                                                  "kerningPt", "lineSpacing", "wraps"};
    return keys;
}

std::string BuiltInTables::PreviewOutline(std::string_view theme) {
    // The match is exact, so "dark" in lower case gets the other outline.
    return theme == "Dark" ? "#5A626C" : "#B9CCDD";
}

const PreviewShadow& BuiltInTables::PreviewDropShadow() {
    // The last text repeats the numbers and colour before it, so they have to change together. The
    // alpha byte 2E is 46 of 255, about 18% black.
    static const PreviewShadow shadow{0, 2, 12, 0, "#2E000000", "0 2 12 0 #2E000000"};
    return shadow;
}

}  // namespace daduz
