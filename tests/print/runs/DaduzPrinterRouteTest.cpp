// The label printer route: choosing it, its commands, the run in jobs with their ids and
// pacing, and its Russian texts. The runs here hand their jobs to a recording callback;
// the same runs against a real CUPS queue and TCP listener are in DirectPrintProgressTest.
#include "print/runs/DaduzPrinterRoute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <regex>
#include <thread>

#include "core/base/Errors.h"
#include "core/base/Task.h"
#include "core/culture/PrintClock.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/ManualPrintTimer.h"
#include "print/PrintTestSupport.h"
#include "render/SceneBuildSupport.h"

namespace daduz {
namespace {

using Route = DaduzPrinterRoute;
using Ticks = PrintTimer::Ticks;
using std::chrono::seconds;

DaduzPrinterProfile Profile58x40() {
    DaduzPrinterProfile p = test::Example();
    p.Direction = 0;
    return p;
}

PrinterDescription Printer(const std::string& queue, const char* filter = nullptr) {
    PrinterDescription d;
    d.Queue = queue;
    d.DisplayName = "Принтер " + queue;
    d.DeviceUri = "usb://Xprinter/XP-420B";
    if (filter != nullptr) {
        d.DriverFilter = filter;
    }
    return d;
}

PrinterSettings Settings(std::vector<std::pair<std::string, DaduzPrinterProfile>> profiles,
                         std::optional<std::string> chosen = std::nullopt) {
    PrinterSettings s;
    s.Profiles = std::move(profiles);
    s.DaduzPrinter = std::move(chosen);
    return s;
}

TEST(DaduzPrinterRouteTest, SizesThatFit) {
    const DaduzPrinterProfile p = Profile58x40();
    DaduzPrinterProfile square = p;
    square.DaduzWidthMm = 50;
    square.DaduzHeightMm = 50.4;
    struct Case {
        const DaduzPrinterProfile* profile;
        double w, h;
        bool same, sideways;
    } cases[] = {
        {&p, 58, 40, true, false},
        {&p, 57.6, 40.4, true, false},
        {&p, 57.4, 40, false, false},
        {&p, 40, 58, false, true},
        {&p, 40.5, 57.5, false, true},
        {&p, 40, 58.6, false, false},
        {&square, 50, 50, true, false},
        {&square, 50.4, 50, true, false},
        {&p, std::nan(""), 40, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Route::Same(*c.profile, c.w, c.h), c.same) << c.w << "x" << c.h;
        EXPECT_EQ(Route::Sideways(*c.profile, c.w, c.h), c.sideways) << c.w << "x" << c.h;
    }
}

TEST(DaduzPrinterRouteTest, ChoosingTheRoute) {
    const DaduzPrinterProfile p = Profile58x40();
    DaduzPrinterProfile zpl = p;
    zpl.Language = PrinterLanguage::Zpl;
    const Route::Printers printers = {Printer("XP"),
                                      Printer("Zebra", "application/vnd.cups-raw 0 zpl"),
                                      Printer("Tsc", "application/vnd.cups-raw 0 tspl")};
    const Route::Sizes upright = {{58, 40}, {57.8, 40.2}};
    const Route::Sizes turned = {{40, 58}};
    const Route::Sizes mixed = {{58, 40}, {40, 58}};
    const Route xp{"XP", "Принтер XP", p, false};
    struct Case {
        const char* name;
        PrinterSettings settings;
        Route::Sizes sizes;
        std::optional<Route> found;
        std::optional<std::string> why;
    } cases[] = {
        {"one stored profile", Settings({{"XP", p}}), upright, xp, std::nullopt},
        {"turned", Settings({{"XP", p}}), turned, Route{"XP", "Принтер XP", p, true}, std::nullopt},
        {"mixed sizes", Settings({{"XP", p}}), mixed, std::nullopt, std::nullopt},
        {"no sizes", Settings({{"XP", p}}), {}, std::nullopt, std::nullopt},
        {"the default among two", Settings({{"Tsc", p}, {"XP", p}}, "XP"), upright, xp,
         std::nullopt},
        {"two without a default", Settings({{"Tsc", p}, {"XP", p}}), upright, std::nullopt,
         std::nullopt},
        {"default without a profile", Settings({{"XP", p}}, "Tsc"), upright, std::nullopt,
         std::nullopt},
        {"queue gone", Settings({{"Gone", p}}), upright, std::nullopt,
         "Принтер этикеток из настроек сейчас не найден в системе."},
        {"queue differs in case", Settings({{"xp", p}}), upright, std::nullopt,
         "Принтер этикеток из настроек сейчас не найден в системе."},
        {"ZPL driver, TSPL profile", Settings({{"Zebra", p}}), upright, std::nullopt,
         "Язык команд принтера «Принтер Zebra» не совпадает с настройками. Откройте «Принтеры»"},
        {"ZPL driver, ZPL profile", Settings({{"Zebra", zpl}}), upright,
         Route{"Zebra", "Принтер Zebra", zpl, false}, std::nullopt},
        {"TSPL driver", Settings({{"Tsc", p}}), upright, Route{"Tsc", "Принтер Tsc", p, false},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Route::Find(c.sizes, c.settings, printers), c.found);
        EXPECT_EQ(Route::WhySystem(c.sizes, c.settings, printers),
                  c.sizes.empty() ? std::nullopt : c.why);
    }
    // For takes the queue given; Configured the chosen queue's own size.
    EXPECT_EQ(Route::For("Tsc", upright, Settings({{"Tsc", p}, {"XP", p}}, "XP"), printers),
              (Route{"Tsc", "Принтер Tsc", p, false}));
    EXPECT_EQ(Route::Configured(Settings({{"XP", p}}), printers), xp);
    EXPECT_EQ(Route::Configured(Settings({}), printers), std::nullopt);
}

TEST(DaduzPrinterRouteTest, LinkProblem) {
    const std::string inventory =
        "Device 1-1\n  \"USB Product Name\" = \"XP-420B\"\n  \"USB Serial Number\" = \"DD01\"\n";
    const std::string other = "Device 1-2\n  \"USB Product Name\" = \"Other\"\n";
    PrinterDescription usb = Printer("XP");
    usb.DeviceUri = "usb://Xprinter/XP-420B?serial=DD01";
    PrinterDescription net = Printer("Net");
    net.DeviceUri = "socket://10.0.0.9:9100";
    const Route::Printers current = {usb, net};
    struct Case {
        const char* queue;
        std::string devices;
        std::optional<std::string> problem;
    } cases[] = {
        {"XP", inventory, std::nullopt},
        {"xp", inventory, std::nullopt},  // CUPS names a queue without regard to case
        {"XP", other, "нет связи с принтером"},
        {"XP", "", std::nullopt},  // the devices could not be listed: not checked
        {"Net", other, std::nullopt},
        {"Gone", inventory, "нет связи с принтером"},
    };
    for (const Case& c : cases) {
        PrinterDescription d;
        d.Queue = c.queue;
        EXPECT_EQ(Route::LinkProblem(d, current, [&] { return c.devices; }), c.problem)
            << c.queue << " " << c.devices;
    }
}

TEST(DaduzPrinterRouteTest, TurnedCommands) {
    // Top-left goes to the top-right.
    const uint8_t bits[] = {0b1000'0000, 0b0100'0000};  // 3 × 2: (0,0) and (1,1) black
    const MonoRaster turned = Route::Turn(MonoRaster(3, 2, bits));
    ASSERT_EQ(turned.Width(), 2);
    ASSERT_EQ(turned.Height(), 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(turned.Black(x, y), (x == 1 && y == 0) || (x == 0 && y == 1))
                << x << "," << y;
        }
    }
    // A 58 × 40 label on a 40 × 58 roll: drawn across, then turned into the roll's dots.
    PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    const Scene scene = SceneBuilder([](const JsonValue&) {
                            return int64_t{7};
                        }).Build(test::ReadLabel("sample-label.qx"), &test::Shaper());
    PrintClock::FixForTesting(std::nullopt);
    DaduzPrinterProfile roll = Profile58x40();
    std::swap(roll.DaduzWidthMm, roll.DaduzHeightMm);
    const Route route{"XP", "XP", roll, true};
    const MonoRaster across = DaduzPrinterJob::Raster(scene, Profile58x40());
    EXPECT_EQ(Route::Commands(route, scene, true, 2),
              DaduzPrinterJob::Tspl(roll, Route::Turn(across), 2, true));
    EXPECT_EQ(Route::Turn(across).Width(), roll.WidthDots());
    // Through a run's raster cache: the same bytes, label after label.
    PrintRasterCache cache;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Route::Commands(route, scene, i == 0, 1, &cache),
                  Route::Commands(route, scene, i == 0, 1));
    }
    DaduzPrinterProfile zpl = Profile58x40();
    zpl.Language = PrinterLanguage::Zpl;
    EXPECT_EQ(Route::Commands(Route{"Z", "Z", zpl, false}, scene, true, 3),
              DaduzPrinterJob::ZplRaster(zpl, across, 3));
    EXPECT_EQ(Route::Commands(Route{"XP", "XP", Profile58x40(), false}, scene, false, 1),
              DaduzPrinterJob::Tspl(Profile58x40(), across, 1, false));
}

