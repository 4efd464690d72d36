/*
 * Turns the quantities of the source records into two lists that run in step, a page plan and a
 * record index for each label, so that entry i of one belongs to entry i of the other. Every
 * quantity is checked before memory is reserved or a size is read.
 */
#include "print/sheets/PrintSourcePlan.h"

#include "core/base/Errors.h"

namespace daduz {

Task<PreparedSourcePrint> PrintSourcePlan::Build(std::vector<int32_t> quantities, SizeOf sizeOf,
                                                 std::stop_token cancel) {
    int64_t total = 0;
    for (const int32_t q : quantities) {
        if (q < 1 || q > kMaxQuantity) {
            throw InvalidDataError("Количество источника должно быть 1–999999");
        }
        total += q;  // at most 2^31 records of 999,999: no overflow in 64 bits
    }
    // Each quantity is at least 1 here, so only an empty list totals 0.
    if (total < 1 || total > kMaxPages) {
        throw InvalidDataError("План печати слишком большой; выберите меньшую группу строк или копий");
    }
    PrintPagePlanArray pages;
    pages.reserve(static_cast<size_t>(total));
    std::vector<int32_t> indices;
    indices.reserve(static_cast<size_t>(total));
    for (size_t s = 0; s < quantities.size(); ++s) {
        if (cancel.stop_requested()) {
            throw OperationCancelled();
        }
        const PageSize size = sizeOf(static_cast<int32_t>(s));
        const PrintPagePlan page(size.WidthMM, size.HeightMM, std::nullopt, 1);
        // Copies stay together: quantities {2, 1} give the indices {0, 0, 1}.
        for (int32_t copy = 0; copy < quantities[s]; ++copy) {
            pages.push_back(page);
            indices.push_back(static_cast<int32_t>(s));
        }
        // Index 1023 is the 1,024th record; a cancellation during the pause is seen before the
        // next record.
        if (s % 1024 == 1023) {
            co_await Yield{};
        }
    }
    co_return PreparedSourcePrint(
        SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(pages)), "100%", 0, "data-label"),
        Shared<std::vector<int32_t>>(std::move(indices)));
}

}  // namespace daduz
