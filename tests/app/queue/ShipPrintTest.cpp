// Shipments printed with the marketplace's own labels: the marketplaces' stand-in on
// 127.0.0.1 hands out the stickers, a private cupsd's TSPL capture queue takes the labels,
// the real code store checks the marking codes on them.
#include "app/queue/ShipPrint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "app/queue/ShipLoad.h"
#include "codes/HonestCodeStore.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/markets/MarketsTestSupport.h"
#include "print/PrintTestSupport.h"
#include "print/SheetCaptures.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/sheets/PrintAdapters.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;

// The shop key under which the token, the status, the lists and the shipment states are stored.
const std::string kShop = "wildberries";
const std::string kStickers = "/api/v3/orders/stickers";
// A 1 × 1 grey PNG, base64: a sticker without a marking code.
const std::string kDot =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg==";

// The print server lives for the whole suite, while the lists, the queue states and the captured
// jobs start afresh for each test. The host's callbacks mostly count or record, so a test reads
// the fixture's fields to learn what the print asked for.
class ShipPrintTest : public testing::MarketTest {
  public:
    static void SetUpTestSuite() {
        MarketTest::SetUpTestSuite();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        cupsd_ = new test::PrivateCupsd();
        // The returned path is the directory where the queue leaves the jobs it took; the tests
        // read the labels from there.
        capture_ =
            cupsd_->AddCaptureQueue("Label", std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
        MarketTest::TearDownTestSuite();
    }

  protected:
    void SetUp() override {
        MarketTest::SetUp();
        // The queue outlives a single test, so jobs from the one before are removed here.
        // Otherwise every later job count would include them.
        for (const auto& entry : std::filesystem::directory_iterator(capture_)) {
            std::filesystem::remove(entry.path());
        }
        catalogue_ = JsonReader::Parse(ReadText(test::MarketServer::Catalogue()));
        IntegrationSecrets::SaveNow(
            kShop,
            IntegrationKeys({{"token", IntegrationHttp::Text(
                                           catalogue_.Find("wildberries")->Find("workToken"))}}));
        IntegrationStatus status;
        status.Shop = "Лавка";
        IntegrationStatusStore::Default().Write(kShop, status);
        state_.Range = ShipRange::All;

        ShipPrint::Host host;
        host.Queue = &queue_;
        // Finds the capture queue by name and ignores the label size. Without a printer, or when
        // the queue is not listed, the empty result stands for no printer chosen.
        host.Target = [this](ShipLabelSize) -> std::optional<PrintTarget> {
            if (!printer_) {
                return std::nullopt;
            }
            for (const PrintTarget& target : PrintAdapters::Targets()) {
                if (target.Queue() == "Label") {
                    return target;
                }
            }
            return std::nullopt;
        };
        host.Targets = [] { return PrintAdapters::Targets(); };
        host.FocusPrinter = [this] { ++focused_; };
        host.Refresh = [this] { ++refreshes_; };
        host.Ui = [this] { return DirectPrintProgress::Ui{&dialogs_, nullptr, nullptr}; };
        // A coroutine lambda reaches its captures through the closure, and print_ holds that
        // closure, so print_ must outlive each task it starts from here.
        host.Message = [this](std::string text) -> Task<void> {
            messages_.push_back(std::move(text));
            co_return;
        };
        host.Shortage = [this](std::string text) -> Task<void> {
            shortages_.push_back(std::move(text));
            co_return;
        };
        // Read when the print asks, so a test can switch modes after SetUp has built print_.
        host.Stepwise = [this] { return stepwise_; };
        host.OpenStepwise = [this](QueueStepwise& window,
                                   QueueRunFlow::StepSend send) -> Task<void> {
            // Counts openings, not presses, so a test can show that the window never opened at
            // all.
            ++windows_;
            // Every press of go until the window closes.
            for (bool closed = false; !closed;) {
                // Each press finishes before the next begins, as the next one acts on the position
                // the last one left. Go answers true when the window closes, which ends the loop.
                Task<bool> pressed = QueueRunFlow::Go(window, send, queue_.entryStates, {});
                closed = co_await std::move(pressed);
            }
        };
        // Records the request and prints nothing, so a reprint adds no job to the capture queue.
        host.PrintChosen = [this](std::string job, std::vector<int32_t> positions,
                                  DaduzPrinterRoute route) -> Task<void> {
            reprints_.push_back({job, positions, route.Queue});
            co_return;
        };
        print_ = std::make_unique<ShipPrint>(state_, std::move(host));
        Load();
    }
    void TearDown() override {
        // Released before the base fixture takes down what the print talks to.
        print_.reset();
        MarketTest::TearDown();
    }

    void Load() {
        ShipLoad::Screen screen{state_.Lists, state_.Load, state_.Fetches, {}, {}};
        // Run returns only when the load has ended, so the local screen outlives the flow that
        // uses it.
        Run(ShipLoad::Load(screen, kShop));
    }
    // The flow run on this thread's queue, and the printer watches it left after it.
    template <class T>
    T Run(Task<T> task) {
        WorkQueue queue;
        // Declared after the queue and so destroyed before it: the watches still running finish on
        // a live queue. As a destructor it also runs when the flow throws.
        struct Drain {
            WorkQueue& Queue;
            ~Drain() {
                Executor::Scope scope(Queue);
                Queue.RunUntil([] { return DirectPrintProgress::WatchesRunning() == 0; });
            }
        } drain{queue};
        return RunToEnd(queue, std::move(task));
    }
    std::vector<std::string> Codes() const {
        std::vector<std::string> codes;
        for (const JsonValue& code :
             IntegrationHttp::Array(catalogue_.Find("codes")->Find("wildberries"))) {
            codes.push_back(IntegrationHttp::Text(&code));
        }
        return codes;
    }
    void ImportCodes() {
        const HonestCodeStore store(Paths::At(ReprintDocs::kCodeStore));
        const std::vector<std::string> codes = Codes();
        // A fatal assertion leaves only this helper, not the test that called it. Comparing with
        // the full count also shows that the store refused none of the codes.
        ASSERT_EQ(store.Import("wb.txt", codes).AcceptedTotal(), int(codes.size()));
    }
    // The DataMatrix of every label the capture queue took, in job order.
    static std::vector<std::string> Printed(size_t jobs) {
        std::vector<std::string> codes;
        // The count is how many jobs to wait for, since the queue takes a job some time after the
        // print has handed it over.
        for (const auto& [bytes, options] : test::JobsInOrder(capture_, jobs)) {
            for (std::string& code :
                 test::TsplLabelTexts(bytes, ZXing::BarcodeFormat::DataMatrix)) {
                codes.push_back(std::move(code));
            }
        }
        return codes;
    }
    std::string StateOf(const std::string& id) {
        // The states are keyed by shop and shipment together, so the bare id has to be turned into
        // the list's key first.
        const auto it = queue_.entryStates.find(ShipmentList::ShipId(kShop, id));
        // "(none)" sets a shipment without an entry apart from one whose state is an empty text.
        return it == queue_.entryStates.end() ? "(none)" : it->second;
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        for (const IntegrationShipment& shipment : print_->Chosen(kShop)) {
            ids.push_back(shipment.Id);
        }
        return ids;
    }

    // The fields follow the order in which PrintChosen fills them: the job, the label positions,
    // then the queue of the route.
    struct Reprinted {
        std::string Job;
        std::vector<int32_t> Positions;
        std::string Queue;
    };

    static test::PrivateCupsd* cupsd_;
    static std::string capture_;
    JsonValue catalogue_;
    ShipState state_;
    QueueState queue_;
    HeadlessPrintDialogs dialogs_;
    std::unique_ptr<ShipPrint> print_;
    // When false, Target finds no printer, although the capture queue still exists.
    bool printer_ = true;
    bool stepwise_ = false;
    int focused_ = 0;
    int refreshes_ = 0;
    int windows_ = 0;
    std::vector<std::string> messages_;
    std::vector<std::string> shortages_;
    std::vector<Reprinted> reprints_;
};

test::PrivateCupsd* ShipPrintTest::cupsd_ = nullptr;
std::string ShipPrintTest::capture_;

TEST_F(ShipPrintTest, EveryShipmentPrintsItsLabelOnceAndCountsAsSent) {
    ImportCodes();
    const std::vector<std::string> ids = Ids();
    ASSERT_EQ(ids.size(), 2u);
    // The preview and the start ask at once: one sticker request per shipment.
    WorkQueue queue;
    // Both flows are started on one queue before it runs, so their fetches overlap. Run one after
    // the other, they would not test the sharing.
    Executor::Scope scope(queue);
    bool previewed = false;
    bool started = false;
    // A lambda without captures: the task and the pointer are kept in the coroutine frame. The
    // flags are locals, so the test has to run the queue until both are set.
    const auto keep = [](Task<void> task, bool* done) -> Task<void> {
        co_await std::move(task);
        *done = true;
    };
    Start(keep(print_->ShipPicture(kShop, ids[0]), &previewed), queue);
    Start(keep(print_->ShipStart(kShop), &started), queue);
    // The flows can end while a watch on the printer still runs; leaving then would destroy the
    // queue under it.
    queue.RunUntil(
        [&] { return previewed && started && DirectPrintProgress::WatchesRunning() == 0; });

    // Two shipments make two requests. A preview with a fetch of its own would make the first
    // shipment's request a third.
    EXPECT_EQ(Requests(kStickers).size(), 2u) << "each shipment's labels fetched once";
    const std::vector<std::string> codes = Codes();
    // Waiting for one job is enough, because both labels go out together when the print is not
    // stepwise.
    EXPECT_EQ(Printed(1), std::vector<std::string>(codes.begin(), codes.begin() + 2))
        << "the stickers' own codes, in list order";
    EXPECT_EQ(StateOf(ids[0]), "sent");
    EXPECT_EQ(StateOf(ids[1]), "sent");
    EXPECT_TRUE(messages_.empty() && shortages_.empty());

    const std::string key = ShipLoadState::PictureKey(kShop, ids[0]);
    // Checked first, because the square brackets below would add a missing entry. The entry itself
    // can be empty after a failed fetch, hence the second check.
    ASSERT_TRUE(state_.Pictures.count(key));
    ASSERT_TRUE(state_.Pictures[key]);
    EXPECT_GT(state_.Pictures[key]->Width, 0);
    EXPECT_EQ(state_.Load.PictureShown(key), std::optional<bool>(true));
    EXPECT_EQ(state_.RollNotes[kShop], std::nullopt) << "58 × 40 stickers fit the 58 × 40 roll";
    EXPECT_EQ(state_.Load.Error(kShop), nullptr);

    const std::vector<ReprintJob> jobs =
        HonestCodeStore(Paths::At(ReprintDocs::kCodeStore)).Reprints();
    // One job with two labels, not two jobs, which is why each label has to name its own shipment.
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].Labels.size(), 2u);
    EXPECT_EQ(jobs[0].Labels[0].Shipment, std::optional<std::string>("ship:wildberries#" + ids[0]))
        << "each page carries its shipment's key";
    EXPECT_EQ(jobs[0].Labels[1].Shipment, std::optional<std::string>("ship:wildberries#" + ids[1]));
}

