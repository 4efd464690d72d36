// A marketplace print on a store that works with the workspace's shared pool: the codes
// on the pages that the store does not hold are asked of the pool (its stand-in's log shows
// the exact-code request and the codes added) before the labels go to a private cupsd.
#include "integrations/print/IntegrationDaduzPrint.h"

#include <gtest/gtest.h>

#include "core/document/Program.h"
#include "marking/PoolTestSupport.h"
#include "marking/WorkspaceClient.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"

namespace daduz::testing {
namespace {

class MarketPoolTest : public PoolTest {
  protected:
    static void SetUpTestSuite() {
        PoolTest::SetUpTestSuite();
        cupsd_ = new test::PrivateCupsd();
        cupsd_->AddQueue("Label", cupsd_->CaptureUri());
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
        PoolTest::TearDownTestSuite();
    }
    static test::PrivateCupsd* cupsd_;
};

test::PrivateCupsd* MarketPoolTest::cupsd_ = nullptr;

TEST_F(MarketPoolTest, CodesTheStoreLacksAreAskedOfThePoolFirst) {
    WorkspaceIdentity::Install(Server().IdentityFile('a'));
    WorkspaceClient::Configure(Service());
    HonestPool::ResetDefaultForTesting();
    Load(1, 3);
    HonestPool::Default()->Synchronize(false, {});
    ASSERT_TRUE(Store().Pooled());

    // A sticker whose code the store does not hold.
    const std::filesystem::path png = std::filesystem::path(Store().Path()).parent_path() / "sticker.png";
    ASSERT_EQ(std::system(("zint -b 71 --gs1 --square --scale 4 --whitesp 4 --vwhitesp 4 -d "
                           "'[01]" + G + "[21]P000000000700[93]dGVz' -o '" + png.string() + "' > /dev/null")
                              .c_str()),
              0);
    const IntegrationDaduzPrint::Pages pages = IntegrationDaduzPrint::CapturePagesNow(
        IntegrationDaduzFile::Single(ReadText(png), "png").WithPartSizeMm(IntegrationDaduzFile::SizeMm{58, 40}),
        "WB", {});
    ASSERT_EQ(IntegrationDaduzPrint::PageCodes(*pages[0], false).begin()->second, Code(700));
    EXPECT_FALSE(Store().CanUseLiteral(Code(700)));

    Server().ClearLog();
    HeadlessPrintDialogs dialogs;
    WorkQueue queue;
    const DaduzPrinterRoute route{"Label", "Label", test::Example(), false};
    const DirectPrintProgress::Result result =
        RunToEnd(queue, IntegrationDaduzPrint::PrintPages({&dialogs, nullptr, nullptr}, route, pages, "WB",
                                                          std::nullopt));
    {
        Executor::Scope scope(queue);
        queue.RunUntil([] { return DirectPrintProgress::WatchesRunning() == 0; });
    }
    EXPECT_EQ(result, (DirectPrintProgress::Result{std::nullopt, 1}));
    ASSERT_FALSE(Ops("pool.exact").empty());
    EXPECT_EQ(Ops("pool.exact").at(0).Find("op")->Find("codes")->Size(), 1u);
    EXPECT_FALSE(Ops("pool.add").empty());
    ASSERT_EQ(Store().Reprints().size(), 1u);
    EXPECT_EQ(Store().Reprints()[0].Labels[0].Codes.begin()->second, Code(700));
}

}  // namespace
}  // namespace daduz::testing
