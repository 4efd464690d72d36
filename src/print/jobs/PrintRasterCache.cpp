/*
 * Renders a scene to a 1-bit label raster and keeps its pictures between calls, so that the next
 * scene on the same page redraws only what changed. Raster cuts the scene into steps and parts,
 * Draw compares them with the previous call's and updates the colour picture, and the boxes it
 * returns are thresholded again into the kept bits. Beside the finished picture stand a base
 * picture of the parts below a change, sometimes another at the start of a step, and stamps of
 * small paths. They are only right together, so Reset drops them all.
 */
#include "print/jobs/PrintRasterCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "print/jobs/DaduzPrinterJob.h"
#include "render/draw/SceneDrawing.h"
#include "render/raster/Canvas.h"
#include "render/scene/SceneElements.h"

namespace daduz {

namespace {

// Pages past this many pixels keep no third picture to draw changes into.
constexpr int64_t kScratchPixels = 8'000'000;
// Antialiasing reaches into the pixel an edge crosses; two more pixels of room on each side.
constexpr double kRoom = 2;
// Farther out than this, an outline is taken to reach the whole page.
constexpr double kFar = 1e6;
// The most pixels a path kept as a stamp reaches.
constexpr int64_t kStampPixels = 4096;

void DrawInto(Bitmap& bitmap, const Scene& scene, int32_t dpi, size_t first, size_t last) {
    Canvas canvas(bitmap);
    canvas.Scale(static_cast<float>(dpi / 72.0), static_cast<float>(dpi / 72.0));
    SceneDrawing::DrawSteps(canvas, scene, false, first, last);
    canvas.Flush();
}

// Starts inside out, with Left above Right, so the first point sets all four sides and StepsOf can
// still tell an extent that got no points.
struct Extent {
    double Left = INFINITY, Top = INFINITY, Right = -INFINITY, Bottom = -INFINITY;
    bool Whole = false;  // reaches anywhere on the page

    void Add(double x, double y, double room) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(room)) {
            Whole = true;
            return;
        }
        Left = std::min(Left, x - room);
        Top = std::min(Top, y - room);
        Right = std::max(Right, x + room);
        Bottom = std::max(Bottom, y + room);
    }
};

// The points of the outline, control points included, so its curves lie inside; a stroke
// reaches twice its width around them (miter joins at limit 4 reach twice the width).
void AddPath(Extent& extent, const ScenePath& path) {
    std::optional<VectorPath> parsed;
    const VectorPath* outline = path.Svg.Outline();
    if (outline == nullptr) {
        parsed = VectorPath::FromSvg(path.Svg.Text());
        if (!parsed) {
            extent.Whole = true;  // drawing refuses it, in its own order
            return;
        }
        outline = &*parsed;
    }
    const double room = path.StrokeWidth > 0 ? 2.0 * path.StrokeWidth : 0.0;
    for (const PointF& p : outline->Points()) {
        extent.Add(p.X, p.Y, room);
    }
}

// The circle around the picture's box holds it at any turn.
void AddImage(Extent& extent, const SceneImage& image) {
    // A 30 × 40 picture reaches hypot(30, 40) / 2 = 25 from its centre.
    const double cx = double(image.X) + image.W * 0.5;
    const double cy = double(image.Y) + image.H * 0.5;
    extent.Add(cx, cy, std::hypot(double(image.W), double(image.H)) * 0.5);
}

// A drawn picture by what its drawing depends on: placement (bit for bit), clip, mirror and
// pixels (named by the asset's content hash, so a new asset with the same pixels matches).
std::string ImageKey(const SceneImage& image) {
    // The \x01 between fields keeps neighbours from running together. The clip is last and adds
    // its separator even when empty, so an empty clip and none differ. Comparing bits makes 0 and
    // -0 differ, which only costs a redraw.
    std::string key = image.ElementId;
    for (float v : {image.X, image.Y, image.W, image.H, image.Angle}) {
        key += '\x01';
        key += std::to_string(std::bit_cast<uint32_t>(v));
    }
    key += image.MirrorX ? "\x01m" : "\x01-";
    key += '\x01';
    key += image.Asset->Hash();
    if (image.ClipSvg) {
        key += '\x01';
        key += *image.ClipSvg;
    }
    return key;
}

