/*
 * Builds the plain-text support report and saves it to a file the user picks. Current gathers the
 * printer settings, recent jobs, printers and last fault, each source allowed to fail, and Build
 * lays them out. Printer and job texts go through Masked, while the fault text has its own chain
 * of masks that leaves host-like names in place. The masks share one set of compiled patterns, and
 * the account is looked up anew for each masked text. SaveWithDialog joins the parts: report, file
 * dialog, Save, then a closing notice.
 */
#include "app/support/SupportReport.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <fmt/format.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "app/shell/AppFaults.h"
#include "app/support/ErrorReportTexts.h"
#include "app/support/SupportText.h"
#include "core/base/Errors.h"
#include "core/culture/DateTimeOffset.h"
#include "core/culture/PrintClock.h"
#include "core/culture/RussianCulture.h"
#include "core/document/Program.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/transport/PrintJournal.h"
#include "print/transport/PrinterCatalog.h"
#include "print/runs/PrinterSettingsStore.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"

namespace daduz {

namespace {

// The masks, compiled once; a pattern may serve many matchers at once.
class Masks {
  public:
    // The values index patterns_, so their order must match the pattern list in the constructor;
    // Count is the array size.
    enum Which { Scheme, Numeric, Hex, Host, Share, MarkingCode, Count };

    static const Masks& Get() {
        static const Masks masks;
        return masks;
    }

    // Runs the masks in the order given, each on the result of the one before, and replaces each
    // match with an ellipsis. The text is converted to UTF-16 for ICU and back to UTF-8 at the
    // end. Throws when ICU fails for a reason other than the time limit.
    std::string Apply(std::string_view text, std::initializer_list<Which> which) const {
        icu::UnicodeString value = icu::UnicodeString::fromUTF8(
            icu::StringPiece(text.data(), int32_t(text.size())));
        static const icu::UnicodeString kReplacement = icu::UnicodeString::fromUTF8("\u2026");
        for (const Which w : which) {
            // A scheme address needs "://": text without it is left to the other masks at
            // once (the scheme pattern rescans dotted and hyphenated runs from each boundary).
            if (w == Scheme && text.find("://") == std::string_view::npos) {
                continue;
            }
            UErrorCode status = U_ZERO_ERROR;
            // The matcher reads value in place and does not copy it, so value may be replaced only
            // after appendTail has taken the rest of the text.
            std::unique_ptr<icu::RegexMatcher> matcher(patterns_[w]->matcher(value, status));
            if (U_FAILURE(status)) {
                throw std::runtime_error("mask matcher");
            }
            // Dotted runs thousands of characters long make the host-name pattern rescan from
            // every boundary. Past the engine's time limit for one search the whole text is
            // hidden instead: a report may hide more than it must, never less. (replaceAll
            // would stop at a time-out silently and leave the rest unmasked.)
            matcher->setTimeLimit(kTimeLimit, status);
            icu::UnicodeString next;
            while (U_SUCCESS(status) && matcher->find(status)) {
                matcher->appendReplacement(next, kReplacement, status);
            }
            // Gives up on the whole text, including what earlier masks had already dealt with, and
            // skips the masks still to come.
            if (status == U_REGEX_TIME_OUT) {
                return SupportReport::kMask;
            }
            if (U_FAILURE(status)) {
                throw std::runtime_error("mask replacement");
            }
            matcher->appendTail(next);
            value = std::move(next);
        }
        std::string out;
        value.toUTF8String(out);
        return out;
    }

  private:
    // In the engine's steps, each on the order of a millisecond.
    static constexpr int32_t kTimeLimit = 20;

