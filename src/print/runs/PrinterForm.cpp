/*
 * Turns the text of settings fields into checked values and messages, and runs the test-label
 * dialogue. A field's text goes through Parse, and the resulting flag and number go to a range
 * check, which returns nullopt for an accepted value or the message to show. TestDaduz is a
 * coroutine that compares languages, asks for confirmation, builds the job, sends it on a worker
 * and then asks how the label came out. A language mismatch or a declined confirmation ends it
 * before anything is sent. No state is kept between calls.
 */
#include "print/runs/PrinterForm.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "core/culture/RussianCulture.h"
#include "print/jobs/DaduzPrintApproval.h"
#include "print/jobs/DaduzPrintJob.h"
#include "print/jobs/DaduzPrintOutcome.h"
#include "print/jobs/DaduzPrinterBinding.h"
#include "print/jobs/PrinterTestDaduz.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/transport/DaduzPrintDispatcher.h"

namespace daduz {

namespace {

// Anything other than Zpl reads as TSPL, so a third language would need its own branch here.
std::string Upper(PrinterLanguage language) {
    return language == PrinterLanguage::Zpl ? "ZPL" : "TSPL";
}

// The dispatch on a worker; the lambda is made here, outside the coroutine, because GCC 12
// miscompiles lambdas that copy a coroutine's own variables.
Task<DaduzPrintOutcome> DispatchOnWorker(DaduzPrintDispatcher& dispatcher, DaduzPrintJob job,
                                         DaduzPrinterBinding binding, DaduzPrintApproval approval) {
    // Job, binding and approval are moved into the lambda and live as long as it does. The
    // dispatcher is captured by reference and must outlive the background work.
    return Background([&dispatcher, job = std::move(job), binding = std::move(binding),
                       approval = std::move(approval)] {
        return dispatcher.Dispatch(job, binding, approval);
    });
}

// Sizes go through Number, so the question shows them as the form does: 58.5 appears as "58,5".
std::string ConfirmText(const DaduzPrinterProfile& profile, const PrinterDescription& printer) {
    return "Напечатать пробную этикетку " + PrinterForm::Number(profile.DaduzWidthMm) + " × " +
           PrinterForm::Number(profile.DaduzHeightMm) + " мм на «" + printer.DisplayName +
           "»?\nПроверьте, что в принтере рулон этикеток.";
}

std::string ResultTitle() { return "Пробная этикетка"; }
std::string ResultQuestion() {
    return "Квадрат на этикетке — слева вверху? (держите этикетку так, как она вышла из принтера)";
}
// The first string of each pair is the key that TestDaduz hands to its caller, so changing one
// changes that contract; the second is the button text.
PrintDialogs::Choices ResultChoices() {
    return {{"yes", "Да, слева вверху"}, {"flip", "Нет, перевёрнуто"}, {"none", "Этикетка не вышла"}};
}

}  // namespace

std::string PrinterForm::Number(double value) { return RussianCulture::Number(value, 2, true); }

// For example, " 1,5e1 " is trimmed, becomes "1.5e1" and reads as 15. Every refusal returns the
// default Reading, with Read false and Value 0.
PrinterForm::Reading PrinterForm::Parse(std::optional<std::string_view> text) {
    std::string t = TextForms::TrimWhiteSpace(text.value_or(std::string_view{}));
    for (char& c : t) {
        // from_chars ignores the locale and knows the point as its decimal mark, so the comma has
        // to go first.
        if (c == ',') {
            c = '.';
        }
    }
    std::string_view body = t;
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);  // from_chars takes a leading minus only
        // With the plus removed, "+-5" would otherwise read as -5.
        if (!body.empty() && body.front() == '-') {
            return {};
        }
    }
    // Catches blank input as well as a lone "+".
    if (body.empty()) {
        return {};
    }
    // Only digits, one point, an exponent and signs: no "inf", "nan" or hexadecimal forms.
    for (char c : body) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
            return {};
        }
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // A partial read is a refusal: "1.2.3" stops at the second point, leaving ".3" behind. A
    // number too large for a double, such as "1e999", comes back as an error.
    if (error != std::errc{} || end != body.data() + body.size() || !std::isfinite(value)) {
        return {};
    }
    return {true, value};
}

// Tests the value, not the spelling, so "8" and "8,0" both pass. An unread value is not whole.
bool PrinterForm::Whole(bool read, double value) { return read && std::trunc(value) == value; }

std::optional<std::string> PrinterForm::Width(bool read, double v, double maxWidthMm) {
    // The 0.01 mm of slack applies to the printer's own limit: with a limit of 104, a width of
    // 104.005 passes. The bounds of 10 and 220 have no slack.
    if (read && v >= 10 && v <= 220 && v <= maxWidthMm + 0.01) {
        return std::nullopt;
    }
    // Names the tighter of the two upper limits: a printer limit of 300 gives 220, a limit of 104
    // gives 104.
    return "От 10 до " + Number(std::min(maxWidthMm, 220.0)) + " мм";
}

std::optional<std::string> PrinterForm::Height(bool read, double v) {
    if (read && v >= 5 && v <= 1000) {
        return std::nullopt;
    }
    return std::string("От 5 до 1000 мм");
}

std::optional<std::string> PrinterForm::Gap(bool read, double v) {
    // The lower bound is exclusive and the upper one inclusive: 0 is refused, 25.4 is accepted.
    if (read && v > 0 && v <= 25.4) {
        return std::nullopt;
    }
    return std::string("Больше 0 и до 25,4 мм");
}

