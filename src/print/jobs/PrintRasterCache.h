#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/MonoRaster.h"
#include "render/raster/Bitmap.h"
#include "render/scene/Scene.h"

namespace daduz {

// The label rasters of one run of labels, drawn faster than one by one from scratch and
// byte for byte the same as `DaduzPrinterJob::Raster`. Drawing is sequential, path after
// path and picture after picture, and each pixel depends only on the parts that touch it,
// so the cache keeps the previous label's picture and 1-bit raster and, for the next label,
// redraws and thresholds again only the pixels that the parts which changed (as they were
// and as they are) may touch: from a kept picture of the parts below the first change, with
// only the parts that reach those pixels. Keeps at most four pictures of the page (two for
// pages past 8 million pixels, which are redrawn above the first change instead). One per
// run and thread.
class PrintRasterCache {
  public:
    // Paths reaching at most kStampPixels pixels (a letter, a bar) are kept as stamps, in
    // all at most `stampBytes` bytes of pixels: a letter of a counter's text comes back to
    // the same place whenever the digits before it add up to the same width again.
    static constexpr size_t kStampBytes = size_t(4) << 20;
    // A cache of the worker pool's, one a pool thread: a sixteenth. A table run and a
    // counter run on the pool went as fast with it as with 1 MiB (and as with none), and a
    // 100,000-row run's peak fell by 10 MB on 15 threads.
    static constexpr size_t kPooledStampBytes = size_t(256) << 10;
    explicit PrintRasterCache(size_t stampBytes = kStampBytes) : stampLimit_(stampBytes) {}

    MonoRaster Raster(const Scene& scene, const DaduzPrinterProfile& profile);

    // How many drawing steps of the last label drew none of their parts again (for tests).
    size_t ReusedSteps() const { return reused_; }
    // How many pixels the last label drew and thresholded again (for tests).
    int64_t RedrawnPixels() const { return redrawn_; }
    // How many parts the last label took from earlier drawings instead of drawing them
    // (for tests).
    size_t StampedParts() const { return stamped_; }

  private:
    // Pixels [Left, Right) × [Top, Bottom).
    struct Box {
        int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
        bool operator==(const Box&) const = default;
        bool Empty() const { return Left >= Right || Top >= Bottom; }
        int64_t Area() const { return Empty() ? 0 : int64_t(Right - Left) * (Bottom - Top); }
        bool Meets(const Box& o) const {
            return !Empty() && !o.Empty() && Left < o.Right && o.Left < Right && Top < o.Bottom &&
                   o.Top < Bottom;
        }
    };
    // What one drawing step draws, its parts compared by value (pictures by placement and
    // content hash), and the pixels each part may touch: paths, then pictures.
    struct Step {
        std::string Id;
        std::vector<const ScenePath*> Paths;  // in the scene they were taken from
        std::vector<std::string> Images;
        std::vector<Box> Reach;
        size_t Parts() const { return Reach.size(); }
        bool SamePart(const Step& o, size_t part) const;
    };
    // A part: its step, then its place in the step.
    using Place = std::pair<size_t, size_t>;
    struct Page {
        double WidthPt = 0;
        double HeightPt = 0;
        std::optional<std::string> ClipSvg;
        int32_t Dpi = 0;
        bool operator==(const Page&) const = default;
    };

    // A small path drawn before over its pixels: what they were and what it made of them.
    // The path changes only pixels within its reach and each of them by what it was, so
    // over the same pixels the same path makes the same ones again.
    struct Stamp {
        uint64_t Key = 0;
        ScenePath Path;
        Box Area;
        std::vector<uint8_t> Before;
        std::vector<uint8_t> After;
        size_t Bytes() const { return Before.size() + After.size(); }
    };
    using Stamps = std::list<Stamp>;  // most recently used first

    static std::vector<Step> StepsOf(const Scene& scene, double scale, const Box& page);
    static uint64_t StampKey(const ScenePath& path, const Box& area);
    void Keep(Stamp stamp);
    void Reset();
    // Draws the label into picture_; returns the pixels that changed (none: all of them).
    std::optional<std::vector<Box>> Draw(const Scene& scene, const std::vector<Step>& steps,
                                         const Box& page);

    Page page_;
    std::vector<Step> previous_;                          // the steps of the previous label
    std::shared_ptr<const std::vector<ScenePath>> held_;  // the paths previous_ points to
    std::optional<Bitmap> picture_;                       // the previous label
    std::optional<Bitmap> base_;                          // the steps below the first change
    Place baseParts_{0, 0};                               // base_ holds the parts before this one
    std::optional<Bitmap> stepBase_;                      // the steps below a recent first change
    Place stepParts_{0, 0};                               // stepBase_ holds the parts before this
    std::optional<Bitmap> scratch_;                       // where changed pixels are drawn
    TintSet tints_;
    std::vector<uint8_t> bits_;  // picture_ thresholded
    Stamps stamps_;
    std::unordered_map<uint64_t, Stamps::iterator> stampAt_;
    size_t stampLimit_;
    size_t stampBytes_ = 0;
    size_t reused_ = 0;
    int64_t redrawn_ = 0;
    size_t stamped_ = 0;
};

}  // namespace daduz
