#include "canvas/CanvasLayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>
#include <map>
#include <unordered_map>
#include <utility>

#include "canvas/CanvasRulers.h"
#include "canvas/PaperShadow.h"
#include "render/draw/SceneDrawing.h"
#include "render/raster/Canvas.h"
#include "render/scene/SceneElements.h"

namespace daduz {

namespace {

constexpr std::string_view kPaper = "$paper";
// Past this many device pixels from the paper a part is not handed to cairo: its fixed-point
// coordinates end near 8 million, and one failure there would stop the whole layer.
constexpr double kCoordCap = 4'000'000;
// The layer is drawn in tiles fixed to the paper: a pixel is always drawn by the same tile,
// with the same transform and the same cut of every outline at the tile's edges, so it
// comes out the same whatever was scrolled or redrawn around it (cairo's coverage of a row
// depends on where the outlines crossing it are cut).
constexpr int32_t kTile = 128;

int64_t TileOf(int64_t v) {
    return v >= 0 ? v / kTile : -((-v + kTile - 1) / kTile);
}

// One drawn part of the scene, in Draw's order.
struct Entry {
    const ScenePath* Path = nullptr;
    const SceneImage* Image = nullptr;
    bool OfPaper = false;
    bool Shown = false;  // not hidden, not the inline-edited element
    bool Drawn = false;  // shown and measured to fit
    bool Bad = false;    // shown but left out: its bounds are past the caps or unreadable
    LayerRect Bounds;    // device pixels from the paper's origin pixel

    bool Same(const Entry& o) const {
        if (Shown != o.Shown || OfPaper != o.OfPaper) {
            return false;
        }
        if (Path && o.Path) {
            return Path == o.Path || *Path == *o.Path;
        }
        if (Image && o.Image) {
            return Image == o.Image || *Image == *o.Image;
        }
        return false;
    }
    std::string_view Id() const { return Path ? Path->ElementId : Image->ElementId; }
};

// The bounds an update must redraw, of the entry at Index (in place: old and new alike).
struct Change {
    LayerRect Bounds;
    size_t Index = 0;
};

struct Changes {
    std::vector<Change> List;
    bool InPlace = false;  // the same elements' parts in the same order, some of them changed
    bool Paper = false;    // a part of the paper changed
};

// Uncovered pixels of the paper's fill on a tile, summed from its top-left corner.
using OpenSums = std::vector<int32_t>;

// What a kept tile keeps for mending while the view stays: its pixels after the backdrop and
// the elements' parts before `Cut` (in Draw's order), so a part dragged above them is drawn
// over these alone.
struct Under {
    std::unique_ptr<Bitmap> Pixels;
    size_t Cut = 0;
    OpenSums Open;
    std::optional<bool> Covered;  // the label's outline covers the tile
};
// Past this many kept tiles no more are kept (each is a tile's pixels).
constexpr size_t kUnderCap = 64;

// What a change of which redraws everything.
struct Frame {
    double Zoom = 0, Scale = 0;
    int64_t OriginX = 0, OriginY = 0;
    int32_t Width = 0, Height = 0;
    bool Dark = false, Grid = false;
    double GridMM = 0;
    uint32_t GridColor = 0;
    double WidthPt = 0, HeightPt = 0;
    std::optional<std::string> Clip;
    bool operator==(const Frame&) const = default;
};

LayerRect Box(double x0, double y0, double x1, double y1, double grow) {
    const double l = std::floor(x0 - grow), t = std::floor(y0 - grow);
    const double r = std::ceil(x1 + grow), b = std::ceil(y1 + grow);
    return {static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r - l),
            static_cast<int32_t>(b - t)};
}

bool Fits(double x0, double y0, double x1, double y1) {
    for (double v : {x0, y0, x1, y1}) {
        if (!std::isfinite(v) || std::fabs(v) > kCoordCap) {
            return false;
        }
    }
    return true;
}

int64_t Whole(double v) {
    return std::isfinite(v) ? static_cast<int64_t>(std::llround(std::clamp(v, -1e15, 1e15))) : 0;
}

}  // namespace

struct CanvasLayer::Kept {
    std::optional<Scene> Held;  // a handle on the scene drawn, so its parts stay readable
    Frame View;
    int64_t Tx = 0, Ty = 0;  // where the paper's origin pixel is in the layer
    std::vector<Entry> Entries;
    std::string InlineId;
    std::optional<VectorPath> Outline;  // the paper's outline in points; none when unreadable
    std::optional<VectorPath> ElementClip;
    std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Bitmap>> Tiles;
    std::unique_ptr<Bitmap> Pixels;
    std::unique_ptr<Bitmap> Scratch;  // where a kept tile's changed pixels are drawn anew
    std::map<std::pair<int64_t, int64_t>, Under> Unders;
    int32_t BadSeen = 0;
};

