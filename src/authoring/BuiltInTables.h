#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// One size the new-label wizard and the print window offer: a label of W × H mm, or one
// label of a sheet (SheetId, Grid "columns × rows").
struct WizardSize {
    std::string Group;
    double W = 0;
    double H = 0;
    std::string Prefix;
    std::optional<std::string> SheetId;
    std::string Grid;
    std::optional<JsonValue> Saved;

    friend bool operator==(const WizardSize& a, const WizardSize& b);
};

struct KindCaption {
    std::string Kind;
    std::string Caption;
    bool operator==(const KindCaption&) const = default;
};

struct FieldKind {
    std::string Kind;
    std::string ShortCaption;
    std::string LongCaption;
    bool operator==(const FieldKind&) const = default;
};

// A preview's drop shadow: offset, blur, spread and an ARGB colour.
struct PreviewShadow {
    double X = 0;
    double Y = 0;
    double Blur = 0;
    double Spread = 0;
    std::string Color;  // "#AARRGGBB"
    std::string Text;   // "0 2 12 0 #2E000000"
};

// Sample values of one product for the previews of ready templates, by column name.
using SampleGoods = std::map<std::string, std::string, std::less<>>;

// The fixed tables the main window's parts share; made once, read-only.
class BuiltInTables {
  public:
    // 25 label sizes in the groups "Отправления", "Товарные", "Маркетплейсы", "Небольшие",
    // "Крупные", in that order.
    static const std::vector<WizardSize>& DaduzSizes();
    // 17 labels of A4 sheets, then the whole sheets A4, A5 and A3.
    static const std::vector<WizardSize>& SheetSizes();
    // The filter tabs of the ready templates window.
    static const std::vector<KindCaption>& ReadyTemplateTabs();
    // The ten column names of the sample goods, in order.
    static const std::vector<std::string>& GoodsColumns();
    // One sample product from ten values in the order of GoodsColumns.
    static SampleGoods Goods(const std::vector<std::string>& values);
    static const std::vector<SampleGoods>& SampleGoodsList();
    static const std::vector<KindCaption>& VariableKinds();
    static const std::vector<FieldKind>& FieldKinds();
    // Linear barcode kinds the data panel's source notes look at.
    static const std::vector<std::string>& LinearBarcodeKinds();
    static bool IsLinearBarcodeKind(std::string_view kind);
    // Text properties whose change makes an automatic text frame fit again.
    static const std::vector<std::string>& TextFitKeys();
    // The outline of label previews: "#5A626C" in the "Dark" theme, "#B9CCDD" otherwise.
    static std::string PreviewOutline(std::string_view theme);
    static const PreviewShadow& PreviewDropShadow();
};

}  // namespace daduz
