/*
 * Checks the rules for printing marketplace shipment labels: turning a raster into a picture,
 * choosing the printer route and preview profile, and finding the labels of one shipment again for
 * a reprint. The helpers build a printer target with or without a stored profile, and a saved
 * label with or without a shipment key, since these differences decide most cases. A route or
 * reprint that cannot be had is reported as an empty value. The same goes for a preview profile.
 */
#include "queue/ShipLabelRules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "print/jobs/KnownPrinterModels.h"

namespace daduz {
namespace {

PrinterDescription Xprinter() {
    PrinterDescription d;
    d.Queue = "XP";
    d.DisplayName = "Xprinter";
    d.DeviceUri = "usb://Xprinter/XP-420B";
    return d;
}

// Direct marks a label printer as opposed to a sheet printer. Without a saved size, Saved stays
// empty and the rules must fall back to the shop's size.
PrintTarget Target(bool direct, std::optional<ShipLabelSize> saved) {
    PrintTarget t;
    t.Printer = Xprinter();
    t.Direct = direct;
    if (saved) {
        t.Saved = KnownPrinterModels::DefaultProfile(t.Printer, saved->WidthMM, saved->HeightMM);
    }
    return t;
}

TEST(ShipLabelRulesTest, APictureIsBlackWhereTheRasterIsAndOpaqueEverywhere) {
    // 10 × 2: row 0 has dots 0 and 9, row 1 dot 8; the padding bits of each row set on
    // purpose (the raster clears them).
    const std::vector<uint8_t> bits = {0x80, 0x7f, 0x00, 0xbf};
    const ShipImage image = ShipLabelRules::Picture(MonoRaster(10, 2, bits));
    ASSERT_EQ(image.Width, 10);
    ASSERT_EQ(image.Height, 2);
    ASSERT_EQ(image.Bgra.size(), 10u * 2u * 4u);
    std::string shades;
    // Four bytes make one pixel, the last being its opacity. The three colour bytes must be equal,
    // and a shade other than pure black or white would show as "?" in the drawing.
    for (size_t i = 0; i < image.Bgra.size(); i += 4) {
        EXPECT_EQ(image.Bgra[i], image.Bgra[i + 1]);
        EXPECT_EQ(image.Bgra[i], image.Bgra[i + 2]);
        EXPECT_EQ(image.Bgra[i + 3], 255) << "opaque";
        shades += image.Bgra[i] == 0 ? '#' : image.Bgra[i] == 255 ? '.' : '?';
    }
    EXPECT_EQ(shades,
              "#........#"
              "........#.");
}

TEST(ShipLabelRulesTest, TheRouteNeedsADirectLabelPrinterAndTakesItsStoredSize) {
    // The size the shop's labels come in, used only when the printer has no stored profile.
    const ShipLabelSize wb{58, 40};
    EXPECT_EQ(ShipLabelRules::ShipRoute(std::nullopt, wb), std::nullopt);
    EXPECT_EQ(ShipLabelRules::ShipRoute(Target(false, std::nullopt), wb), std::nullopt)
        << "a sheet printer";
    const std::optional<DaduzPrinterRoute> own =
        ShipLabelRules::ShipRoute(Target(true, std::nullopt), wb);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->Queue, "XP");
    EXPECT_DOUBLE_EQ(own->Profile.DaduzWidthMm, 58);
    EXPECT_DOUBLE_EQ(own->Profile.DaduzHeightMm, 40);
    // With 75 × 120 stored and 58 × 40 asked for, the stored size wins.
    const std::optional<DaduzPrinterRoute> stored =
        ShipLabelRules::ShipRoute(Target(true, ShipLabelSize{75, 120}), wb);
    ASSERT_TRUE(stored);
    EXPECT_DOUBLE_EQ(stored->Profile.DaduzWidthMm, 75) << "the roll in the printer, not the shop's";
    EXPECT_DOUBLE_EQ(stored->Profile.DaduzHeightMm, 120);
}

TEST(ShipLabelRulesTest, APreviewFitsTheRouteElseTheFirstLabelPrinter) {
    const ShipLabelSize wb{58, 40};
    const std::vector<PrintTarget> none = {Target(false, std::nullopt)};
    EXPECT_EQ(ShipLabelRules::PreviewProfile(std::nullopt, none, wb), std::nullopt);
    // The sheet printer at the front is passed over. The third target is a label printer too, but
    // the second comes earlier and supplies its stored 100 × 150.
    const std::vector<PrintTarget> two = {Target(false, std::nullopt),
                                          Target(true, ShipLabelSize{100, 150}),
                                          Target(true, std::nullopt)};
    const std::optional<DaduzPrinterProfile> first =
        ShipLabelRules::PreviewProfile(std::nullopt, two, wb);
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->DaduzWidthMm, 100) << "the first label printer's stored profile";
    const std::vector<PrintTarget> plain = {Target(true, std::nullopt)};
    const std::optional<DaduzPrinterProfile> fresh =
        ShipLabelRules::PreviewProfile(std::nullopt, plain, wb);
    ASSERT_TRUE(fresh);
    EXPECT_DOUBLE_EQ(fresh->DaduzHeightMm, 40) << "the model's default at the shop's size";
    const std::optional<DaduzPrinterRoute> route =
        ShipLabelRules::ShipRoute(Target(true, ShipLabelSize{75, 120}), wb);
    // The plain target alone would give 58 × 40, so getting the 75 × 120 profile shows that a
    // given route goes before the list of printers.
    EXPECT_EQ(ShipLabelRules::PreviewProfile(route, plain, wb), route->Profile);
    EXPECT_EQ(ShipLabelRules::PreviewProfile(std::nullopt, plain, {1e308, 40}), std::nullopt)
        << "a size no roll takes gives no picture, not a failure";
}