// What one run handed to the dispatcher, and when.
struct Recorder {
    test::ManualPrintTimer timer;
    std::vector<DaduzPrintJob> jobs;
    std::vector<DaduzPrintApproval> approvals;
    std::vector<PrintTimer::Clock::time_point> at;
    std::vector<DaduzPrintOutcome> outcomes;  // given in turn; Submitted once they run out
    std::vector<std::pair<int64_t, int64_t>> notices;
    std::vector<int32_t> progress;
    std::vector<std::pair<int32_t, bool>> encoded;
    Ticks handOver{0};  // how long each hand-over takes

    Route::Sending Sending() {
        Route::Sending s;
        s.Label = [this](int32_t i, bool first) {
            encoded.emplace_back(i, first);
            return std::vector<uint8_t>{uint8_t('a' + i % 26)};
        };
        s.Dispatch = [this](const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
                            const DaduzPrintApproval& approval) {
            EXPECT_EQ(binding.Queue, approval.Queue);
            jobs.push_back(job);
            approvals.push_back(approval);
            at.push_back(timer.Now());
            timer.Advance(handOver);
            const size_t n = jobs.size() - 1;
            return n < outcomes.size() ? outcomes[n]
                                       : DaduzPrintOutcome{DaduzPrintState::Submitted, "cups 12"};
        };
        s.BeforeBatch = [this](int64_t a, int64_t b) { notices.emplace_back(a, b); };
        s.Progress = [this](int32_t n) { progress.push_back(n); };
        s.Timer = &timer;
        return s;
    }
};

