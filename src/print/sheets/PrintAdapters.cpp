#include "print/sheets/PrintAdapters.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/culture/CountWords.h"
#include "core/culture/PrintClock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrintTargetMemory.h"
#include "print/transport/PrinterCatalog.h"
#include "print/transport/PrinterLink.h"
#include "print/runs/PrinterSettingsStore.h"
#include "render/output/OutputFormats.h"
#include "render/pdf/PdfCancelled.h"
#include "core/base/PlatformBridge.h"

namespace daduz {

namespace {

// Display names compared as a Russian reader sorts them; ordinal bytes when ICU has no
// collator to give.
class RussianOrder {
  public:
    RussianOrder() {
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale("ru", "RU"), status));
        if (U_FAILURE(status)) {
            collator_.reset();
        }
    }
    int Compare(const std::string& a, const std::string& b) {
        if (!collator_) {
            return a.compare(b);
        }
        std::lock_guard<std::mutex> guard(lock_);
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r =
            collator_->compareUTF8(icu::StringPiece(a), icu::StringPiece(b), status);
        if (U_FAILURE(status)) {
            return a.compare(b);
        }
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }

  private:
    std::mutex lock_;
    std::unique_ptr<icu::Collator> collator_;
};

RussianOrder& Order() {
    static RussianOrder order;
    return order;
}

int KindRank(const PrintTarget& t) {
    return t.Direct ? 0 : t.Office ? 2 : 1;
}

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

std::vector<PrintTarget> PrintAdapters::Targets(const std::vector<PrinterDescription>& printers,
                                                const PrinterSettings& stored) {
    std::vector<PrintTarget> targets;
    targets.reserve(printers.size());
    for (const PrinterDescription& printer : printers) {
        const std::optional<KnownPrinterModel> model = KnownPrinterModels::Match(printer);
        std::optional<DaduzPrinterProfile> saved;
        if (const DaduzPrinterProfile* p = stored.Find(printer.Queue)) {
            saved = *p;
        }
        const std::optional<PrinterLanguage> driver = printer.DriverLanguage();
        const bool languageKnown = (model && model->Language) || driver;
        if (saved && driver && *driver != saved->Language) {
            saved.reset();
        }
        const bool office = model && model->Kind == PrinterKind::Office;
        const bool direct = (languageKnown || saved) && !office;
        if (!direct) {
            saved.reset();
        }
        PrintTarget t;
        t.Printer = printer;
        t.Direct = direct;
        t.Saved = saved;
        if (direct && model) {
            t.MaxWidthMm = model->MaxPrintWidthMm;
        }
        t.Turn = "auto";
        t.Office = office;
        targets.push_back(std::move(t));
    }
    std::stable_sort(
        targets.begin(), targets.end(), [](const PrintTarget& a, const PrintTarget& b) {
            if (KindRank(a) != KindRank(b)) {
                return KindRank(a) < KindRank(b);
            }
            if (const int c = Order().Compare(a.Printer.DisplayName, b.Printer.DisplayName);
                c != 0) {
                return c < 0;
            }
            return a.Printer.Queue < b.Printer.Queue;
        });
    return targets;
}