namespace {

struct Built {
    std::vector<Entry> Entries;
};

// The scene's parts in Draw's order, not yet measured.
Built Parts(const Scene& scene, const std::string& inlineId) {
    Built b;
    const SceneElements elements(scene);
    for (std::string_view id : SceneDrawing::Steps(scene)) {
        const bool paper = id == kPaper;
        const bool shown = inlineId.empty() || id != inlineId || paper;
        const auto& parts = elements.Of(id);
        for (const ScenePath* p : parts.Paths) {
            b.Entries.push_back({p, nullptr, paper, shown, false, false, {}});
        }
        for (const SceneImage* image : parts.Images) {
            b.Entries.push_back({nullptr, image, paper, shown && !image->Hidden && image->Asset, false,
                                 false, {}});
        }
    }
    return b;
}

// Its device bounds at z device pixels a point: ink, grown by the stroke's mitre (limit 4)
// and a pixel of antialiasing; pictures by their turned corners.
void Measure(Entry& e, double z) {
    e.Drawn = e.Bad = false;
    if (!e.Shown) {
        return;
    }
    if (const ScenePath* p = e.Path) {
        try {
            std::optional<VectorPath> parsed;
            const VectorPath* outline = p->Outline();
            if (outline == nullptr) {
                outline = &parsed.emplace(p->Parse());
            }
            if (p->StrokeWidth < 0 || outline->PointCount() == 0) {
                return;  // paints nothing
            }
            const RectF r = outline->TightBounds();
            const double grow = (p->StrokeWidth > 0 ? 2.0 * p->StrokeWidth * z : 0) + 1;
            if (Fits(r.Left * z, r.Top * z, r.Right * z, r.Bottom * z) && std::isfinite(grow) &&
                grow < kCoordCap) {
                (void)p->Argb();  // a colour that is not one is caught here, not in cairo
                e.Bounds = Box(r.Left * z, r.Top * z, r.Right * z, r.Bottom * z, grow);
                e.Drawn = true;
            } else {
                e.Bad = true;
            }
        } catch (const std::exception&) {
            e.Bad = true;
        }
        return;
    }
    const SceneImage& image = *e.Image;
    const Affine turn =
        Affine::RotateDegrees(image.Angle, image.X + image.W / 2, image.Y + image.H / 2);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (PointF c : {PointF{image.X, image.Y}, PointF{image.X + image.W, image.Y},
                     PointF{image.X, image.Y + image.H}, PointF{image.X + image.W, image.Y + image.H}}) {
        const PointF m = turn.Map(c);
        x0 = std::min<double>(x0, m.X);
        y0 = std::min<double>(y0, m.Y);
        x1 = std::max<double>(x1, m.X);
        y1 = std::max<double>(y1, m.Y);
    }
    if (Fits(x0 * z, y0 * z, x1 * z, y1 * z)) {
        e.Bounds = Box(x0 * z, y0 * z, x1 * z, y1 * z, 2);
        e.Drawn = true;
    } else {
        e.Bad = true;
    }
}

int32_t BadCount(const std::vector<Entry>& entries) {
    int32_t n = 0;
    for (const Entry& e : entries) {
        n += e.Bad ? 1 : 0;
    }
    return n;
}

// The general match: for each old entry the first unclaimed equal new one of the same
// element, then the longest run of those in order.
void Matched(const std::vector<Entry>& old, const std::vector<Entry>& now,
             std::vector<int64_t>& target, std::vector<bool>& keptOld, std::vector<bool>& keptNew) {
    std::unordered_map<std::string_view, std::vector<size_t>> byId;
    for (size_t j = 0; j < now.size(); ++j) {
        byId[now[j].Id()].push_back(j);
    }
    std::unordered_map<std::string_view, size_t> cursor;
    for (size_t i = 0; i < old.size(); ++i) {
        auto it = byId.find(old[i].Id());
        if (it == byId.end()) {
            continue;
        }
        size_t& c = cursor[old[i].Id()];
        for (size_t k = c; k < it->second.size(); ++k) {
            if (old[i].Same(now[it->second[k]])) {
                target[i] = static_cast<int64_t>(it->second[k]);
                c = k + 1;
                break;
            }
        }
    }
    // Longest increasing run of targets (patience sorting).
    std::vector<size_t> tails, prev(old.size(), SIZE_MAX);
    for (size_t i = 0; i < old.size(); ++i) {
        if (target[i] < 0) {
            continue;
        }
        auto pos = std::lower_bound(tails.begin(), tails.end(), target[i],
                                    [&](size_t a, int64_t t) { return target[a] < t; });
        const size_t at = pos - tails.begin();
        prev[i] = at > 0 ? tails[at - 1] : SIZE_MAX;
        if (pos == tails.end()) {
            tails.push_back(i);
        } else {
            *pos = i;
        }
    }
    for (size_t i = tails.empty() ? SIZE_MAX : tails.back(); i != SIZE_MAX; i = prev[i]) {
        keptOld[i] = true;
        keptNew[target[i]] = true;
    }
}

// The old entries that stay, as a run matched in order with equal new ones; the others (old
// and new) are returned as damage. Matched new entries take the old ones' measures; the
// rest are measured here.
Changes Changed(const std::vector<Entry>& old, std::vector<Entry>& now, double z) {
    std::vector<bool> keptOld(old.size()), keptNew(now.size());
    std::vector<int64_t> target(old.size(), -1);
    // A move or a change in place (every part where it was, of the same element): each stays
    // where it is equal, with no search.
    const auto sameElement = [](const Entry& a, const Entry& b) { return a.Id() == b.Id(); };
    const bool inPlace =
        old.size() == now.size() && std::equal(old.begin(), old.end(), now.begin(), sameElement);
    if (inPlace) {
        for (size_t i = 0; i < old.size(); ++i) {
            keptOld[i] = keptNew[i] = old[i].Same(now[i]);
            target[i] = int64_t(i);
        }
    } else {
        Matched(old, now, target, keptOld, keptNew);
    }
    for (size_t i = 0; i < old.size(); ++i) {
        if (keptOld[i]) {
            Entry& e = now[target[i]];
            e.Drawn = old[i].Drawn;
            e.Bad = old[i].Bad;
            e.Bounds = old[i].Bounds;
        }
    }
    for (size_t j = 0; j < now.size(); ++j) {
        if (!keptNew[j]) {
            Measure(now[j], z);
        }
    }
    Changes changes;
    changes.InPlace = inPlace;
    for (size_t i = 0; i < old.size(); ++i) {
        if (!keptOld[i]) {
            changes.Paper |= old[i].OfPaper;
            if (old[i].Drawn) {
                changes.List.push_back({old[i].Bounds, i});
            }
        }
    }
    for (size_t j = 0; j < now.size(); ++j) {
        if (!keptNew[j]) {
            changes.Paper |= now[j].OfPaper;
            if (now[j].Drawn) {
                changes.List.push_back({now[j].Bounds, j});
            }
        }
    }
    return changes;
}

}  // namespace

