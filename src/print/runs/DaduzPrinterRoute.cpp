#include "print/runs/DaduzPrinterRoute.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>

#include <fmt/format.h>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/Utf8.h"
#include "core/culture/CountWords.h"
#include "core/culture/R.h"
#include "core/culture/RussianCulture.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/transport/PrinterCatalog.h"
#include "print/transport/PrinterLink.h"

namespace daduz {

namespace {

using Ticks = DaduzPrinterRoute::Ticks;

constexpr Ticks kLongestWait = std::chrono::seconds(3);
// Link checks closer together than this on the real clock learn nothing new.
using RealClock = std::chrono::steady_clock;
constexpr RealClock::duration kSameMoment = std::chrono::milliseconds(1);

const PrinterDescription* Entry(const DaduzPrinterRoute::Printers& printers,
                                const std::string& queue) {
    for (const PrinterDescription& p : printers) {
        if (p.Queue == queue) {
            return &p;
        }
    }
    return nullptr;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The Russian alphabet's letters by code point (А..я, Ё, ё), never by bytes of UTF-8.
bool HasRussianLetter(std::string_view text) {
    bool found = false;
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        found = found || (c >= U'А' && c <= U'я') || c == U'Ё' || c == U'ё';
    });
    return found;
}

// The length of a failure kind written before its text ("System.IO.IOException: "): ASCII
// letters and dots ending in "Exception", then ": "; 0 when there is none.
size_t KindPrefix(std::string_view text) {
    constexpr std::string_view kKind = "Exception";
    size_t i = 0;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') ||
                               (text[i] >= 'a' && text[i] <= 'z') || text[i] == '.')) {
        ++i;
    }
    const std::string_view run = text.substr(0, i);
    if (run.size() <= kKind.size() || run.substr(run.size() - kKind.size()) != kKind ||
        text.substr(i, 2) != ": ") {
        return 0;
    }
    return i + 2;
}

// CUPS finds a queue by its name without regard to case (queue names are ASCII).
bool SameQueueName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::mutex& InventoryLock() {
    static std::mutex lock;
    return lock;
}

std::function<std::string()>& TestInventory() {
    static std::function<std::string()> inventory;
    return inventory;
}

std::string LabelFailure(int64_t index, std::string_view message) {
    return fmt::format("не удалось подготовить этикетку {}: {}", index + 1, message);
}

}  // namespace

bool DaduzPrinterRoute::Same(const DaduzPrinterProfile& p, double w, double h) {
    return std::fabs(w - p.DaduzWidthMm) <= 0.5 && std::fabs(h - p.DaduzHeightMm) <= 0.5;
}

bool DaduzPrinterRoute::Sideways(const DaduzPrinterProfile& p, double w, double h) {
    return std::fabs(w - p.DaduzHeightMm) <= 0.5 && std::fabs(h - p.DaduzWidthMm) <= 0.5 &&
           std::fabs(p.DaduzWidthMm - p.DaduzHeightMm) > 0.5;
}

std::optional<std::string> DaduzPrinterRoute::ChosenQueue(const PrinterSettings& settings) {
    if (settings.DaduzPrinter) {
        return settings.DaduzPrinter;
    }
    if (settings.Profiles.size() == 1) {
        return settings.Profiles.front().first;
    }
    return std::nullopt;
}

std::optional<DaduzPrinterRoute> DaduzPrinterRoute::Find(const Sizes& sizes,
                                                         const PrinterSettings& settings,
                                                         const Printers& printers) {
    const std::optional<std::string> queue = ChosenQueue(settings);
    if (!queue) {
        return std::nullopt;
    }
    return For(*queue, sizes, settings, printers);
}

