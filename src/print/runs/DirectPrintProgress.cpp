#include "print/runs/DirectPrintProgress.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <future>
#include <map>
#include <new>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "core/base/Executor.h"
#include "core/base/PoolFreed.h"
#include "core/base/Sha256.h"
#include "core/base/ThreadIdleList.h"
#include "core/base/Utf8.h"
#include "print/transport/DaduzPrintDispatcher.h"
#include "print/transport/DaduzPrinterTransports.h"
#include "print/transport/PrintJournal.h"
#include "print/transport/PrinterCatalog.h"
#include "print/jobs/PrintRasterCache.h"

namespace daduz {

namespace {

PrintTimer& TimerOf(const DirectPrintProgress::Ui& ui) {
    return ui.Timer != nullptr ? *ui.Timer : PrintTimer::System();
}

// Queue names compared ordinally without regard to case: each code point in its simple
// upper-case form.
std::string GateKey(std::string_view queue) {
    std::string key;
    key.reserve(queue.size());
    Utf8::ForEachCodePoint(queue, [&](char32_t c) {
        Utf8::Append(key, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
    });
    return key;
}

std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Runs `work` on the interface thread and waits for it: how a sending thread has a label's
// scene built where documents live.
template <class T>
T OnInterface(Executor& ui, const std::function<T()>& work) {
    std::promise<T> promise;
    std::future<T> result = promise.get_future();
    ui.Post([&] {
        try {
            promise.set_value(work());
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
    return result.get();
}

// GCC 12 miscompiles lambdas that copy a coroutine's own variables into their captures, so
// every lambda a flow hands on is made here, in plain functions.
Task<std::optional<std::string>> CheckLink(DaduzPrinterRoute route) {
    return Background([route]() -> std::optional<std::string> {
        try {
            return DirectPrintProgress::LinkProblem(route);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            return std::nullopt;  // a check that failed is no news of the printer
        }
    });
}

Task<bool> Withdraw(std::shared_ptr<CupsRawTransport> transport, std::string queue) {
    return Background([transport, queue] { return transport->Withdraw(queue); });
}

DaduzPrinterRoute::Sending Sending(const DirectPrintProgress::Job& job,
                                   DaduzPrintDispatcher& dispatcher, CupsRawTransport& transport,
                                   std::stop_token stop, PrintTimer& timer) {
    DaduzPrinterRoute::Sending sending;
    sending.Label = job.Label;
    sending.Labels = job.Labels;
    sending.Begin = job.Begin;
    sending.Copies = job.Copies;
    sending.Dispatch = [&dispatcher](DaduzPrintJob&& j, const DaduzPrinterBinding& b,
                                     const DaduzPrintApproval& a) {
        return dispatcher.Dispatch(std::move(j), b, a);
    };
    sending.Stop = stop;
    // The running totals: the caller's scope hears its sum over jobs, the job's own
    // callback the labels of this job after its offset.
    sending.Progress = [handed = job.CurrentHanded, progress = job.HandedProgress,
                        offset = job.Offset](int32_t a) {
        if (handed) {
            handed->Tell(a);
        }
        if (progress) {
            progress(int64_t{offset} + a);
        }
    };
    sending.Wait = [&timer, stop](DirectPrintProgress::Ticks span) { timer.Wait(span, stop); };
    sending.JobIdPrefix = job.Kind;
    sending.BeforeBatch = job.BatchNotice;
    sending.Offset = job.Offset;
    // The check before each job lists the catalogue; the job's delivery then finds the
    // printer's address there instead of asking CUPS once more.
    sending.Problem = [route = job.Route, &transport] {
        return DirectPrintProgress::LinkProblem(route, transport);
    };
    sending.Timer = &timer;
    return sending;
}

Task<DaduzPrinterRoute::Result> Send(const DaduzPrinterRoute& route, int32_t count,
                                     const DaduzPrinterRoute::Sending& sending,
                                     const std::function<void()>& finished, Executor& sender) {
    return Background(
        [&route, count, &sending, &finished] {
            struct Finish {
                const std::function<void()>& Then;
                ~Finish() {
                    if (Then) {
                        Then();
                    }
                }
            } finish{finished};
            return DaduzPrinterRoute::PrintCommands(route, count, sending);
        },
        sender);
}

std::atomic<int> watches{0};

struct Watching {
    Watching() { ++watches; }
    ~Watching() { --watches; }
    Watching(const Watching&) = delete;
    Watching& operator=(const Watching&) = delete;
};

Task<void> WatchFlow(DirectPrintProgress::Ui ui, DaduzPrinterRoute route,
                     std::shared_ptr<CupsRawTransport> transport,
                     PrintTimer::Clock::time_point deadline) {
    const Watching counted;
    PrintTimer& timer = TimerOf(ui);
    for (;;) {
        if (timer.Now() >= deadline) {
            co_return;
        }
        co_await PrintTimer::Delay(timer, std::chrono::seconds(3));
        // The last look is within the deadline, never after it.
        if (timer.Now() > deadline) {
            co_return;
        }
        const std::optional<std::string> problem = co_await CheckLink(route);
        if (!problem) {
            continue;
        }
        const bool withdrawn = co_await Withdraw(transport, route.Queue);
        if (ui.Dialogs != nullptr && ui.Dialogs->Visible(ui.Owner)) {
            co_await DirectPrintProgress::Lost(ui, withdrawn);
        }
        co_return;
    }
}

}  // namespace

void DirectPrintProgress::Handed::Add(Handed& handed, int32_t count,
                                      const std::optional<std::string>& message) {
    std::lock_guard<std::mutex> guard(handed.lock_);
    handed.reported_ = true;
    handed.sent_ += count;
    handed.unknown_ =
        handed.unknown_ || (message && message->starts_with("не удалось передать принтеру: "));
}

int32_t DirectPrintProgress::Handed::Sent() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
}

bool DirectPrintProgress::Handed::Unknown() const {
    std::lock_guard<std::mutex> guard(lock_);
    return unknown_;
}

bool DirectPrintProgress::Handed::Reported() const {
    std::lock_guard<std::mutex> guard(lock_);
    return reported_;
}

bool DirectPrintProgress::Handed::MayHaveReached() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_ > 0 || unknown_;
}

void DirectPrintProgress::Handed::Tell(int32_t count) const {
    if (progress_) {
        progress_(Sent() + count);
    }
}

std::shared_ptr<PrintGate> DirectPrintProgress::Gate(std::string_view queue) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<PrintGate>> gates;
    std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<PrintGate>& gate = gates[GateKey(queue)];
    if (!gate) {
        gate = std::make_shared<PrintGate>();
    }
    return gate;
}

void DirectPrintProgress::ReleaseAfter(const std::optional<SendTask>& pending,
                                       std::shared_ptr<PrintGate> gate) {
    if (!pending) {
        gate->Release();
        return;
    }
    pending->OnDone([gate] { gate->Release(); });
}

int32_t DirectPrintProgress::LastBatch(int64_t count, int32_t batchSize) {
    if (count <= 0 || batchSize <= 0) {
        return 0;
    }
    const int64_t rest = count % batchSize;
    return static_cast<int32_t>(rest != 0 ? rest : batchSize);
}

std::optional<std::string> DirectPrintProgress::LinkProblem(const DaduzPrinterRoute& route) {
    PrinterDescription description;
    description.Queue = route.Queue;
    description.DisplayName = route.DisplayName;
    return DaduzPrinterRoute::LinkProblem(description);
}

std::optional<std::string> DirectPrintProgress::LinkProblem(const DaduzPrinterRoute& route,
                                                            CupsRawTransport& transport) {
    PrinterDescription description;
    description.Queue = route.Queue;
    description.DisplayName = route.DisplayName;
    const DaduzPrinterRoute::Printers current = PrinterCatalog::List();
    transport.Learn(current);
    return DaduzPrinterRoute::LinkProblem(description, current);
}

std::string DirectPrintProgress::StoppedText(const Result& result, int32_t count) {
    std::string text = "Печать остановилась.\n";
    if (result.Handed > 0) {
        text += fmt::format("Передано принтеру: {} из {}. ", result.Handed, count);
    }
    return text + Trimmed(DaduzPrinterRoute::Explain(result.Problem.value_or("")));
}

int DirectPrintProgress::WatchesRunning() {
    return watches.load();
}

Task<std::string> DirectPrintProgress::Lost(Ui ui, bool withdrawn) {
    std::string text = withdrawn ? "Нет связи с принтером.\nПроверьте питание и кабель."
                                 : "Нет связи с принтером.\nЗадания остались в очереди принтера и "
                                   "напечатаются после подключения. Удалите их в очереди принтера.";
    PrintDialogs::Choices choices = {{"close", "Закрыть"}};
    co_return co_await ui.Dialogs->Choice(FlowContext(), ui.Owner, "print-lost",
                                          "Печать остановлена", std::move(text),
                                          std::move(choices));
}

void DirectPrintProgress::Watch(Ui ui, DaduzPrinterRoute route,
                                std::shared_ptr<CupsRawTransport> transport, Ticks duration) {
    const auto deadline = TimerOf(ui).Now() + duration;
    Start(WatchFlow(ui, std::move(route), std::move(transport), deadline));
}

Task<DirectPrintProgress::Result> DirectPrintProgress::RunCommands(Ui ui, Job job) {
    if (!job.CurrentHanded) {
        job.CurrentHanded = ui.Totals;
    }
    // The job's own stop, which the caller's token also triggers.
    std::stop_source linked;
    std::stop_callback follow(job.Token, [&linked] { linked.request_stop(); });
    const std::shared_ptr<CupsRawTransport> transport = DaduzPrinterTransports::Create();
    DaduzPrintDispatcher dispatcher(transport, PrintJournal::InProfile());
    PrintTimer& timer = TimerOf(ui);

    const std::shared_ptr<PrintGate> gate = Gate(job.Route.Queue);
    co_await gate->Acquire(job.Token);

    const DaduzPrinterRoute::Sending sending =
        Sending(job, dispatcher, *transport, linked.get_token(), timer);

    Result result;
    std::exception_ptr failure;
    {
        // A thread of the job's own: a run takes as long as the printer prints, and must
        // not hold one of the shared workers meanwhile.
        WorkerPool sender(1);
        try {
            result = co_await Send(job.Route, job.Count, sending, job.Finished, sender);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    ReleaseAfter(DaduzPrinterTransports::TakeLingering(job.Route.Queue), gate);
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (job.CurrentHanded) {
        Handed::Add(*job.CurrentHanded, result.Handed, result.Problem);
    }
    const FlowContext flow(job.Quiet, job.Token);
    if (result.Problem == DaduzPrinterRoute::kLost) {
        const bool withdrawn = co_await Withdraw(transport, job.Route.Queue);
        if (!job.Quiet && ui.Dialogs != nullptr) {
            co_await Lost(ui, withdrawn);
        }
        co_return result;
    }
    if (ui.Watch && !result.Problem && result.Handed > 0) {
        const Ticks last = DaduzPrinterRoute::PrintTime(
            job.Route, LastBatch(result.Handed, job.Copies ? DaduzPrinterRoute::kCopiesBatch
                                                           : DaduzPrinterRoute::kBatch));
        const Ticks duration(static_cast<int64_t>(std::nearbyint(double(last.count()) * 1.3)));
        Watch(ui, job.Route, transport, duration);
    }
    if (result.Problem && !job.Quiet && ui.Dialogs != nullptr) {
        co_await ui.Dialogs->Message(flow, ui.Owner, StoppedText(result, job.Count), std::nullopt,
                                     "Понятно");
    }
    co_return result;
}

Task<DirectPrintProgress::Result> DirectPrintProgress::Run(Ui ui, Job job, LabelScene scene,
                                                           bool sameLabel) {
    Executor* home = &Executor::Current();
    const DaduzPrinterRoute route = job.Route;
    // Used only from the sending thread: each label's picture reuses what it shares with
    // the one before.
    auto cache = std::make_shared<PrintRasterCache>();
    const auto encode = [route, cache](const Scene& built, bool setup, int32_t copies) {
        return DaduzPrinterRoute::Commands(route, built, setup, copies, cache.get());
    };
    job.Label = [home, scene, encode](int32_t i, bool first) {
        const Scene built = OnInterface<Scene>(*home, [&] { return scene(i); });
        return encode(built, first, 1);
    };
    job.Copies = nullptr;
    if (sameLabel) {
        job.Copies = [home, scene, encode](int32_t i, int32_t copies) {
            const Scene built = OnInterface<Scene>(*home, [&] { return scene(i); });
            return encode(built, true, copies);
        };
    }
    return RunCommands(ui, std::move(job));
}

namespace {

// The picture caches of a run's builds: each run of labels takes one and gives it back, so
// that what the labels share is drawn once a cache for the whole run, not again each job;
// a thread takes back the cache it gave when it can.
class RasterCaches {
  public:
    std::unique_ptr<PrintRasterCache> Take() {
        std::unique_ptr<PrintRasterCache> cache = idle_.Take();
        return cache ? std::move(cache) : std::make_unique<PrintRasterCache>(PrintRasterCache::kPooledStampBytes);
    }
    void Give(std::unique_ptr<PrintRasterCache> cache) { idle_.Give(std::move(cache)); }

    // Bytes a label of the run's last job took, so that the next job's bytes are given
    // their room on the sending thread: made on the pool's threads, a job's large blocks
    // would be kept by the allocator once a thread, not reused job after job.
    std::atomic<size_t> LabelBytes = 0;

  private:
    ThreadIdleList<PrintRasterCache> idle_;
};

// The commands of labels [From, To) built on the worker pool: one item a pool thread, each
// taking the next short run of labels in turn, so a thread the system holds back delays
// the job by a run at most, and each thread's pictures through a cache of its own. Runs
// done are joined and hashed in label order by whichever thread finishes the one next in
// line, while later runs are still being built, so the job's bytes and digest are ready
// about when its last label is. Shared with the pool's items, so that a build given up
// (Drop) ends on its own without anything waiting for it.
class PoolBuild {
  public:
    PoolBuild(int32_t from, int32_t to, std::shared_ptr<RasterCaches> caches)
        : From(from), To(to), caches_(std::move(caches)) {}

    // The route and the scene of a run, held once for all its builds: a scene's function
    // may hold a long run's per-label lists, which a copy a job would copy again.
    using Drawing = std::pair<DaduzPrinterRoute, DirectPrintProgress::LabelScene>;

    // `spare` pool threads are left out until Widen: a build begun ahead leaves one to
    // the job handed over meanwhile (its digest, its journal line, its bytes to the
    // printer), which would otherwise wait for a core behind the build.
    static std::shared_ptr<PoolBuild> Start(std::shared_ptr<const Drawing> shared,
                                            int32_t from, int32_t to,
                                            std::shared_ptr<RasterCaches> caches,
                                            int32_t spare = 0) {
        auto build = std::make_shared<PoolBuild>(from, to, std::move(caches));
        const int32_t count = std::max(to - from, 0);
        const int32_t threads = static_cast<int32_t>(Executor::PoolThreads());
        // Runs that shorten as the build goes on (a part of what is left for each thread,
        // halved), so that its last runs are short and its threads end about together.
        for (int32_t at = from; at < to;) {
            const int32_t size = std::max<int32_t>(1, (to - at) / (threads * 2));
            build->runs_.emplace_back().Begin = at;
            build->runs_.back().End = at = std::min(to, at + size);
        }
        if (build->runs_.empty()) {
            build->runs_.emplace_back().Begin = from;
            build->runs_.back().End = from;
        }
        if (const size_t per = build->caches_->LabelBytes.load(); per > 0) {
            build->joined_.reserve(per * size_t(count) + per * size_t(count) / 32);
        }
        build->shared_ = std::move(shared);
        const int32_t items = std::clamp(threads, 1, std::max(count, 1));
        const int32_t now = std::clamp(items - std::max(spare, 0), 1, items);
        build->spare_ = items - now;
        Post(build, now);
        return build;
    }

    // Gives the build the threads it left out, once the job before it is handed over.
    static void Widen(const std::shared_ptr<PoolBuild>& build) {
        int32_t spare = 0;
        {
            std::lock_guard<std::mutex> guard(build->lock_);
            spare = std::exchange(build->spare_, 0);
        }
        if (spare > 0 && !build->dropped_) {
            Post(build, spare);
        }
    }

    // Stops the build after the labels under way; Wait still waits for them.
    void Drop() { dropped_ = true; }
    void Wait() {
        std::unique_lock<std::mutex> hold(lock_);
        ended_.wait(hold, [this] { return left_ == 0; });
    }
    // The labels' commands joined in label order, with their digest: the bytes label by
    // label would give. A label that could not be built is rethrown, `failed` naming it.
    DaduzPrinterRoute::Built Join(int32_t& failed) {
        Wait();
        for (Run& run : runs_) {
            if (run.Failure) {
                failed = run.FailedAt;
                std::rethrow_exception(run.Failure);
            }
        }
        if (To > From) {
            caches_->LabelBytes = (joined_.size() + size_t(To - From) - 1) / size_t(To - From);
        }
        return {std::move(joined_), digest_.HexDigest()};
    }

    const int32_t From;
    const int32_t To;

  private:
    static void Post(const std::shared_ptr<PoolBuild>& build, int32_t items) {
        {
            std::lock_guard<std::mutex> guard(build->lock_);
            build->left_ += items;
        }
        for (int32_t k = 0; k < items; ++k) {
            Executor::Pool().Post(
                [build] { build->Work(build->shared_->first, build->shared_->second); });
        }
    }

    struct Run {
        int32_t Begin = 0;
        int32_t End = 0;
        std::vector<uint8_t> Bytes;
        std::exception_ptr Failure;
        int32_t FailedAt = 0;
        bool Done = false;  // under lock_
    };

    void Work(const DaduzPrinterRoute& route, const DirectPrintProgress::LabelScene& scene) {
        std::unique_ptr<PrintRasterCache> cache = caches_->Take();
        for (size_t k; !dropped_ && (k = next_.fetch_add(1)) < runs_.size();) {
            Build(route, scene, runs_[k], cache.get());
            {
                std::lock_guard<std::mutex> guard(lock_);
                runs_[k].Done = true;
            }
            JoinDone();
        }
        caches_->Give(std::move(cache));
        std::lock_guard<std::mutex> guard(lock_);
        if (--left_ == 0) {
            ended_.notify_all();
        }
    }

    void Build(const DaduzPrinterRoute& route, const DirectPrintProgress::LabelScene& scene,
               Run& run, PrintRasterCache* cache) {
        // Labels past the first that failed are not needed.
        for (int32_t i = run.Begin; i < run.End && i < firstFailure_.load() && !dropped_; ++i) {
            try {
                const Scene built = scene(i);
                const std::vector<uint8_t> label =
                    DaduzPrinterRoute::Commands(route, built, i == From, 1, cache);
                // A run's labels take about as many bytes each: room for the run at once.
                if (run.Bytes.empty()) {
                    run.Bytes.reserve(label.size() * size_t(run.End - run.Begin));
                }
                run.Bytes.insert(run.Bytes.end(), label.begin(), label.end());
            } catch (...) {
                run.Failure = std::current_exception();
                run.FailedAt = i;
                for (int32_t seen = firstFailure_.load();
                     i < seen && !firstFailure_.compare_exchange_weak(seen, i);) {
                }
                return;
            }
        }
    }

    // Appends the runs done next in line to the job's bytes and digest; one thread at a
    // time does, and a run done meanwhile is taken by that thread before it lets go. A run
    // that failed, or a build given up, ends the joining: Join then raises, or nobody
    // takes the bytes.
    void JoinDone() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (joining_) {
                return;
            }
            joining_ = true;
        }
        for (;;) {
            Run* run = nullptr;
            {
                std::lock_guard<std::mutex> guard(lock_);
                if (joinedRuns_ == runs_.size() || !runs_[joinedRuns_].Done ||
                    runs_[joinedRuns_].Failure || dropped_) {
                    joining_ = false;
                    return;
                }
                run = &runs_[joinedRuns_++];
            }
            if (joined_.capacity() == 0) {
                // The whole job takes about as many bytes a label as its first run.
                const size_t labels = size_t(To - From);
                const size_t per = run->Bytes.size() / size_t(std::max(run->End - run->Begin, 1));
                joined_.reserve(per * labels + per * labels / 64);
            }
            digest_.Update(std::string_view(reinterpret_cast<const char*>(run->Bytes.data()),
                                            run->Bytes.size()));
            joined_.insert(joined_.end(), run->Bytes.begin(), run->Bytes.end());
            std::vector<uint8_t>().swap(run->Bytes);
        }
    }

    std::shared_ptr<RasterCaches> caches_;
    std::shared_ptr<const Drawing> shared_;
    std::vector<Run> runs_;
    std::atomic<size_t> next_ = 0;
    std::atomic<int32_t> firstFailure_ = std::numeric_limits<int32_t>::max();
    std::atomic<bool> dropped_ = false;
    std::mutex lock_;
    std::condition_variable ended_;
    int32_t left_ = 0;    // under lock_
    int32_t spare_ = 0;   // under lock_
    // The joined runs, appended by the one joining thread (joining_) and read once every
    // item has ended.
    bool joining_ = false;
    size_t joinedRuns_ = 0;
    std::vector<uint8_t> joined_;
    Sha256 digest_;
};

// A run's builds on the pool: the job's own, begun before its wait and its printer check,
// and the next job's, begun while this one is handed over and paced. Used only from the
// job's sending thread.
struct BuildAhead {
    std::shared_ptr<PoolBuild> Current;
    std::shared_ptr<PoolBuild> Next;

    // The build of [from, to): the one begun ahead when it is that, else none.
    std::shared_ptr<PoolBuild> Take(int32_t from, int32_t to) {
        std::shared_ptr<PoolBuild> next = std::exchange(Next, nullptr);
        if (next && next->From == from && next->To == to) {
            return next;
        }
        Settle(next);
        return nullptr;
    }
    static void Settle(const std::shared_ptr<PoolBuild>& build) {
        if (build) {
            build->Drop();
            build->Wait();
        }
    }
};
}  // namespace

std::vector<uint8_t> DirectPrintProgress::BuildOnPool(const DaduzPrinterRoute& route,
                                                      const LabelScene& scene, int32_t from,
                                                      int32_t to, int32_t& failed) {
    return PoolBuild::Start(std::make_shared<const PoolBuild::Drawing>(route, scene), from, to,
                            std::make_shared<RasterCaches>())
        ->Join(failed)
        .Bytes;
}

Task<DirectPrintProgress::Result> DirectPrintProgress::RunOnPool(Ui ui, Job job, LabelScene scene,
                                                                 std::function<void()> check) {
    Executor* home = &Executor::Current();
    auto drawing = std::make_shared<const PoolBuild::Drawing>(job.Route, std::move(scene));
    auto ahead = std::make_shared<BuildAhead>();
    // The last hold on the run's pictures goes with the job, on the thread the job ends on:
    // freeing them there took that thread 27 ms after 10,000 labels.
    const std::shared_ptr<RasterCaches> caches = PoolFreed(new RasterCaches);
    const int32_t count = job.Count;
    // The job's labels are begun before its wait and its printer check, which pass while
    // the pool builds them.
    job.Begin = [home, drawing, check, ahead, caches, count](int32_t from, int32_t to,
                                                             int32_t& failed) {
        failed = from;
        BuildAhead::Settle(std::exchange(ahead->Current, nullptr));
        std::shared_ptr<PoolBuild> built = ahead->Take(from, to);
        if (built) {
            // The job before it is handed over: the thread left to it builds again.
            PoolBuild::Widen(built);
        }
        try {
            if (check) {
                OnInterface<bool>(*home, [&] { return check(), true; });
            }
        } catch (...) {
            BuildAhead::Settle(built);
            throw;
        }
        if (!built) {
            built = PoolBuild::Start(drawing, from, to, caches);
        }
        ahead->Current = built;
        // The next job's labels are built while this one is handed over and paced; the
        // pool takes them up once this job's labels are under way, on all its threads but
        // one until this job is handed over.
        if (to < count) {
            ahead->Next = PoolBuild::Start(
                drawing, to,
                static_cast<int32_t>(std::min<int64_t>(int64_t{to} + DaduzPrinterRoute::kBatch, count)),
                caches, 1);
        }
    };
    job.Labels = [ahead](int32_t from, int32_t to, int32_t& failed) {
        failed = from;
        std::shared_ptr<PoolBuild> built = std::exchange(ahead->Current, nullptr);
        if (!built || built->From != from || built->To != to) {
            BuildAhead::Settle(built);
            throw std::logic_error("labels taken without their build");
        }
        return built->Join(failed);
    };
    // A run that stops before its next job leaves no build behind it.
    job.Finished = [ahead] {
        BuildAhead::Settle(std::exchange(ahead->Current, nullptr));
        BuildAhead::Settle(std::exchange(ahead->Next, nullptr));
    };
    job.Copies = nullptr;
    return RunCommands(ui, std::move(job));
}

}  // namespace daduz