CanvasLayer::CanvasLayer(Reporter reporter) : reporter_(std::move(reporter)) {}
CanvasLayer::~CanvasLayer() = default;

void CanvasLayer::Reset() {
    kept_.reset();
    ++version_;
    damageOnly_ = false;
}

const Bitmap* CanvasLayer::Pixels() const {
    return kept_ && kept_->Pixels ? kept_->Pixels.get() : nullptr;
}

namespace {

struct TileJob {
    const Scene& Label;
    const Frame& View;
    const std::vector<Entry>& Entries;
    const std::optional<VectorPath>& Outline;
    const std::optional<VectorPath>& ElementClip;  // the outline text read as the print drawing reads it
    const std::function<void(const std::string&)>& Report;
};

int32_t Uncovered(const OpenSums& open, const LayerRect& local, const LayerRect& r) {
    const LayerRect t = r.Intersect(local).Moved(-local.X, -local.Y);
    if (t.Empty()) {
        return 0;
    }
    const auto at = [&](int32_t x, int32_t y) { return open[size_t(y) * (kTile + 1) + x]; };
    return at(t.Right(), t.Bottom()) - at(t.X, t.Bottom()) - at(t.Right(), t.Y) + at(t.X, t.Y);
}

// The drawing of one tile, at paper-relative device pixel (x0, y0), in two steps: the
// backdrop (paper, background, overhang, shadow, grid) and the elements. With `within`
// (paper-relative rectangles) only the parts that reach one of them are drawn: the tile's
// pixels inside them come out as a full pass gives them (a part whose bounds miss a pixel
// leaves it as it was, and every other step is the same), the rest are left unfinished.
class TileDrawing {
  public:
    TileDrawing(Bitmap& tile, const TileJob& job, int64_t x0, int64_t y0,
                const std::vector<LayerRect>* within)
        : tile_(tile),
          job_(job),
          within_(within),
          local_{static_cast<int32_t>(x0), static_cast<int32_t>(y0), kTile, kTile},
          shift_(Affine::Translate(float(-x0), float(-y0))),
          page_{0, 0, static_cast<float>(job.View.WidthPt), static_cast<float>(job.View.HeightPt)},
          canvas_(tile) {
        const float z = static_cast<float>(job.View.Zoom * job.View.Scale * 96.0 / 72.0);
        toDevice_ = shift_ * Affine::Scale(z, z);
        if (job.Outline) {
            paper_ = *job.Outline;
        } else {
            paper_.AddRect(page_);
        }
        white_.Color = 0xFFFFFFFF;
        canvas_.SetMatrix(toDevice_);
    }