std::optional<DaduzPrinterRoute> DaduzPrinterRoute::For(const std::string& queue,
                                                        const Sizes& sizes,
                                                        const PrinterSettings& settings,
                                                        const Printers& printers) {
    if (queue.empty() || sizes.empty()) {
        return std::nullopt;
    }
    const DaduzPrinterProfile* profile = settings.Find(queue);
    if (profile == nullptr) {
        return std::nullopt;
    }
    const PrinterDescription* entry = Entry(printers, queue);
    if (entry == nullptr) {
        return std::nullopt;
    }
    if (const auto driver = entry->DriverLanguage(); driver && *driver != profile->Language) {
        return std::nullopt;
    }
    const auto all = [&](bool (*fits)(const DaduzPrinterProfile&, double, double)) {
        return std::all_of(sizes.begin(), sizes.end(),
                           [&](const Size& s) { return fits(*profile, s.first, s.second); });
    };
    if (all(Same)) {
        return DaduzPrinterRoute{queue, entry->DisplayName, *profile, false};
    }
    if (all(Sideways)) {
        return DaduzPrinterRoute{queue, entry->DisplayName, *profile, true};
    }
    return std::nullopt;
}

std::optional<DaduzPrinterRoute> DaduzPrinterRoute::Configured(const PrinterSettings& settings,
                                                               const Printers& printers) {
    const std::optional<std::string> queue = ChosenQueue(settings);
    if (!queue) {
        return std::nullopt;
    }
    const DaduzPrinterProfile* profile = settings.Find(*queue);
    if (profile == nullptr) {
        return std::nullopt;
    }
    return Find({{profile->DaduzWidthMm, profile->DaduzHeightMm}}, settings, printers);
}

std::optional<std::string> DaduzPrinterRoute::WhySystem(const Sizes& sizes,
                                                        const PrinterSettings& settings,
                                                        const Printers& printers) {
    const std::optional<std::string> queue = ChosenQueue(settings);
    if (!queue || sizes.empty()) {
        return std::nullopt;
    }
    const DaduzPrinterProfile* profile = settings.Find(*queue);
    if (profile == nullptr) {
        return std::nullopt;
    }
    const PrinterDescription* entry = Entry(printers, *queue);
    if (entry == nullptr) {
        return "Принтер этикеток из настроек сейчас не найден в системе.";
    }
    if (const auto driver = entry->DriverLanguage(); driver && *driver != profile->Language) {
        return "Язык команд принтера «" + entry->DisplayName +
               "» не совпадает с настройками. Откройте «Принтеры»";
    }
    return std::nullopt;
}

std::optional<std::string> DaduzPrinterRoute::LinkProblem(const PrinterDescription& description) {
    return LinkProblem(description, PrinterCatalog::List());
}

std::optional<std::string> DaduzPrinterRoute::LinkProblem(const PrinterDescription& description,
                                                          const Printers& current) {
    std::function<std::string()> inventory;
    {
        std::lock_guard<std::mutex> guard(InventoryLock());
        inventory = TestInventory();
    }
    if (!inventory) {
        inventory = [] { return PrinterLink::UsbInventory(); };
    }
    return LinkProblem(description, current, inventory);
}

std::optional<std::string> DaduzPrinterRoute::LinkProblem(
    const PrinterDescription& description, const Printers& current,
    const std::function<std::string()>& inventory) {
    const auto entry = std::find_if(
        current.begin(), current.end(),
        [&](const PrinterDescription& p) { return SameQueueName(p.Queue, description.Queue); });
    if (entry == current.end()) {
        return std::string(kLost);
    }
    if (entry->Connection() != PrinterConnection::Usb) {
        return std::nullopt;
    }
    const std::string devices = inventory();
    if (!devices.empty() && !PrinterLink::UsbPresent(entry->DeviceUri, devices)) {
        return std::string(kLost);
    }
    return std::nullopt;
}

void DaduzPrinterRoute::SetUsbInventoryForTesting(std::function<std::string()> inventory) {
    std::lock_guard<std::mutex> guard(InventoryLock());
    TestInventory() = std::move(inventory);
}

std::vector<uint8_t> DaduzPrinterRoute::Commands(const DaduzPrinterRoute& route, const Scene& scene,
                                                 bool setup, int32_t copies) {
    return Commands(route, scene, setup, copies, nullptr);
}

