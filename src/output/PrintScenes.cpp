#include "output/PrintScenes.h"

#include "print/sheets/PrintAdapters.h"
#include "settings/PrintPagePlan.h"
#include "settings/SoftwarePrintPlan.h"

namespace daduz {

Task<bool> PrintScenes::Run(DirectPrintProgress::Ui ui,
                            std::shared_ptr<const std::vector<Scene>> scenes, std::string purpose,
                            bool tryDirect, std::function<void(int32_t)> progress) {
    PrintPagePlanArray pages;
    pages.reserve(scenes->size());
    for (const Scene& scene : *scenes)
        pages.emplace_back(scene.WidthPt() / kPointsPerMm, scene.HeightPt() / kPointsPerMm,
                           scene.Digest(), 1);
    PrintAdapters::Run run;
    run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(pages)), "100%", 0,
                                 std::move(purpose));
    // The sending side disposes what it is given: a second handle of the caller's scene.
    run.PageScene = [scenes](int32_t i) { return scenes->at(static_cast<size_t>(i)).Retain(); };
    run.Progress = std::move(progress);
    co_return co_await PrintAdapters::Show(ui, std::move(run), tryDirect);
}

}  // namespace daduz
