#pragma once

#include <cstdint>
#include <string>

namespace daduz {

// What the error report window shows, decided without a toolkit, in fault mode (after a
// failure on the interface thread) or support mode (from the menu).
struct ErrorReportWindowState {
    static constexpr const char* kNotSent =
        "Не удалось отправить отчёт. Проверьте подключение к интернету и попробуйте снова.";
    static constexpr const char* kPrivacy =
        "В отчёте нет содержимого этикеток, таблиц, кодов маркировки, адресов принтеров и паролей.";

    bool Fault = false;
    bool Offered = true;     // a server is configured; else no send button, only saving
    bool SaveVisible = false;
    bool Sent = false;       // the sent note shown; send hidden; consent and comment locked
    std::string Banner;      // hidden while empty

    // Fault mode: the fault count and whether the open work was saved, for the opening text.
    static ErrorReportWindowState ForFault(int32_t count, bool saved, bool offered);
    static ErrorReportWindowState ForSupport(bool offered);

    std::string Title() const;
    std::string Opening() const;  // fault mode's opening text, empty in support mode
    std::string CloseCaption() const;
    bool SendVisible() const { return Offered && !Sent; }

    void BeforeSend() { Banner.clear(); }
    // What ReportSender::Send yielded.
    void AfterSend(bool accepted);

  private:
    int32_t count_ = 0;
    bool saved_ = false;
};

}  // namespace daduz
