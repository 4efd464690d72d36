// The support report and the feedback upload beside their floors: building a report of 200
// printers, 50 jobs and a 4,000-character fault beside copying the same input text once;
// the address masks over 4,000 characters of hex-like text that holds no address (and over a
// dotted run, their slowest input); a 10 MiB
// feedback body posted to the loopback HTTPS test server beside the curl tool posting the
// same bytes to the same server.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/net/MakerServer.h"
#include "app/support/FeedbackForm.h"
#include "app/support/SupportClient.h"
#include "app/support/SupportReport.h"
#include "core/json/JsonReader.h"

namespace {

using namespace daduz;

struct Inputs {
    std::vector<PrinterDescription> printers;
    PrinterSettings settings;
    std::vector<JsonValue> jobs;
    std::string fault;
    std::string text;  // every input text once, for the floor
};

// Built once, at the first call, which both report benchmarks make before their timed loop.
const Inputs& Input() {
    static const Inputs inputs = [] {
        Inputs in;
        for (int i = 0; i < 200; ++i) {
            PrinterDescription p;
            p.Queue = "Lbl_" + std::to_string(i);
            p.DisplayName = "Склад " + std::to_string(i) + " у окна";
            p.MakeModel = "Xprinter XP-365B";
            p.DeviceUri = "socket://10.0.0." + std::to_string(i % 250) + ":9100";
            p.DriverFilter = "application/vnd.cups-raw 0 rastertotspl";
            p.Dpi = 203;
            p.DefaultPageSize = "w58h40";
            // Has to come before the move below, which takes the strings out of p. The two
            // optional fields were set just above, so they can be dereferenced.
            in.text += p.Queue + p.DisplayName + p.MakeModel + p.DeviceUri + *p.DriverFilter + *p.DefaultPageSize;
            // Gives 100 of the 200 printers a saved profile and leaves the rest without, so a
            // report meets both cases.
            if (i % 2 == 0) {
                in.settings.Set(p.Queue, DaduzPrinterProfile{});
            }
            in.printers.push_back(std::move(p));
        }
        for (int i = 0; i < 50; ++i) {
            // Gives one JSON object per job, naming the first 50 printers, Lbl_0 to Lbl_49.
            const std::string line = R"({"time":"2025-03-14T06:00:00Z","printer":"Lbl_)" + std::to_string(i) +
                                     R"(","copies":3,"state":"Submitted","detail":"handed to the queue; physical result not verified"})";
            in.text += line;
            in.jobs.push_back(JsonReader::Parse(line));
        }
        for (int i = 0; in.fault.size() < 4'000; ++i) {
            in.fault += "at Daduz.Print.Dispatch(frame " + std::to_string(i) + ") in /opt/daduz/src/x.cpp\n";
        }
        // The loop stops at the first line that reaches 4,000 characters, and this cuts off the
        // excess, maybe in mid-line. The text is plain ASCII, so no character is split. It joins
        // in.text only afterwards, so the floor copies the same length.
        in.fault.resize(4'000);
        in.text += in.fault;
        return in;
    }();
    return inputs;
}

void BM_SupportReportBuild(benchmark::State& state) {
    const Inputs& in = Input();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SupportReport::Build(in.printers, in.settings, in.jobs, in.fault));
    }
}

// The floor for the report: one allocation and one copy of the joined text, with no formatting.
void BM_CopyReportInput(benchmark::State& state) {
    const Inputs& in = Input();
    for (auto _ : state) {
        std::string copy = in.text;
        benchmark::DoNotOptimize(copy);
    }
}

// Three hex pairs and a space, so a run always breaks off before the six pairs of a hardware
// address. 445 repeats make 4,005 characters, and the cut to 4,000 leaves "ab:c" at the end.
std::string HexLike() {
    std::string text;
    while (text.size() < 4'000) {
        text += "ab:cd:ef ";
    }
    text.resize(4'000);
    return text;
}

void BM_MaskHexLikeText(benchmark::State& state) {
    const std::string text = HexLike();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SupportReport::NoAddress(text));
    }
}

// A dotted run the host-name pattern rescans from every boundary, cut short by the engine's
// time limit (the text is then hidden whole).
void BM_MaskDottedRun(benchmark::State& state) {
    std::string text;
    // Two characters at a time land on exactly 4,000, so no cut is needed.
    while (text.size() < 4'000) {
        text += "a.";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(SupportReport::NoAddress(text));
    }
}

// The floor for the masks: the same 4,000 characters copied without any search.
void BM_CopyHexLikeText(benchmark::State& state) {
    const std::string text = HexLike();
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy);
    }
}

// Started at first use and shared by both upload benchmarks, so the two sides talk to the same
// server. Any path under /api/v1/ gets the same small JSON answer.
test::MakerServer& Server() {
    static test::MakerServer server(
        test::MakerServer::Kind::Tls,
        R"({"routes":[{"prefix":"/api/v1/","json":{"received":true,"id":"x"}}]})");
    return server;
}

// Makes the 10 MiB once and also writes it to body.bin in the server's folder, where the curl
// command reads it. The temporary stream closes at the end of its statement, so the file is
// complete when this returns.
const std::string& Body() {
    static const std::string body = [] {
        std::string bytes(10 * 1024 * 1024, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Varied bytes that come out the same on every run, taken from bits 13 to 20 of the
            // product: i = 0 gives 0 and i = 1 gives 187.
            bytes[i] = char((i * 2654435761u) >> 13);
        }
        std::ofstream(Server().Folder() + "/body.bin", std::ios::binary) << bytes;
        return bytes;
    }();
    return body;
}

void BM_PostFeedbackBody(benchmark::State& state) {
    // The client is handed the test server's own CA, as curl is through --cacert, so both make the
    // TLS connection on the same terms.
    const SupportClient client({std::chrono::seconds(60), Server().CaPem()});
    const std::string url = Server().Url("/api/v1/support/feedback");
    for (auto _ : state) {
        const auto answer = client.Post(url, {"Content-Type: multipart/form-data; boundary=x"}, Body());
        if (answer.Status != 200) {
            state.SkipWithError("not accepted");
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Body().size()));
}

void BM_CurlToolPostsSameBytes(benchmark::State& state) {
    // Called for its side effect: body.bin has to exist before curl is told to send it.
    Body();
    const std::string command = "/usr/bin/curl -s -o /dev/null --cacert '" + Server().CaPem() +
                                "' -H 'Content-Type: multipart/form-data; boundary=x' --data-binary @'" +
                                Server().Folder() + "/body.bin' " +
                                Server().Url("/api/v1/support/feedback");
    // Each pass starts a shell and a curl process and makes a new connection, so the time covers
    // more than the transfer.
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("curl failed");
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Body().size()));
}

BENCHMARK(BM_SupportReportBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyReportInput)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskHexLikeText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MaskDottedRun)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyHexLikeText)->Unit(benchmark::kMicrosecond);
// Real time is used for both uploads because much of the work is waiting on the server or on a
// child process, which this thread's CPU time would not show.
BENCHMARK(BM_PostFeedbackBody)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_CurlToolPostsSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace

BENCHMARK_MAIN();
