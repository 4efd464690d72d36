/*
 * Decides where the support windows send and with which clients: one process-wide slot may hold an
 * override, and while it is empty the getters return null or ask SupportDelivery.
 */
#include "app/reports/SendTarget.h"

#include <memory>
#include <optional>

#include "app/support/SupportDelivery.h"

namespace daduz {

namespace {

struct Override {
    std::string Base;
    SupportClient Report;
    SupportClient Feedback;
};

std::unique_ptr<Override>& Current() {
    static std::unique_ptr<Override> target;
    return target;
}

}  // namespace

bool SendTarget::Offered() {
    // An override alone settles the answer: with an empty base nothing is offered, whatever
    // SupportDelivery would say.
    return Current() ? !Current()->Base.empty() : SupportDelivery::Offered();
}

// The pointer leads into the override, so it dies with the next SetForTesting or ResetForTesting.
const std::string* SendTarget::Base() {
    return Current() ? &Current()->Base : nullptr;
}

const SupportClient* SendTarget::ReportClient() {
    return Current() ? &Current()->Report : nullptr;
}

const SupportClient* SendTarget::FeedbackClient() {
    return Current() ? &Current()->Feedback : nullptr;
}

std::string SendTarget::ConsentPage(std::string_view anchor) {
    return SupportDelivery::ConsentPage(anchor, Base());
}

void SendTarget::SetForTesting(std::string base, std::string caPem) {
    Current() = std::make_unique<Override>(
        Override{std::move(base), SupportClient({SupportDelivery::kReportTimeout, caPem}),
                 SupportClient({SupportDelivery::kFeedbackTimeout, caPem})});
}

void SendTarget::ResetForTesting() {
    Current().reset();
}

}  // namespace daduz
