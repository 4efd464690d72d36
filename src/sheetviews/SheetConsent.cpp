#include "sheetviews/SheetConsent.h"

#include <optional>

#include "core/base/Errors.h"
#include "sheets/Composition.h"
#include "sheetviews/SheetGridCommands.h"

namespace daduz {

namespace {

// The detail of a refusal that wants consent; none for any other failure (rethrown).
std::optional<std::string> Needed(const std::function<void()>& run) {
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

}  // namespace

Task<void> SheetConsent::Reduction(Composition& composition, Apply apply, Ask ask) {
    const std::string token = composition.OperationContext();
    const std::optional<std::string> detail = Needed([&] { apply(false); });
    if (!detail) {
        co_return;
    }
    // Named, not a temporary in the awaited call: GCC 12 destroys such temporaries twice.
    std::string text = SheetGridCommands::Reduction(*detail, SheetGridCommands::kShrinkEnding);
    Task<bool> asking = ask(std::move(text));
    const bool yes = co_await std::move(asking);
    if (!yes) {
        co_return;
    }
    if (composition.OperationContext() != token) {
        throw InvalidDataError(std::string(kChanged));
    }
    apply(true);
}

Task<void> SheetConsent::Place(Composition& composition, Ask ask) {
    const std::optional<std::string> detail =
        Needed([&] { composition.PlaceSelected(false); });
    if (!detail) {
        co_return;
    }
    const int64_t revision = composition.Revision();
    std::string text = SheetGridCommands::Reduction(*detail, SheetGridCommands::kPlaceEnding);
    Task<bool> asking = ask(std::move(text));
    const bool yes = co_await std::move(asking);
    if (yes && composition.Revision() == revision) {
        composition.PlaceSelected(true);
    }
}

}  // namespace daduz