std::vector<uint8_t> DaduzPrinterRoute::Commands(const DaduzPrinterRoute& route, const Scene& scene,
                                                 bool setup, int32_t copies,
                                                 PrintRasterCache* cache) {
    const auto raster = [&](const DaduzPrinterProfile& profile) {
        return cache != nullptr ? cache->Raster(scene, profile)
                                : DaduzPrinterJob::Raster(scene, profile);
    };
    if (!route.Turned) {
        return Commands(route, raster(route.Profile), setup, copies);
    }
    DaduzPrinterProfile across = route.Profile;
    std::swap(across.DaduzWidthMm, across.DaduzHeightMm);
    return Commands(route, Turn(raster(across)), setup, copies);
}

std::vector<uint8_t> DaduzPrinterRoute::Commands(const DaduzPrinterRoute& route,
                                                 const MonoRaster& raster, bool setup,
                                                 int32_t copies) {
    if (route.Profile.Language == PrinterLanguage::Zpl) {
        return DaduzPrinterJob::ZplRaster(route.Profile, raster, copies);
    }
    return DaduzPrinterJob::Tspl(route.Profile, raster, copies, setup);
}

MonoRaster DaduzPrinterRoute::Turn(const MonoRaster& raster) {
    const int32_t w = raster.Width();
    const int32_t h = raster.Height();
    // The turned picture is h wide; its sides must fit the raster's own limits.
    const int32_t row = (h + 7) / 8;
    std::vector<uint8_t> bits(size_t(row) * size_t(w), 0);
    const std::span<const uint8_t> source = raster.Bits();
    const int32_t sourceRow = raster.BytesPerRow();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* line = source.data() + size_t(y) * size_t(sourceRow);
        const int32_t tx = h - 1 - y;
        const uint8_t mask = uint8_t(0x80u >> (tx % 8));
        for (int32_t x = 0; x < w; ++x) {
            if (line[x / 8] & (0x80u >> (x % 8))) {
                bits[size_t(x) * size_t(row) + size_t(tx / 8)] |= mask;
            }
        }
    }
    return MonoRaster(h, w, bits);
}

