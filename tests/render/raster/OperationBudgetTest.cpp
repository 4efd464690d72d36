/*
 * Checks how drawing work is charged against a per-operation cap and how doubles are narrowed to
 * float on the way. The charge tests read the running total from an OperationAccounting, either
 * passed in or held by the budget itself. Failures are compared as text through Outcome, which
 * gives "ok" for a call that returns and the error code with a colon for one that throws.
 */
#include "render/budget/OperationBudget.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/ImageFixtures.h"
#include "core/base/Errors.h"
#include "render/geometry/RenderNumbers.h"

using namespace daduz;
using fixtures::Outcome;

namespace {

// Only overflow and non-finite values are refused; a value too small for float, such as 1e-50,
// becomes zero and passes.
TEST(RenderNumbers, Single) {
    const double floatMax = std::numeric_limits<float>::max();
    struct Case {
        double value;
        const char* outcome;
        float result;
    } cases[] = {
        {1.5, "ok", 1.5f},
        {-2.25e10, "ok", -2.25e10f},
        {1e-50, "ok", 0.0f},
        {1e-40, "ok", 1e-40f},  // a denormal
        {floatMax, "ok", std::numeric_limits<float>::max()},
        // Just above FLT_MAX still rounds down to it; half an ulp above rounds to infinity.
        {0x1.fffffefffffffp+127, "ok", std::numeric_limits<float>::max()},
        {0x1.ffffffp+127, "RENDER_NUMBER_RANGE: ", 0},
        {-0x1.ffffffp+127, "RENDER_NUMBER_RANGE: ", 0},
        {3.5e38, "RENDER_NUMBER_RANGE: ", 0},
        {1e39, "RENDER_NUMBER_RANGE: ", 0},
        {std::numeric_limits<double>::infinity(), "RENDER_NUMBER_RANGE: ", 0},
        {std::nan(""), "RENDER_NUMBER_RANGE: ", 0},
    };
    for (const auto& c : cases) {
        // Starts at zero because a refused call never assigns it, which is why the refused rows
        // expect 0.
        float got = 0;
        EXPECT_EQ(Outcome([&] { got = RenderNumbers::Single(c.value); }), c.outcome) << c.value;
        EXPECT_EQ(got, c.result) << c.value;
    }
}

TEST(OperationBudget, PathCharges) {
    OperationAccounting accounting;
    OperationBudget budget(accounting);
    budget.ReplayPath(0);
    EXPECT_EQ(accounting.Total(), 256);
    budget.ReplayPath(4);
    // The charges fit 256 for a path plus 128 a point: 256 + 4 * 128 = 768. An empty path still
    // costs 256.
    EXPECT_EQ(accounting.Total(), 256 + 768);
    const std::vector<PathPoint> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    budget.Path(square);
    EXPECT_EQ(accounting.Total(), 256 + 768 + 768);
    budget.Reserve(1000);
    EXPECT_EQ(accounting.Total(), 256 + 768 + 768 + 1000);
}

TEST(OperationBudget, OutOfRangePathIsRefusedBeforeAnyCharge) {
    OperationBudget budget;
    // 1e39 is a finite double but exceeds the float maximum of about 3.4e38. The bad value follows
    // a good point, so a total of zero proves that nothing was charged for the points before it.
    const std::vector<PathPoint> points = {{0, 0}, {1e39, 0}, {0, std::nan("")}};
    EXPECT_EQ(Outcome([&] { budget.Path(points); }), "RENDER_NUMBER_RANGE: ");
    const std::vector<PathPoint> badY = {{0, 0}, {5, -1e39}};
    EXPECT_EQ(Outcome([&] { budget.Path(badY); }), "RENDER_NUMBER_RANGE: ");
    EXPECT_EQ(budget.Accounting().Total(), 0);
}

TEST(OperationBudget, CapPerOperation) {
    OperationBudget first;
    OperationBudget second;
    first.Reserve(OperationAccounting::kCap);
    EXPECT_EQ(Outcome([&] { first.Reserve(1); }), "OPERATION_STAGING_CAP: ");
    // Even a path without points costs 256, so a full budget refuses it.
    EXPECT_EQ(Outcome([&] { first.ReplayPath(0); }), "OPERATION_STAGING_CAP: ");
    // A failed charge leaves what was reserved before it.
    EXPECT_EQ(first.Accounting().Total(), OperationAccounting::kCap);
    // The second budget has its own total, untouched by the full first one. Reserving the cap less
    // 256 leaves room for exactly one empty path, which shows that reaching the cap is allowed.
    EXPECT_EQ(Outcome([&] { second.Reserve(OperationAccounting::kCap - 256); }), "ok");
    EXPECT_EQ(Outcome([&] { second.ReplayPath(0); }), "ok");
    // Negative amounts are refused with the cap's code, so a charge cannot lower the total.
    EXPECT_EQ(Outcome([&] { OperationBudget().Reserve(-1); }), "OPERATION_STAGING_CAP: ");
    EXPECT_EQ(Outcome([&] { OperationBudget().ReplayPath(-3); }), "OPERATION_STAGING_CAP: ");
    // The largest point count fits the arithmetic and is refused by the cap.
    EXPECT_EQ(Outcome([&] { OperationBudget().ReplayPath(std::numeric_limits<int32_t>::max()); }),
              "OPERATION_STAGING_CAP: ");
}

TEST(OperationBudget, ServesAsPictureBudget) {
    OperationAccounting accounting;
    OperationBudget budget(accounting);
    IRasterBudget& pictures = budget;
    // A charge made through the interface reaches the same accounting, and as the bare amount
    // without the 256 a path adds.
    pictures.Reserve(12);
    EXPECT_EQ(accounting.Total(), 12);
}

}  // namespace