TEST(ShipLabelRulesTest, TitlesOfAShipmentsPages) {
    EXPECT_EQ(ShipLabelRules::SendTitle("Wildberries · Лавка", {"11", "12"}),
              "Wildberries · Лавка · 11, 12");
    // A page title belongs when shop and shipment match as whole parts and a page number made of
    // digits follows. So 110 and 1 are not shipment 11, WB2 is not WB, and an empty, signed or
    // lettered page number is refused.
    const struct {
        std::string title;
        bool belongs;
    } cases[] = {
        {"WB · 11 · 1", true},   {"WB · 11 · 12", true},  {"WB · 11 · ", false},
        {"WB · 11 · 1a", false}, {"WB · 11 · -1", false}, {"WB · 110 · 1", false},
        {"WB · 1 · 1", false},   {"WB2 · 11 · 1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShipLabelRules::TitleBelongs(c.title, "WB", "11"), c.belongs) << c.title;
    }
}

ReprintDaduz Label(int32_t position, std::optional<std::string> shipment, std::string doc = "") {
    ReprintDaduz label;
    label.Position = position;
    label.Shipment = std::move(shipment);
    label.Doc = std::move(doc);
    return label;
}

// Jobs are passed with the newest first, and the first market job in the list is the one examined.
TEST(ShipLabelRulesTest, AReprintTakesTheNewestMarketJobOfTheShipmentOnly) {
    const std::string key = "ship:wildberries#11";
    // This job stands first and carries the right key on both labels, yet it must be skipped,
    // because its id does not begin like those of the market jobs.
    ReprintJob plain{"print-aa", "Этикетка", {}, "XP", 2, {Label(1, key), Label(2, key)}, {}, {}};
    // Positions 1 and 3 are of shipment 11 and position 2 of shipment 12, so the reprint must pick
    // {1, 3} and not the whole job.
    ReprintJob newer{"market-bb", "WB · 11, 12",
                     {},          "XP",
                     3,           {Label(1, key), Label(2, "ship:wildberries#12"), Label(3, key)},
                     {},          {}};
    ReprintJob older{"market-cc", "WB · 11", {}, "XP", 1, {Label(1, key)}, {}, {}};
    ReprintJob titled{"market-dd", "WB · 11",
                      {},          "XP",
                      2,           {Label(1, std::nullopt, "a"), Label(2, std::nullopt, "b")},
                      {},          {}};
    // Stands in for reading the title of a saved document and uses Doc only as a marker. For
    // labels with an empty Doc it gives nothing, so those can be matched by their Shipment alone.
    const auto titles = [](const ReprintDaduz& label) -> std::optional<std::string> {
        if (label.Doc == "a") {
            return "WB · 11 · 1";
        }
        if (label.Doc == "b") {
            return "WB · 12 · 1";
        }
        return std::nullopt;
    };
    using Reprint = ShipLabelRules::Reprint;
    EXPECT_EQ(ShipLabelRules::ReprintOf({plain, newer, older}, key, "WB", "11", titles),
              (Reprint{"market-bb", {1, 3}}))
        << "the print job is no marketplace job; the older market job is not looked at";
    // Label "a" has the title "WB · 11 · 1" and matches; label "b" is of shipment 12 and is left
    // out. Only position 1 remains.
    EXPECT_EQ(ShipLabelRules::ReprintOf({titled, older}, key, "WB", "11", titles),
              (Reprint{"market-dd", {1}}))
        << "labels without a shipment by their saved title";
    // Neither title names shipment 13, so the result is empty, not a reprint with no positions.
    EXPECT_EQ(ShipLabelRules::ReprintOf({titled}, "ship:wildberries#13", "WB", "13", titles),
              std::nullopt);
    EXPECT_EQ(ShipLabelRules::ReprintOf({plain}, key, "WB", "11", titles), std::nullopt);
}

}  // namespace
}  // namespace daduz
