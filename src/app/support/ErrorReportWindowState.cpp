#include "app/support/ErrorReportWindowState.h"

#include "app/support/ErrorReportTexts.h"
#include "app/support/SupportDelivery.h"

namespace daduz {

ErrorReportWindowState ErrorReportWindowState::ForFault(int32_t count, bool saved, bool offered) {
    ErrorReportWindowState state;
    state.Fault = true;
    state.Offered = offered;
    state.count_ = count;
    state.saved_ = saved;
    // Without a server, saving is the only way the report leaves, also after a fault.
    state.SaveVisible = !offered;
    if (!offered) {
        state.Banner = SupportDelivery::kNotConfigured;
    }
    return state;
}

ErrorReportWindowState ErrorReportWindowState::ForSupport(bool offered) {
    ErrorReportWindowState state;
    state.Offered = offered;
    state.SaveVisible = true;
    if (!offered) {
        state.Banner = SupportDelivery::kNotConfigured;
    }
    return state;
}

std::string ErrorReportWindowState::Title() const {
    return Fault ? "Произошла ошибка" : "Отчёт для поддержки";
}

std::string ErrorReportWindowState::Opening() const {
    return Fault ? ErrorReportTexts::FaultText(count_, saved_) : std::string();
}

std::string ErrorReportWindowState::CloseCaption() const {
    return Fault && !Sent ? "Не отправлять" : "Закрыть";
}

void ErrorReportWindowState::AfterSend(bool accepted) {
    if (accepted) {
        Sent = true;
        Banner.clear();
        return;
    }
    Banner = kNotSent;
    SaveVisible = true;
}

}  // namespace daduz
