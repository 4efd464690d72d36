/*
 * Runs a sheet operation with shrinking forbidden, and on a REDUCTION_REQUIRED refusal asks the
 * user and runs it once more with shrinking allowed. Both paths note the state of the composition
 * before asking and compare it after the answer, since it can change while the question is open.
 * The composition is held by reference across those waits, so it must outlive the task.
 */
#include "sheetviews/SheetConsent.h"

#include <optional>

#include "core/base/Errors.h"
#include "sheets/Composition.h"
#include "sheetviews/SheetGridCommands.h"

namespace daduz {

namespace {

// The detail of a refusal that wants consent; none for any other failure (rethrown).
std::optional<std::string> Needed(const std::function<void()>& run) {
    // An empty result means the operation has already been carried out, not merely that it could
    // be.
    try {
        run();
        return std::nullopt;
    } catch (const PraloError& e) {
        if (e.Code() != "REDUCTION_REQUIRED") {
            throw;
        }
        return e.Field();
    }
}

// An operation called in place, as a task.
Task<void> InPlace(SheetConsent::Apply apply, bool allow) {
    apply(allow);
    co_return;
}

}  // namespace

Task<void> SheetConsent::Reduction(Composition& composition, Apply apply, Ask ask) {
    return ReductionLater(
        composition, [apply = std::move(apply)](bool allow) { return InPlace(apply, allow); },
        std::move(ask));
}

Task<void> SheetConsent::ReductionLater(Composition& composition, ApplyLater apply, Ask ask) {
    // Taken before the first attempt, so a change while that task is suspended counts as well as
    // one during the question.
    const std::string token = composition.OperationContext();
    std::optional<std::string> detail;
    try {
        Task<void> trying = apply(false);
        co_await std::move(trying);
    } catch (const PraloError& e) {
        if (e.Code() != "REDUCTION_REQUIRED") {
            throw;
        }
        // co_await is not allowed inside a handler, so the detail is carried out of it and the
        // question asked below.
        detail = e.Field();
    }
    if (!detail) {
        co_return;
    }
    std::string text = SheetGridCommands::Reduction(*detail, SheetGridCommands::kShrinkEnding);
    Task<bool> asking = ask(std::move(text));
    const bool yes = co_await std::move(asking);
    if (!yes) {
        co_return;
    }
    if (composition.OperationContext() != token) {
        throw InvalidDataError(std::string(kChanged));
    }
    Task<void> applying = apply(true);
    co_await std::move(applying);
}

Task<void> SheetConsent::Place(Composition& composition, Ask ask) {
    const std::optional<std::string> detail =
        Needed([&] { composition.PlaceSelected(false); });
    if (!detail) {
        co_return;
    }
    // Read after the refused attempt, so only what happens during the question can make the
    // revisions differ.
    const int64_t revision = composition.Revision();
    std::string text = SheetGridCommands::Reduction(*detail, SheetGridCommands::kPlaceEnding);
    Task<bool> asking = ask(std::move(text));
    const bool yes = co_await std::move(asking);
    if (yes && composition.Revision() == revision) {
        composition.PlaceSelected(true);
    }
}

}  // namespace daduz
