#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "print/jobs/DaduzPrintApproval.h"
#include "print/jobs/DaduzPrintJob.h"
#include "print/jobs/DaduzPrintOutcome.h"
#include "print/jobs/DaduzPrinterBinding.h"
#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/MonoRaster.h"
#include "print/jobs/PrintRasterCache.h"
#include "print/runs/PrintTimer.h"
#include "print/jobs/PrinterDescription.h"
#include "print/runs/PrinterSettings.h"
#include "render/scene/Scene.h"

namespace daduz {

// A run of labels going straight to the configured thermal label printer: whether it can,
// the printer commands of its labels, and the run itself in jobs of at most 500 labels (or
// 9,999 copies of one label) paced to the printer's speed. Also the short Russian texts
// the print screens show about the route.
struct DaduzPrinterRoute {
    std::string Queue;
    std::string DisplayName;
    DaduzPrinterProfile Profile;
    bool Turned = false;  // the label's width runs along the printer's feed

    using Size = std::pair<double, double>;  // width, height in mm
    using Sizes = std::vector<Size>;
    using Printers = std::vector<PrinterDescription>;
    using Ticks = PrintTimer::Ticks;

    static constexpr int32_t kBatch = 500;
    static constexpr int32_t kCopiesBatch = 9'999;
    static constexpr std::string_view kStopped = "печать остановлена";
    static constexpr std::string_view kLost = "нет связи с принтером";

    // Within 0.5 mm on both sides.
    static bool Same(const DaduzPrinterProfile& profile, double w, double h);
    // The profile's size turned by a quarter, for a profile whose sides differ by more than
    // 0.5 mm.
    static bool Sideways(const DaduzPrinterProfile& profile, double w, double h);

    // The settings' default label printer, else the one stored profile's queue, else none.
    static std::optional<std::string> ChosenQueue(const PrinterSettings& settings);
    // A route for the chosen queue when every size is the profile's, upright or turned.
    static std::optional<DaduzPrinterRoute> Find(const Sizes& sizes,
                                                 const PrinterSettings& settings,
                                                 const Printers& printers);
    // The same for a given queue.
    static std::optional<DaduzPrinterRoute> For(const std::string& queue, const Sizes& sizes,
                                                const PrinterSettings& settings,
                                                const Printers& printers);
    // The chosen queue's route for its own profile's size.
    static std::optional<DaduzPrinterRoute> Configured(const PrinterSettings& settings,
                                                       const Printers& printers);
    // Why a run with a chosen label printer goes through the system print dialog instead:
    // the queue is gone or its driver speaks another command language. Sizes are not
    // compared here.
    static std::optional<std::string> WhySystem(const Sizes& sizes, const PrinterSettings& settings,
                                                const Printers& printers);

    // Whether the printer of a queue is still there: "нет связи с принтером" when the
    // catalogue has the queue no more (names compared as CUPS does, without regard to case),
    // or when it is a USB printer the system's USB devices do not list. An empty device
    // list means the devices could not be listed: not checked.
    static std::optional<std::string> LinkProblem(const PrinterDescription& description);
    // The same over a catalogue the caller has just listed.
    static std::optional<std::string> LinkProblem(const PrinterDescription& description,
                                                  const Printers& current);
    static std::optional<std::string> LinkProblem(const PrinterDescription& description,
                                                  const Printers& current,
                                                  const std::function<std::string()>& inventory);
    // Tests list their own USB devices; an empty function restores the system's.
    static void SetUsbInventoryForTesting(std::function<std::string()> inventory);