TEST(DaduzPrinterRouteTest, JobsOfARun) {
    const Route route{"XP", "XP", Profile58x40(), false};
    Recorder r;
    Route::Sending s = r.Sending();
    s.JobIdPrefix = "print";
    EXPECT_EQ(Route::PrintCommands(route, 1'201, s), (Route::Result{std::nullopt, 1'201}));
    ASSERT_EQ(r.jobs.size(), 3u);
    const std::regex id("print-([0-9a-f]{12})-(\\d+)-(\\d+)");
    std::smatch m;
    const std::string ids[] = {r.jobs[0].JobId, r.jobs[1].JobId, r.jobs[2].JobId};
    ASSERT_TRUE(std::regex_match(ids[0], m, id)) << ids[0];
    const std::string run = m[1];
    EXPECT_EQ(ids[0], "print-" + run + "-1-500");
    EXPECT_EQ(ids[1], "print-" + run + "-501-1000");
    EXPECT_EQ(ids[2], "print-" + run + "-1001-1201");
    const int32_t copies[] = {500, 500, 201};
    for (size_t j = 0; j < 3; ++j) {
        const DaduzPrintJob& job = r.jobs[j];
        EXPECT_EQ(job.Copies, copies[j]);
        EXPECT_EQ(job.Profile, route.Profile);
        ASSERT_EQ(job.Bytes.size(), size_t(copies[j]));
        EXPECT_EQ(job.Bytes.front(), uint8_t('a' + (500 * j) % 26));
        EXPECT_EQ(job.Sha256, DaduzPrintJob::Sha256Of(job.Bytes));
        EXPECT_EQ(r.approvals[j], (DaduzPrintApproval{job.JobId, job.Sha256, route.Profile.Id,
                                                      route.Profile.Revision, "XP", copies[j]}));
    }
    EXPECT_EQ(r.notices,
              (std::vector<std::pair<int64_t, int64_t>>{{1, 500}, {501, 1000}, {1001, 1201}}));
    EXPECT_EQ(r.progress, (std::vector<int32_t>{500, 1000, 1201}));
    // Each label is encoded once, in order, the first of each job flagged.
    ASSERT_EQ(r.encoded.size(), 1'201u);
    for (int32_t i = 0; i < 1'201; ++i) {
        EXPECT_EQ(r.encoded[size_t(i)], std::make_pair(i, i % 500 == 0));
    }

    // A second run has its own identifier; the offset numbers its labels on.
    Recorder again;
    Route::Sending t = again.Sending();
    t.JobIdPrefix = "reprint";
    t.Offset = 100;
    EXPECT_EQ(Route::PrintCommands(route, 600, t), (Route::Result{std::nullopt, 600}));
    ASSERT_TRUE(
        std::regex_match(again.jobs[0].JobId, m, std::regex("reprint-([0-9a-f]{12})-101-600")));
    EXPECT_NE(m[1], run);
    EXPECT_EQ(again.jobs[1].JobId, "reprint-" + m[1].str() + "-601-700");
    EXPECT_EQ(again.notices, (std::vector<std::pair<int64_t, int64_t>>{{101, 600}, {601, 700}}));
    EXPECT_EQ(again.progress, (std::vector<int32_t>{500, 600}));

    // Nothing to print sends nothing.
    Recorder none;
    EXPECT_EQ(Route::PrintCommands(route, 0, none.Sending()), (Route::Result{std::nullopt, 0}));
    EXPECT_TRUE(none.jobs.empty());

    // A queue name no job may carry is refused before a job is built or counted attempted.
    Recorder odd;
    const Route named{"Этикетки", "Этикетки", Profile58x40(), false};
    try {
        Route::PrintCommands(named, 10, odd.Sending());
        ADD_FAILURE() << "printed to a queue no job may name";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "PRINTER_BINDING");
    }
    EXPECT_TRUE(odd.notices.empty());
    EXPECT_TRUE(odd.encoded.empty());
}

