// The file previews beside their floors, measured in the same run:
//   - the thumbnail of a 64 MiB sheet file whose one picture is the last in key order
//     (the rest element pictures, none a preview), beside our JSON reader of the same bytes
//     plus a plain libpng decode of the picture;
//   - daduz-thumbnailer -s 256 on an ordinary label (a 1024 px picture), beside
//     gdk-pixbuf-thumbnailer -s 256 on the PNG taken out of it, both as the processes a
//     file manager starts;
//   - the hostile files a file manager may be handed: the time and the peak resident size
//     of daduz-thumbnailer on each (under GNU time), the size above that of a run on a
//     small label, over the file's size.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchMeasures.h"
#include "core/base/Base64.h"
#include "core/base/FileBytes.h"
#include "core/json/JsonReader.h"
#include "thumbnailer/DaduzPicture.h"
#include "thumbnailer/Programs.h"
#include "thumbnailer/ThumbnailProvider.h"

using namespace daduz;
namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "daduz-bench-previews-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

// A label's picture as the program saves it: white, with dark strokes where text and
// barcodes stand, antialiased at their edges.
std::vector<uint8_t> LabelPicture(uint32_t seed) {
    constexpr int kW = 1024, kH = 512;
    std::vector<uint8_t> px(size_t(kW) * kH * 3, 255);
    std::mt19937 random(seed);
    for (int block = 0; block < 400; ++block) {
        const int x0 = int(random() % (kW - 40)), y0 = int(random() % (kH - 20));
        const int w = 4 + int(random() % 30), h = 6 + int(random() % 14);
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + w; ++x) {
                const bool edge = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
                uint8_t* p = &px[(size_t(y) * kW + x) * 3];
                p[0] = p[1] = p[2] = edge ? 128 : 0;
            }
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = kW;
    image.height = kH;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, px.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, px.data(), 0, nullptr);
    out.resize(size);
    return out;
}

fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path path = Folder() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

const std::vector<uint8_t>& Picture() {
    static const std::vector<uint8_t> picture = LabelPicture(7);
    return picture;
}

std::string Label() {
    return R"({"format":"zid.eruvezadude.document","daduz":{"widthMM":100,"heightMM":50},)"
           R"("elements":[],"previewPNGBase64":")" +
           Base64::Encode(Picture()) + "\"}";
}

// 64 MiB: element pictures under labels first in key order, the one preview last.
const fs::path& Sheet() {
    static const fs::path sheet = [] {
        std::string text = R"({"format":"zid.eruvezadude.sheet","a-labels":[)";
        const std::string element = Base64::Encode(std::vector<uint8_t>(768 << 10, 0x5A));
        const std::string last = R"(],"z-label":)" + Label() + "}";
        for (int i = 0; text.size() + element.size() + last.size() + 64 < DaduzPicture::kLimit; ++i) {
            text += std::string(i ? "," : "") + R"({"elements":[{"imageBase64":")" + element + "\"}]}";
        }
        text += last;
        return Write("sheet.qxsheet", text);
    }();
    return sheet;
}