    Masks() {
        // In the order of Which. Numeric takes four groups of one to three digits, so "1-22-333-4"
        // is hidden too. Hex wants "::" or three groups each followed by ":" or "-", so the time
        // "12:34:56", with two separators, stays. Host takes dotted names ending in letters, and
        // "report.txt" has that shape. Share hides the name after two backslashes but keeps the
        // backslashes. MarkingCode takes 01, 14 digits, 21 and the rest of the run, or a run
        // holding U+001D.
        const std::array<std::pair<const char*, uint32_t>, Count> sources = {{
            {R"(\b[a-z][a-z0-9+.-]*://\S+)", UREGEX_CASE_INSENSITIVE},
            {R"(\d{1,3}([._-]\d{1,3}){3})", 0},
            {R"((?<![\w:])(?=[0-9A-Fa-f:]*::|(?:[0-9A-Fa-f]{1,4}[:-]){3})[0-9A-Fa-f:-]{2,39}(?:%\w+)?(?![\w:]))",
             0},
            {R"(\b(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\.)+[A-Za-z]{2,63}\.?(?![\w.]))", 0},
            {R"((?<=\\\\)[^\\/\s]+)", 0},
            // "\S*\u001d\S*" anchored at the start of a non-space run and without giving
            // characters back: the same matches (such a match always spans its whole run) in
            // linear time, where the plain form rescans a long run from each of its positions.
            {R"((\(01\)|\b01)\d{14}(\(21\)|21)\S*|(?<!\S)[^\s\u001d]*+\u001d\S*)", 0},
        }};
        for (size_t i = 0; i < sources.size(); ++i) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError where{};
            patterns_[i].reset(icu::RegexPattern::compile(
                icu::UnicodeString::fromUTF8(sources[i].first), sources[i].second, where, status));
            if (U_FAILURE(status)) {
                // A pattern that does not compile is a programming error; the number is its
                // position in the list.
                throw std::logic_error("mask pattern " + std::to_string(i));
            }
        }
    }