TEST_F(ShipPrintTest, ASecondStartWhileOneRunsPrintsNothing) {
    WorkQueue queue;
    Executor::Scope scope(queue);
    int done = 0;
    const auto keep = [](Task<void> task, int* count) -> Task<void> {
        co_await std::move(task);
        ++*count;
    };
    Start(keep(print_->ShipStart(kShop), &done), queue);
    // Holds before the queue has run at all: the print marks itself busy as it starts, which
    // leaves no gap for the second start.
    EXPECT_TRUE(print_->Busy());
    Start(keep(print_->ShipStart(kShop), &done), queue);
    // The refused start also ends and counts, so done reaches 2 although just one of them prints.
    queue.RunUntil([&] { return done == 2 && DirectPrintProgress::WatchesRunning() == 0; });
    EXPECT_FALSE(print_->Busy());
    EXPECT_EQ(test::JobsInOrder(capture_, 1).size(), 1u);
    // Asks for two jobs and waits up to two seconds, so a late second job would still be caught;
    // the check before it only shows that the first arrived.
    EXPECT_EQ(test::JobsInOrder(capture_, 2, 2s).size(), 1u) << "one print of the shipments";
    EXPECT_EQ(Requests(kStickers).size(), 2u);
}

TEST_F(ShipPrintTest, AMarkingCodeTheStoreCannotGiveStopsThePrintBeforeAnything) {
    // The stickers' codes printed once are not free any more: a second print lacks them.
    ImportCodes();
    // Uses up the codes of both stickers. It prints without leaving a state on the shipments,
    // which is why "(none)" is the state to come back to below.
    EXPECT_EQ(Run(print_->ShipSend(kShop, Ids(), 1)), 2u);
    ASSERT_EQ(test::JobsInOrder(capture_, 1).size(), 1u);
    // Both modes run against the same used codes. Only the shortages are cleared between them, so
    // the window count and the job count cover both passes.
    for (const bool stepwise : {false, true}) {
        stepwise_ = stepwise;
        shortages_.clear();
        Run(print_->ShipStart(kShop));
        ASSERT_EQ(shortages_.size(), 1u)
            << stepwise << " " << messages_.size() << " " << windows_ << StateOf(Ids()[0]);
        EXPECT_TRUE(shortages_[0].starts_with("Нужно 1 кодов, есть 0")) << shortages_[0];
        EXPECT_EQ(windows_, 0) << "the stepwise window never opened";
        // No waiting is needed: the one job is from the first print and has already arrived.
        EXPECT_EQ(test::JobsInOrder(capture_, 0, 0ms).size(), 1u) << "nothing more printed";
        for (const std::string& id : Ids()) {
            EXPECT_EQ(StateOf(id), "(none)") << "earlier states back";
        }
    }
}