DaduzPrinterRoute::Result DaduzPrinterRoute::PrintCommands(const DaduzPrinterRoute& route,
                                                           int32_t count, const Sending& sending) {
    PrintTimer& timer = sending.Timer != nullptr ? *sending.Timer : PrintTimer::System();
    const DaduzPrinterBinding binding{route.Queue};
    // A queue no job may name is refused before the first job counts as attempted: its
    // labels never went, and their numbers and codes go back.
    DaduzPrinterBinding::Validate(binding);
    const std::string run = Guid::New().Hex().substr(0, 12);
    PrintTimer::Clock::time_point waitTarget = timer.Now();
    PrintTimer::Clock::time_point expectedEnd = waitTarget;
    const int32_t batch = sending.Copies ? kCopiesBatch : kBatch;
    int32_t handed = 0;

    const auto stopped = [&] { return sending.Stop.stop_requested(); };
    // A check that itself failed (the print system did not answer) is no news of the
    // printer: the run goes on instead of ending without telling what it handed over.
    const auto problem = [&]() -> std::optional<std::string> {
        try {
            return sending.Problem ? sending.Problem() : std::nullopt;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    const auto stop = [&](std::string text) { return Result{std::move(text), handed}; };
    // When the printer last answered, on the real clock: a wait that took no time (pacing
    // off) has nothing new to learn of it, and the check before the job follows. Taken after
    // the answer: a check slower than that moment made every slice of such a wait ask again.
    RealClock::time_point checked = RealClock::now();
    const auto check = [&] {
        std::optional<std::string> found = problem();
        checked = RealClock::now();
        return found;
    };

    for (int32_t m = 0; m < count; m += batch) {
        const int32_t end = std::min<int64_t>(int64_t{m} + batch, count);
        if (stopped()) {
            return stop(std::string(kStopped));
        }
        std::vector<uint8_t> buffer;
        std::string digest;  // of buffer, when its builder took it
        int32_t i = m;
        const auto encode = [&](const auto& work) -> std::optional<Result> {
            try {
                work();
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                // A label given up because the run was stopped (its scene refuses a stopped
                // run) is the user's stop, not a label that cannot be built.
                if (stopped()) {
                    return stop(std::string(kStopped));
                }
                // A refusal by its reason in words ("Слишком много символов в тексте"), not
                // a bare code; any other failure by its own message.
                return stop(LabelFailure(i, dynamic_cast<const PraloError*>(&e) ? R::Error(&e) : e.what()));
            }
            return std::nullopt;
        };
        // Labels built elsewhere are begun now and taken after the wait and the printer's
        // check, which then pass while they are built.
        const bool begun = !sending.Copies && sending.Labels && sending.Begin;
        if (auto failed = encode([&] {
                if (sending.Copies) {
                    buffer = sending.Copies(m, end - m);
                } else if (begun) {
                    sending.Begin(m, end, i);
                } else if (sending.Labels) {
                    Built built = sending.Labels(m, end, i);
                    buffer = std::move(built.Bytes);
                    digest = std::move(built.Sha256);
                } else {
                    for (; i < end; ++i) {
                        const std::vector<uint8_t> label = sending.Label(i, i == m);
                        buffer.insert(buffer.end(), label.begin(), label.end());
                    }
                }
            })) {
            return *failed;
        }

        while (timer.Now() < waitTarget) {
            const Ticks left = std::chrono::duration_cast<Ticks>(waitTarget - timer.Now());
            const Ticks span = std::min(left, kLongestWait);
            const RealClock::time_point waited = RealClock::now();
            if (sending.Wait) {
                sending.Wait(span);
            } else {
                timer.Wait(span, sending.Stop);
            }
            if (stopped()) {
                return stop(std::string(kStopped));
            }
            // Measured from the wait itself too: the hand-over before it takes real time,
            // and that made the first instant wait after each job ask the printer once
            // more just before the check before the next job.
            const RealClock::time_point now = RealClock::now();
            if (now - waited < kSameMoment || now - checked < kSameMoment) {
                continue;
            }
            if (auto p = check()) {
                return stop(std::move(*p));
            }
        }
        if (stopped()) {
            return stop(std::string(kStopped));
        }
        if (auto p = check()) {
            return stop(std::move(*p));
        }
        if (begun) {
            if (auto failed = encode([&] {
                    Built built = sending.Labels(m, end, i);
                    buffer = std::move(built.Bytes);
                    digest = std::move(built.Sha256);
                })) {
                return *failed;
            }
        }

        const int64_t first = int64_t{sending.Offset} + m + 1;
        const int64_t last = int64_t{sending.Offset} + end;
        if (sending.BeforeBatch) {
            sending.BeforeBatch(first, last);
        }
        const std::string id = fmt::format("{}-{}-{}-{}", sending.JobIdPrefix, run, first, last);
        // A digest taken while the labels were built is the job's claim; the dispatcher
        // takes its own of the bytes before it sends them.
        DaduzPrintJob job =
            digest.empty()
                ? DaduzPrintJob::Make(id, route.Profile, end - m, std::move(buffer))
                : DaduzPrintJob{id, route.Profile, end - m, std::move(buffer), std::move(digest)};
        const DaduzPrintApproval approval{
            id, job.Sha256, route.Profile.Id, route.Profile.Revision, route.Queue, end - m};
        const DaduzPrintOutcome outcome = sending.Dispatch(std::move(job), binding, approval);
        if (outcome.State != DaduzPrintState::Submitted) {
            const char* lead = outcome.State == DaduzPrintState::DeliveryUnknown
                                   ? "не удалось передать принтеру: "
                                   : "не отправлено: ";
            return stop(lead + Plain(outcome.Detail));
        }
        handed = end;
        if (sending.Progress) {
            sending.Progress(end);
        }
        const Ticks f = PrintTime(route, end - m);
        const auto now = timer.Now();
        expectedEnd = std::max(now, expectedEnd) + f;
        waitTarget = expectedEnd - Ticks(static_cast<int64_t>(std::nearbyint(0.2 * f.count())));
    }
    return Result{std::nullopt, count < 0 ? 0 : count};
}

DaduzPrinterRoute::Ticks DaduzPrinterRoute::PrintTime(const DaduzPrinterRoute& route,
                                                      int64_t labels) {
    const DaduzPrinterProfile& p = route.Profile;
    double feed = p.DaduzHeightMm;
    if (p.Media == MediaSensing::Gap || p.Media == MediaSensing::BlackMark) {
        feed += p.GapMm;
    } else if (p.Media == MediaSensing::PrinterSetting) {
        feed += 3;
    }
    const double seconds = feed * double(labels) / (p.SpeedIps * 25.4);
    const double ticks = std::nearbyint(seconds * 1e7);
    // A profile that never validates (no speed, sizes beyond reason) has no print time.
    if (!std::isfinite(ticks) || ticks < 0 || ticks > 9e18) {
        return Ticks(0);
    }
    return Ticks(static_cast<int64_t>(ticks));
}

std::string DaduzPrinterRoute::Summary(const DaduzPrinterRoute& route, int64_t count) {
    const DaduzPrinterProfile& p = route.Profile;
    return fmt::format(
        "Печать на «{}»: {} {} {} × {} мм.\nНастройки из окна «Принтеры»: скорость {}, "
        "плотность {}.",
        route.DisplayName, count, CountWords::Word(count, "этикетка", "этикетки", "этикеток"),
        Millimetres(p.DaduzWidthMm), Millimetres(p.DaduzHeightMm), p.SpeedIps, p.Density);
}

std::string DaduzPrinterRoute::Explain(std::string_view problem) {
    if (problem == kStopped) {
        return "Печать остановлена. ";
    }
    return "Печать прервана: " + std::string(problem) + ". Проверьте вышедшие этикетки. ";
}

std::string DaduzPrinterRoute::Plain(std::string_view detail) {
    if (Contains(detail, "did not finish") || StartsWith(detail, "TimeoutException")) {
        return "принтер не ответил за 30 секунд";
    }
    if (Contains(detail, "lp did not start")) {
        return "система печати не запустилась";
    }
    if (Contains(detail, "lp exit")) {
        return "система печати вернула ошибку";
    }
    if (Contains(detail, "approval already used")) {
        return "это задание уже было отправлено";
    }
    if (StartsWith(detail, "no approval") || StartsWith(detail, "approval does not match")) {
        return "задание не прошло проверку перед отправкой";
    }
    if (StartsWith(detail, "ConnectException")) {
        return "принтер не принимает соединение; проверьте, что он включён и подключён к сети";
    }
    if (StartsWith(detail, "AddressException")) {
        return "адрес принтера не найден; проверьте его в настройках очереди";
    }
    if (StartsWith(detail, "NoJobException: no such queue")) {
        return "очереди принтера нет в системе печати; выберите принтер заново";
    }
    if (StartsWith(detail, "NoJobException")) {
        return "система печати не приняла задание; проверьте, что очередь принтера принимает задания";
    }
    // The connection was made, and the printer stopped taking the labels (out of paper, a
    // cover open) or broke it off (a reset, turned off): the printer's doing, not the print
    // system's.
    if (StartsWith(detail, "SocketException") && Contains(detail, "took no data")) {
        return "принтер перестал принимать данные; проверьте бумагу, ленту и крышку";
    }
    if (StartsWith(detail, "SocketException")) {
        return "связь с принтером прервалась во время передачи";
    }
    // One line (a final line break aside) holding a Russian letter, shown without the
    // failure kind in front of it.
    std::string_view text = detail;
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    if (text.find('\n') == std::string_view::npos && HasRussianLetter(text)) {
        return std::string(text.substr(KindPrefix(text)));
    }
    return "ошибка системы печати";
}

std::string DaduzPrinterRoute::Millimetres(double value) {
    return RussianCulture::Number(value, 2, true);
}

}  // namespace daduz
