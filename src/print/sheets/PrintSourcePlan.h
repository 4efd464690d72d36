#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

#include "core/base/Task.h"
#include "print/sheets/PreparedSourcePrint.h"

namespace daduz {

// Plans a print from a data source: one page per label, each source record's label
// repeated as often as its quantity asks. No scene is built for the plan: a page's size is
// its label's, and each label's scene is built once, where its page is drawn.
class PrintSourcePlan {
  public:
    static constexpr int32_t kMaxQuantity = 999'999;
    // 131,072 pages of 512 bytes: 64 MiB of plan.
    static constexpr int64_t kMaxPages = 131'072;
    static constexpr double kPointsPerMm = 2.834645669291339;

    struct PageSize {
        double WidthMM = 0;
        double HeightMM = 0;
    };
    // The label size of source record `index`.
    using SizeOf = std::function<PageSize(int32_t index)>;

    // InvalidDataError "Количество источника должно быть 1–999999" for a quantity out of
    // range and "План печати слишком большой; выберите меньшую группу строк или копий" for a
    // total of 0 or above 131,072, both before any size is read; OperationCancelled when
    // `cancel` is triggered before a record; the size reader's own failures. The flow gives
    // way to its executor after every 1,024th record.
    static Task<PreparedSourcePrint> Build(std::vector<int32_t> quantities, SizeOf sizeOf,
                                           std::stop_token cancel);
};

}  // namespace daduz