TEST_F(ShipPrintTest, StepwiseSendsOneShipmentAJob) {
    ImportCodes();
    stepwise_ = true;
    Run(print_->ShipStart(kShop));
    EXPECT_EQ(windows_, 1);
    // GoogleTest evaluates the streamed text only on failure, so the first element is read only
    // when there is one.
    EXPECT_TRUE(shortages_.empty()) << shortages_[0];
    const std::vector<std::string> codes = Codes();
    EXPECT_EQ(Printed(2), std::vector<std::string>(codes.begin(), codes.begin() + 2));
    // One window, but two jobs with one label each, where the plain start puts both labels into
    // one job.
    EXPECT_EQ(test::JobsInOrder(capture_, 2).size(), 2u);
    for (const std::string& id : Ids()) {
        EXPECT_EQ(StateOf(id), "sent");
    }
}

TEST_F(ShipPrintTest, WithoutALabelPrinterNothingIsFetchedOrPrinted) {
    printer_ = false;
    Run(print_->ShipStart(kShop));
    // Checked before the reprint is tried, so it counts the start alone.
    EXPECT_EQ(focused_, 1) << "the printer picker gets the focus";
    // The printer is asked for first; a fetch without one would load the marketplace for labels
    // that cannot be printed.
    EXPECT_TRUE(Requests(kStickers).empty());
    Run(print_->ShipReprint(kShop, print_->Chosen(kShop)[0]));
    EXPECT_TRUE(reprints_.empty());
}