namespace {

std::vector<PrinterDescription> SystemQueues() {
    try {
        return PrinterCatalog::List();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

// A settings file that cannot be read (damaged, linked, too large, not valid JSON) counts
// as none: the listing goes on with what the system says.
std::optional<PrinterSettings> StoredSettings() {
    try {
        return PrinterSettingsStore::InProfile().Read();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<PrintTarget> PrintAdapters::Targets() {
    return Targets(SystemQueues(), StoredSettings().value_or(PrinterSettings{}));
}

std::optional<DaduzPrinterRoute> PrintAdapters::FindRoute(const DaduzPrinterRoute::Sizes& sizes) {
    const std::optional<PrinterSettings> settings = StoredSettings();
    if (!settings) {
        return std::nullopt;
    }
    return DaduzPrinterRoute::Find(sizes, *settings, SystemQueues());
}

std::optional<DaduzPrinterRoute> PrintAdapters::ConfiguredRoute() {
    const std::optional<PrinterSettings> settings = StoredSettings();
    if (!settings) {
        return std::nullopt;
    }
    return DaduzPrinterRoute::Configured(*settings, SystemQueues());
}

std::string PrintAdapters::Connection(const PrintTarget& target) {
    switch (target.Printer.Connection()) {
        case PrinterConnection::Usb:
            return "USB";
        case PrinterConnection::Network:
            return "Wi-Fi / сеть";
        default:
            return "";
    }
}

std::string PrintAdapters::TargetName(const PrintTarget& target,
                                      const std::vector<PrintTarget>& all) {
    const std::string& name = target.Printer.DisplayName;
    const std::string connection = Connection(target);
    const char* kind = target.Direct ? "этикетки" : target.Office ? "листы" : "";
    std::string text = name;
    if (!connection.empty()) {
        const std::string probe = connection == "USB" ? "USB" : "WI-FI";
        if (UpperAscii(name).find(probe) == std::string::npos) {
            text += " · " + connection;
        }
    }
    if (*kind != '\0') {
        text += std::string(" · ") + kind;
    }
    const auto alike = std::count_if(all.begin(), all.end(), [&](const PrintTarget& other) {
        return other.Printer.DisplayName == name && Connection(other) == connection;
    });
    if (alike > 1) {
        text += " · " + target.Printer.Queue;
    }
    return text;
}

std::optional<PrintTarget> PrintAdapters::Remembered(const std::vector<PrintTarget>& targets,
                                                     bool onSheets, double widthMm,
                                                     double heightMm) {
    const std::optional<std::string> queue =
        PrintTargetMemory::Size(PrintTargetMemory::Read(), onSheets, widthMm, heightMm);
    if (!queue) {
        return std::nullopt;
    }
    for (const PrintTarget& t : targets) {
        if (t.Printer.Queue == *queue) {
            return t;
        }
    }
    return std::nullopt;
}

namespace {

std::mutex statusLock;
std::string lastStatus;
std::atomic<int32_t> activeSends{0};

void SetStatus(std::string text) {
    std::lock_guard<std::mutex> guard(statusLock);
    lastStatus = std::move(text);
}

std::string Clock() {
    const PrintMoment now = PrintClock::Now();
    return fmt::format("{:02}:{:02}", now.Hour, now.Minute);
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::optional<PrinterQueueState> StateOf(const PrinterCatalog::QueueStates& states,
                                         const std::string& queue) {
    if (const auto it = states.find(queue); it != states.end()) {
        return it->second;
    }
    // CUPS compares queue names without regard to case.
    for (const auto& [name, state] : states) {
        if (LowerAscii(name) == LowerAscii(queue)) {
            return state;
        }
    }
    return std::nullopt;
}

// The status of a run that went in part: `handed` of `count` reached the printer.
void Interrupted(const std::string& printer, int32_t handed, int32_t count, const char* what) {
    SetStatus(fmt::format("Передача прервана: «{}» получил {} из {}. Проверьте вышедшие {} · {}",
                          printer, handed, count, what, Clock()));
}

// The scheme of an absolute URI, in lower case; empty when there is none.
std::string Scheme(std::string_view uri) {
    const size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    for (size_t i = 0; i < colon; ++i) {
        const char c = uri[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
            return {};
        }
    }
    return LowerAscii(uri.substr(0, colon));
}

// The print folder of one silent sheet print, removed with what it holds on every path.
class PrintFolder {
  public:
    PrintFolder() {
        const std::string temp = Paths::At("runtime/temp");
        Paths::NoLinks(temp);
        SafeFiles::CreateFolders(temp, 0700);
        folder_ = SafeFiles::Join(temp, "print-" + Guid::New().Hex());
        if (::mkdir(folder_.c_str(), 0700) != 0) {
            SafeFiles::Fail(errno, "Не удалось создать папку", folder_);
        }
        file_ = SafeFiles::Join(folder_, "pages.pdf");
    }
    ~PrintFolder() {
        // Nothing follows a link here: unlink and rmdir act on the names themselves.
        ::unlink(file_.c_str());
        ::rmdir(folder_.c_str());
    }
    PrintFolder(const PrintFolder&) = delete;
    PrintFolder& operator=(const PrintFolder&) = delete;

    const std::string& File() const { return file_; }

  private:
    std::string folder_;
    std::string file_;
};

// The scene of page i unless the run was cancelled or its data changed.
Scene Guarded(const PrintAdapters::Run& run, int32_t index) {
    if (run.Token.stop_requested()) {
        throw OperationCancelled();
    }
    if (run.StillCurrent && !run.StillCurrent()) {
        throw InvalidDataError("Данные изменились. Повторите действие");
    }
    return run.PageScene(index);
}

// One PDF of a sheet run: the pages from `first` on that one document's budget holds.
struct SheetPart {
    std::vector<uint8_t> Pdf;
    int32_t Pages = 0;
    // The first page of the next part, already built: building it again would take new
    // counter numbers.
    std::optional<Scene> Next;
};

Task<SheetPart> SheetPdf(const PrintAdapters::Run& run, int32_t first, int32_t count,
                         std::optional<Scene> built) {
    auto held = std::make_shared<std::optional<Scene>>(std::move(built));
    auto part = std::make_shared<SheetPart>();
    part->Pages = count;
    CompletionSource<> ready;
    auto wait = ready.Wait();
    std::future<std::vector<uint8_t>> pdf = OutputFormats::PDFPartAsync(
        count,
        [&run, first, held](int32_t i) {
            if (i == 0 && *held) {
                Scene scene = std::move(**held);
                held->reset();
                return scene;
            }
            return Guarded(run, first + i);
        },
        run.Token,
        [part](int32_t pages, Scene next) {
            part->Pages = pages;
            part->Next.emplace(std::move(next));
        },
        [ready]() mutable { ready.SetResult(); });
    co_await std::move(wait);
    part->Pdf = pdf.get();
    co_return std::move(*part);
}

bool Cancellation(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const OperationCancelled&) {
        return true;
    } catch (const PdfCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Whether the target can be reached, found on the worker pool.
Task<std::optional<std::string>> Probe(const PrintTarget& target) {
    return Background([target] { return PrintAdapters::Unreachable(target); });
}

Task<void> Tell(const DirectPrintProgress::Ui& ui, std::string text) {
    return ui.Dialogs->Message(FlowContext(), ui.Owner, std::move(text), std::nullopt, "Понятно");
}

}  // namespace

Task<bool> PrintAdapters::Send(DirectPrintProgress::Ui ui, Run run) {
    activeSends.fetch_add(1);
    struct Leave {
        ~Leave() { activeSends.fetch_sub(1); }
    } leave;
    Task<bool> send = SendNow(ui, std::move(run));
    co_return co_await std::move(send);
}

Task<bool> PrintAdapters::SendNow(DirectPrintProgress::Ui ui, Run run) {
    const PrintPagePlanArray none;
    const PrintPagePlanArray& pages = run.Plan.Pages() ? **run.Plan.Pages() : none;
    if (pages.empty()) {
        throw InvalidDataError("Пустой план печати");
    }
    const int32_t n = static_cast<int32_t>(
        std::min<size_t>(pages.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
    const PrintTarget& target = run.Target;
    const std::string& name = target.Printer.DisplayName;
    if (target.Direct) {
        for (const PrintPagePlan& page : pages) {
            // Written so that NaN sizes count as different too.
            if (!(std::fabs(page.WidthMM() - pages[0].WidthMM()) <= 0.5) ||
                !(std::fabs(page.HeightMM() - pages[0].HeightMM()) <= 0.5)) {
                throw InvalidDataError(
                    "В одном задании этикетки разного размера: напечатайте их по отдельности.");
            }
        }
    }
    // Temporaries are kept out of co_await expressions: GCC 12 destroys some of them twice.
    Task<std::optional<std::string>> probe = Probe(target);
    const std::optional<std::string> why = co_await std::move(probe);
    if (why) {
        NotSent(target);
        Task<void> shown = Tell(ui, "Печать не начата.\n" + *why);
        co_await std::move(shown);
        co_return false;
    }

    if (target.Direct) {
        DirectPrintProgress::Job job;
        job.Route = PrintTarget::Route(target, pages[0].WidthMM(), pages[0].HeightMM());
        job.Count = n;
        job.Token = run.Token;
        job.Kind = "print";
        job.BatchNotice = [sending = run.Sending](int64_t, int64_t last) {
            if (sending) {
                sending(static_cast<int32_t>(last));
            }
        };
        const auto scene = [run](int32_t i) { return Guarded(run, i); };
        Task<DirectPrintProgress::Result> sent =
            DirectPrintProgress::Run(ui, std::move(job), scene, false);
        const DirectPrintProgress::Result result = co_await std::move(sent);
        int32_t reported = result.Handed;
        // A batch that failed in transit may have arrived whole.
        if (result.Problem && result.Problem->rfind("не удалось передать принтеру: ", 0) == 0) {
            reported = static_cast<int32_t>(
                std::min<int64_t>(int64_t{result.Handed} + DaduzPrinterRoute::kBatch, n));
        }
        if (reported > 0 && run.Progress) {
            run.Progress(reported);
        }
        if (!result.Problem) {
            SetStatus(Sent(target, result.Handed));
            co_return result.Handed > 0;
        }
        if (reported < 1) {
            NotSent(target);
        } else {
            Interrupted(name, reported, n, "этикетки");
        }
        co_return false;
    }

    // Each part is one PDF within the budget and one job, sent before the next is made: the
    // memory held is one document's.
    int32_t done = 0;
    std::optional<Scene> next;
    std::exception_ptr failure;
    bool refused = false;
    while (done < n && !(done > 0 && run.Token.stop_requested())) {
        try {
            Task<SheetPart> made = SheetPdf(run, done, n - done, std::move(next));
            SheetPart part = co_await std::move(made);
            next = std::move(part.Next);
            const PrintFolder folder;
            Paths::Atomic(
                folder.File(),
                std::string_view(reinterpret_cast<const char*>(part.Pdf.data()), part.Pdf.size()),
                kSheetPdfLimit);
            std::vector<uint8_t>().swap(part.Pdf);
            if (run.Sending) {
                run.Sending(done + part.Pages);
            }
            if (PrintSilent(folder.File(), name, target.Queue(), kJobTitle, std::nullopt) != 1) {
                refused = true;
                break;
            }
            done += part.Pages;
        } catch (...) {
            failure = std::current_exception();
            break;
        }
    }
    if (failure && done == 0) {
        std::rethrow_exception(failure);
    }
    if (done > 0 && run.Progress) {
        run.Progress(done);
    }
    if (done == n) {
        SetStatus(Sent(target, n));
        co_return true;
    }
    // Only a refused first part leaves nothing sent: its other failures were raised above.
    std::string handed;
    if (done == 0) {
        NotSent(target);
    } else {
        Interrupted(name, done, n, "листы");
        if (failure && !Cancellation(failure)) {
            std::rethrow_exception(failure);
        }
        if (!refused) {
            co_return false;
        }
        handed = fmt::format("Передано принтеру: {} из {}. ", done, n);
    }
    Task<void> shown = Tell(ui, "Принтер «" + name + "» не принял задание.\n" + handed +
                                    "Проверьте, что он включён, или выберите другой принтер.");
    co_await std::move(shown);
    co_return false;
}

std::optional<std::string> PrintAdapters::Unreachable(const PrintTarget& target, bool checkLink) {
    const PrinterDescription& printer = target.Printer;
    try {
        if (PrinterLink::Stopped(StateOf(PrinterCatalog::States(), printer.Queue))) {
            return std::string(PrinterLink::StoppedText());
        }
        const DaduzPrinterRoute probe{printer.Queue, printer.DisplayName,
                                      KnownPrinterModels::DefaultProfile(printer, 58, 40), false};
        if (const auto problem = DirectPrintProgress::LinkProblem(probe)) {
            return "Принтер «" + printer.DisplayName + "»: " + *problem +
                   ". Проверьте, что он включён и подключён.";
        }
    } catch (const PraloError&) {
    } catch (const IoError&) {
    } catch (const std::logic_error&) {
    }
    if (printer.Connection() != PrinterConnection::Network) {
        return std::nullopt;
    }
    const std::string scheme = Scheme(printer.DeviceUri);
    const bool raw = scheme == "socket";
    if (!(raw || scheme == "ipp" || scheme == "ipps" || scheme == "lpd") || (raw && !checkLink)) {
        return std::nullopt;
    }
    const PrinterLink::Address address = PrinterLink::Endpoint(printer.DeviceUri);
    if (!address.Found) {
        return std::nullopt;
    }
    if (PrinterLink::ConnectNow(address.Host, address.Port, PrinterLink::kConnectLimit)) {
        return "Принтер «" + printer.DisplayName +
               "» не отвечает по сети. Проверьте, что он включён, или выберите другой принтер.";
    }
    return std::nullopt;
}

std::string PrintAdapters::Sent(const PrintTarget& target, int64_t count) {
    return fmt::format("Передано принтеру «{}»: {} {} · {}", target.Printer.DisplayName, count,
                       CountWords::Word(count, "этикетка", "этикетки", "этикеток"), Clock());
}

void PrintAdapters::NotSent(const PrintTarget& target) {
    SetStatus("Не отправлено на «" + target.Printer.DisplayName + "» · " + Clock());
}

void PrintAdapters::ClearSent() {
    SetStatus({});
}

std::string PrintAdapters::LastStatus() {
    std::lock_guard<std::mutex> guard(statusLock);
    return lastStatus;
}

int32_t PrintAdapters::ActiveSends() {
    return activeSends.load();
}

int32_t PrintAdapters::PrintSilent(const std::string& pdfPath, const std::string& printer,
                                   const std::string& fallbackPrinter, const std::string& jobTitle,
                                   const std::optional<std::string>& saveToPath) {
    using Silent = int32_t (*)(const char*, const char*, const char*, const char*, const char*);
    static const auto silent =
        reinterpret_cast<Silent>(PlatformBridge::Export("labelpexton_print_silent"));
    return silent(pdfPath.c_str(), printer.c_str(), fallbackPrinter.c_str(), jobTitle.c_str(),
                  saveToPath ? saveToPath->c_str() : nullptr);
}

}  // namespace daduz
