#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codes/FieldNumbering.h"
#include "codes/HonestCodeStore.h"
#include "codes/ReprintJob.h"
#include "core/base/Task.h"
#include "core/json/Json.h"
#include "core/storage/Paths.h"
#include "integrations/base/IntegrationDaduzFile.h"
#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/MonoRaster.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/runs/DirectPrintProgress.h"

namespace daduz {

// Marketplace labels are never redrawn: each page of a label file becomes a label page, an
// ordinary label document of the page's own size holding the page as its one picture. The
// pages are printed one raster label each, scaled (and turned) to the roll, or the file is
// saved byte for byte; either way the marking codes printed on the pages are read back,
// checked against the code store and recorded with a "market-" reprint job.
class IntegrationDaduzPrint {
  public:
    using Page = std::shared_ptr<const JsonValue>;
    using Pages = std::vector<Page>;
    using CodeMap = std::map<std::string, std::string>;  // code key → code text
    using ShipmentIds = std::optional<std::vector<std::optional<std::string>>>;

    static constexpr int64_t kMaxSide = 8192;
    static constexpr int64_t kMaxPixels = 33'554'432;
    static constexpr size_t kMaxPages = 1000;
    static constexpr int kPdfLongest = 2048;
    static constexpr double kPictureDpi = 203;
    static constexpr double kRollNoteFit = 0.98;
    static constexpr int32_t kUnknownBatch = 500;

    static constexpr std::string_view kUnreadablePart = "Не удалось прочитать этикетку площадки.";
    static constexpr std::string_view kTooManyPages = "Слишком много этикеток в файле.";
    static constexpr std::string_view kUnreadablePicture =
        "Площадка прислала этикетку, которую не удалось прочитать.";
    static constexpr std::string_view kChanged = "Данные изменились. Повторите действие";
    static constexpr std::string_view kNotHanded = "не удалось передать принтеру: ";

    // The label page of one picture of `widthMm` × `heightMm`, titled prefix · ordinal.
    static JsonValue MakePage(const std::string& png, double widthMm, double heightMm,
                              const std::string& title);

    // The pages of the file in order, one part (and one PDF page) at a time; `consumer`
    // returns false to stop early. PNG parts of 1..8192 px a side and at most 33,554,432
    // pixels (kUnreadablePart otherwise); their size is the file's PartSizeMm or the pixels
    // at 203 dpi. A PDF part goes to runtime/temp/<32 hex>.pdf, is read page by page at
    // 2048 px with its rotation, and is deleted on every path. Blocking: not on the
    // interface thread. `before` is called before each page is read or rendered, so a
    // consumer that will refuse the next page can refuse it before it costs anything.
    static void ReadPages(const IntegrationDaduzFile& file, const std::string& title,
                          std::stop_token cancellation,
                          const std::function<bool(JsonValue page)>& consumer,
                          const std::function<void()>& before = {});
    // Every page, kTooManyPages once a page arrives past `limit` (1000 when none): it is
    // refused before it is rendered.
    static Pages CapturePagesNow(const IntegrationDaduzFile& file, const std::string& title,
                                 std::stop_token cancellation,
                                 std::optional<size_t> limit = std::nullopt);
    static Task<Pages> CapturePages(IntegrationDaduzFile file, std::string title,
                                    std::stop_token cancellation,
                                    std::optional<size_t> limit = std::nullopt);

    // A picture w × h (pixels or points) turns a quarter on the roll when it is clearly
    // landscape on a clearly portrait label, or the reverse (5 % margin).
    static bool Turn(const DaduzPrinterProfile& profile, double width, double height);
    // The picture fitted (and turned) onto one roll label, thresholded at 128.
    static MonoRaster FitPicture(std::string_view picture, const DaduzPrinterProfile& profile);
    static MonoRaster FitPage(const JsonValue& page, const DaduzPrinterProfile& profile);
    // The warning for a page (in points) that shrinks below 98 % on the roll, or none.
    static std::optional<std::string> RollNote(const DaduzPrinterProfile& profile, double widthPt,
                                               double heightPt);

    // The marking codes on the page's picture (the code store's reading).
    static CodeMap PageCodes(const JsonValue& page, bool parseOnly);
    // CodeShortageError with the shortage text and the product's name when a product's
    // codes are not all usable now; a key wanted twice is usable once.
    static void CheckAvailable(const HonestCodeStore& store,
                               const std::vector<std::pair<std::string, std::string>>& pairs);
    // The reprint job of a run of pages (snapshots sealed into the profile's folder).
    static ReprintJob PagesJob(const std::string& title, const std::string& printer,
                               const Pages& pages,
                               const std::map<const JsonValue*, CodeMap>& codes,
                               const std::optional<std::string>& owner,
                               const ShipmentIds& shipments);
    // The accounting of a print of marked pages, under the store lock: the codes checked,
    // the job made, `started` called with its numbering. None when no page carries a code.
    static std::unique_ptr<FieldNumbering> StartMarkedJob(
        const std::string& title, const std::string& printer, const Pages& pages,
        const ShipmentIds& shipments, const std::function<void(FieldNumbering&)>& started);

    // Prints the pages one label each on the route's printer and records the run. The
    // result is the sending's: no message when every label was handed over.
    static Task<DirectPrintProgress::Result> PrintPages(DirectPrintProgress::Ui ui,
                                                        DaduzPrinterRoute route, Pages pages,
                                                        std::string title, ShipmentIds shipments);
    // What may have reached the printer: past a failed hand-over, one more batch.
    static int32_t Printed(const DirectPrintProgress::Result& result, int32_t pages);
    // A print without marking codes into the reprint history; its failures go to the fault
    // log only.
    static void RememberPlain(const std::string& title, const std::string& printer,
                              const Pages& pages, int32_t printed, const ShipmentIds& shipments);

    // Saves the file as the user's file, its codes accounted as an export of it and its
    // history recorded.
    static void SaveFileNow(const Paths::Selection& target, const IntegrationDaduzFile& file,
                            const std::string& title, std::stop_token cancellation);
    static Task<void> SaveFile(Paths::Selection target, IntegrationDaduzFile file,
                               std::string title, std::stop_token cancellation);

    // Tests fail the snapshot writer of a save (to see the history kept or refused).
    static std::function<void()>& SnapshotFaultForTesting();
};

}  // namespace daduz