void CopyBox(const Bitmap& from, Bitmap& to, int32_t left, int32_t top, int32_t right,
             int32_t bottom) {
    // The offset comes from the stride of `from` and is used in both bitmaps, so they must have
    // the same size and stride, as base_, scratch_ and picture_ do.
    const size_t bytes = size_t(right - left) * 4;
    for (int32_t y = top; y < bottom; ++y) {
        const size_t at = size_t(y) * size_t(from.Stride()) + size_t(left) * 4;
        std::memcpy(to.Pixels() + at, from.Pixels() + at, bytes);
    }
}

std::vector<uint8_t> ReadBox(const Bitmap& from, int32_t left, int32_t top, int32_t right,
                             int32_t bottom) {
    const size_t bytes = size_t(right - left) * 4;
    // Appended row by row: sized up front, the box was zeroed first and then overwritten.
    std::vector<uint8_t> out;
    out.reserve(bytes * size_t(bottom - top));
    for (int32_t y = top; y < bottom; ++y) {
        const uint8_t* row = from.Pixels() + size_t(y) * size_t(from.Stride()) + size_t(left) * 4;
        out.insert(out.end(), row, row + bytes);
    }
    return out;
}

// Reads as many bytes as the box needs without looking at the vector's length, so the caller first
// makes sure the pixels were read from a box of this size.
bool SameBox(const Bitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
             const std::vector<uint8_t>& pixels) {
    const size_t bytes = size_t(right - left) * 4;
    const uint8_t* from = pixels.data();
    for (int32_t y = top; y < bottom; ++y, from += bytes) {
        if (std::memcmp(bitmap.Pixels() + size_t(y) * size_t(bitmap.Stride()) + size_t(left) * 4,
                        from, bytes) != 0) {
            return false;
        }
    }
    return true;
}

void WriteBox(Bitmap& bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom,
              const std::vector<uint8_t>& pixels) {
    const size_t bytes = size_t(right - left) * 4;
    const uint8_t* from = pixels.data();
    for (int32_t y = top; y < bottom; ++y, from += bytes) {
        std::memcpy(bitmap.Pixels() + size_t(y) * size_t(bitmap.Stride()) + size_t(left) * 4, from,
                    bytes);
    }
}

// FNV-1a.
void Mix(uint64_t& hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
    }
}

}  // namespace

// The key only narrows the search: different paths may share a hash, so Draw also compares the
// area, the path and the pixels beneath. Box, PointF and PathVerb are hashed as they lie in
// memory, so padding bytes in them could make equal stamps miss.
uint64_t PrintRasterCache::StampKey(const ScenePath& path, const Box& area) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    Mix(hash, &area, sizeof area);
    if (const VectorPath* outline = path.Svg.Outline()) {
        Mix(hash, outline->Points().data(), outline->Points().size() * sizeof(PointF));
        Mix(hash, outline->Verbs().data(), outline->Verbs().size() * sizeof(PathVerb));
    } else {
        Mix(hash, path.Svg.Text().data(), path.Svg.Text().size());
    }
    const uint32_t width = std::bit_cast<uint32_t>(path.StrokeWidth);
    Mix(hash, &width, sizeof width);
    if (path.Color) {
        Mix(hash, path.Color->data(), path.Color->size());
    }
    return hash;
}

