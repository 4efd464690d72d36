/*
 * Lists the printers a job can go to and carries print runs out on them. Send counts itself as
 * active and runs SendNow, which checks that the target can be reached, then passes labels to
 * DirectRun or draws sheets with SheetPdf and hands each part to PrintSilent. Show may first offer
 * the direct label route, then draws every part into a temporary folder, opens the installed
 * SystemPrintPanel and lets SendChosen make the CUPS jobs from the answer. The panel must be
 * installed before Show can open a dialog. The calls share a last status text behind a mutex, a
 * counter of active sends and the panel pointer.
 */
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
#include "core/base/FileBytes.h"
#include "core/base/Guid.h"
#include "core/culture/CountWords.h"
#include "core/culture/PrintClock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrintTargetMemory.h"
#include "print/transport/CupsClient.h"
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
        // One static instance serves every caller, so comparisons take turns on this lock.
        std::lock_guard<std::mutex> guard(lock_);
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r =
            collator_->compareUTF8(icu::StringPiece(a), icu::StringPiece(b), status);
        // A failed comparison falls back to bytes for this pair alone; the collator is kept for
        // the next one.
        if (U_FAILURE(status)) {
            return a.compare(b);
        }
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }

  private:
    std::mutex lock_;
    std::unique_ptr<icu::Collator> collator_;
};

// Built at first use. The language runs the initialisation of a local static once, even when
// several threads arrive together.
RussianOrder& Order() {
    static RussianOrder order;
    return order;
}

// Sort key of Targets: direct label printers first (0), queues of neither kind next (1), office
// printers last (2).
int KindRank(const PrintTarget& t) {
    return t.Direct ? 0 : t.Office ? 2 : 1;
}

// Changes only a to z. The bytes of Cyrillic and other multi-byte UTF-8 letters lie outside that
// range and stay as they are, so the text remains well-formed.
std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

// A queue is direct when its language is known from the model or the driver, or when a usable
// profile is saved for it, and the model is not an office one. A queue with no known model or
// driver language thus ranks as direct while its saved profile exists and falls to the middle
// group once that profile is gone.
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
        // The driver wins over a saved profile of another language. The profile must go before
        // `direct` is worked out; the queue can still be direct, since the driver's language is
        // known, but it then carries no saved settings.
        if (saved && driver && *driver != saved->Language) {
            saved.reset();
        }
        const bool office = model && model->Kind == PrinterKind::Office;
        const bool direct = (languageKnown || saved) && !office;
        // Keeps the rule that a target with a saved profile is a direct one.
        if (!direct) {
            saved.reset();
        }
        PrintTarget t;
        t.Printer = printer;
        t.Direct = direct;
        t.Saved = saved;
        // The width limit is set only for direct targets; for the others the field keeps its
        // default even when the model is known.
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
            // Two queues may show the same name, or names the collator holds equal. The queue name
            // settles their order, so the list does not depend on the order in which the system
            // reported them.
            return a.Printer.Queue < b.Printer.Queue;
        });
    return targets;
}

namespace {

// A failed listing looks the same to callers as a system without printers. Running out of memory
// is let through, and its handler must come first because std::bad_alloc is itself a
// std::exception.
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
    // Unreadable settings are replaced with empty ones here, so the queues are still listed.
    // FindRoute and ConfiguredRoute treat the same case as no route at all.
    return Targets(SystemQueues(), StoredSettings().value_or(PrinterSettings{}));
}

std::optional<DaduzPrinterRoute> PrintAdapters::FindRoute(const DaduzPrinterRoute::Sizes& sizes) {
    const std::optional<PrinterSettings> settings = StoredSettings();
    // Without readable settings the answer is already no route, so the system is not asked for its
    // queues.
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

// Gives an empty string for a connection that is neither USB nor network; TargetName then leaves
// that piece of the text out.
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

// Joins the name, the connection, the kind and, for look-alikes, the queue. A direct USB printer
// named "Касса" reads "Касса · USB · этикетки", while "Касса usb" gets no second USB because the
// name is searched in upper case.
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
    // `all` is expected to hold the target itself, so a count of 1 means the text is already
    // unique. From 2 on, the queue name is added to each of the look-alikes.
    const auto alike = std::count_if(all.begin(), all.end(), [&](const PrintTarget& other) {
        return other.Printer.DisplayName == name && Connection(other) == connection;
    });
    if (alike > 1) {
        text += " · " + target.Printer.Queue;
    }
    return text;
}

// Looks up the queue remembered for this label size or sheet size, then searches for it among the
// given targets. The result is empty when nothing is remembered and also when the remembered queue
// is no longer listed. The queue name must match exactly, case included.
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

// Guards lastStatus, which SetStatus writes and LastStatus copies, possibly from different
// threads.
std::mutex statusLock;
std::string lastStatus;
std::atomic<int32_t> activeSends{0};

void SetStatus(std::string text) {
    std::lock_guard<std::mutex> guard(statusLock);
    lastStatus = std::move(text);
}

