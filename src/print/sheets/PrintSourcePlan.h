#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

#include "core/base/Task.h"
#include "print/sheets/PreparedSourcePrint.h"
#include "render/scene/Scene.h"

namespace daduz {

// Plans a print from a data source: one page per label, each source record's label
// repeated as often as its quantity asks.
class PrintSourcePlan {
  public:
    static constexpr int32_t kMaxQuantity = 999'999;
    // 131,072 pages of 512 bytes: 64 MiB of plan.
    static constexpr int64_t kMaxPages = 131'072;
    static constexpr double kPointsPerMm = 2.834645669291339;

    // The label scene of source record `index`; the plan disposes it once measured.
    using SceneOf = std::function<Scene(int32_t index)>;

    // InvalidDataError "Количество источника должно быть 1–999999" for a quantity out of
    // range and "План печати слишком большой; выберите меньшую группу строк или копий" for a
    // total of 0 or above 131,072, both before any scene is built; OperationCancelled when
    // `cancel` is triggered before a record; the scene builder's own failures. With
    // `yieldEvery16` the flow gives way to its executor after every 16th record.
    static Task<PreparedSourcePrint> Build(std::vector<int32_t> quantities, SceneOf sceneOf,
                                           bool yieldEvery16, std::stop_token cancel);
};

}  // namespace daduz