    std::array<std::unique_ptr<icu::RegexPattern>, Count> patterns_;
};

// ASCII only: a byte of a Cyrillic letter counts as a boundary, so a name standing right beside
// one is still a whole word.
bool PathCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Every whole occurrence of `word` (not inside a longer name) replaced by `with`. A
// `folder` (a path) must not stand after another path's "/".
std::string ReplaceWhole(std::string_view text, std::string_view word, std::string_view with,
                         bool folder) {
    std::string out;
    size_t from = 0;
    // The search moves on by one byte, even after a replacement, so a hit may start inside text
    // already replaced; the test of at against from drops it. With the word "ann", "ann.txt ann"
    // becomes "ann.txt" and the replacement, because "." continues a name and a space does not.
    // The word must not be empty, which NoAccount sees to.
    for (size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const size_t end = at + word.size();
        const bool before =
            at == 0 || (!PathCharacter(text[at - 1]) && !(folder && text[at - 1] == '/'));
        const bool after = end == text.size() || !PathCharacter(text[end]);
        if (at < from || !before || !after) {
            continue;
        }
        out.append(text.substr(from, at - from));
        out.append(with);
        from = end;
    }
    out.append(text.substr(from));
    return out;
}

// Gives "?" for a missing value, which differs from an empty one: that stays empty.
std::string Masked(const std::optional<std::string>& text) {
    if (!text) {
        return "?";
    }
    // The account goes first because a login such as "first.last" looks like a host name. Masked
    // as one, it would break up the home path, which then could no longer be found and shortened
    // to "~".
    const std::string plain = SupportReport::NoAccount(*text, SupportReport::Account::Current());
    return SupportReport::NoMarkingCode(SupportReport::NoAddress(plain));
}

// A member's value as text: a string as its characters, anything else as its JSON text;
// none when the member is missing.
std::optional<std::string> Plain(const JsonValue& entry, std::string_view key) {
    const JsonValue* value = entry.IsObject() ? entry.Find(key) : nullptr;
    if (!value) {
        return std::nullopt;
    }
    if (value->IsString()) {
        return value->AsString();
    }
    return JsonWriter::Compact(*value);
}

// Shows a journal time in this computer's zone. A missing value gives "?", and text that does not
// parse is returned as it stands.
std::string LocalTime(const std::optional<std::string>& value) {
    if (!value) {
        return "?";
    }
    const std::optional<PrintMoment> moment = PrintMoment::Parse(*value);
    if (!moment) {
        return *value;
    }
    struct tm utc {};
    // struct tm counts years from 1900 and months from 0, so May 2024 is 124 and 4.
    utc.tm_year = moment->Year - 1900;
    utc.tm_mon = moment->Month - 1;
    utc.tm_mday = moment->Day;
    utc.tm_hour = moment->Hour;
    utc.tm_min = moment->Minute;
    utc.tm_sec = moment->Second;
    // timegm reads the fields as UTC, where mktime would apply the local zone. Taking the offset
    // away then gives the true instant: 12:00 at +180 minutes is 09:00 UTC.
    const std::chrono::sys_seconds instant{
        std::chrono::seconds(int64_t(::timegm(&utc)) - int64_t(moment->OffsetMinutes) * 60)};
    return RussianCulture::Format(PrintClock::LocalAt(instant), "yyyy-MM-dd HH:mm:ss");
}

// Puts the journal's state words into Russian. An unknown state is shown as written, so a new one
// still appears in the report.
std::string StateText(const std::optional<std::string>& state) {
    if (!state) {
        return "?";
    }
    if (*state == "Submitted") return "передано принтеру";
    if (*state == "Refused") return "не отправлено";
    if (*state == "DeliveryUnknown") return "неизвестно, дошло ли";
    if (*state == "Prepared") return "подготовлено";
    return *state;
}

// A missing detail gives empty text, so the job line ends after its colon and not with "?".
std::string DetailText(const std::optional<std::string>& detail) {
    if (!detail) {
        return {};
    }
    if (*detail == "handed to the queue; physical result not verified") return "передано в очередь печати";
    if (*detail == "no approval") return "нет подтверждения задания";
    if (*detail == "approval already used") return "подтверждение уже использовано";
    // Matched by its beginning, because the rest of the message varies with what did not match.
    if (detail->starts_with("approval does not match the ")) return "подтверждение не совпадает с заданием";
    return *detail;
}

std::string Offset(int minutes) {
    // The sign is written separately, as dividing a negative number would put a minus into both
    // parts: -210 gives "-03:30".
    const int whole = std::abs(minutes);
    return fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', whole / 60, whole % 60);
}

std::string Kernel() {
    struct utsname name {};
    return std::string("ядро ") + (::uname(&name) == 0 ? name.release : "?");
}

// Appends one printer's block: name, connection, driver, known model and saved settings. The block
// ends early when no settings are saved for the queue.
void PrinterLines(std::string& out, const PrinterDescription& p, const PrinterSettings& settings) {
    out += "- " + Masked(p.DisplayName) + " [" + Masked(p.Queue) + "]" +
           (p.IsDefault ? " — по умолчанию" : "") + "\n";
    // Just the part before the colon is reported, as "usb" from a device address, so the host and
    // path after it stay out. Without a colon the scheme shows as "?".
    const size_t colon = p.DeviceUri.find(':');
    const std::optional<std::string> scheme =
        colon == std::string::npos ? std::nullopt : std::optional(p.DeviceUri.substr(0, colon));
    out += "  модель: " + Masked(p.MakeModel) + "; подключение: " +
           std::string(Name(p.Connection())) + " (" + Masked(scheme) + ")\n";
    // The driver's filter is preferred, then the model text; "no data" appears when both are
    // missing.
    const std::string driver = p.DriverFilter      ? *p.DriverFilter
                               : !p.MakeModel.empty() ? p.MakeModel
                                                      : std::string("нет данных");
    const auto language = p.DriverLanguage();
    out += "  драйвер: " + Masked(driver) + "; язык: " +
           (language ? std::string(Name(*language)) : std::string("не определён")) +
           "; разрешение: " + (p.Dpi ? std::to_string(*p.Dpi) : std::string("?")) +
           " dpi; размер по умолчанию: " + Masked(p.DefaultPageSize) + "\n";
    const auto known = KnownPrinterModels::Match(p);
    out += "  известная модель: " + (known ? known->Name : std::string("нет")) + "; тип: " +
           std::string(Name(KnownPrinterModels::Kind(p))) + "\n";
    // Looked up by the real queue name, not the masked one that is printed above.
    const DaduzPrinterProfile* profile = settings.Find(p.Queue);
    if (!profile) {
        out += "  настройки: не сохранены\n";
        return;
    }
    out += "  настройки: " + std::string(Name(profile->Language)) + ", " +
           std::to_string(profile->Dpi) + " dpi, этикетка " +
           RussianCulture::Shortest(profile->DaduzWidthMm) + "×" +
           RussianCulture::Shortest(profile->DaduzHeightMm) + " мм, " +
           std::string(Name(profile->Media)) + ", скорость " + std::to_string(profile->SpeedIps) +
           ", плотность " + std::to_string(profile->Density) + ", поворот " +
           (profile->Direction == 1 ? "180°" : "0°") + ", версия настроек " +
           std::to_string(profile->Revision) + "\n";
}

}  // namespace