std::optional<std::string> PrinterForm::Speed(bool read, double v, int32_t maxSpeed) {
    // The range alone would let fractions through: with a maximum of 6, 2.5 is refused here while
    // 3.0 is accepted.
    if (read && v >= 1 && v <= maxSpeed && Whole(read, v)) {
        return std::nullopt;
    }
    return fmt::format("Целое число от 1 до {}", maxSpeed);
}

std::optional<std::string> PrinterForm::Density(bool read, double v) {
    // Zero is a valid density, unlike a speed, which starts at 1.
    if (read && v >= 0 && v <= 15 && Whole(read, v)) {
        return std::nullopt;
    }
    return std::string("Целое число от 0 до 15");
}

std::string PrinterForm::MediaTitle(MediaSensing media) {
    switch (media) {
    case MediaSensing::Gap:
        return "По зазору между этикетками";
    case MediaSensing::BlackMark:
        return "По чёрной метке";
    case MediaSensing::Continuous:
        return "Сплошная лента без зазоров";
    // Covers PrinterSetting and any value without a case above.
    default:
        return "Как настроено в принтере";
    }
}

std::vector<std::pair<std::string, std::string>> PrinterForm::MediaChoices() {
    std::vector<std::pair<std::string, std::string>> choices;
    // The list is written out by hand, so a new MediaSensing member is not offered until it is
    // added here. The first string of each pair is the same name the settings store writes as
    // "media".
    for (MediaSensing m : {MediaSensing::PrinterSetting, MediaSensing::Continuous,
                           MediaSensing::BlackMark, MediaSensing::Gap}) {
        choices.emplace_back(std::string(Name(m)), MediaTitle(m));
    }
    return choices;
}

std::string PrinterForm::Connection(const PrinterDescription& printer) {
    switch (printer.Connection()) {
    case PrinterConnection::Usb:
        return "USB";
    case PrinterConnection::Network:
        return "Сеть";
    default:
        return "Другое подключение";
    }
}

// PrintersView::JournalRows recognises a test label by the "test-" prefix, so the two must change
// together.
std::string PrinterForm::TestJobId() { return "test-" + Guid::New().Hex().substr(0, 12); }

std::string PrinterForm::NotSent(const DaduzPrintOutcome& outcome) {
    const std::string plain = DaduzPrinterRoute::Plain(outcome.Detail);
    // In this state the label may have come out, so the text says that no second attempt was made
    // instead of claiming that nothing was sent. Every other state gets the plain "not sent" text;
    // TestDaduz does not call this for Submitted.
    if (outcome.State == DaduzPrintState::DeliveryUnknown) {
        return "Не удалось передать этикетку принтеру: " + plain + ". Повторно не отправлялась.";
    }
    return "Пробная этикетка не отправлена: " + plain + ".";
}

// Strings, printer, profile and report are taken by value, so the coroutine keeps its own copies
// across suspensions. The dialogs and the dispatcher are references and must outlive the task.
Task<std::optional<std::string>> PrinterForm::TestDaduz(FlowContext flow, PrintDialogs& dialogs,
                                                        PrintDialogs::Owner owner,
                                                        std::string idPrefix,
                                                        PrinterDescription printer,
                                                        DaduzPrinterProfile profile,
                                                        DaduzPrintDispatcher& dispatcher,
                                                        Report report) {
    const std::optional<PrinterLanguage> driver = printer.DriverLanguage();
    // A driver whose language is unknown is not a mismatch: the test goes on with the profile's
    // language.
    if (driver && *driver != profile.Language) {
        std::string text = "Пробная этикетка не отправлена: драйвер ожидает язык " + Upper(*driver) + ".";
        std::string detail = "Драйвер этого принтера ожидает язык " + Upper(*driver) +
                             ", а в настройках — " + Upper(profile.Language) + ".";
        report(std::move(text), std::move(detail));
        co_return std::nullopt;
    }
    const std::string question = ConfirmText(profile, printer);
    // Arguments are built outside the awaited calls: GCC 12 cannot keep string literals there.
    std::string confirmId = idPrefix + "test.confirm";
    std::string confirmCaption = "Напечатать";
    // Awaited apart from the test: GCC 12 miscompiles a co_await inside a condition.
    const bool confirmed =
        co_await dialogs.Confirm(flow, owner, std::move(confirmId), question, std::move(confirmCaption));
    if (!confirmed) {
        co_return std::nullopt;
    }

    std::vector<uint8_t> bytes = PrinterTestDaduz::Commands(profile);
    const std::string jobId = TestJobId();
    DaduzPrintJob job = DaduzPrintJob::Make(jobId, profile, 1, std::move(bytes));
    DaduzPrinterBinding binding{printer.Queue};
    // Must be built before the job is moved into the dispatch, because it reads job.Sha256. Job
    // id, profile id, revision, queue and the count of 1 come from the same values as the job and
    // the binding, so the three agree.
    DaduzPrintApproval approval{jobId, job.Sha256, profile.Id, profile.Revision, printer.Queue, 1};

    std::string sending = "Отправка пробной этикетки";
    report(std::move(sending), std::nullopt);
    const DaduzPrintOutcome outcome =
        co_await DispatchOnWorker(dispatcher, std::move(job), std::move(binding), std::move(approval));
    // Asking how the label came out makes sense just for a submitted job; otherwise the same text
    // serves as status line and detail.
    if (outcome.State != DaduzPrintState::Submitted) {
        const std::string text = NotSent(outcome);
        report(text, text);
        co_return std::nullopt;
    }
    // Empties the status line, which still says that the label is being sent, before the question
    // appears.
    report(std::string(), std::nullopt);
    std::string resultId = idPrefix + "test.result";
    co_return co_await dialogs.Choice(flow, owner, std::move(resultId), ResultTitle(), ResultQuestion(),
                                      ResultChoices());
}

}  // namespace daduz