TEST_F(ShipPrintTest, APrintThatCannotBeginSaysWhyAndMarksNothing) {
    // Left open after a comma on purpose: each case adds its own fields and closes the braces.
    const std::string route =
        R"({"service":"wildberriesMarketplace","path":")" + kStickers + R"(",)";
    std::string many;
    for (int i = 0; i < 1001; ++i) {
        // The comma goes before every sticker but the first, which keeps the array valid JSON.
        many += std::string(i ? "," : "") + R"({"orderId":11,"file":")" + kDot + R"("})";
    }
    // Only the stall runs against a short limit: the 1,001 pages must arrive whole however
    // loaded the machine is.
    const struct {
        std::string name;
        std::string control;
        // How long a fetch may take in this case.
        std::chrono::milliseconds limit;
        std::string message;
    } cases[] = {
        {"stalled past the limit", R"({"routes":[)" + route + R"("delay":3,"json":{}}]})", 500ms,
         "Печать не начата.\nПлощадка не ответила. Проверьте подключение к интернету и повторите "
         "печать."},
        {"1,001 pages", R"({"routes":[)" + route + R"("json":{"stickers":[)" + many + "]}}]}",
         ShipFetches::kLimit, "Печать не начата.\nСлишком много этикеток в файле."},
    };
    for (const auto& c : cases) {
        // Set for each case because the limit stays in force: the second case has to undo the 500
        // ms of the first.
        state_.Fetches.SetLimitForTesting(c.limit);
        Server().Control(c.control);
        messages_.clear();
        Run(print_->ShipStart(kShop));
        ASSERT_EQ(messages_.size(), 1u) << c.name;
        // The whole text is compared: a common first line that nothing was printed, then the
        // reason for this case.
        EXPECT_EQ(messages_[0], c.message) << c.name;
        EXPECT_TRUE(test::JobsInOrder(capture_, 0, 0ms).empty()) << c.name;
        for (const std::string& id : Ids()) {
            // A start that fails before printing must also withdraw the marks it set on the
            // shipments.
            EXPECT_EQ(StateOf(id), "(none)") << c.name;
        }
    }
}