// The time that ends a status text, padded to two digits: five past nine gives "09:05".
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
    // The exact name is tried first, so it wins over a name that differs only in case. The slower
    // scan below runs only when this lookup misses.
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

// The print folder of one sheet print, removed with what it holds on every path.
class PrintFolder {
  public:
    // mkdir fails when the name already exists, so the folder is always a new one, open to its
    // owner alone. The first file's name is noted before anything is written, so that the
    // destructor also removes a file that was written only in part.
    PrintFolder() {
        const std::string temp = Paths::At("runtime/temp");
        Paths::NoLinks(temp);
        SafeFiles::CreateFolders(temp, 0700);
        folder_ = SafeFiles::Join(temp, "print-" + Guid::New().Hex());
        if (::mkdir(folder_.c_str(), 0700) != 0) {
            SafeFiles::Fail(errno, "Не удалось создать папку", folder_);
        }
        files_.push_back(SafeFiles::Join(folder_, "pages.pdf"));
    }
    ~PrintFolder() {
        // Nothing follows a link here: unlink and rmdir act on the names themselves.
        for (const std::string& file : files_) {
            ::unlink(file.c_str());
        }
        ::rmdir(folder_.c_str());
    }
    PrintFolder(const PrintFolder&) = delete;
    PrintFolder& operator=(const PrintFolder&) = delete;

    const std::string& File() const { return files_.front(); }
    // The file of the next part: "pages-2.pdf" after "pages.pdf".
    const std::string& Next() {
        // With one file noted the number is 2. The returned reference holds only until the next
        // call, which may move the vector's storage.
        files_.push_back(
            SafeFiles::Join(folder_, "pages-" + std::to_string(files_.size() + 1) + ".pdf"));
        return files_.back();
    }

  private:
    std::string folder_;
    std::vector<std::string> files_;
};

// Nothing unless the run was cancelled or its data changed.
void Current(const PrintAdapters::Run& run) {
    // Cancellation is tested before the data, so a run that was both cancelled and outdated ends
    // as cancelled, and callers can tell that apart from an error. A run without a StillCurrent
    // callback counts as up to date.
    if (run.Token.stop_requested()) {
        throw OperationCancelled();
    }
    if (run.StillCurrent && !run.StillCurrent()) {
        throw InvalidDataError("Данные изменились. Повторите действие");
    }
}

// The scene of page i unless the run was cancelled or its data changed.
Scene Guarded(const PrintAdapters::Run& run, int32_t index) {
    // Checked before each page, not once a run, so a change of data part-way stops the drawing at
    // the next page.
    Current(run);
    return run.PageScene(index);
}

// One PDF of a sheet run: the pages from `first` on that one document's budget holds.
struct SheetPart {
    std::vector<uint8_t> Pdf;
    // Fewer than asked for when the budget ran out first. Callers add it to their count of
    // finished pages to find where the next part starts.
    int32_t Pages = 0;
    // The first page of the next part, already built: building it again would take new
    // counter numbers.
    std::optional<Scene> Next;
};

// Pages made on the pool (Run::PagesOnPool): the part ends before the page it cannot hold,
// which the next part makes again. `told` hears the pages joined, counted from the run's
// start. The data behind the run is checked once a part, here.
Task<SheetPart> PooledSheetPdf(const PrintAdapters::Run& run, int32_t first, int32_t count,
                               std::stop_token token, std::function<void(int32_t)> told) {
    Current(run);
    auto part = std::make_shared<SheetPart>();
    // Starts from the belief that every asked page fits; the callback below corrects it when the
    // part ends early. The struct is shared because both this flow and the callback write to it.
    part->Pages = count;
    CompletionSource<> ready;
    auto wait = ready.Wait();
    // A copy, so the page function used by the pool does not reach back into `run`, which is held
    // here only by reference.
    std::function<Scene(int32_t)> pageScene = run.PageScene;
    std::future<std::vector<uint8_t>> pdf = OutputFormats::PDFPartOnPool(
        count,
        [pageScene, first, token](int32_t i) {
            if (token.stop_requested()) {
                throw OperationCancelled();
            }
            // `i` counts from the start of the part, while the run counts from its own start: with
            // `first` at 40, index 0 asks for page 40.
            return pageScene(first + i);
        },
        token,
        [told, first](int32_t pages) {
            if (told) {
                told(first + pages);
            }
        },
        [part](int32_t pages) { part->Pages = pages; }, [ready]() mutable { ready.SetResult(); });
    co_await std::move(wait);
    // Taken after the completion signal, so the wait is done by the flow and not by a blocked
    // thread. If the drawing threw, get() throws the same exception here.
    part->Pdf = pdf.get();
    co_return std::move(*part);
}