void BM_SheetThumbnailBesideReaderAndLibpng(benchmark::State& state) {
    const fs::path sheet = Sheet();
    const std::string bytes = FileBytes::ReadAll(sheet, DaduzPicture::kLimit);
    std::vector<uint8_t> rgba(size_t(1024) * 512 * 4);
    double ours = 0, floor = 0;
    for (auto _ : state) {
        ours += bench::Ms([&] {
            const std::optional<std::string> png = ThumbnailProvider::Png(sheet, 256, 256);
            if (!png) {
                state.SkipWithError("no thumbnail");
            }
        });
        floor += bench::Ms([&] {
            const JsonValue tree = JsonReader::Parse(bytes);
            benchmark::DoNotOptimize(tree.Size());
            png_image image;
            std::memset(&image, 0, sizeof image);
            image.version = PNG_IMAGE_VERSION;
            png_image_begin_read_from_memory(&image, Picture().data(), Picture().size());
            image.format = PNG_FORMAT_RGBA;
            if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
                state.SkipWithError("libpng");
            }
        });
    }
    const double n = double(state.iterations());
    state.counters["file_MiB"] = double(fs::file_size(sheet)) / (1 << 20);
    state.counters["thumbnail_ms"] = ours / n;
    state.counters["floor_ms"] = floor / n;
    state.counters["ratio"] = floor > 0 ? ours / floor : 0;
}
BENCHMARK(BM_SheetThumbnailBesideReaderAndLibpng)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LabelThumbnailerBesideGdkPixbufThumbnailer(benchmark::State& state) {
    const fs::path label = Write("label.qx", Label());
    const fs::path png = Write("label.png", std::string(Picture().begin(), Picture().end()));
    const fs::path ours = Folder() / "ours.png", theirs = Folder() / "theirs.png";
    double oursMs = 0, floorMs = 0;
    for (auto _ : state) {
        oursMs += bench::Ms([&] {
            if (test::Run({DADUZ_THUMBNAILER, "-s", "256", label, ours}, {}, Folder()).exit != 0) {
                state.SkipWithError("daduz-thumbnailer");
            }
        });
        floorMs += bench::Ms([&] {
            if (test::Run({"/usr/bin/gdk-pixbuf-thumbnailer", "-s", "256", png, theirs}, {}, Folder()).exit != 0) {
                state.SkipWithError("gdk-pixbuf-thumbnailer");
            }
        });
    }
    const double n = double(state.iterations());
    state.counters["picture_KiB"] = double(Picture().size()) / 1024;
    state.counters["thumbnailer_ms"] = oursMs / n;
    state.counters["floor_ms"] = floorMs / n;
    state.counters["ratio"] = floorMs > 0 ? oursMs / floorMs : 0;
}
BENCHMARK(BM_LabelThumbnailerBesideGdkPixbufThumbnailer)->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_HostileFiles(benchmark::State& state) {
    std::string items = "{\"a\":[";
    for (int i = 0; i < 1'000'000; ++i) {
        items += "{},";
    }
    const std::string marker = Base64::Encode(Picture());
    const std::vector<fs::path> files = {
        Write("over.qx", std::string(DaduzPicture::kLimit + 1, ' ')),
        Write("text.qx", "{\"previewPNGBase64\":\"" + std::string(100 << 20, 'A') + "\"}"),
        Write("limit-text.qx", "{\"previewPNGBase64\":\"" +
                                   std::string(DaduzPicture::kLimit - 24, 'A') + "\"}"),
        Write("limit-member.qx", "{\"x\":\"" + std::string(DaduzPicture::kLimit - 9, 'A') + "\"}"),
        Write("deep.qx", std::string(10'000, '[') + std::string(10'000, ']')),
        Write("wide.qx", items + "{\"previewPNGBase64\":\"" + marker + "\"}]}"),
        Write("huge.qx", test::Slurp(fs::path(DADUZ_TEST_DATA) / "previews/huge-declared.qx")),
    };
    const fs::path small = Write("small.qx", "{\"daduz\":{}}");
    const fs::path out = Folder() / "out.png";
    const fs::path peak = Folder() / "peak";
    // GNU time reports the peak of the child it forks itself: a child this large process
    // spawned would count the spawner's own pages in its peak.
    const auto run = [&](const fs::path& file, test::Ran& ran) {
        ran = test::Run({"/usr/bin/time", "-f", "%M", "-o", peak, DADUZ_THUMBNAILER, "-s", "256", file, out},
                        {}, Folder());
        // Its last line; a line on a non-zero exit comes before it.
        const std::string report = test::Slurp(peak);
        return std::stol(report.substr(report.find_last_of('\n', report.size() - 2) + 1));
    };
    double worstMs = 0, worstRatio = 0;
    for (auto _ : state) {
        test::Ran base;
        const long baseKb = run(small, base);
        for (const fs::path& file : files) {
            test::Ran ran;
            long peakKb = 0;
            const double ms = bench::Ms([&] { peakKb = run(file, ran); });
            if (ran.exit != 1) {
                state.SkipWithError("a hostile file gave a thumbnail");
            }
            worstMs = std::max(worstMs, ms);
            const double above = double(std::max(0L, peakKb - baseKb)) * 1024;
            state.counters[file.stem().string() + "_ms"] = ms;
            state.counters[file.stem().string() + "_above_KiB"] = above / 1024;
            // Of a small file the ratio tells nothing: the pages a refusal touches (its
            // exception's unwinding tables) weigh more than the file.
            if (fs::file_size(file) >= (1 << 20)) {
                worstRatio = std::max(worstRatio, above / double(fs::file_size(file)));
                state.counters[file.stem().string() + "_peak_over_size"] = above / double(fs::file_size(file));
            }
        }
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["worst_peak_over_size"] = worstRatio;
}
BENCHMARK(BM_HostileFiles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(Folder(), ec);
    return 0;
}
