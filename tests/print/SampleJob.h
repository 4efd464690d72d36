/*
 * Renders the sample label to printer bytes on first use, keeps them for the rest of the process,
 * and wraps those same bytes in a job for each caller.
 */
#pragma once
// The sample label as the printer gets it: a TSPL job at 203 dpi.
#include <cstdint>
#include <string>
#include <vector>

#include "core/culture/PrintClock.h"
#include "print/jobs/DaduzPrintJob.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/PrintTestSupport.h"
#include "render/SceneBuildSupport.h"

namespace daduz::test {

inline const std::vector<uint8_t>& SampleTspl() {
    static const std::vector<uint8_t> bytes = [] {
        // Fixed before the build, so the bytes do not depend on when the test runs.
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
        const Scene scene = SceneBuilder([](const JsonValue&) {
                                return int64_t{42};
                            }).Build(ReadLabel("sample-label.qx"), &Shaper());
        PrintClock::FixForTesting(std::nullopt);
        const DaduzPrinterProfile profile = Example();
        return DaduzPrinterJob::Tspl(profile, DaduzPrinterJob::Raster(scene, profile), 1, true);
    }();
    return bytes;
}

// The copy count goes to Make alone: the shared bytes are identical for 1 copy or 5.
inline DaduzPrintJob SampleJob(const std::string& id, int32_t copies = 1) {
    return DaduzPrintJob::Make(id, Example(), copies, SampleTspl());
}

}  // namespace daduz::test