TEST_F(ShipPrintTest, APreviewThatTimesOutIsTheShopsErrorAndAPrintFetchesAgain) {
    Server().Control(R"({"routes":[{"service":"wildberriesMarketplace","path":")" + kStickers +
                     R"(","delay":3,"json":{},"times":1}]})");
    // Far shorter than the route's delay. It still applies to the print below, which gets its
    // answer in time because the delay is used up after one request.
    state_.Fetches.SetLimitForTesting(500ms);
    const std::string id = Ids()[0];
    const std::string key = ShipLoadState::PictureKey(kShop, id);
    Run(print_->ShipPicture(kShop, id));
    ASSERT_NE(state_.Load.Error(kShop), nullptr);
    EXPECT_EQ(*state_.Load.Error(kShop), "Этикетка " + id + ": площадка не ответила.");
    // False is an answer, unlike an empty optional: the preview has finished and has nothing to
    // show.
    EXPECT_EQ(state_.Load.PictureShown(key), std::optional<bool>(false)) << "no label handed over";
    // The entry exists but is empty, which records that the picture was asked for and failed.
    ASSERT_TRUE(state_.Pictures.count(key));
    EXPECT_FALSE(state_.Pictures[key]);
    // The failed fetch was forgotten: the print asks the marketplace again and prints.
    EXPECT_EQ(Run(print_->ShipSend(kShop, {id}, 1)), 1u);
    // The request that timed out and the new one. A remembered failure would leave it at one and
    // print nothing.
    EXPECT_EQ(Requests(kStickers).size(), 2u);
    EXPECT_EQ(test::JobsInOrder(capture_, 1).size(), 1u);
}

TEST_F(ShipPrintTest, AShipmentPrintedTwiceReprintsTheNewerJobOnly) {
    // Stickers without codes can print again and again.
    Server().Control(R"({"routes":[{"service":"wildberriesMarketplace","path":")" + kStickers +
                     R"(","json":{"stickers":[{"orderId":11,"file":")" + kDot + R"("}]}}]})");
    const IntegrationShipment shipment = print_->Chosen(kShop)[0];
    EXPECT_EQ(Run(print_->ShipSend(kShop, {shipment.Id}, 1)), 1u);
    EXPECT_EQ(Run(print_->ShipSend(kShop, {shipment.Id}, 1)), 1u);
    // A successful fetch is kept, unlike a failed one, so the second send makes no request.
    EXPECT_EQ(Requests(kStickers).size(), 1u) << "the second print reused the pages";
    const std::vector<ReprintJob> jobs =
        HonestCodeStore(Paths::At(ReprintDocs::kCodeStore)).Reprints();
    // Each send leaves a job of its own, so the shipment stands in two of them and the reprint has
    // to pick one.
    ASSERT_EQ(jobs.size(), 2u);
    Run(print_->ShipReprint(kShop, shipment));
    ASSERT_EQ(reprints_.size(), 1u);
    EXPECT_EQ(reprints_[0].Job, jobs[0].Id) << "the newest job";
    // The job holds a single label, and it is asked for as position 1, so positions do not start
    // from zero.
    EXPECT_EQ(reprints_[0].Positions, std::vector<int32_t>{1});
    // The route comes from the printer that Target finds now.
    EXPECT_EQ(reprints_[0].Queue, "Label");
}

}  // namespace
}  // namespace daduz