TEST(DaduzPrinterRouteTest, CopiesOfOneLabel) {
    const Route route{"XP", "XP", Profile58x40(), false};
    Recorder r;
    std::vector<std::pair<int32_t, int32_t>> calls;
    Route::Sending s = r.Sending();
    s.Copies = [&](int32_t i, int32_t n) {
        calls.emplace_back(i, n);
        return std::vector<uint8_t>{1, 2, 3};
    };
    EXPECT_EQ(Route::PrintCommands(route, 20'000, s), (Route::Result{std::nullopt, 20'000}));
    EXPECT_EQ(calls,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 9'999}, {9'999, 9'999}, {19'998, 2}}));
    ASSERT_EQ(r.jobs.size(), 3u);
    EXPECT_EQ(r.jobs[0].Copies, 9'999);
    EXPECT_EQ(r.jobs[2].Copies, 2);
    EXPECT_TRUE(r.jobs[2].JobId.ends_with("-19999-20000")) << r.jobs[2].JobId;
    EXPECT_TRUE(r.encoded.empty());
}

TEST(DaduzPrinterRouteTest, PrintTimeAndPacing) {
    // Speed 4, gap 2 mm, 40 mm labels: 42 × 500 / 101.6 s for a job of 500.
    const Route route{"XP", "XP", Profile58x40(), false};
    const Ticks f = Route::PrintTime(route, 500);
    EXPECT_EQ(f.count(), 2'066'929'134);  // 206.6929134 s
    DaduzPrinterProfile media = route.Profile;
    const auto time = [&](MediaSensing kind, double gap) {
        media.Media = kind;
        media.GapMm = gap;
        return Route::PrintTime(Route{"XP", "XP", media, false}, 254).count();
    };
    // 254 labels at 4 ips take 2.5 s a millimetre of feed.
    EXPECT_EQ(time(MediaSensing::BlackMark, 2), 42 * 25'000'000LL);
    EXPECT_EQ(time(MediaSensing::PrinterSetting, 0), 43 * 25'000'000LL);
    EXPECT_EQ(time(MediaSensing::Continuous, 0), 40 * 25'000'000LL);

    // Spans are measured on a monotonic clock: a wall clock set back must not hold a run.
    EXPECT_TRUE(PrintTimer::Clock::is_steady);

    // The next job goes once four fifths of this one's print time have passed, counted
    // from the later of its hand-over and the previous job's expected end.
    Recorder r;
    r.handOver = seconds(1);
    const auto start = r.timer.Now();
    EXPECT_EQ(Route::PrintCommands(route, 1'500, r.Sending()).Handed, 1'500);
    ASSERT_EQ(r.at.size(), 3u);
    const Ticks fifth(static_cast<int64_t>(std::nearbyint(0.2 * f.count())));
    EXPECT_EQ(r.at[0], start);
    // Job 1 was handed over at start + 1 s: expected to end at start + 1 s + F.
    EXPECT_EQ(r.at[1], start + seconds(1) + f - fifth);
    // Job 2 came before job 1's expected end, so it ends F after that.
    EXPECT_EQ(r.at[2], start + seconds(1) + f + f - fifth);
    EXPECT_GE(r.at[1] - r.at[0], Ticks(static_cast<int64_t>(0.8 * f.count())));
    // Every wait is at most 3 s.
    EXPECT_FALSE(r.timer.waits.empty());
    for (Ticks w : r.timer.waits) {
        EXPECT_LE(w, seconds(3));
        EXPECT_GT(w, Ticks(0));
    }

    // A hand-over slower than the print: the next job waits from the hand-over's end.
    Recorder slow;
    slow.handOver = seconds(400);
    EXPECT_EQ(Route::PrintCommands(route, 1'000, slow.Sending()).Handed, 1'000);
    EXPECT_EQ(slow.at[1] - slow.at[0], seconds(400) + f - fifth);
}

TEST(DaduzPrinterRouteTest, WhereARunStops) {
    const Route route{"XP", "XP", Profile58x40(), false};
    struct Case {
        const char* name;
        std::function<void(Recorder&, Route::Sending&, std::stop_source&)> arrange;
        Route::Result result;
        size_t jobs;
    } cases[] = {
        {"stopped before the first job",
         [](Recorder&, Route::Sending&, std::stop_source& stop) { stop.request_stop(); },
         {"печать остановлена", 0},
         0},
        {"stopped during a pacing wait",
         [](Recorder& r, Route::Sending&, std::stop_source& stop) {
             r.timer.onWait = [&r, &stop] {
                 if (r.timer.waits.size() == 5) {
                     stop.request_stop();
                 }
             };
         },
         {"печать остановлена", 500},
         1},
        {"printer lost while waiting",
         [](Recorder& r, Route::Sending& s, std::stop_source&) {
             s.Problem = [&r]() -> std::optional<std::string> {
                 if (r.timer.waits.size() >= 2) {
                     return "нет связи с принтером";
                 }
                 return std::nullopt;
             };
         },
         {"нет связи с принтером", 500},
         1},
        {"printer lost before the first job",
         [](Recorder&, Route::Sending& s, std::stop_source&) {
             s.Problem = []() -> std::optional<std::string> { return "нет связи с принтером"; };
         },
         {"нет связи с принтером", 0},
         0},
        {"delivery unknown",
         [](Recorder& r, Route::Sending&, std::stop_source&) {
             r.outcomes = {{DaduzPrintState::Submitted, ""},
                           {DaduzPrintState::DeliveryUnknown,
                            "TimeoutException: The raw send did not finish in 30 s"}};
         },
         {"не удалось передать принтеру: принтер не ответил за 30 секунд", 500},
         2},
        {"refused",
         [](Recorder& r, Route::Sending&, std::stop_source&) {
             r.outcomes = {{DaduzPrintState::Refused, "approval already used"}};
         },
         {"не отправлено: это задание уже было отправлено", 0},
         1},
        {"a label that cannot be encoded",
         [](Recorder&, Route::Sending& s, std::stop_source&) {
             s.Label = [](int32_t i, bool) -> std::vector<uint8_t> {
                 if (i == 502) {
                     throw PraloError("PRINTER_PROFILE", "size");
                 }
                 return {1};
             };
         },
         {"не удалось подготовить этикетку 503: Настройки принтера этикеток не подходят для этой этикетки", 500},
         1},
        {"stopped while a label is built",
         [](Recorder&, Route::Sending& s, std::stop_source& stop) {
             s.Label = [&stop](int32_t i, bool) -> std::vector<uint8_t> {
                 if (i == 502) {
                     stop.request_stop();
                     throw OperationCancelled();
                 }
                 return {1};
             };
         },
         {"печать остановлена", 500},
         1},
        {"a link check that fails goes on",
         [](Recorder& r, Route::Sending& s, std::stop_source&) {
             s.Problem = [&r]() -> std::optional<std::string> {
                 if (r.jobs.size() == 1) {
                     throw IoError("Не удалось связаться с CUPS");
                 }
                 return std::nullopt;
             };
         },
         {std::nullopt, 1'201},
         3},
        {"copies that cannot be encoded",
         [](Recorder&, Route::Sending& s, std::stop_source&) {
             s.Copies = [](int32_t, int32_t) -> std::vector<uint8_t> {
                 throw InvalidDataError("Данные изменились. Повторите действие");
             };
         },
         {"не удалось подготовить этикетку 1: Данные изменились. Повторите действие", 0},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        std::stop_source stop;
        Route::Sending s = r.Sending();
        s.Stop = stop.get_token();
        c.arrange(r, s, stop);
        EXPECT_EQ(Route::PrintCommands(route, 1'201, s), c.result);
        EXPECT_EQ(r.jobs.size(), c.jobs);
    }

    // Running out of memory is not a label's fault: it reaches the caller.
    Recorder r;
    Route::Sending s = r.Sending();
    s.Label = [](int32_t, bool) -> std::vector<uint8_t> { throw std::bad_alloc(); };
    EXPECT_THROW(Route::PrintCommands(route, 10, s), std::bad_alloc);
}

// The printer is asked after between jobs, and after a wait only when real time passed
// since it last answered: waits that return at once (pacing off) cost no check each, also
// where the check itself takes time, and a printer gone while waiting stops the run the same
// either way.
TEST(DaduzPrinterRouteTest, PrinterChecksAfterWaitsThatTookTime) {
    const Route route{"XP", "XP", Profile58x40(), false};
    struct Case {
        const char* name;
        bool realWaits;  // each wait also takes 2 ms of real time
        bool slowCheck;  // each check takes 2 ms of real time
        size_t lostAfterWaits;  // 0: the printer stays
        Route::Result result;
        bool slowHandOver = false;  // each hand-over takes 3 ms of real time
    } cases[] = {
        {"instant waits", false, false, 0, {std::nullopt, 1'201}},
        {"instant waits, a check that takes time", false, true, 0, {std::nullopt, 1'201}},
        {"instant waits after a hand-over that takes time", false, false, 0,
         {std::nullopt, 1'201}, true},
        {"waits that take time", true, false, 0, {std::nullopt, 1'201}},
        {"waits that take time after a hand-over that takes time", true, false, 0,
         {std::nullopt, 1'201}, true},
        {"lost during instant waits", false, false, 3, {"нет связи с принтером", 500}},
        {"lost during waits that take time", true, false, 3, {"нет связи с принтером", 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder r;
        Route::Sending s = r.Sending();
        if (c.realWaits) {
            s.Wait = [&r](Ticks span) {
                r.timer.Wait(span, {});
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            };
        }
        if (c.slowHandOver) {
            s.Dispatch = [dispatch = s.Dispatch](DaduzPrintJob&& job,
                                                 const DaduzPrinterBinding& binding,
                                                 const DaduzPrintApproval& approval) {
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                return dispatch(std::move(job), binding, approval);
            };
        }
        size_t checks = 0;
        s.Problem = [&]() -> std::optional<std::string> {
            ++checks;
            if (c.slowCheck) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (c.lostAfterWaits != 0 && r.timer.waits.size() >= c.lostAfterWaits) {
                return "нет связи с принтером";
            }
            return std::nullopt;
        };
        EXPECT_EQ(Route::PrintCommands(route, 1'201, s), c.result);
        if (c.lostAfterWaits == 0) {
            ASSERT_EQ(r.jobs.size(), 3u);
            EXPECT_GT(r.timer.waits.size(), 100u);
            if (c.realWaits) {
                EXPECT_EQ(checks, r.timer.waits.size() + 3);
            } else {
                // One check a job; a thread the machine sets aside for a millisecond between
                // two waits adds one, so "instant" is bounded, not counted.
                EXPECT_GE(checks, 3u);
                EXPECT_LE(checks, 3 + r.timer.waits.size() / 2);
                if (c.slowHandOver) {
                    // Not one more after each of the two later jobs' hand-overs (a thread
                    // set aside within a wait may still add one).
                    EXPECT_LE(checks, 4u);
                }
            }
        } else {
            EXPECT_EQ(r.jobs.size(), 1u);
            // Waits that took time end at the first check that sees the printer gone; instant
            // ones at the check before the next job (or sooner, where the thread was set aside).
            if (c.realWaits) {
                EXPECT_EQ(r.timer.waits.size(), c.lostAfterWaits);
            } else {
                EXPECT_GE(r.timer.waits.size(), c.lostAfterWaits);
            }
        }
    }
}

// Labels begun elsewhere are begun before the job's wait and the printer's check and taken
// after them; a run that stops meanwhile never takes them.
TEST(DaduzPrinterRouteTest, BegunLabelsAreTakenAfterTheWaitAndTheCheck) {
    const Route route{"XP", "XP", Profile58x40(), false};
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "lost" : "whole");
        Recorder r;
        std::vector<std::string> events;
        Route::Sending s = r.Sending();
        s.Begin = [&](int32_t from, int32_t to, int32_t&) {
            events.push_back("begin " + std::to_string(from) + "-" + std::to_string(to));
        };
        s.Labels = [&](int32_t from, int32_t to, int32_t& failed) {
            failed = from;
            events.push_back("take " + std::to_string(from));
            if (from == 500) {
                failed = 503;
                throw PraloError("PRINTER_PROFILE", "size");
            }
            return std::vector<uint8_t>(size_t(to - from), 'x');
        };
        s.Problem = [&]() -> std::optional<std::string> {
            events.push_back("check");
            if (lost && r.jobs.size() == 1) {
                return "нет связи с принтером";
            }
            return std::nullopt;
        };
        const Route::Result result = Route::PrintCommands(route, 1'201, s);
        // A wait that takes longer than a moment on the real clock (a loaded machine) asks
        // the printer again before it ends: checks in a row count as one.
        events.erase(std::unique(events.begin(), events.end(),
                                 [](const std::string& a, const std::string& b) {
                                     return a == "check" && b == "check";
                                 }),
                     events.end());
        std::vector<std::string> expected = {"begin 0-500", "check", "take 0", "begin 500-1000",
                                             "check"};
        if (lost) {
            EXPECT_EQ(result, (Route::Result{"нет связи с принтером", 500}));
        } else {
            expected.push_back("take 500");
            EXPECT_EQ(result,
                      (Route::Result{"не удалось подготовить этикетку 504: Настройки принтера этикеток не подходят для этой этикетки",
                                     500}));
        }
        EXPECT_EQ(events, expected);
        ASSERT_EQ(r.jobs.size(), 1u);
        EXPECT_EQ(r.jobs[0].Bytes.size(), 500u);
    }
}

TEST(DaduzPrinterRouteTest, Texts) {
    Route route{"XP", "Xprinter XP-420B", Profile58x40(), false};
    route.Profile.DaduzWidthMm = 57.5;
    EXPECT_EQ(Route::Summary(route, 1'201),
              "Печать на «Xprinter XP-420B»: 1201 этикетка 57,5 × 40 мм.\n"
              "Настройки из окна «Принтеры»: скорость 4, плотность 8.");
    const std::pair<int64_t, const char*> words[] = {
        {1, "этикетка"},  {2, "этикетки"},  {4, "этикетки"},  {5, "этикеток"},   {11, "этикеток"},
        {12, "этикеток"}, {21, "этикетка"}, {22, "этикетки"}, {111, "этикеток"}, {0, "этикеток"},
    };
    for (const auto& [n, word] : words) {
        EXPECT_NE(Route::Summary(route, n).find(": " + std::to_string(n) + " " + word + " "),
                  std::string::npos)
            << n;
    }

    EXPECT_EQ(Route::Explain("печать остановлена"), "Печать остановлена. ");
    EXPECT_EQ(Route::Explain("нет связи с принтером"),
              "Печать прервана: нет связи с принтером. Проверьте вышедшие этикетки. ");

    const std::pair<const char*, const char*> plain[] = {
        {"TimeoutException: late", "принтер не ответил за 30 секунд"},
        {"the raw send did not finish", "принтер не ответил за 30 секунд"},
        {"x TimeoutException", "ошибка системы печати"},
        {"lp did not start: ENOENT", "система печати не запустилась"},
        {"lp exit 1", "система печати вернула ошибку"},
        {"Refused: approval already used", "это задание уже было отправлено"},
        {"no approval for the job", "задание не прошло проверку перед отправкой"},
        {"approval does not match the job", "задание не прошло проверку перед отправкой"},
        // No connection made: nothing was sent, and the phrase says what to check.
        {"ConnectException: 127.0.0.1:9100: Connection refused",
         "принтер не принимает соединение; проверьте, что он включён и подключён к сети"},
        {"AddressException: printer.local:9100: Name or service not known",
         "адрес принтера не найден; проверьте его в настройках очереди"},
        // The print system made no job: nothing was queued.
        {"NoJobException: no such queue: CUPS did not create the job: The printer or class does not exist.",
         "очереди принтера нет в системе печати; выберите принтер заново"},
        {"NoJobException: no such queue: CUPS did not create the job: Принтер или группа не существует.",
         "очереди принтера нет в системе печати; выберите принтер заново"},
        {"NoJobException: CUPS did not create the job: Destination \"XP\" is not accepting jobs.",
         "система печати не приняла задание; проверьте, что очередь принтера принимает задания"},
        // A connection that broke while the labels went, or a printer that stopped taking them.
        {"SocketException: 127.0.0.1:9100: Connection reset by peer",
         "связь с принтером прервалась во время передачи"},
        {"SocketException: 127.0.0.1:9100: the printer took no data for 30 s (10 of 20 bytes sent)",
         "принтер перестал принимать данные; проверьте бумагу, ленту и крышку"},
        {"the job: no approval", "ошибка системы печати"},
        {"IOException: Нет места на диске", "Нет места на диске"},
        {"System.IO.IOException: Очередь «XP» остановлена", "Очередь «XP» остановлена"},
        {"Принтер занят\n", "Принтер занят"},
        {"ёлка", "ёлка"},
        {"Exception: Ошибка", "Exception: Ошибка"},
        {"IOException:Ошибка", "IOException:Ошибка"},
        {"Первая строка\nвторая", "ошибка системы печати"},
        // Letters of other alphabets share UTF-8 bytes with Russian ones, never letters.
        {"Error: αβγ", "ошибка системы печати"},
        {"Error: Ѐ ѐ Ԁ", "ошибка системы печати"},
        {"client-error-not-possible", "ошибка системы печати"},
        {"", "ошибка системы печати"},
    };
    for (const auto& [detail, phrase] : plain) {
        EXPECT_EQ(Route::Plain(detail), phrase) << detail;
    }

    const std::pair<double, const char*> mm[] = {{57.5, "57,5"}, {58, "58"},     {0.125, "0,13"},
                                                 {57.999, "58"}, {1000, "1000"}, {-0.001, "0"}};
    for (const auto& [value, text] : mm) {
        EXPECT_EQ(Route::Millimetres(value), text) << value;
    }
}

}  // namespace
}  // namespace daduz