    // The commands of one label: drawn at the profile's size (its sides swapped and the
    // picture turned back for a turned route), as ZPL or as TSPL with or without the set-up.
    static std::vector<uint8_t> Commands(const DaduzPrinterRoute& route, const Scene& scene,
                                         bool setup, int32_t copies);
    // The same, drawn through a run's raster cache (the same bytes, drawn faster).
    static std::vector<uint8_t> Commands(const DaduzPrinterRoute& route, const Scene& scene,
                                         bool setup, int32_t copies, PrintRasterCache* cache);
    static std::vector<uint8_t> Commands(const DaduzPrinterRoute& route, const MonoRaster& raster,
                                         bool setup, int32_t copies);
    // A quarter clockwise: source (x, y) goes to (H - 1 - y, x).
    static MonoRaster Turn(const MonoRaster& raster);

    // The commands of a job's labels, with their SHA-256 when it was taken as they were
    // built (empty: the run takes it).
    struct Built {
        Built(std::vector<uint8_t> bytes = {}, std::string sha256 = {})
            : Bytes(std::move(bytes)), Sha256(std::move(sha256)) {}
        std::vector<uint8_t> Bytes;
        std::string Sha256;
    };

    // What a run calls back. Only Dispatch is required.
    struct Sending {
        // The commands of label `index` (0-based); `first` for the first label of a job,
        // which alone carries the TSPL set-up.
        std::function<std::vector<uint8_t>(int32_t index, bool first)> Label;
        // The commands of labels [from, to) of one job at once, in label order (`from`
        // carrying the set-up), for labels built on several threads; used instead of Label
        // when set. When it raises, `failed` holds the first label that could not be built.
        std::function<Built(int32_t from, int32_t to, int32_t& failed)> Labels;
        // With Labels: begins building labels [from, to) without waiting for them, before
        // the job's wait and the printer's check, so those pass while they are built; Labels
        // then takes them. A label it finds it cannot build is raised as Labels raises it.
        // A run that stops before taking them leaves the build to the caller to end.
        std::function<void(int32_t from, int32_t to, int32_t& failed)> Begin;
        // Hands one approved job over, which it may take the bytes of; what it raises
        // reaches the caller of PrintCommands.
        std::function<DaduzPrintOutcome(DaduzPrintJob&&, const DaduzPrinterBinding&,
                                        const DaduzPrintApproval&)>
            Dispatch;
        std::stop_token Stop;
        // Labels handed over so far in this run, after each job.
        std::function<void(int32_t handed)> Progress;
        // Waits up to the given time (at most 3 s a call); the timer's wait by default. The
        // printer is checked after a wait only when real time passed since it last was, so
        // waits that return at once (pacing off) cost no check each.
        std::function<void(Ticks)> Wait;
        std::string JobIdPrefix = "print";
        // Told the numbers of a job's first and last label (with the offset) before it.
        std::function<void(int64_t first, int64_t last)> BeforeBatch;
        int32_t Offset = 0;
        // A reason to stop between jobs ("нет связи с принтером"), or none.
        std::function<std::optional<std::string>()> Problem;
        // The commands of label `index` printed `copies` times: every label of the run is
        // the same, and a job holds up to 9,999 of them.
        std::function<std::vector<uint8_t>(int32_t index, int32_t copies)> Copies;
        PrintTimer* Timer = nullptr;  // the system's when none
    };
    struct Result {
        std::optional<std::string> Problem;  // none when every label was handed over
        int32_t Handed = 0;
        bool operator==(const Result&) const = default;
    };
    static Result PrintCommands(const DaduzPrinterRoute& route, int32_t count,
                                const Sending& sending);

    // How long the printer takes to feed `labels` labels at the profile's speed.
    static Ticks PrintTime(const DaduzPrinterRoute& route, int64_t labels);

    static std::string Summary(const DaduzPrinterRoute& route, int64_t count);
    static std::string Explain(std::string_view problem);
    // A technical detail of a failed hand-over as a Russian phrase.
    static std::string Plain(std::string_view detail);
    // Russian display form, "0.##": 57.5 → "57,5".
    static std::string Millimetres(double value);

    bool operator==(const DaduzPrinterRoute&) const = default;
};

}  // namespace daduz
