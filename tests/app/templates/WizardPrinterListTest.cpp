// The new-label wizard's printers over a private CUPS scheduler and the printer settings of a
// profile of the test's own: a queue of no known model with a saved label profile counts as
// a label printer 108 mm wide and comes first, the settings' label printer goes in front,
// damaged settings or no scheduler leave "Без принтера".
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>

#include "app/templates/WizardPrinterList.h"
#include "print/PrivateCupsd.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/transport/PrinterCatalog.h"
#include "templates/TemplatesTestSupport.h"

namespace daduz {
namespace {

std::vector<std::string> Ids(const std::vector<WizardPrinter>& printers) {
    std::vector<std::string> ids;
    for (const WizardPrinter& p : printers)
        ids.push_back(p.Id);
    return ids;
}

TEST(WizardPrinterListTest, ASavedProfileMakesALabelPrinterAndTheBoundOneGoesFirst) {
    QTemporaryDir home;
    test::MakeProfile(home.path().toStdString());
    test::PrivateCupsd cupsd;
    const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
    cupsd.AddQueue("Office", cupsd.CaptureUri(), ppd + "office.ppd");
    cupsd.AddQueue("Raw", cupsd.CaptureUri());
    PrinterDescription raw;
    raw.Queue = "Raw";
    PrinterSettingsStore::InProfile().Update("Raw", KnownPrinterModels::DefaultProfile(raw, 58, 40));

    std::vector<WizardPrinter> printers = WizardPrinterList::Read();
    ASSERT_EQ(Ids(printers), (std::vector<std::string>{"Raw", "Office", ""})) << printers.size();
    EXPECT_EQ(printers[0].Media, "roll");
    EXPECT_EQ(printers[0].MaxWidthMm, 108);
    EXPECT_EQ(printers[0].Detail, "Принтер этикеток · этикетки");
    EXPECT_EQ(printers[1].Media, "sheet");
    EXPECT_EQ(printers[2].Name, "Без принтера");

    // The settings' label printer goes in front even when it sorts later.
    PrinterSettingsStore::InProfile().SetDaduzPrinter(std::string("Office"));
    printers = WizardPrinterList::Read();
    EXPECT_EQ(Ids(printers), (std::vector<std::string>{"Office", "Raw", ""}));

    // Damaged settings leave the no-printer entry alone.
    test::Put(std::filesystem::path(PrinterSettingsStore::InProfile().Path()), "{damaged");
    printers = WizardPrinterList::Read();
    EXPECT_EQ(Ids(printers), (std::vector<std::string>{""}));
    test::DropProfile();
}

}  // namespace
}  // namespace daduz
