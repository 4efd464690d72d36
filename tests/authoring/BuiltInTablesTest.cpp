/*
 * Pins the built-in tables to fixed counts and to chosen rows: label sizes, sheet sizes, sample
 * goods, captions and preview constants. Many rows are addressed by index, so the order of a table
 * is part of what is tested, and inserting a row means moving the indexes here. Where a table is
 * indexed, its size is usually asserted first, which ends the test before an index could run past
 * the end.
 */
#include "authoring/BuiltInTables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace daduz {
namespace {

TEST(BuiltInTablesTest, LabelSizesComeInFiveGroups) {
    const auto& sizes = BuiltInTables::DaduzSizes();
    ASSERT_EQ(sizes.size(), 25u);
    std::vector<std::pair<std::string, int>> groups;
    for (const WizardSize& size : sizes) {
        // Counts runs of equal group names, not totals: a group whose rows were split by another
        // group would show up twice and fail the comparison. The five runs add up to 4 + 8 + 4 + 6
        // + 3 = 25.
        if (groups.empty() || groups.back().first != size.Group)
            groups.emplace_back(size.Group, 0);
        ++groups.back().second;
        EXPECT_FALSE(size.SheetId.has_value());
        EXPECT_TRUE(size.Grid.empty());
        EXPECT_FALSE(size.Saved.has_value());
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"Отправления", 4}, {"Товарные", 8}, {"Маркетплейсы", 4}, {"Небольшие", 6}, {"Крупные", 3}};
    EXPECT_EQ(groups, expected);

    int prefixed = 0;
    for (const WizardSize& size : sizes)
        prefixed += size.Prefix.empty() ? 0 : 1;
    EXPECT_EQ(prefixed, 1);
    // The one prefixed row is given in inches and stored in millimetres: 4 × 25.4 = 101.6 and 6 ×
    // 25.4 = 152.4.
    EXPECT_EQ(sizes[1].Prefix, "4 × 6″");
    EXPECT_DOUBLE_EQ(sizes[1].W, 101.6);
    EXPECT_DOUBLE_EQ(sizes[1].H, 152.4);
    EXPECT_EQ(sizes.back(), (WizardSize{"Крупные", 130, 90, "", std::nullopt, "", std::nullopt}));
}

TEST(BuiltInTablesTest, SheetSizes) {
    const auto& sizes = BuiltInTables::SheetSizes();
    ASSERT_EQ(sizes.size(), 20u);
    std::set<std::string> ids;
    for (size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i);
        // Asserted, not expected, because the next line dereferences the optional.
        ASSERT_TRUE(sizes[i].SheetId.has_value());
        ids.insert(*sizes[i].SheetId);
        // Rows 0 to 16 are label sheets with a grid and no prefix; rows 17 to 19 are whole sheets
        // with a prefix and no grid.
        EXPECT_EQ(sizes[i].Group, i < 17 ? "Листы A4 с этикетками" : "Целый лист");
        EXPECT_EQ(sizes[i].Grid.empty(), i >= 17);
        EXPECT_EQ(sizes[i].Prefix.empty(), i < 17);
    }
    // The set drops duplicates, so 20 entries from 20 rows means that no sheet id repeats.
    EXPECT_EQ(ids.size(), 20u);
    // The two 2 × 5 sheets differ only in size.
    EXPECT_EQ(sizes[4].Grid, "2 × 5");
    EXPECT_EQ(sizes[5].Grid, "2 × 5");
    EXPECT_DOUBLE_EQ(sizes[4].W, 100);
    EXPECT_DOUBLE_EQ(sizes[5].H, 57);
    EXPECT_EQ(*sizes[10].SheetId, "avery-6873");
    EXPECT_EQ(sizes[17],
              (WizardSize{"Целый лист", 210, 297, "A4", "generic-a4", "", std::nullopt}));
    EXPECT_EQ(sizes[19].Prefix, "A3");
}

// Weights the first twelve digits 1, 3, 1, 3 and so on from the left; the thirteenth must bring
// the sum up to a multiple of ten. For 1234567890128 the sum is 26 + 3 × 22 = 92, so the check
// digit is 10 - 2 = 8. The outer % 10 turns 10 into 0 when the sum is already a multiple of ten.
bool ValidEan13(const std::string& code) {
    if (code.size() != 13)
        return false;
    int sum = 0;
    for (size_t i = 0; i < 12; ++i)
        sum += (code[i] - '0') * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10 == code[12] - '0';
}

TEST(BuiltInTablesTest, SampleGoodsAreUsableOnLabels) {
    const auto& goods = BuiltInTables::SampleGoodsList();
    ASSERT_EQ(goods.size(), 8u);
    for (const SampleGoods& item : goods) {
        EXPECT_EQ(item.size(), 10u);
        // Printed as EAN-13 on the previews: the check digit must hold.
        EXPECT_TRUE(ValidEan13(item.at("Штрихкод"))) << item.at("Штрихкод");
        EXPECT_EQ(item.at("Страна"), "Россия");
    }
    // Sole traders: the second and the sixth share one, the other three differ.
    const auto seller = [&](size_t i) { return goods[i].at("Продавец"); };
    EXPECT_EQ(seller(1), seller(5));
    // The sixth seller is left out as equal to the second, so a set of four means that these four
    // all differ.
    const std::set<std::string> traders = {seller(0), seller(1), seller(3), seller(4)};
    EXPECT_EQ(traders.size(), 4u);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    for (const std::string& t : traders)
        EXPECT_EQ(t.rfind("ИП ", 0), 0u) << t;
    EXPECT_EQ(seller(2), "ООО «Чайная лавка»");
    EXPECT_EQ(seller(6), "");
    EXPECT_EQ(goods[4].at("Цена"), "2 490");
    // One value is too few for a row, which holds ten, and is refused with an exception.
    EXPECT_THROW(BuiltInTables::Goods({"one"}), std::invalid_argument);
}

TEST(BuiltInTablesTest, KindsTabsAndPreviewConstants) {
    const std::vector<KindCaption> tabs = {
        {"all", "Все"}, {"favorites", "Избранное"}, {"ready", "Готовые"}, {"mine", "Мои шаблоны"}};
    EXPECT_EQ(BuiltInTables::ReadyTemplateTabs(), tabs);
    ASSERT_EQ(BuiltInTables::VariableKinds().size(), 4u);
    EXPECT_EQ(BuiltInTables::VariableKinds()[3], (KindCaption{"counter", "Счётчик"}));
    ASSERT_EQ(BuiltInTables::FieldKinds().size(), 6u);
    EXPECT_EQ(BuiltInTables::FieldKinds()[5],
              (FieldKind{"honestSign", "Код Честного знака", "Код «Честного знака»"}));
    EXPECT_EQ(BuiltInTables::LinearBarcodeKinds().size(), 9u);
    EXPECT_TRUE(BuiltInTables::IsLinearBarcodeKind("code128C"));
    EXPECT_FALSE(BuiltInTables::IsLinearBarcodeKind("datamatrix"));
    EXPECT_EQ(BuiltInTables::TextFitKeys().size(), 9u);
    EXPECT_EQ(BuiltInTables::PreviewOutline("Dark"), "#5A626C");
    EXPECT_EQ(BuiltInTables::PreviewOutline("Light"), "#B9CCDD");
    EXPECT_EQ(BuiltInTables::PreviewDropShadow().Text, "0 2 12 0 #2E000000");
}

}  // namespace
}  // namespace daduz