    // Something was left out with its message told (the result may differ from a pass
    // that went on past it).
    bool Failed() const { return failed_; }
    const LayerRect& Local() const { return local_; }

    // Clears the tile and draws what lies under the elements; `open` receives the paper's
    // uncovered pixels, summed.
    void Backdrop(OpenSums& open) {
        tile_.Clear(0);
        canvas_.MarkDirty();
        Guarded([&] { canvas_.DrawPath(paper_, white_); });
        Guarded([&] { Background(); });
        // Where the paper's fill covers a pixel fully, its opaque white hides what the
        // overhang pass drew there: a part whose pixels on this tile are all so covered is
        // skipped there, and a tile wholly covered has no shadow to show. The coverage is the
        // fill's own, made on a surface of the tile's size with the tile's transform.
        open.assign(size_t(kTile + 1) * (kTile + 1), 0);
        {
            Bitmap cover(kTile, kTile, false);
            cover.Clear(0);
            Canvas c(cover);
            c.SetMatrix(toDevice_);
            try {
                c.DrawPath(paper_, white_);
            } catch (const std::exception&) {
                cover.Clear(0);
            }
            c.Flush();
            for (int32_t y = 0; y < kTile; ++y) {
                const uint8_t* row = cover.Pixels() + size_t(y) * cover.Stride();
                int32_t run = 0;
                for (int32_t x = 0; x < kTile; ++x) {
                    run += row[x * 4 + 3] != 255 ? 1 : 0;
                    open[size_t(y + 1) * (kTile + 1) + x + 1] =
                        open[size_t(y) * (kTile + 1) + x + 1] + run;
                }
            }
        }
        Guarded([&] {
            for (const Entry& e : job_.Entries) {
                if (!e.OfPaper && e.Path && Meets(e) && Uncovered(open, local_, e.Bounds) > 0) {
                    SceneDrawing::DrawScenePath(canvas_, *e.Path, false);
                }
            }
        });
        if (!job_.View.Dark && Uncovered(open, local_, local_) > 0) {
            canvas_.Flush();
            Guarded([&] { PaperShadow::Compose(tile_, {0, 0, kTile, kTile}, paper_, toDevice_); });
            canvas_.MarkDirty();
        }
        Guarded([&] { canvas_.DrawPath(paper_, white_); });
        Guarded([&] { Background(); });
        Grid();
    }

    // The elements among entries [from, to) as the print drawing draws them: under the page
    // and the label's outline, each element's paths, then its pictures. An antialiased
    // outline clip makes cairo intersect every fill with it, the most of a tile's cost: a
    // tile the outline covers fully is drawn without it, which changes no pixel. The
    // coverage is the clip's own, taken on a surface of the tile's size with the tile's
    // transform, so a tile fixed to the paper always takes the same way; `covered` keeps it.
    void Elements(size_t from, size_t to, std::optional<bool>& covered) {
        if (!job_.ElementClip && job_.Label.ClipSvg()) {
            return;
        }
        Guarded([&] {
            canvas_.Save();
            canvas_.ClipRect(page_, false);
            if (job_.ElementClip) {
                if (!covered) {
                    covered = ClipCoversTile();
                }
                if (!*covered) {
                    canvas_.ClipPath(*job_.ElementClip, true);
                }
            }
            for (size_t k = from; k < std::min(to, job_.Entries.size()); ++k) {
                const Entry& e = job_.Entries[k];
                if (e.OfPaper || !Meets(e)) {
                    continue;
                }
                if (e.Path) {
                    SceneDrawing::DrawScenePath(canvas_, *e.Path, false);
                } else {
                    SceneDrawing::DrawSceneImage(canvas_, *e.Image);
                }
            }
            canvas_.Restore();
        });
    }