SupportReport::Account SupportReport::Account::Current() {
    Account account;
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r also returns 0 when the user has no entry, so the found pointer is tested as
    // well. On failure the environment alone supplies the names.
    const bool known = ::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found;
    const char* home = std::getenv("HOME");
    // HOME wins over the user database, since it is the folder programs normally use; for the
    // login the order is the reverse. The entry's strings point into buffer and are copied before
    // it goes away.
    account.Home = home && *home ? home : known && found->pw_dir ? found->pw_dir : "";
    if (known && found->pw_name) {
        account.Login = found->pw_name;
    } else if (const char* user = std::getenv("USER")) {
        account.Login = user;
    }
    // With a trailing slash kept, "/home/ann/" would not match in "/home/ann/x", because the "x"
    // after it would count as part of a longer name. A lone "/" is left.
    while (account.Home.size() > 1 && account.Home.back() == '/') {
        account.Home.pop_back();
    }
    return account;
}

// Hides addresses of all five kinds, host names included. The scheme mask runs first so that a
// full address disappears in one piece, before the others could take bits out of it.
std::string SupportReport::NoAddress(const std::optional<std::string>& text) {
    if (!text) {
        return "?";
    }
    return Masks::Get().Apply(*text, {Masks::Scheme, Masks::Numeric, Masks::Hex, Masks::Host,
                                      Masks::Share});
}

// The same as NoAddress without the host-name mask, so dotted names such as "report.txt" stay
// readable.
std::string SupportReport::NoNetworkAddress(const std::optional<std::string>& text) {
    if (!text) {
        return "?";
    }
    return Masks::Get().Apply(*text, {Masks::Scheme, Masks::Numeric, Masks::Hex, Masks::Share});
}

std::string SupportReport::NoMarkingCode(std::string_view text) {
    return Masks::Get().Apply(text, {Masks::MarkingCode});
}

std::string SupportReport::NoAccount(std::string_view text, const Account& account) {
    std::string out(text);
    // The home folder is replaced before the login, which it usually contains: "/home/ann/x"
    // becomes "~/x", while the other order would spoil the path first. A home of "/" is skipped,
    // as it would turn a lone slash into "~".
    if (account.Home.size() > 1) {
        out = ReplaceWhole(out, account.Home, "~", true);
    }
    if (!account.Login.empty()) {
        out = ReplaceWhole(out, account.Login, kMask, false);
    }
    return out;
}

// Lays out the report from the data given, adding the time, program version and system itself. It
// reads neither the journal nor the printer list, so those failures are handled in Current.
std::string SupportReport::Build(const std::vector<PrinterDescription>& printers,
                                 const PrinterSettings& settings,
                                 const std::vector<JsonValue>& jobs,
                                 const std::optional<std::string>& fault) {
    // Taken once, so the printed time and its offset belong to the same moment.
    const DateTimeOffset now = DateTimeOffset::Now();
    std::string out = "Daduz Dorvane — отчёт для поддержки\n";
    out += "Создан: " + RussianCulture::Format(now.Moment, "yyyy-MM-dd HH:mm:ss") + " " +
           Offset(now.Moment.OffsetMinutes) + "\n";
    out += std::string("Программа: Daduz Dorvane ") + Program::kDisplayVersion + "\n";
    out += "Система: " + ErrorReportTexts::SystemName() + ", " + Kernel() + "; печать: " +
           std::string(PrinterCatalog::Platform()) + "\n";
    out += "В отчёте нет содержимого этикеток, таблиц, кодов маркировки, ключей и паролей.\n";
    out += "\nПринтеры (" + std::to_string(printers.size()) + "):\n";
    for (const PrinterDescription& printer : printers) {
        PrinterLines(out, printer, settings);
    }
    out += "\nПоследние задания печати (" + std::to_string(jobs.size()) + "):\n";
    // An entry that is not an object, or lacks members, still gets a line: "?" for the time,
    // printer and state, and nothing for the copies.
    for (const JsonValue& job : jobs) {
        out += "- " + LocalTime(Plain(job, "time")) + " " + Masked(Plain(job, "printer")) +
               " копий " + Plain(job, "copies").value_or("") + " → " +
               StateText(Plain(job, "state")) + ": " + Masked(DetailText(Plain(job, "detail"))) +
               "\n";
    }
    out += "\nПоследняя ошибка программы:\n";
    // A fault of nothing but blanks is reported as none.
    if (!fault || SupportText::Blank(*fault)) {
        out += "нет\n";
    } else {
        // Cut to its tail first, so the masks search just the part that is kept. NoNetworkAddress
        // is used here in place of NoAddress, which leaves dotted names in the fault text.
        const std::string tail =
            NoAccount(SupportText::Tail(*fault, kFaultUnits), Account::Current());
        out += NoMarkingCode(NoNetworkAddress(tail)) + "\n";
    }
    return out;
}