// Newest first; the oldest are dropped from the back until the bytes fit the limit. A stamp with
// the same key is replaced, which keeps one list entry for each map entry. A stamp that exceeds
// the limit by itself pushes out the others and then goes too.
void PrintRasterCache::Keep(Stamp stamp) {
    if (const auto at = stampAt_.find(stamp.Key); at != stampAt_.end()) {
        stampBytes_ -= at->second->Bytes();
        stamps_.erase(at->second);
        stampAt_.erase(at);
    }
    stampBytes_ += stamp.Bytes();
    stamps_.push_front(std::move(stamp));
    stampAt_[stamps_.front().Key] = stamps_.begin();
    while (stampBytes_ > stampLimit_ && !stamps_.empty()) {
        const Stamp& last = stamps_.back();
        stampBytes_ -= last.Bytes();
        stampAt_.erase(last.Key);
        stamps_.pop_back();
    }
}

// Parts are numbered paths first, then pictures: with 3 paths, part 3 is Images[0]. Pictures match
// only when the path counts agree, so one added path marks every picture of the step as changed.
bool PrintRasterCache::Step::SamePart(const Step& o, size_t part) const {
    if (part >= Parts() || part >= o.Parts()) {
        return false;
    }
    const bool path = part < Paths.size();
    if (path != (part < o.Paths.size())) {
        return false;
    }
    if (path) {
        return *Paths[part] == *o.Paths[part];
    }
    return Paths.size() == o.Paths.size() &&
           Images[part - Paths.size()] == o.Images[part - Paths.size()];
}