    void Finish() { canvas_.Flush(); }

  private:
    template <class Step>
    void Guarded(const Step& step) {
        try {
            step();
        } catch (const std::exception& e) {
            failed_ = true;
            job_.Report(e.what());
        }
    }

    bool Meets(const Entry& e) const {
        if (!e.Drawn || !e.Bounds.Meets(local_)) {
            return false;
        }
        return within_ == nullptr ||
               std::any_of(within_->begin(), within_->end(),
                           [&](const LayerRect& r) { return e.Bounds.Meets(r); });
    }

    void Background() {
        canvas_.Save();
        canvas_.ClipRect(page_, false);
        for (const Entry& e : job_.Entries) {
            if (e.OfPaper && e.Path && Meets(e)) {
                SceneDrawing::DrawScenePath(canvas_, *e.Path, false);
            }
        }
        canvas_.Restore();
    }

    void Grid() {
        const Frame& view = job_.View;
        const std::optional<double> gridStep = CanvasRulers::GridStep(view.GridMM, view.Zoom);
        if (!view.Grid || !gridStep) {
            return;
        }
        const double step = *gridStep;
        Guarded([&] {
            // Lines by repeated addition from the paper's corner, as the view places them, in
            // device pixels from the paper's origin pixel.
            const double s = view.Scale;
            const double w = view.Zoom / 3 * s;
            const double pw = view.WidthPt * 96 / 72 * view.Zoom;
            const double ph = view.HeightPt * 96 / 72 * view.Zoom;
            VectorPath lines;
            for (double x = 0; x <= pw; x += step) {
                const double d = x * s;
                if (d + w + 1 >= local_.X && d - w - 1 <= local_.Right()) {
                    lines.AddRect({float(d - w / 2), 0, float(d + w / 2), float(ph * s)});
                }
            }
            for (double y = 0; y <= ph; y += step) {
                const double d = y * s;
                if (d + w + 1 >= local_.Y && d - w - 1 <= local_.Bottom()) {
                    lines.AddRect({0, float(d - w / 2), float(pw * s), float(d + w / 2)});
                }
            }
            canvas_.Save();
            canvas_.ClipPath(paper_, true);
            canvas_.SetMatrix(shift_);
            Paint ink;
            ink.Color = view.GridColor;
            canvas_.DrawPath(lines, ink);
            canvas_.Restore();
        });
    }

    bool ClipCoversTile() const {
        Bitmap cover(kTile, kTile, false);
        cover.Clear(0);
        try {
            Canvas c(cover);
            c.SetMatrix(toDevice_);
            c.ClipPath(*job_.ElementClip, true);
            c.SetMatrix(Affine());
            VectorPath whole;
            whole.AddRect({0, 0, float(kTile), float(kTile)});
            c.DrawPath(whole, white_);
            c.Flush();
        } catch (const std::exception&) {
            return false;
        }
        for (int32_t y = 0; y < kTile; ++y) {
            const uint8_t* row = cover.Pixels() + size_t(y) * cover.Stride();
            for (int32_t x = 0; x < kTile; ++x) {
                if (row[x * 4 + 3] != 255) {
                    return false;
                }
            }
        }
        return true;
    }