// `told` hears the index of each page as it is asked for.
Task<SheetPart> SheetPdf(const PrintAdapters::Run& run, int32_t first, int32_t count,
                         std::optional<Scene> built, std::stop_token token,
                         std::function<void(int32_t)> told = {}) {
    // The pooled way never fills SheetPart::Next, so in a pooled run `built` arrives empty and
    // need not be passed on.
    if (run.PagesOnPool) {
        Task<SheetPart> pooled = PooledSheetPdf(run, first, count, token, std::move(told));
        co_return co_await std::move(pooled);
    }
    // Shared, so that copies of the page function all see the scene as taken once it has been
    // handed out.
    auto held = std::make_shared<std::optional<Scene>>(std::move(built));
    auto part = std::make_shared<SheetPart>();
    part->Pages = count;
    CompletionSource<> ready;
    auto wait = ready.Wait();
    std::future<std::vector<uint8_t>> pdf = OutputFormats::PDFPartAsync(
        count,
        [&run, first, held, token, told](int32_t i) {
            if (told) {
                told(first + i);
            }
            // A page that did not fit the last part was already built to find that out. If pages 0
            // to 39 filled that part, page 40 comes back here as index 0 with `first` at 40, and
            // it is used instead of being built again.
            if (i == 0 && *held) {
                Scene scene = std::move(**held);
                held->reset();
                return scene;
            }
            // `token` may differ from the run's own: Show passes one that also reacts to its
            // cancel button. This line tests the one given, and Guarded then tests the run's.
            if (token.stop_requested()) {
                throw OperationCancelled();
            }
            return Guarded(run, first + i);
        },
        token,
        [part](int32_t pages, Scene next) {
            part->Pages = pages;
            part->Next.emplace(std::move(next));
        },
        [ready]() mutable { ready.SetResult(); });
    co_await std::move(wait);
    part->Pdf = pdf.get();
    co_return std::move(*part);
}

// The type inside an exception_ptr can be found only by throwing it again. Stops come in two
// types, one from the flow and one from the PDF writer. The pointer must not be null, so callers
// test it first.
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
    // The check may wait for the network, so it stays off the calling thread. The lambda holds its
    // own copy of the target.
    return Background([target] { return PrintAdapters::Unreachable(target); });
}

Task<void> Tell(const DirectPrintProgress::Ui& ui, std::string text) {
    return ui.Dialogs->Message(FlowContext(), ui.Owner, std::move(text), std::nullopt, "Понятно");
}

// A direct run's end: what the progress says and the labels that may have arrived.
struct Direct {
    std::optional<std::string> Problem;
    int32_t Handed = 0;
    // Equal to Handed unless a batch broke in transit; then that batch is counted too, because its
    // labels may have come out.
    int32_t Reported = 0;
};

// The run's labels through the direct print progress, on the job's route.
Task<Direct> DirectRun(DirectPrintProgress::Ui ui, DirectPrintProgress::Job job,
                       PrintAdapters::Run run, int32_t n) {
    // Count, token and kind are set here for every direct run, overwriting what the job held.
    // Callers fill in only the route and, if they want it, the batch notice.
    job.Count = n;
    job.Token = run.Token;
    job.Kind = "print";
    Task<DirectPrintProgress::Result> sent =
        run.PagesOnPool
            ? DirectPrintProgress::RunOnPool(
                  ui, std::move(job),
                  [run](int32_t i) {
                      // On the pool only the token is tested per page. The check of the data goes
                      // in as a separate callback, whereas the other branch does both before each
                      // page through Guarded.
                      if (run.Token.stop_requested()) {
                          throw OperationCancelled();
                      }
                      return run.PageScene(i);
                  },
                  [run] { Current(run); })
            : DirectPrintProgress::Run(ui, std::move(job), [run](int32_t i) { return Guarded(run, i); },
                                       false);
    const DirectPrintProgress::Result result = co_await std::move(sent);
    Direct out{result.Problem, result.Handed, result.Handed};
    // A batch that failed in transit may have arrived whole.
    if (result.Problem && result.Problem->rfind("не удалось передать принтеру: ", 0) == 0) {
        // Adds one whole batch but never passes the run's length: with 20 handed of 25 and a batch
        // of, say, 10, the result is 25 and not 30. The sum is made in 64 bits so that it cannot
        // overflow.
        out.Reported = static_cast<int32_t>(
            std::min<int64_t>(int64_t{result.Handed} + DaduzPrinterRoute::kBatch, n));
    }
    // The caller hears the labels that may have arrived, not just the confirmed ones, and hears
    // nothing when that number is 0.
    if (out.Reported > 0 && run.Progress) {
        run.Progress(out.Reported);
    }
    co_return out;
}

}  // namespace

Task<bool> PrintAdapters::Send(DirectPrintProgress::Ui ui, Run run) {
    activeSends.fetch_add(1);
    // Lives in the coroutine's frame, so the counter goes down on a normal return and on an
    // exception alike.
    struct Leave {
        ~Leave() { activeSends.fetch_sub(1); }
    } leave;
    Task<bool> send = SendNow(ui, std::move(run));
    co_return co_await std::move(send);
}