std::vector<PrintRasterCache::Step> PrintRasterCache::StepsOf(const Scene& scene, double scale,
                                                              const Box& page) {
    // The pixels an extent in page points may touch.
    const auto reach = [&](const Extent& extent) {
        if (!extent.Whole && !(extent.Left <= extent.Right)) {
            return Box{};
        }
        // At 203 dpi an edge at 10 points lies at pixel 28.19 and starts the box at 26; one at 20
        // points lies at 56.39 and ends it at 59, exclusive.
        const double l = std::floor(extent.Left * scale - kRoom);
        const double t = std::floor(extent.Top * scale - kRoom);
        const double r = std::ceil(extent.Right * scale + kRoom);
        const double b = std::ceil(extent.Bottom * scale + kRoom);
        // Tested before the casts below, which are undefined for values an int32_t cannot hold.
        if (extent.Whole || !(std::fabs(l) < kFar && std::fabs(t) < kFar && std::fabs(r) < kFar &&
                              std::fabs(b) < kFar)) {
            return page;
        }
        return Box{std::clamp(int32_t(l), page.Left, page.Right),
                   std::clamp(int32_t(t), page.Top, page.Bottom),
                   std::clamp(int32_t(r), page.Left, page.Right),
                   std::clamp(int32_t(b), page.Top, page.Bottom)};
    };
    const SceneElements elements(scene);
    std::vector<Step> steps;
    for (std::string_view id : SceneDrawing::Steps(scene)) {
        const auto& parts = elements.Of(id);
        Step step{std::string(id), {}, {}, {}};
        step.Paths.reserve(parts.Paths.size());
        step.Reach.reserve(parts.Paths.size() + parts.Images.size());
        for (const ScenePath* p : parts.Paths) {
            step.Paths.push_back(p);
            Extent extent;
            AddPath(extent, *p);
            step.Reach.push_back(reach(extent));
        }
        for (const SceneImage* image : parts.Images) {
            // Hidden pictures are not drawn; the rest by their placement and pixels.
            if (image->Hidden) {
                // Both lists get an entry even so, because Reach is indexed by part number.
                // Showing the picture later changes its key and brings in its real box.
                step.Images.push_back("hidden");
                step.Reach.push_back(Box{});
                continue;
            }
            step.Images.push_back(ImageKey(*image));
            Extent extent;
            AddImage(extent, *image);
            step.Reach.push_back(reach(extent));
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Without picture_ the next Draw starts from a white page, so page_ itself can stay. previous_
// goes before held_, because its steps point at paths that held_ keeps.
void PrintRasterCache::Reset() {
    previous_.clear();
    held_.reset();
    picture_.reset();
    base_.reset();
    baseParts_ = {0, 0};
    stepBase_.reset();
    stepParts_ = {0, 0};
    scratch_.reset();
    tints_.clear();
    bits_.clear();
    stamps_.clear();
    stampAt_.clear();
    stampBytes_ = 0;
}

// Returns nothing when the whole picture must be thresholded again, otherwise the boxes that
// changed, an empty list if none did. Either way picture_ then shows the new scene. previous_ must
// still describe the scene picture_ was drawn from, so Raster replaces it only afterwards.
std::optional<std::vector<PrintRasterCache::Box>> PrintRasterCache::Draw(
    const Scene& scene, const std::vector<Step>& steps, const Box& page) {
    const int32_t dpi = page_.Dpi;
    const float scale = static_cast<float>(dpi / 72.0);
    stamped_ = 0;
    const auto drawParts = [&](Bitmap& bitmap, const auto& wanted) {
        Canvas canvas(bitmap);
        canvas.Scale(scale, scale);
        SceneDrawing::DrawParts(canvas, scene, false, wanted);
        canvas.Flush();
    };
    if (!picture_) {
        picture_.emplace(page.Right, page.Bottom, true);
        picture_->Clear(0xFFFFFFFFu);
        DrawInto(*picture_, scene, dpi, 0, SIZE_MAX);
        reused_ = 0;
        return std::nullopt;
    }
    // The pixels the changed parts touch, before and now, and the first changed part.
    std::vector<Box> changed;
    Place first{steps.size(), 0};
    const auto note = [&](const Box& b) {
        if (!b.Empty()) {
            changed.push_back(b);
        }
    };
    // Steps are paired by position, not looked up by id: a step inserted in front shifts the later
    // ones against other ids and marks them changed. Running to the end of the longer list finds
    // removed steps too.
    for (size_t i = 0; i < std::max(steps.size(), previous_.size()); ++i) {
        const Step* now = i < steps.size() ? &steps[i] : nullptr;
        const Step* before = i < previous_.size() ? &previous_[i] : nullptr;
        const bool sameStep = now && before && now->Id == before->Id;
        const size_t parts = std::max(now ? now->Parts() : 0, before ? before->Parts() : 0);
        for (size_t j = 0; j < parts; ++j) {
            if (sameStep && now->SamePart(*before, j)) {
                continue;
            }
            first = std::min(first, Place{i, j});
            // The old place has to be wiped and the new one painted, so a moved part adds both
            // boxes.
            if (before && j < before->Parts()) {
                note(before->Reach[j]);
            }
            if (now && j < now->Parts()) {
                note(now->Reach[j]);
            }
        }
    }
    // Overlapping boxes become one, so that no pixel is copied twice.
    for (bool merged = true; merged;) {
        // A grown box may meet one already passed, so the search starts over after each merge;
        // every merge removes a box, so it ends.
        merged = false;
        for (size_t i = 0; i < changed.size() && !merged; ++i) {
            for (size_t j = i + 1; j < changed.size() && !merged; ++j) {
                if (changed[i].Meets(changed[j])) {
                    Box& a = changed[i];
                    const Box& b = changed[j];
                    a = Box{std::min(a.Left, b.Left), std::min(a.Top, b.Top),
                            std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
                    changed.erase(changed.begin() + static_cast<ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    if (changed.empty()) {
        reused_ = steps.size();
        return changed;
    }
    const bool small = page.Area() <= kScratchPixels;
    if (first < stepParts_) {
        stepBase_.reset();  // a part below it changed
    }
    // The first change moved back within the step it was in, as a counter's does at each
    // carry: the picture below that step is kept from then on, for the next carry to start
    // from instead of drawing the page up to it again.
    bool keepStep = false;
    if (!base_ || first < baseParts_) {
        keepStep = small && base_ && first.first == baseParts_.first;
        // A base_ that already exists holds a changed part here, and a drawn part cannot be taken
        // out again. It goes back to the kept picture of the step, or else to white.
        if (stepBase_ && !(first < stepParts_)) {
            base_ = *stepBase_;
            baseParts_ = stepParts_;
        } else {
            base_.emplace(page.Right, page.Bottom, true);
            base_->Clear(0xFFFFFFFFu);
            baseParts_ = {0, 0};
        }
    }
    const auto advance = [&](const Place& to) {
        if (baseParts_ < to) {
            const Place from = baseParts_;
            drawParts(*base_, [&](size_t i, size_t j) {
                const Place p{i, j};
                return !(p < from) && p < to;
            });
            baseParts_ = to;
        }
    };
    const Place stepStart{first.first, 0};
    // Say base_ ends before part 3 of step 5 and part 2 changes. base_ restarts from white, is
    // drawn up to the start of step 5, copied to stepBase_, and goes on to part 2. When part 3
    // changes next, base_ only gains part 2. At the following change in part 2 it restarts from
    // stepBase_ and draws parts 0 and 1, without steps 0 to 4.
    if (keepStep && !(stepStart < baseParts_) && !(stepBase_ && stepParts_ == stepStart)) {
        advance(stepStart);
        stepBase_ = *base_;
        stepParts_ = stepStart;
    }
    advance(first);
    int64_t area = 0;
    for (const Box& b : changed) {
        area += b.Area();
    }
    // The merged boxes do not overlap, so their areas add up to the pixels touched. On a page of
    // 1,000,000 pixels, 500,001 take this way and 500,000 do not.
    if (page.Area() > kScratchPixels || area * 2 > page.Area()) {
        // Most of the page: everything from the first change on, over the kept parts.
        *picture_ = *base_;
        drawParts(*picture_, [&](size_t i, size_t j) { return !(Place{i, j} < first); });
        reused_ = first.first;
        return std::nullopt;
    }
    if (!scratch_) {
        scratch_.emplace(page.Right, page.Bottom, true);
    }
    // Only the changed pixels of the scratch picture are read, so the parts drawn there
    // may paint the rest as they like.
    for (const Box& b : changed) {
        CopyBox(*base_, *scratch_, b.Left, b.Top, b.Right, b.Bottom);
    }
    std::vector<bool> drew(steps.size(), false);
    {
        Canvas canvas(*scratch_);
        canvas.Scale(scale, scale);
        // A small path over pixels it was drawn over before is stamped instead of drawn;
        // otherwise it is drawn, and kept as a stamp.
        std::optional<Stamp> pending;
        const auto wanted = [&](size_t i, size_t j) {
            if (Place{i, j} < first || i >= steps.size() || j >= steps[i].Parts()) {
                return false;
            }
            const Box& reach = steps[i].Reach[j];
            if (!std::any_of(changed.begin(), changed.end(),
                             [&](const Box& b) { return reach.Meets(b); })) {
                return false;
            }
            drew[i] = true;
            // Pictures, and paths whose box is over 4096 pixels, are drawn without a stamp. A
            // stamp holds its box twice at 4 bytes a pixel, so at most 32 KB of pixels.
            if (j >= steps[i].Paths.size() || reach.Area() > kStampPixels) {
                return true;
            }
            const ScenePath& path = *steps[i].Paths[j];
            const uint64_t key = StampKey(path, reach);
            // Earlier parts must have landed in the bitmap before its pixels are compared or read.
            canvas.Flush();
            if (const auto at = stampAt_.find(key); at != stampAt_.end()) {
                const Stamp& stamp = *at->second;
                // The area is compared first, which makes the length of Before fit the box.
                // Outside the changed boxes scratch_ may hold leftovers from earlier calls; if
                // these differ, the stamp just misses and the path is drawn.
                if (stamp.Area == reach && stamp.Path == path &&
                    SameBox(*scratch_, reach.Left, reach.Top, reach.Right, reach.Bottom,
                            stamp.Before)) {
                    WriteBox(*scratch_, reach.Left, reach.Top, reach.Right, reach.Bottom,
                             stamp.After);
                    canvas.MarkDirty();
                    // Moves the stamp to the front, so that it is dropped last; splice keeps the
                    // iterators in stampAt_ valid.
                    stamps_.splice(stamps_.begin(), stamps_, at->second);
                    ++stamped_;
                    return false;
                }
            }
            // Before is read ahead of the drawing and After is filled in by `drawn`, so DrawParts
            // has to call `wanted` just before it draws a part and `drawn` just after.
            pending.emplace(
                Stamp{key,
                      path,
                      reach,
                      ReadBox(*scratch_, reach.Left, reach.Top, reach.Right, reach.Bottom),
                      {}});
            return true;
        };
        const auto drawn = [&](size_t, size_t) {
            if (!pending) {
                return;
            }
            canvas.Flush();
            pending->After = ReadBox(*scratch_, pending->Area.Left, pending->Area.Top,
                                     pending->Area.Right, pending->Area.Bottom);
            Keep(std::move(*pending));
            pending.reset();
        };
        SceneDrawing::DrawParts(canvas, scene, false, wanted, drawn);
        canvas.Flush();
    }
    for (const Box& b : changed) {
        CopyBox(*scratch_, *picture_, b.Left, b.Top, b.Right, b.Bottom);
    }
    // A stamped part marks its step in `drew` as well, so only steps with nothing painted count as
    // reused.
    reused_ = static_cast<size_t>(std::count(drew.begin(), drew.end(), false));
    return changed;
}

MonoRaster PrintRasterCache::Raster(const Scene& scene, const DaduzPrinterProfile& profile) {
    // Stands outside the try: if it throws, the kept pictures stay good for the next call.
    DaduzPrinterJob::CheckScene(scene, profile);
    const int32_t dpi = profile.Dpi;
    const Page page{scene.WidthPt(), scene.HeightPt(), scene.ClipSvg(), dpi};
    const auto size = SceneDrawing::RasterSize(scene.WidthPt(), scene.HeightPt(), dpi, dpi);
    // Of the profile only the resolution counts here, so a new density or speed keeps the
    // pictures, while another page size, clip or dpi drops them.
    if (!(page == page_)) {
        Reset();
        page_ = page;
    }
    const Box whole{0, 0, size.Width, size.Height};
    try {
        std::vector<Step> steps = StepsOf(scene, dpi / 72.0, whole);
        const auto changed = Draw(scene, steps, whole);
        TintSet tints = DaduzPrinterJob::Tints(scene);
        const std::span<const uint8_t> pixels(picture_->Pixels(), size_t(picture_->ByteCount()));
        // A new tint set can change the verdict on pixels outside the changed boxes, so then every
        // pixel is thresholded again.
        if (!changed || bits_.empty() || tints != tints_) {
            const MonoRaster all = MonoRaster::FromBgra(pixels, size.Width, size.Height,
                                                        picture_->Stride(), 128, &tints);
            bits_.assign(all.Bits().begin(), all.Bits().end());
            redrawn_ = whole.Area();
        } else {
            redrawn_ = 0;
            for (const Box& b : *changed) {
                MonoRaster::ThresholdInto(pixels, size.Width, picture_->Stride(), 128, &tints,
                                          b.Left, b.Top, b.Right, b.Bottom, bits_);
                redrawn_ += b.Area();
            }
        }
        tints_ = std::move(tints);
        // Done only now, since Draw compares against the old steps. held_ keeps the paths the new
        // steps point to, and is replaced once the old steps are gone.
        previous_ = std::move(steps);
        held_ = scene.PathList();
        // The raster copies bits_, so later calls can rewrite them in place without changing what
        // was handed on.
        return DaduzPrinterJob::FitToProfile(MonoRaster(size.Width, size.Height, bits_), profile);
    } catch (...) {
        // A half-drawn picture is never kept.
        Reset();
        throw;
    }
}

}  // namespace daduz
