#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "codes/CodeVault.h"
#include "codes/CrossProcessLock.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFiles.h"
#include "core/base/Sha256.h"
#include "core/json/StrictJson.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataWindowState.h"
#include "data/TableReader.h"
#include "data/TableRefresh.h"
#include "datapanel/RowNavigator.h"
#include "editor/DocumentSession.h"
#include "editor/EditorTestSupport.h"
#include "output/IOutputOwner.h"
#include "output/LabelExport.h"
#include "output/OutputData.h"
#include "output/ScriptedDialogs.h"
#include "output/SheetOutput.h"
#include "output/TestOutputOwner.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"
#include "render/text/TextShaperPool.h"
#include "sheets/Composition.h"
#include "sheets/PraloComposition.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/UiContext.h"

namespace daduz::testing {

namespace fs = std::filesystem;

// An opaque PNG of `side` × `side` pixels of noise: it compresses to no less than its pixels.
inline std::vector<uint8_t> NoisePng(int32_t side, uint32_t seed) {
    Bitmap noise(side, side, true);
    std::mt19937 random(seed);
    uint8_t* p = noise.Pixels();
    for (int64_t i = 0; i < int64_t(side) * side; ++i, p += 4) {
        p[0] = uint8_t(random());
        p[1] = uint8_t(random());
        p[2] = uint8_t(random());
        p[3] = 255;
    }
    return ImageEncoder::Png(noise.View(), true);
}

// A data root of the test's own with a main window, scripted dialogs and the owner above;
// what the export writes goes to a folder outside the data root.
class ExportTest : public test::EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
        CrossProcessLock::SetDefaultTimingForTesting(
            {std::chrono::milliseconds(1500), std::chrono::milliseconds(20)});
        AdditionalWindows::Initialize();
        AdditionalWindows::RecordStartupFailure(false);
        context_ = std::make_unique<UiContext>();
        context_->SetDialogHost(&dialogs_);
        window_ = std::make_unique<UiWindow>();
        window_->SetWidth(1200);
        window_->SetHeight(800);
        const UiScreen screen{{0, 0, 1920, 1040}, 1};
        window_->SetScreens(screen, screen);
        context_->Window(*window_, "editor");
        window_->Show();
        window_->Activate();
        profile_ = root_ + "/runtime/profile";
        fs::create_directories(profile_);
        owner_ = std::make_unique<TestOwner>(*context_, *window_, profile_, test::Shaper());
        out_ = temp_ + "/out";
        fs::create_directories(out_);
        dialogs_.answers["print-counters"] = "yes";
    }
    void TearDown() override {
        queue_.RunPending();
        owner_.reset();
        window_.reset();
        context_.reset();
        HonestCodeStore::InvalidateSnapshot();
        EditorFixture::TearDown();
    }

    static JsonValue Fixture(const std::string& name) {
        return StrictJson::ParseDocument(test::ReadFile(std::string(DADUZ_TEST_DATA) + "/" + name));
    }
    // The export's answer, or the failure's message after "failed: ".
    std::string Export(bool barcodeOnly = false) {
        try {
            const int answer = RunToEnd(queue_, LabelExport::ExportDaduz(*owner_, barcodeOnly));
            return std::to_string(answer);
        } catch (const std::exception& e) {
            return std::string("failed: ") + e.what();
        }
    }
    std::string CountersPath() const { return profile_ + "/field-counters.json"; }
    std::string CodesPath() const { return profile_ + "/honest-codes.json"; }
    // SHA-256 of a file, "-" when there is none.
    static std::string Hash(const std::string& path) {
        std::error_code e;
        return fs::is_regular_file(path, e) ? Sha256::Hex(test::ReadFile(path)) : "-";
    }
    std::string Stores() const { return Hash(CountersPath()) + " " + Hash(CodesPath()); }
    // "ok", a refusal's code, or another failure's text.
    static std::string Ended(const std::function<void()>& run) {
        try {
            run();
            return "ok";
        } catch (const PraloError& e) {
            return e.Code();
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    // The names in a folder, sorted.
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // `label` with its Code 128 showing `code`, sized `width` × `height` mm.
    // A new composition with label i in cell cells[i] of sheets of `templ`'s 3 × 7 cells
    // of 58 × 40 mm, unturned.
    static Composition LaidOut(const JsonValue& templ, std::vector<JsonValue> labels,
                               const std::vector<int64_t>& cells) {
        SheetPlan plan;
        plan.CellsPerSheet = 21;
        plan.LabelCount = int32_t(labels.size());
        SheetOutput::Job job;
        for (size_t i = 0; i < labels.size(); ++i) {
            plan.Placements[cells.at(i)] = int32_t(i);
            job.Positions.push_back(int32_t(i));
        }
        job.Labels = std::move(labels);
        job.Plan = &plan;
        job.Template = &templ;
        job.Turn = "no";
        job.CellWidth = 58;
        job.CellHeight = 40;
        Composition composition = PraloComposition::New();
        SheetOutput::LayOut(composition, job, nullptr);
        return composition;
    }
    static JsonValue Code128Label(JsonValue label, const std::string& code, double width, double height) {
        for (JsonValue& e : label.Find("elements")->Items()) {
            if (e.Find("kind")->AsString() == "code128") e.Set("barcodeValue", JsonValue::String(code));
        }
        label.Find("daduz")->Set("widthMM", JsonValue::Number(width));
        label.Find("daduz")->Set("heightMM", JsonValue::Number(height));
        return label;
    }
    // What a command prints, with its status.
    static std::string Sh(const std::string& command, int* status = nullptr) {
        std::string out;
        if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            const int code = ::pclose(pipe);
            if (status)
                *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
        }
        return out;
    }
    static std::string Q(const std::string& text) { return "'" + text + "'"; }
    // The texts ZXingReader reads in a picture (of one format, and its options, when given).
    // A picture with a transparent background is read over white, as it would print.
    static std::vector<std::string> Decoded(const std::string& picture,
                                            const std::string& format = "") {
        const std::string flat = picture + ".white.png";
        Sh("convert " + Q(picture) + " -background white -flatten " + Q(flat));
        const std::string out =
            Sh("ZXingReader " + (format.empty() ? "" : "-format " + format + " ") + Q(flat));
        std::vector<std::string> texts;
        size_t at = 0;
        while ((at = out.find("Text:", at)) != std::string::npos) {
            const size_t open = out.find('"', at);
            const size_t close = out.find("\"\n", open);
            texts.push_back(out.substr(open + 1, close - open - 1));
            at = close;
        }
        return texts;
    }
    // Files an interrupted write may leave: staging files beside the target and the PDF
    // writer's under runtime/temp.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> left;
        std::error_code e;
        for (const std::string& folder : {out_, root_ + "/runtime/temp"})
            for (const auto& entry : fs::recursive_directory_iterator(folder, e))
                if (entry.is_regular_file() &&
                    (Paths::StagingName(entry.path().filename().string()) ||
                     entry.path().extension() == ".tmp"))
                    left.push_back(entry.path().string());
        return left;
    }
    // Runs the queue until `done` or until the PDF writer's temporary file exists: its pages
    // are being drawn. Whether it was seen.
    bool RunUntilDrawing(const bool& done) {
        const auto drawing = [&] {
            std::error_code e;
            for (const auto& entry : std::filesystem::directory_iterator(root_ + "/runtime/temp", e))
                if (entry.path().extension() == ".tmp") return true;
            return false;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done && !drawing() && std::chrono::steady_clock::now() < until) {
            queue_.RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return !done && drawing();
    }
    // Stops a run once its pages are being drawn: it ends cancelled and leaves neither its
    // file nor a temporary one.
    void StopWhileDrawing(std::stop_source& stop, const bool& done, const std::string& ended,
                          const std::string& file) {
        ASSERT_TRUE(RunUntilDrawing(done)) << ended;
        stop.request_stop();
        queue_.RunUntil([&] { return done; });
        EXPECT_EQ(ended, "cancelled");
        AwaitNoLeftovers();
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // After a stop: the queue run until the pool's work has removed what it left.
    void AwaitNoLeftovers() {
        for (int i = 0; i < 500 && !Leftovers().empty(); ++i) {
            queue_.RunPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The free codes 1 .. n of the product in the store, its organisation chosen.
    void LoadCodes(int n, const std::string& gtin = "04600000000008") {
        HonestCodeStore store(CodesPath());
        store.SelectOrganisation("1234567894");
        std::vector<std::string> lines;
        for (int i = 1; i <= n; ++i) {
            char serial[16];
            std::snprintf(serial, sizeof serial, "S%012d", i);
            lines.push_back("01" + gtin + "21" + serial + "\x1D" + "93" + "dGVz");
        }
        store.Import("codes.txt", lines,
                     HonestFiles::Source("codes.txt", "1234567894", temp_ + "/codes.txt"));
    }
    // The table file connected to the label as its main source.
    std::string Connect(const JsonValue& label, const std::string& path, bool watch = false) {
        const TableData table =
            TableReader::CSV(test::ReadFile(path), std::nullopt, "auto", true, {}, nullptr, 1);
        std::set<int32_t> columns;
        for (int32_t i = 0; i < static_cast<int32_t>(table.Columns().size()); ++i)
            columns.insert(i);
        const std::string id = TableRefresh::StoreConnectedTable(owner_->State(), table, path,
                                                                 "Товары", columns, watch, false);
        owner_->SourcesFile().SetDaduzSources(label.Find("id")->AsString(), id, {}, {});
        return id;
    }

    WorkQueue queue_;
    Executor::Scope scope_{queue_};
    ScriptedDialogs dialogs_;
    std::unique_ptr<UiContext> context_;
    std::unique_ptr<UiWindow> window_;
    std::unique_ptr<TestOwner> owner_;
    std::string profile_;
    std::string out_;
};

}  // namespace daduz::testing