// Collects the data for Build and appends a note for a source that could not be read. Exceptions
// of types not caught here reach the caller.
std::string SupportReport::Current() {
    PrinterSettings settings;
    // Unlike the journal and the printers, unreadable settings add no note; the report goes on
    // with default ones.
    try {
        settings = PrinterSettingsStore::InProfile().Read();
    } catch (const PraloError&) {
    } catch (const IoError&) {
    } catch (const JsonFormatError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::logic_error&) {
    }
    std::vector<JsonValue> jobs;
    std::string note;
    try {
        jobs = PrintJournal::InProfile().Recent(kJobs);
    } catch (const IoError&) {
        note = kJournalNote;
    } catch (const PraloError&) {
        note = kJournalNote;
    } catch (const InvalidDataError&) {
        note = kJournalNote;
    }
    // No print system running is a state worth reporting, not a reason to have no report.
    std::vector<PrinterDescription> printers;
    try {
        printers = PrinterCatalog::List();
    } catch (const IoError&) {
        // Put in front of the journal's note, so when both fail the notes follow the order of the
        // report's sections.
        note = kPrintersNote + note;
    } catch (const PraloError&) {
        note = kPrintersNote + note;
    }
    return Build(printers, settings, jobs, AppFaults::Last()) + note;
}

std::string SupportReport::SuggestedName(const PrintMoment& today) {
    return "Daduz Dorvane — отчёт для поддержки " + RussianCulture::Format(today, "yyyy-MM-dd") +
           ".txt";
}

// Checks the path itself, so a caller that does not come through the dialog gets the same check.
// kMaxBytes is passed on as the size limit of the write.
void SupportReport::Save(const std::string& path, std::string_view text) {
    Paths::Atomic(Paths::ValidateSelected(path, true), text, kMaxBytes);
}

Task<void> SupportReport::SaveWithDialog(FlowContext flow, UiContext& context, UiWindow& owner,
                                         std::optional<std::string> text, SavePanel panel) {
    // Text passed in is saved as it is, so the file can match what the user was shown. Otherwise
    // the report is built here, before the dialog opens, and does not change while the user picks
    // a file.
    const std::string report = text ? std::move(*text) : Current();
    const SaveQuestion question{kTitle, SuggestedName(PrintClock::Now()), "txt"};
    const std::optional<std::string> chosen =
        co_await context.NativeDialog<std::optional<std::string>>(
            [&panel, &question] { return panel(question); });
    // No value means the dialog was cancelled, which ends quietly. An empty path is a choice
    // without a local file and is reported as an error.
    if (!chosen) {
        co_return;
    }
    if (chosen->empty()) {
        throw InvalidDataError("Выберите файл на устройстве.");
    }
    // Checked when chosen, and again by Save right before the write.
    Save(Paths::ValidateSelected(*chosen, true), report);
    // Named first: GCC 12 cannot copy string literals into a coroutine frame.
    Dialogs::Choices choices;
    // The notice has a single button, so its answer is not looked at.
    choices.emplace_back(std::string("ok"), std::string("Закрыть"));
    co_await Dialogs::Choice(flow, context, owner, std::string("support-report.saved"),
                             std::string(kTitle), std::string(kSavedText), std::move(choices));
}

}  // namespace daduz