    Bitmap& tile_;
    const TileJob& job_;
    const std::vector<LayerRect>* within_;
    LayerRect local_;
    Affine shift_, toDevice_;
    RectF page_;
    VectorPath paper_;
    Paint white_;
    Canvas canvas_;
    bool failed_ = false;
};

// Draws one tile from nothing.
void DrawTile(Bitmap& tile, const TileJob& job, int64_t x0, int64_t y0) {
    TileDrawing d(tile, job, x0, y0, nullptr);
    OpenSums open;
    std::optional<bool> covered;
    d.Backdrop(open);
    d.Elements(0, job.Entries.size(), covered);
    d.Finish();
}

// Copies the part of `tile` (at paper-relative pixel x0, y0) inside `within` (layer pixels)
// into the layer, which shows paper-relative pixel (x − tx, y − ty) at (x, y).
void CopyTile(Bitmap& layer, const Bitmap& tile, int64_t x0, int64_t y0, int64_t tx, int64_t ty,
              const LayerRect& within) {
    const LayerRect at = LayerRect{static_cast<int32_t>(x0 + tx), static_cast<int32_t>(y0 + ty),
                                   kTile, kTile}
                             .Intersect(within);
    if (at.Empty()) {
        return;
    }
    for (int32_t y = at.Y; y < at.Bottom(); ++y) {
        const int64_t ty0 = y - (y0 + ty);
        const int64_t tx0 = at.X - (x0 + tx);
        std::memcpy(layer.Pixels() + size_t(y) * layer.Stride() + size_t(at.X) * 4,
                    tile.Pixels() + size_t(ty0) * tile.Stride() + size_t(tx0) * 4,
                    size_t(at.Width) * 4);
    }
}

// Brings a kept tile to the new scene where the changed bounds reach it: only the parts
// that reach those pixels are drawn, on a scratch tile, and those pixels copied over. With
// `under` the parts below every change on the tile are drawn once and kept. A tile the
// changes cover whole is drawn in full.
void Mend(Bitmap& tile, const TileJob& job, const LayerRect& rect, const Changes& changes,
          std::unique_ptr<Bitmap>& scratch, Under* under) {
    std::vector<LayerRect> within;
    size_t cut = job.Entries.size();
    for (const Change& c : changes.List) {
        const LayerRect r = c.Bounds.Intersect(rect);
        if (r == rect) {
            DrawTile(tile, job, rect.X, rect.Y);
            if (under) {
                under->Pixels.reset();
            }
            return;
        }
        if (!r.Empty()) {
            within.push_back(r);
            cut = std::min(cut, c.Index);
        }
    }
    if (!scratch) {
        scratch = std::make_unique<Bitmap>(kTile, kTile, false);
    }
    if (under && !under->Pixels) {
        under->Pixels = std::make_unique<Bitmap>(kTile, kTile, false);
        TileDrawing d(*under->Pixels, job, rect.X, rect.Y, nullptr);
        d.Backdrop(under->Open);
        d.Elements(0, cut, under->Covered);
        d.Finish();
        under->Cut = cut;
        if (d.Failed()) {
            under->Pixels.reset();  // a pass that stopped early is no base for the next ones
        }
    }
    if (under && under->Pixels) {
        std::memcpy(scratch->Pixels(), under->Pixels->Pixels(), size_t(scratch->ByteCount()));
        TileDrawing d(*scratch, job, rect.X, rect.Y, &within);
        d.Elements(under->Cut, job.Entries.size(), under->Covered);
        d.Finish();
    } else {
        TileDrawing d(*scratch, job, rect.X, rect.Y, &within);
        OpenSums open;
        std::optional<bool> covered;
        d.Backdrop(open);
        d.Elements(0, job.Entries.size(), covered);
        d.Finish();
    }
    for (const LayerRect& r : within) {
        const LayerRect at = r.Moved(-rect.X, -rect.Y);
        for (int32_t y = at.Y; y < at.Bottom(); ++y) {
            const size_t offset = size_t(y) * tile.Stride() + size_t(at.X) * 4;
            std::memcpy(tile.Pixels() + offset, scratch->Pixels() + offset, size_t(at.Width) * 4);
        }
    }
}

// Drops the kept tiles a change reaches below their cut or outside the paper's full cover
// (where the overhang pass draws it into the backdrop); all of them for any other change.
void Invalidate(std::map<std::pair<int64_t, int64_t>, Under>& unders, const Changes& changes) {
    if (!changes.InPlace || changes.Paper) {
        unders.clear();
        return;
    }
    for (auto it = unders.begin(); it != unders.end();) {
        const LayerRect rect{static_cast<int32_t>(it->first.first * kTile),
                             static_cast<int32_t>(it->first.second * kTile), kTile, kTile};
        const Under& u = it->second;
        const bool stale =
            !u.Pixels ||
            std::any_of(changes.List.begin(), changes.List.end(), [&](const Change& c) {
                return c.Bounds.Meets(rect) &&
                       (c.Index < u.Cut || Uncovered(u.Open, rect, c.Bounds) > 0);
            });
        it = stale ? unders.erase(it) : std::next(it);
    }
}

std::optional<VectorPath> OutlineOf(const Scene& scene, const CanvasLayer::Reporter& reporter) {
    const auto& clip = scene.ClipSvg();
    if (!clip) {
        return std::nullopt;
    }
    std::string_view text = *clip;
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    if (text.starts_with("F0") || text.starts_with("F1")) {
        text.remove_prefix(2);
    }
    auto outline = VectorPath::FromSvg(text);
    if (!outline && reporter) {
        reporter("Контур этикетки не прочитан: бумага нарисована прямоугольником");
    }
    return outline;
}

}  // namespace