Task<bool> PrintAdapters::SendNow(DirectPrintProgress::Ui ui, Run run) {
    // Used when the plan has no page list, so that a missing list and an empty one end in the same
    // error. It must outlive `pages`, which may refer to it.
    const PrintPagePlanArray none;
    const PrintPagePlanArray& pages = run.Plan.Pages() ? **run.Plan.Pages() : none;
    if (pages.empty()) {
        throw InvalidDataError("Пустой план печати");
    }
    // Page counts are 32-bit from here on, so a longer list is cut to the largest such number.
    const int32_t n = static_cast<int32_t>(
        std::min<size_t>(pages.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
    const PrintTarget& target = run.Target;
    const std::string& name = target.Printer.DisplayName;
    if (target.Direct) {
        // The route below is made from the first page's size alone, so every page must agree with
        // it to within 0.5 mm. Beside a 58 mm label, 58.4 mm passes and 58.6 mm is refused.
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
    // Found out before any page is built, so no counter numbers are used up and Progress is not
    // called.
    if (why) {
        NotSent(target);
        Task<void> shown = Tell(ui, "Печать не начата.\n" + *why);
        co_await std::move(shown);
        co_return false;
    }

    if (target.Direct) {
        DirectPrintProgress::Job job;
        job.Route = PrintTarget::Route(target, pages[0].WidthMM(), pages[0].HeightMM());
        job.BatchNotice = [sending = run.Sending](int64_t, int64_t last) {
            if (sending) {
                sending(static_cast<int32_t>(last));
            }
        };
        Task<Direct> sent = DirectRun(ui, std::move(job), run, n);
        const Direct result = co_await std::move(sent);
        if (!result.Problem) {
            SetStatus(Sent(target, result.Handed));
            co_return result.Handed > 0;
        }
        // Reported decides here, not Handed. When the very first batch breaks in transit, Handed
        // is 0 although labels may be lying in the tray, so the status has to ask the user to
        // check them.
        if (result.Reported < 1) {
            NotSent(target);
        } else {
            Interrupted(name, result.Reported, n, "этикетки");
        }
        co_return false;
    }

    // Each part is one PDF within the budget and one job, sent before the next is made: the
    // memory held is one document's.
    int32_t done = 0;
    std::optional<Scene> next;
    std::exception_ptr failure;
    bool refused = false;
    // A stop ends the loop here only after a part has gone out. Before that SheetPdf meets the
    // stop and throws, so the caller receives a cancellation instead of a plain false.
    while (done < n && !(done > 0 && run.Token.stop_requested())) {
        try {
            Task<SheetPart> made = SheetPdf(run, done, n - done, std::move(next), run.Token);
            SheetPart part = co_await std::move(made);
            // Needed on every round: an optional that was moved from still counts as holding a
            // value, and the next SheetPdf would take the emptied scene for a real page.
            next = std::move(part.Next);
            // Removed with its file at the end of each round, so the printing call must be
            // finished with the file by the time it returns.
            const PrintFolder folder;
            Paths::Atomic(
                folder.File(),
                std::string_view(reinterpret_cast<const char*>(part.Pdf.data()), part.Pdf.size()),
                kSheetPdfLimit);
            // The swap gives the memory back at once, where clear() would keep it reserved while
            // the job is handed over.
            std::vector<uint8_t>().swap(part.Pdf);
            // Told before the hand-over, so this number includes pages that the printer may still
            // refuse; Progress later gets only the accepted ones.
            if (run.Sending) {
                run.Sending(done + part.Pages);
            }
            // Only 1 means accepted. Any other answer ends the run, leaving the parts already sent
            // as they are.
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
    // With nothing sent the exception goes to the caller, a cancellation included, and the last
    // status text stays untouched.
    if (failure && done == 0) {
        std::rethrow_exception(failure);
    }
    // Called for partial runs too, so the pages already at the printer are counted even when the
    // rest failed.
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
        // Part of the run is out, so the status is set before the error is raised again. A
        // cancellation is not raised: it falls through to the quiet false below.
        if (failure && !Cancellation(failure)) {
            std::rethrow_exception(failure);
        }
        // The user stopped the run, so the status text is enough and no message about the printer
        // is shown.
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

namespace {

// Not owned. It is null until Install is called, and the installed object must stay alive for as
// long as it is set here.
SystemPrintPanel* installedPanel = nullptr;

constexpr const char* kNoPanel = "Не удалось открыть системную печать";
// Works out to 131,072 pages. Show refuses only plans above it, so a plan of exactly that length
// still passes.
constexpr int64_t kStagingPages = 67'108'864 / 512;

// The dialog's answer, completed once by its callback; the waiting flow resumes through
// its own executor, never inside the callback.
struct PanelWait {
    CompletionSource<int32_t> Done;
    std::optional<SheetPrintChoice> Choice;
};

void PanelDone(void* token, int32_t ok, const SheetPrintChoice* choice) {
    auto& wait = *static_cast<std::shared_ptr<PanelWait>*>(token);
    // Only the first answer counts; a repeated one must not replace a choice the flow may already
    // be reading.
    if (wait->Done.Done()) {
        return;
    }
    if (choice) {
        wait->Choice = *choice;
    }
    // Comes last because it wakes the flow, which reads Choice straight away.
    wait->Done.SetResult(ok);
}

DaduzPrinterRoute::Sizes SizesOf(const PrintPagePlanArray& pages) {
    DaduzPrinterRoute::Sizes sizes;
    sizes.reserve(pages.size());
    for (const PrintPagePlan& page : pages) {
        sizes.push_back({page.WidthMM(), page.HeightMM()});
    }
    return sizes;
}

// The dialog over the drawn parts and, when the user chose to print, the jobs.
Task<bool> Panel(DirectPrintProgress::Ui ui, const PrintAdapters::Run& run,
                 const SheetDocument& document) {
    Current(run);
    auto wait = std::make_shared<PanelWait>();
    auto handle = std::make_unique<std::shared_ptr<PanelWait>>(wait);
    auto answered = wait->Done.Wait();
    if (PrintAdapters::StartPrint(ui.Owner, document, PrintAdapters::kJobTitle, "ru", &PanelDone,
                                  handle.get()) != 1) {
        throw InvalidDataError(kNoPanel);
    }
    const int32_t ok = co_await std::move(answered);
    // An answer of 1 without a choice has no queue to print to, so it ends like a cancelled
    // dialog.
    if (PrintAdapters::MacOutcome(ok) != "completed-by-user" || !wait->Choice) {
        co_return false;
    }
    const SheetPrintChoice choice = *wait->Choice;
    // Reading the files and talking to CUPS can take long, so it runs in the background on copies
    // of the document and the choice. The copies hold only paths: the files stay because Show
    // keeps its folder until this flow has ended.
    Task<PrintAdapters::Handed> sending = Background([document, choice] {
        return PrintAdapters::SendChosen(document, choice, PrintAdapters::kJobTitle);
    });
    const PrintAdapters::Handed handed = co_await std::move(sending);
    if (!handed.Refused) {
        co_return true;
    }
    // For printing to a file there is no queue to name, so the message shows the chosen path
    // instead.
    std::string text = "Принтер «" + (choice.SaveTo ? *choice.SaveTo : choice.Queue) +
                       "» не принял задание.\n";
    if (handed.Pages > 0) {
        text += fmt::format("Передано принтеру: {} из {}. ", handed.Pages, handed.Chosen);
    }
    text += "Проверьте, что он включён, или выберите другой принтер.";
    Task<void> shown = Tell(ui, std::move(text));
    co_await std::move(shown);
    co_return false;
}

}  // namespace

void SystemPrintPanel::Install(SystemPrintPanel* panel) {
    installedPanel = panel;
}

SystemPrintPanel* SystemPrintPanel::Installed() {
    return installedPanel;
}

int32_t PrintAdapters::StartPrint(void* window, const SheetDocument& document,
                                  const std::string& jobTitle, const std::string& language,
                                  SystemPrintPanel::Done done, void* token) {
    SystemPrintPanel* panel = SystemPrintPanel::Installed();
    // A missing panel and a missing window both give 0, which Panel turns into an error for the
    // user.
    if (!panel || !window) {
        return 0;
    }
    return panel->StartPrint(window, document, jobTitle, language, done, token);
}

// Accepts only 0 and 1; any other number is treated as a failure to open the dialog and raised.
std::string PrintAdapters::MacOutcome(int32_t ok) {
    if (ok == 0) {
        return "cancelled-or-failed";
    }
    if (ok == 1) {
        return "completed-by-user";
    }
    throw InvalidDataError(kNoPanel);
}

Task<bool> PrintAdapters::Show(DirectPrintProgress::Ui ui, Run run, bool tryDirect) {
    const PrintPagePlanArray none;
    const PrintPagePlanArray& pages = run.Plan.Pages() ? **run.Plan.Pages() : none;
    if (pages.empty()) {
        throw InvalidDataError("Пустой план печати");
    }
    if (static_cast<int64_t>(pages.size()) > kStagingPages) {
        throw PraloError("OPERATION_STAGING_CAP", "");
    }
    if (run.Token.stop_requested()) {
        throw OperationCancelled();
    }
    const auto n = static_cast<int32_t>(pages.size());
    if (tryDirect) {
        Task<std::pair<bool, bool>> offered = DirectLabels(ui, run);
        const std::pair<bool, bool> direct = co_await std::move(offered);
        if (direct.first) {
            co_return direct.second;
        }
    }

    // One system dialog at a time, refused before any page is drawn: a preparation window
    // opened over the same owner would take the focus from the open dialog, and the window
    // system can leave the keyboard with the owner the dialog blocks, so the dialog no longer
    // answers a key.
    if (installedPanel && installedPanel->Showing()) {
        throw InvalidDataError(kNoPanel);
    }
    // The preparation stops with the caller's token, the cancel button or the window's close.
    std::stop_source preparation;
    // Fires at once if the run's token is already stopped. It refers to `preparation`, so it is
    // declared after it and destroyed before it.
    std::stop_callback linked(run.Token, [&preparation] { preparation.request_stop(); });
    std::unique_ptr<PrintDialogs::Progress> window = ui.Dialogs->ShowProgress(
        ui.Owner, "print-preparation", "Подготовка печати", "Подготовка страниц",
        [preparation]() mutable { preparation.request_stop(); });
    PrintDialogs::Progress* status = window.get();
    const auto told = [status, n](int32_t index) {
        // The index of the page now asked for equals the number of pages already done: a call with
        // 7 means pages 0 to 6 are ready. At 0 there is nothing to report yet.
        if (index > 0) {
            status->Status(fmt::format("Подготовлено страниц: {} из {}", index, n));
        }
    };
    // Each part is written as soon as it is drawn: one document's bytes are held at a time.
    std::optional<PrintFolder> folder;
    SheetDocument document;
    document.Pages = n;
    std::exception_ptr failure;
    try {
        std::optional<Scene> next;
        int32_t done = 0;
        while (done < n) {
            Task<SheetPart> made =
                SheetPdf(run, done, n - done, std::move(next), preparation.get_token(), told);
            SheetPart part = co_await std::move(made);
            next = std::move(part.Next);
            Current(run);
            if (!folder) {
                folder.emplace();
            }
            const std::string& file = document.Parts.empty() ? folder->File() : folder->Next();
            Paths::Atomic(
                file,
                std::string_view(reinterpret_cast<const char*>(part.Pdf.data()), part.Pdf.size()),
                kSheetPdfLimit);
            // The size of the part's first page stands for the whole part; SendChosen picks the
            // job's media from it.
            document.Parts.push_back(
                {file, part.Pages, pages[done].WidthMM(), pages[done].HeightMM()});
            done += part.Pages;
        }
        status->Status(fmt::format("Подготовлено страниц: {} из {}", n, n));
    } catch (...) {
        failure = std::current_exception();
    }
    // Closed on success and failure alike, before the system dialog opens over the same owner.
    window->Close();
    if (failure) {
        // A stop during preparation is the user's own wish and returns a quiet false; other
        // failures are raised.
        if (Cancellation(failure)) {
            co_return false;
        }
        std::rethrow_exception(failure);
    }
    Current(run);
    Task<bool> panel = Panel(ui, run, document);
    const bool printed = co_await std::move(panel);
    if (printed && run.Progress) {
        run.Progress(n);
    }
    co_return printed;
}

// Offers to print on the label printer directly. The first value says that the matter ended here
// and the second whether labels may have been printed. {false, false} sends Show on to the system
// dialog.
Task<std::pair<bool, bool>> PrintAdapters::DirectLabels(DirectPrintProgress::Ui ui, Run run) {
    const PrintPagePlanArray none;
    const PrintPagePlanArray& pages = run.Plan.Pages() ? **run.Plan.Pages() : none;
    const DaduzPrinterRoute::Sizes sizes = SizesOf(pages);
    const std::optional<DaduzPrinterRoute> route = FindRoute(sizes);
    if (!route) {
        Task<bool> accepted = AcceptSystemRoute(ui, sizes);
        const bool accept = co_await std::move(accepted);
        // Agreeing to the system window means not finished here, hence the negation. Declining
        // ends the whole print.
        co_return std::pair<bool, bool>{!accept, false};
    }
    const auto n = static_cast<int32_t>(pages.size());
    std::string id = "daduz-print";
    std::string title = "Печать этикеток";
    PrintDialogs::Choices choices{{"print", "Напечатать"},
                                  {"system", "Другой принтер"},
                                  {"cancel", "Отмена"}};
    Task<std::string> asked =
        ui.Dialogs->Choice(FlowContext(), ui.Owner, std::move(id), std::move(title),
                           DaduzPrinterRoute::Summary(*route, n), std::move(choices));
    const std::string answer = co_await std::move(asked);
    if (answer == "system") {
        co_return std::pair<bool, bool>{false, false};
    }
    // Any answer other than the two handled buttons counts as cancelling.
    if (answer != "print") {
        co_return std::pair<bool, bool>{true, false};
    }
    DirectPrintProgress::Job job;
    job.Route = *route;
    Task<Direct> sent = DirectRun(ui, std::move(job), run, n);
    const Direct result = co_await std::move(sent);
    co_return std::pair<bool, bool>{true, result.Reported > 0};
}

// Returns true when printing may go on through the system window. It asks the user only when there
// is a reason to give why the label printer cannot be used directly.
Task<bool> PrintAdapters::AcceptSystemRoute(DirectPrintProgress::Ui ui,
                                            DaduzPrinterRoute::Sizes sizes) {
    std::optional<std::string> reason;
    try {
        const std::optional<PrinterSettings> settings = StoredSettings();
        if (settings) {
            // Asks the catalog itself, not SystemQueues, which would turn a failed listing into an
            // empty list and so into a misleading reason. Here a failure ends with no reason and
            // no question.
            reason = DaduzPrinterRoute::WhySystem(sizes, *settings, PrinterCatalog::List());
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        reason.reset();
    }
    if (!reason) {
        co_return true;
    }
    std::string id = "daduz-print-system";
    std::string title = "Печать этикеток";
    std::string text = *reason +
                       " Печать через системное окно: скорость и плотность не применяются.\n\n"
                       "Настройки — в окне «Принтеры».";
    PrintDialogs::Choices choices{{"system", "Системное окно"},
                                  {"printers", "Принтеры"},
                                  {"cancel", "Отмена"}};
    Task<std::string> asked = ui.Dialogs->Choice(FlowContext(), ui.Owner, std::move(id),
                                                 std::move(title), std::move(text),
                                                 std::move(choices));
    const std::string answer = co_await std::move(asked);
    // Opening the printers window also ends this print; the user starts it again after changing
    // the settings.
    if (answer == "printers") {
        ui.Dialogs->OpenPrinters(ui.Owner);
    }
    co_return answer == "system";
}

// Translates ranges of the whole document, counted from 1 with both ends included, into ranges of
// one part. An empty string means the whole part and no value means that nothing of it is printed,
// so callers must tell the two apart.
std::optional<std::string> PrintAdapters::PartRanges(
    const std::vector<std::pair<int32_t, int32_t>>& ranges, int32_t first, int32_t count) {
    if (ranges.empty()) {
        return std::string();
    }
    std::string text;
    int32_t covered = 0;
    for (const auto& range : ranges) {
        // For a part of 40 pages after the first 40, the range 35 to 45 is cut to 41 to 45 and
        // written as "1-5". The 64-bit sums cannot overflow near the largest page number.
        const int64_t from = std::max<int64_t>(range.first, int64_t{first} + 1);
        const int64_t to = std::min<int64_t>(range.second, int64_t{first} + count);
        if (from > to) {
            continue;
        }
        covered += static_cast<int32_t>(to - from + 1);
        text += (text.empty() ? "" : ",") + std::to_string(from - first);
        if (to > from) {
            text += "-" + std::to_string(to - first);
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return covered == count ? std::string() : text;
}

int32_t PrintAdapters::ChosenPages(const std::vector<std::pair<int32_t, int32_t>>& ranges,
                                   int32_t first, int32_t count) {
    if (ranges.empty()) {
        return count;
    }
    int64_t pages = 0;
    for (const auto& range : ranges) {
        const int64_t from = std::max<int64_t>(range.first, int64_t{first} + 1);
        const int64_t to = std::min<int64_t>(range.second, int64_t{first} + count);
        // A range outside the part gives a negative span, which counts as 0: pages 1 to 10 against
        // a part that starts at page 41 give 10 - 41 + 1 = -30.
        pages += std::max<int64_t>(0, to - from + 1);
    }
    return static_cast<int32_t>(std::min<int64_t>(pages, count));
}

// Saves the parts as files or sends each as a CUPS job, part by part. The first failure stops it
// with Refused set; what went before stays done and is counted in Pages.
PrintAdapters::Handed PrintAdapters::SendChosen(const SheetDocument& document,
                                                const SheetPrintChoice& choice,
                                                const std::string& jobTitle) {
    Handed handed;
    int32_t first = 0;
    for (const SheetDocument::Part& part : document.Parts) {
        handed.Chosen += ChosenPages(choice.Ranges, first, part.Pages);
        first += part.Pages;
    }
    const auto bytesOf = [](const SheetDocument::Part& part) {
        return FileBytes::ReadAll(part.Path, kSheetPdfLimit);
    };
    if (choice.SaveTo) {
        // A copy of each part as drawn: "name.pdf", then "name-2.pdf" and on.
        const std::string& path = *choice.SaveTo;
        const size_t dot = path.rfind('.');
        const size_t slash = path.rfind('/');
        // The dot belongs to an extension only when it comes after the last slash. "/docs/a.pdf"
        // continues as "/docs/a-2.pdf", but "/docs.old/a" continues as "/docs.old/a-2".
        const bool ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        for (size_t k = 0; k < document.Parts.size(); ++k) {
            const std::string to =
                k == 0 ? path
                       : (ext ? path.substr(0, dot) : path) + "-" + std::to_string(k + 1) +
                             (ext ? path.substr(dot) : "");
            try {
                Paths::AtomicUserFile(to, bytesOf(document.Parts[k]), kSheetPdfLimit);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                handed.Refused = true;
                return handed;
            }
            handed.Pages += document.Parts[k].Pages;
        }
        // Files are copied whole whatever ranges were chosen, so the chosen count becomes every
        // page.
        handed.Chosen = document.Pages;
        return handed;
    }
    // A count of 0 or less is taken as one copy.
    const int32_t copies = std::max(1, choice.Copies);
    // Collated copies of several parts go part after part, copy after copy: each job
    // then holds one copy, so the sheets come out in the reader's order.
    const bool perCopy = copies > 1 && choice.Collate && document.Parts.size() > 1;
    std::unique_ptr<CupsClient> client;
    try {
        client = std::make_unique<CupsClient>();
    } catch (const IoError&) {
        handed.Refused = true;
        return handed;
    }
    for (int32_t copy = 0; copy < (perCopy ? copies : 1); ++copy) {
        first = 0;
        for (const SheetDocument::Part& part : document.Parts) {
            const int32_t from = first;
            // Moved on before the part can be skipped below; otherwise the ranges of the parts
            // after it would be read from the wrong page.
            first += part.Pages;
            const std::optional<std::string> ranges = PartRanges(choice.Ranges, from, part.Pages);
            if (!ranges) {
                continue;
            }
            std::vector<std::pair<std::string, std::string>> options;
            // The page as drawn: its own media, no scaling to the printable area. A page of
            // an office paper is turned onto it when it lies across it (a landscape sheet,
            // also behind portrait ones in one part); labels are never turned.
            const std::optional<std::string> media = CupsClient::Media(part.WidthMm, part.HeightMm);
            if (media) {
                options.emplace_back("media", *media);
            }
            options.emplace_back("print-scaling", "none");
            if (!media || !CupsClient::SheetPaper(*media)) {
                options.emplace_back("pdfAutoRotate", "false");
            }
            options.emplace_back("copies", std::to_string(perCopy ? 1 : copies));
            options.emplace_back("multiple-document-handling",
                                 choice.Collate ? "separate-documents-collated-copies"
                                                : "separate-documents-uncollated-copies");
            options.emplace_back("sides", choice.Sides);
            if (!ranges->empty()) {
                options.emplace_back("page-ranges", *ranges);
            }
            const std::string bytes = bytesOf(part);
            // A result of 0 means there is no job. The parts and copies after it are not tried.
            if (client->PrintDocument(choice.Queue, jobTitle, "application/pdf", options, bytes) ==
                0) {
                handed.Refused = true;
                return handed;
            }
            // Pages are counted for the first copy only, because Chosen counts each page once: ten
            // pages in two copies read as 10 of 10, not 20 of 10.
            if (copy == 0) {
                handed.Pages += ChosenPages(choice.Ranges, from, part.Pages);
            }
        }
    }
    return handed;
}

// Returns the text to show when the printer cannot be reached, and nothing when it answers or when
// that cannot be told. It asks for the queue's state first, then for a link problem, and last
// tries a network connection of its own. It may block, so the sending flow runs it through Probe.
std::optional<std::string> PrintAdapters::Unreachable(const PrintTarget& target, bool checkLink) {
    const PrinterDescription& printer = target.Printer;
    try {
        const std::optional<PrinterQueueState> state = StateOf(PrinterCatalog::States(), printer.Queue);
        if (PrinterLink::Stopped(state)) {
            return std::string(PrinterLink::StoppedText(state));
        }
        // This route serves only the link question below; no labels are sent with it.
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
    // Also reached when a check above threw. A check that fails proves nothing about the printer,
    // so the connection test may still decide.
    if (printer.Connection() != PrinterConnection::Network) {
        return std::nullopt;
    }
    const std::string scheme = Scheme(printer.DeviceUri);
    const bool raw = scheme == "socket";
    // Only these four schemes are tested by connecting, and "socket" only when the caller asks for
    // the link check. Any other device address counts as reachable.
    if (!(raw || scheme == "ipp" || scheme == "ipps" || scheme == "lpd") || (raw && !checkLink)) {
        return std::nullopt;
    }
    const PrinterLink::Address address = PrinterLink::Endpoint(printer.DeviceUri);
    if (!address.Found) {
        return std::nullopt;
    }
    // A result that tests true here stands for a failed attempt, not for a connection made.
    if (PrinterLink::ConnectNow(address.Host, address.Port, PrinterLink::kConnectLimit)) {
        return "Принтер «" + printer.DisplayName +
               "» не отвечает по сети. Проверьте, что он включён, или выберите другой принтер.";
    }
    return std::nullopt;
}

// Only builds the text; SendNow stores it as the status. The noun follows the number, as in "1
// этикетка", "3 этикетки" and "5 этикеток", and sheets are counted with the same words.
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
    // Returns a copy made under the lock, so the caller's text does not change when another run
    // sets a new status.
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
    // Looked up once and kept for later calls. The cast is not checked by the compiler, so the
    // exported function must take exactly these five C strings and return a 32-bit integer.
    static const auto silent =
        reinterpret_cast<Silent>(PlatformBridge::Export("labelpexton_print_silent"));
    // The pointers belong to the caller's strings, and a missing save path is passed as null.
    // SendNow takes a result of 1 as accepted.
    return silent(pdfPath.c_str(), printer.c_str(), fallbackPrinter.c_str(), jobTitle.c_str(),
                  saveToPath ? saveToPath->c_str() : nullptr);
}

}  // namespace daduz
