#pragma once

// Shared by the PDF writing tests: a private data root per test, an environment that shows
// what a document charged, label-like scenes and pictures, and the outside tools' view of
// what we wrote.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/base/OperationAccounting.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "render/PdfTestTools.h"
#include "render/SceneFixtures.h"
#include "render/budget/OperationBudget.h"
#include "render/geometry/VectorPath.h"
#include "render/output/OutputFormats.h"

namespace pdfwrite {

namespace fs = std::filesystem;
using namespace daduz;

constexpr double kMm = 72.0 / 25.4;

// Each test gets its own HOME and XDG_DATA_HOME, so runtime/temp is its own.
class PdfWriteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        home_ = std::make_unique<pdftest::TempDir>();
        ::setenv("HOME", (home_->Path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_->Path() / "home/.local/share").c_str(), 1);
        fs::create_directories(home_->Path() / "home");
        Paths::ResetRootForTesting();
    }
    void TearDown() override { Paths::ResetRootForTesting(); }

    fs::path Root() const { return home_->Path() / "home/.local/share/Daduz Dorvane"; }
    fs::path TempFolder() const { return Root() / "runtime/temp"; }
    const pdftest::TempDir& Scratch() const { return *home_; }

    // The names left in runtime/temp.
    std::vector<std::string> TempFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(TempFolder(), ec)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

  private:
    std::unique_ptr<pdftest::TempDir> home_;
};

// The program's environment, with the budget's accounting kept where the test can read it.
struct Watched {
    OperationAccounting accounting;
    // Every charge in order: a reservation as itself, a release as its negative.
    std::vector<int64_t> charges;
    int64_t peak = 0;
    int environments = 0;
    int deletions = 0;
    // Budgets that count without the staging cap, for documents that must reach the
    // output cap first.
    bool uncapped = false;
};

class UncappedBudget final : public IPdfBudget {
  public:
    void Reserve(int64_t) override {}
    void Release(int64_t) override {}
};

// The standard budget over the test's accounting, with every charge written down.
class LoggedBudget final : public IPdfBudget {
  public:
    explicit LoggedBudget(Watched& watched) : watched_(watched), inner_(watched.accounting) {}
    void Reserve(int64_t bytes) override {
        inner_.Reserve(bytes);
        watched_.charges.push_back(bytes);
        watched_.peak = std::max(watched_.peak, watched_.accounting.Total());
    }
    void Release(int64_t bytes) override {
        inner_.Release(bytes);
        watched_.charges.push_back(-bytes);
    }

  private:
    Watched& watched_;
    AccountedPdfBudget inner_;
};

class WatchedEnvironment final : public IPdfEnvironment {
  public:
    explicit WatchedEnvironment(Watched& watched) : watched_(watched) {}
    std::string PrepareTemporaryPath() override { return real_.PrepareTemporaryPath(); }
    std::unique_ptr<IPdfBudget> CreateBudget() override {
        if (watched_.uncapped) {
            return std::make_unique<UncappedBudget>();
        }
        return std::make_unique<LoggedBudget>(watched_);
    }
    void DeleteTemporary(const std::string& path) override {
        ++watched_.deletions;
        real_.DeleteTemporary(path);
    }

  private:
    Watched& watched_;
    OutputFormats::PdfEnvironment real_;
};

inline PdfEnvironmentFactory WatchedFactory(Watched& watched) {
    return [&watched] {
        ++watched.environments;
        return std::unique_ptr<IPdfEnvironment>(std::make_unique<WatchedEnvironment>(watched));
    };
}

inline std::string Rect(double x, double y, double w, double h) {
    VectorPath p;
    p.AddRect({float(x), float(y), float(x + w), float(y + h)});
    return p.ToSvg();
}

// A label of `w` × `h` mm on white paper: a black block at the top left, a bar along the
// bottom and a stroked frame, so a page drawn upside down or shifted is plain to see.
inline Scene Label(double wMm, double hMm, std::string digest = "label") {
    const double w = wMm * kMm, h = hMm * kMm;
    return scenes::Builder(w, h, std::move(digest))
        .Paths({scenes::Fill("$paper", Rect(0, 0, w, h), "#ffffffff", "paper"),
                scenes::Fill("block", Rect(4 * kMm, 3 * kMm, 12 * kMm, 8 * kMm)),
                scenes::Fill("bar", Rect(4 * kMm, h - 6 * kMm, w - 8 * kMm, 3 * kMm), "#ff202020"),
                {"frame", "shape", Rect(1 * kMm, 1 * kMm, w - 2 * kMm, h - 2 * kMm), 0.8f,
                 std::string("#ff000000"), false}})
        .Order({"$paper", "block", "bar", "frame"})
        .Make();
}

using scenes::AssetOf;
using scenes::NoiseAsset;

// `asset` placed at (x, y), w × h points, with a reference of its own for the scene.
inline SceneImage Shown(std::string id, const std::shared_ptr<RasterAsset>& asset, float x, float y,
                        float w, float h) {
    SceneImage image;
    image.ElementId = std::move(id);
    image.Asset = asset->Retain();
    image.X = x;
    image.Y = y;
    image.W = w;
    image.H = h;
    return image;
}

// A scene showing `asset` over the whole page; the scene takes a new reference.
inline Scene Picture(double wPt, double hPt, const std::shared_ptr<RasterAsset>& asset,
                     std::string digest = "picture") {
    return scenes::Builder(wPt, hPt, std::move(digest))
        .Paths({scenes::Fill("$paper", Rect(0, 0, wPt, hPt), "#ffffffff", "paper")})
        .Image(Shown("photo", asset, 0, 0, float(wPt), float(hPt)))
        .Order({"$paper", "photo"})
        .Make();
}

inline fs::path Save(const pdftest::TempDir& dir, const std::string& name,
                     const std::vector<uint8_t>& bytes) {
    const fs::path path = dir / name;
    pdftest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// Each page's media box as the numbers' text, as qpdf reads the file's latest revision.
inline std::vector<std::vector<std::string>> MediaBoxes(const fs::path& pdf) {
    const auto outcome =
        pdftest::Shell("qpdf --json --json-key=pages --json-key=qpdf " + pdftest::Quote(pdf));
    const JsonValue json = JsonReader::Parse(outcome.output);
    const JsonValue& objects = json.Find("qpdf")->Items().at(1);
    std::vector<std::vector<std::string>> boxes;
    for (const JsonValue& page : json.Find("pages")->Items()) {
        const JsonValue* object = objects.Find("obj:" + page.Find("object")->AsString());
        std::vector<std::string> box;
        for (const JsonValue& n : object->Find("value")->Find("/MediaBox")->Items()) {
            box.emplace_back(n.NumberText());
        }
        boxes.push_back(std::move(box));
    }
    return boxes;
}

}  // namespace pdfwrite