void CanvasLayer::Update(const LayerState& state) {
    redrawn_ = 0;
    damage_.clear();
    damageOnly_ = false;
    if (state.Label == nullptr || state.Width <= 0 || state.Height <= 0 ||
        !(state.DeviceScale > 0) || !std::isfinite(state.DeviceScale) ||
        !std::isfinite(state.Zoom) || state.Zoom <= 0) {
        kept_.reset();
        return;
    }
    const double s = state.DeviceScale;
    const Frame view{state.Zoom,
                     s,
                     Whole(state.OriginX * s),
                     Whole(state.OriginY * s),
                     state.Width,
                     state.Height,
                     state.Dark,
                     state.Grid,
                     std::isfinite(state.GridMM) ? state.GridMM : 0,
                     state.GridColor,
                     state.Label->WidthPt(),
                     state.Label->HeightPt(),
                     state.Label->ClipSvg()};
    const int64_t ox = Whole(state.OffsetX * s);
    const int64_t oy = Whole(state.OffsetY * s);
    // Layer pixel = paper-relative pixel + (tx, ty). Past 2^28 pixels the label is far out of
    // view (its parts stop at 4 million), so farther views are drawn as at that distance.
    constexpr int64_t kFar = int64_t(1) << 28;
    const int64_t tx = std::clamp<int64_t>(view.OriginX - ox, -kFar, kFar);
    const int64_t ty = std::clamp<int64_t>(view.OriginY - oy, -kFar, kFar);
    const double z = state.Zoom * s * 96.0 / 72.0;
    const bool same = kept_ && kept_->View == view;
    // The very scene drawn last (its lists are shared with the handle kept), seen again:
    // nothing of it changed.
    const bool unchanged = same && kept_->InlineId == state.InlineId &&
                           kept_->Held->PathList() == state.Label->PathList() &&
                           kept_->Held->Order() == state.Label->Order() &&
                           ((!kept_->Held->Images() && !state.Label->Images()) ||
                            (kept_->Held->Images() && state.Label->Images() &&
                             *kept_->Held->Images() == *state.Label->Images()));
    Built built;
    Changes changes;  // paper-relative device pixels
    // The parts are read from a handle of our own: the caller's scene may be gone by the
    // next update, and its pictures with it (a handle shares the path lists, not the
    // picture records).
    std::optional<Scene> held;
    if (!unchanged) {
        held.emplace(state.Label->Retain());
        built = Parts(*held, state.InlineId);
    }
    if (unchanged) {
        // Keeps the entries, the handle and the report state as they are.
    } else if (same) {
        changes = Changed(kept_->Entries, built.Entries, z);
        Invalidate(kept_->Unders, changes);
    } else {
        kept_ = std::make_unique<Kept>();
        kept_->Pixels = std::make_unique<Bitmap>(state.Width, state.Height, false);
        kept_->Outline = OutlineOf(*state.Label, reporter_);
        if (const auto& clip = state.Label->ClipSvg()) {
            kept_->ElementClip = VectorPath::FromSvg(*clip);
            if (!kept_->ElementClip && kept_->Outline && reporter_) {
                reporter_("Контур этикетки не прочитан: элементы не нарисованы");
            }
        }
        for (Entry& e : built.Entries) {
            Measure(e, z);
        }
        ++fullRedraws_;
    }
    if (!unchanged) {
        const int32_t bad = BadCount(built.Entries);
        if (bad > 0 && reporter_ && (!same || bad > kept_->BadSeen)) {
            reporter_("Часть элементов не нарисована: их контур выходит за пределы холста");
        }
        kept_->BadSeen = bad;
        kept_->Held.reset();
        kept_->Held.emplace(std::move(*held));
        kept_->InlineId = state.InlineId;
        kept_->Entries = std::move(built.Entries);
    }
    kept_->View = view;

    // The tiles the viewport shows; the others go.
    const int64_t i0 = TileOf(-tx), i1 = TileOf(state.Width - 1 - tx);
    const int64_t j0 = TileOf(-ty), j1 = TileOf(state.Height - 1 - ty);
    auto& tiles = kept_->Tiles;
    const auto outside = [&](const std::pair<int64_t, int64_t>& key) {
        return key.first < i0 || key.first > i1 || key.second < j0 || key.second > j1;
    };
    for (auto it = tiles.begin(); it != tiles.end();) {
        it = outside(it->first) ? tiles.erase(it) : std::next(it);
    }
    auto& unders = kept_->Unders;
    for (auto it = unders.begin(); it != unders.end();) {
        it = outside(it->first) ? unders.erase(it) : std::next(it);
    }
    const auto report = [this](const std::string& message) {
        if (reporter_) {
            reporter_(message);
        }
    };
    const TileJob job{*kept_->Held,     view,    kept_->Entries, kept_->Outline,
                      kept_->ElementClip, report};
    const LayerRect all{0, 0, state.Width, state.Height};
    std::vector<std::pair<int64_t, int64_t>> drawn;
    for (int64_t j = j0; j <= j1; ++j) {
        for (int64_t i = i0; i <= i1; ++i) {
            const LayerRect rect{static_cast<int32_t>(i * kTile), static_cast<int32_t>(j * kTile),
                                 kTile, kTile};
            auto& tile = tiles[{i, j}];
            bool redraw = !tile;
            for (size_t k = 0; !redraw && k < changes.List.size(); ++k) {
                redraw = changes.List[k].Bounds.Meets(rect);
            }
            if (!redraw) {
                continue;
            }
            if (!tile) {
                tile = std::make_unique<Bitmap>(kTile, kTile, false);
                DrawTile(*tile, job, i * kTile, j * kTile);
            } else {
                Under* under = nullptr;
                if (changes.InPlace && !changes.Paper &&
                    (unders.size() < kUnderCap || unders.count({i, j}) > 0)) {
                    under = &unders[{i, j}];
                }
                Mend(*tile, job, rect, changes, kept_->Scratch, under);
            }
            redrawn_ += int64_t(kTile) * kTile;
            drawn.push_back({i, j});
        }
    }

    // The layer: the kept pixels move with the scroll; the strips it uncovers and the tiles
    // drawn now are copied in.
    Bitmap& layer = *kept_->Pixels;
    std::vector<LayerRect> fresh;
    const int64_t dx = tx - kept_->Tx;  // the content moves right when the offset drops
    const int64_t dy = ty - kept_->Ty;
    if (!same || std::llabs(dx) >= state.Width || std::llabs(dy) >= state.Height) {
        fresh.push_back(all);
    } else if (dx != 0 || dy != 0) {
        const int32_t stride = layer.Stride();
        const int32_t rowBytes = (state.Width - int32_t(std::llabs(dx))) * 4;
        const int32_t srcX = dx > 0 ? 0 : int32_t(-dx);
        const int32_t dstX = dx > 0 ? int32_t(dx) : 0;
        const auto move = [&](int32_t y) {
            std::memmove(layer.Pixels() + size_t(y) * stride + size_t(dstX) * 4,
                         layer.Pixels() + size_t(y - dy) * stride + size_t(srcX) * 4, rowBytes);
        };
        if (dy > 0) {
            for (int32_t y = state.Height - 1; y >= int32_t(dy); --y) {
                move(y);
            }
        } else {
            for (int32_t y = 0; y < state.Height + int32_t(dy); ++y) {
                move(y);
            }
        }
        if (dx > 0) {
            fresh.push_back({0, 0, int32_t(dx), state.Height});
        } else if (dx < 0) {
            fresh.push_back({state.Width + int32_t(dx), 0, int32_t(-dx), state.Height});
        }
        if (dy > 0) {
            fresh.push_back({0, 0, state.Width, int32_t(dy)});
        } else if (dy < 0) {
            fresh.push_back({0, state.Height + int32_t(dy), state.Width, int32_t(-dy)});
        }
    }
    kept_->Tx = tx;
    kept_->Ty = ty;
    for (const LayerRect& r : fresh) {
        for (const auto& [key, tile] : tiles) {
            CopyTile(layer, *tile, key.first * kTile, key.second * kTile, tx, ty, r);
        }
    }
    for (const auto& key : drawn) {
        CopyTile(layer, *tiles[key], key.first * kTile, key.second * kTile, tx, ty, all);
        damage_.push_back(LayerRect{static_cast<int32_t>(key.first * kTile + tx),
                                    static_cast<int32_t>(key.second * kTile + ty), kTile, kTile}
                              .Intersect(all));
    }
    if (!fresh.empty() || !drawn.empty()) {
        ++version_;
        damageOnly_ = fresh.empty();
    }
}

Bitmap CanvasLayer::Draw(const LayerState& state) {
    CanvasLayer layer;
    layer.Update(state);
    if (const Bitmap* b = layer.Pixels()) {
        Bitmap copy(b->Width(), b->Height(), false);
        std::memcpy(copy.Pixels(), b->Pixels(), size_t(b->ByteCount()));
        return copy;
    }
    Bitmap empty(std::max(state.Width, 1), std::max(state.Height, 1), false);
    empty.Clear(0);
    return empty;
}

}  // namespace daduz
