/*
 * Draws scenes as compressed PDF page content and joins the pages into one file.
 * PdfSceneWriter::Page turns a scene into drawing operators and registers repeated shapes,
 * pictures and alpha values in a PdfShared, which names shapes and pictures by a hash of their
 * content. Pages can be made on several threads against one PdfShared, whose locks guard its
 * tables. PdfDocumentWriter::Add then runs on one thread in page order and writes a shared object
 * just before the first page that uses it. Finish must come last: it writes objects 1 and 2, the
 * page tree and the resources, which the pages already refer to by number.
 */
#include "render/pdf/PdfSceneWriter.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <unordered_set>

#include "core/base/Errors.h"
#include "render/geometry/Affine.h"
#include "render/geometry/RenderNumbers.h"
#include "render/pdf/ControlledPdfFile.h"
#include "render/pdf/PdfCappedStream.h"
#include "render/raster/RasterAsset.h"
#include "render/scene/SceneElements.h"

namespace daduz {

namespace {

constexpr char kCreator[] = "Daduz Dorvane";
// Shapes of fewer points (a rectangle, a bar) are cheaper written where they are drawn
// than named.
constexpr size_t kFormPoints = 6;
// Paths of more contours are written whole: grouping them would cost more than it saves.
constexpr size_t kGroupedContours = 512;

// One compressor a thread, reset for every stream: a page is a few kilobytes, and setting
// up a compressor for each cost about as much as compressing it. The bytes are those of
// compress2 at the same level.
class Compressor {
  public:
    Compressor() {
        if (deflateInit(&stream_, 6) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    ~Compressor() { deflateEnd(&stream_); }
    // Not copyable: zlib's internal state points back at its own z_stream, and a copy would also
    // release that state a second time.
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // The output buffer has the size deflateBound promises to be enough, so one Z_FINISH call must
    // end the stream; any other status is a failure.
    std::string Deflate(std::string_view data) {
        if (deflateReset(&stream_) != Z_OK) {
            throw IoError(std::string(PdfCappedStream::kWriteFailed) + " (сжатие)");
        }
        std::string out(deflateBound(&stream_, static_cast<uLong>(data.size())), '\0');
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream_.avail_in = static_cast<uInt>(data.size());
        stream_.next_out = reinterpret_cast<Bytef*>(out.data());
        stream_.avail_out = static_cast<uInt>(out.size());
        const int status = deflate(&stream_, Z_FINISH);
        if (status != Z_STREAM_END) {
            throw IoError(std::string(PdfCappedStream::kWriteFailed) + " (сжатие)");
        }
        // deflateReset set total_out back to zero, so it counts this stream alone.
        out.resize(stream_.total_out);
        return out;
    }

  private:
    // Zeroed so that zalloc, zfree and opaque are null, which makes deflateInit use zlib's own
    // allocator.
    z_stream stream_{};
};

// The compressor is thread-local, so pages made at once do not share a z_stream. The limit is half
// of uInt's range because the deflateBound buffer, slightly larger than the input, must fit
// avail_out as well.
std::string Deflate(std::string_view data) {
    // Larger than one call can take: never for a page, kept for safety.
    if (data.size() > std::numeric_limits<uInt>::max() / 2) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    thread_local Compressor compressor;
    return compressor.Deflate(data);
}

// Page content text: integers in the writer's units, a few decimals elsewhere.
class Text {
  public:
    std::string s;

    // The longest int64_t takes 20 characters, so 24 are enough; to_chars ignores the locale,
    // which could otherwise put separators into the operators.
    void Int(int64_t v) {
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
        s.append(buffer, end);
    }
    // Up to `digits` decimals, trailing zeros dropped, never "-0".
    void Dec(double v, int digits) {
        // PDF has no notation for infinity or NaN, so such a value fails the page instead of
        // producing an unreadable one.
        if (!std::isfinite(v)) {
            throw PraloError("RENDER_NUMBER_RANGE", "");
        }
        char buffer[64];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, digits).ptr;
        // With 3 digits, 0.5 goes from "0.500" to "0.5", 1 from "1.000" to "1", and -0.0001 from
        // "-0.000" to "-0" and then "0". Text without a point is left alone, or 100 written with
        // no decimals would lose its zeros.
        if (std::find(buffer, end, '.') != end) {
            while (end[-1] == '0') --end;
            if (end[-1] == '.') --end;
        }
        std::string_view text(buffer, size_t(end - buffer));
        if (text == "-0" || text.empty()) text = "0";
        s.append(text);
    }
    void Sp() { s.push_back(' '); }
    // Ends the operator with a newline but puts nothing before it: the operands must already end
    // in a space, or `op` must begin with one.
    void Op(std::string_view op) {
        s.append(op);
        s.push_back('\n');
    }
};

// Rounds points to the integer units of page content; kUnits has to be the inverse of the 0.01 in
// Page's matrix. The comparison is negated so that NaN is refused too, and the bound keeps llround
// within int64_t.
int64_t Units(double points) {
    const double v = points * PdfSceneWriter::kUnits;
    if (!(std::fabs(v) < 1e15)) {
        throw PraloError("RENDER_NUMBER_RANGE", "");
    }
    return std::llround(v);
}

// One contour of an outline: its verbs and points and the box of its points.
struct Contour {
    // Verbs [V0, V1) belong to the contour and P0 is the index of its first point in the path's
    // point list, so Emit can write one contour without walking those before it.
    size_t V0 = 0, V1 = 0, P0 = 0;
    float MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    // Stays -1 until Fill puts the contour in a group.
    int32_t Group = -1;
    double Area() const { return (double(MaxX) - MinX) * (double(MaxY) - MinY); }
};

struct Box {
    float MinX, MinY, MaxX, MaxY;
    // Edges count as inside, so a contour with the same box as a group joins that group.
    bool Holds(const Contour& c) const {
        return c.MinX >= MinX && c.MaxX <= MaxX && c.MinY >= MinY && c.MaxY <= MaxY;
    }
    // Boxes that merely touch count as meeting, which keeps such groups together in the page.
    bool Meets(const Box& o) const {
        return !(o.MinX > MaxX || o.MaxX < MinX || o.MinY > MaxY || o.MaxY < MinY);
    }
};

// The contours of a path that begins every contour with a move; none otherwise.
std::optional<std::vector<Contour>> Contours(const VectorPath& path) {
    std::vector<Contour> list;
    const auto& verbs = path.Verbs();
    const auto& pts = path.Points();
    size_t pi = 0;
    for (size_t v = 0; v < verbs.size(); ++v) {
        const PathVerb verb = verbs[v];
        if (verb == PathVerb::Move) {
            // A contour's end is known only when the next one begins; the last is closed after the
            // loop.
            if (!list.empty()) list.back().V1 = v;
            Contour c;
            c.V0 = v;
            c.P0 = pi;
            c.MinX = c.MaxX = pts[pi].X;
            c.MinY = c.MaxY = pts[pi].Y;
            list.push_back(c);
            ++pi;
            continue;
        }
        if (list.empty()) return std::nullopt;
        if (verb == PathVerb::Close) {
            // After a close, drawing would go on from the contour's start point without a move of
            // its own. Such a piece could not be written by itself, so the path is reported as not
            // separable and Fill writes it whole.
            if (v + 1 < verbs.size() && verbs[v + 1] != PathVerb::Move) return std::nullopt;
            continue;
        }
        // Control points widen the box as well. A Bézier curve stays within the hull of its
        // points, so the box can be larger than the shape but does not cut it.
        const size_t n = verb == PathVerb::Line ? 1 : verb == PathVerb::Quad ? 2 : 3;
        Contour& c = list.back();
        for (size_t k = 0; k < n; ++k, ++pi) {
            c.MinX = std::min(c.MinX, pts[pi].X);
            c.MaxX = std::max(c.MaxX, pts[pi].X);
            c.MinY = std::min(c.MinY, pts[pi].Y);
            c.MaxY = std::max(c.MaxY, pts[pi].Y);
        }
    }
    if (!list.empty()) list.back().V1 = verbs.size();
    return list;
}

// Writes the verbs [v0, v1) of `path`, from point p0, less `origin` (in units).
void Emit(Text& t, const VectorPath& path, size_t v0, size_t v1, size_t p0, double ox, double oy) {
    const auto& verbs = path.Verbs();
    const auto& pts = path.Points();
    size_t pi = p0;
    double curX = 0, curY = 0, startX = 0, startY = 0;
    // The origin is taken off before rounding, so one outline placed at two positions gives the
    // same text when its relative coordinates round alike: a point at 10.25 with origin 10 and one
    // at 50.25 with origin 50 both become 25.
    const auto point = [&](double x, double y) {
        t.Int(Units(x - ox));
        t.Sp();
        t.Int(Units(y - oy));
        t.Sp();
    };
    for (size_t v = v0; v < v1; ++v) {
        switch (verbs[v]) {
            case PathVerb::Move:
                curX = startX = pts[pi].X;
                curY = startY = pts[pi].Y;
                ++pi;
                point(curX, curY);
                t.Op("m");
                break;
            case PathVerb::Line:
                curX = pts[pi].X;
                curY = pts[pi].Y;
                ++pi;
                point(curX, curY);
                t.Op("l");
                break;
            case PathVerb::Quad: {
                // A quadratic is the cubic with controls two thirds of the way to its point.
                const double qx = pts[pi].X, qy = pts[pi].Y, ex = pts[pi + 1].X, ey = pts[pi + 1].Y;
                pi += 2;
                // PDF has no quadratic operator, hence the tracked current point. On one axis,
                // from 0 through control 3 to 6, the cubic's controls are 0 + 2/3 × 3 = 2 and 6 +
                // 2/3 × (3 - 6) = 4.
                point(curX + 2.0 / 3.0 * (qx - curX), curY + 2.0 / 3.0 * (qy - curY));
                point(ex + 2.0 / 3.0 * (qx - ex), ey + 2.0 / 3.0 * (qy - ey));
                point(ex, ey);
                t.Op("c");
                curX = ex;
                curY = ey;
                break;
            }
            case PathVerb::Cubic:
                point(pts[pi].X, pts[pi].Y);
                point(pts[pi + 1].X, pts[pi + 1].Y);
                point(pts[pi + 2].X, pts[pi + 2].Y);
                t.Op("c");
                curX = pts[pi + 2].X;
                curY = pts[pi + 2].Y;
                pi += 3;
                break;
            case PathVerb::Close:
                t.Op("h");
                // The current point returns to the contour's start, as it does in PDF after "h"; a
                // quadratic that follows without a move is converted from there.
                curX = startX;
                curY = startY;
                break;
        }
    }
}

// Builds the path in page coordinates without painting it; the caller must follow with a fill,
// stroke or clip operator.
void EmitAll(Text& t, const VectorPath& path) {
    Emit(t, path, 0, path.Verbs().size(), 0, 0, 0);
}

// The shared objects a page draws, each once, in the order it first draws them.
struct Uses {
    std::vector<PdfShared::Entry*> List;
    std::unordered_set<const PdfShared::Entry*> Seen;
    // The list keeps first-use order and the set drops repeats, so PdfDocumentWriter::Cost counts
    // an object once per page. The pointers belong to PdfShared, which has to outlive the page.
    void Add(PdfShared::Entry* entry) {
        if (Seen.insert(entry).second) List.push_back(entry);
    }
};

// What the page's graphics state holds, so that unchanged settings are not written again.
struct State {
    // Empty values force the first setting to be written, while Alpha starts at 255 because a PDF
    // page begins opaque. Changes recorded here must be written outside q ... Q, since Q would
    // restore the old setting and leave this record wrong.
    std::optional<uint32_t> Fill, Stroke;
    uint8_t Alpha = 255;
    std::optional<double> Width;
};

// Three decimals are enough to tell the 255 steps apart: 128 becomes 0.502. The alpha byte is
// ignored here and goes through SetAlpha.
void Colour(Text& t, uint32_t argb, bool stroke) {
    for (const int shift : {16, 8, 0}) {
        t.Dec(((argb >> shift) & 0xFF) / 255.0, 3);
        t.Sp();
    }
    t.Op(stroke ? "RG" : "rg");
}

// Switches to a named graphics state such as /a128. Marking the value in `shared` makes Finish
// define that name in the resources; without the mark the page would refer to nothing. The state
// covers fill and stroke alike.
void SetAlpha(Text& t, State& state, PdfShared& shared, uint8_t alpha) {
    if (alpha == state.Alpha) return;
    shared.Alpha(alpha);
    t.s += "/a";
    t.Int(alpha);
    t.Op(" gs");
    state.Alpha = alpha;
}

// A filled path: the groups of contours that stand apart and are large enough go as
// shared forms, the rest in the page.
void Fill(Text& t, const VectorPath& path, PdfShared& shared, Uses& uses) {
    const char* fill = path.EvenOdd() ? "f*" : "f";
    // Paths of so few points that none could be a form (a rectangle, a bar) are written whole.
    std::optional<std::vector<Contour>> contours;
    if (path.Points().size() >= kFormPoints) contours = Contours(path);
    if (!contours || contours->size() > kGroupedContours) {
        EmitAll(t, path);
        t.Op(fill);
        return;
    }
    std::vector<Contour>& list = *contours;
    // Contours inside another's box go with the largest that holds them: a glyph's holes
    // with its outline.
    std::vector<size_t> bySize(list.size());
    for (size_t i = 0; i < list.size(); ++i) bySize[i] = i;
    // Largest first, so an enclosing contour has founded its group before the contours inside it
    // are looked at. The stable sort leaves equal areas in path order.
    std::stable_sort(bySize.begin(), bySize.end(),
                     [&](size_t a, size_t b) { return list[a].Area() > list[b].Area(); });
    std::vector<Box> groups;
    for (const size_t i : bySize) {
        Contour& c = list[i];
        // The test uses the box of the contour that founded the group, which does not grow. An
        // outline from 0 to 10 takes in a hole from 3 to 7, while a contour from 20 to 30 founds a
        // second group.
        for (size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].Holds(c)) {
                c.Group = int32_t(g);
                break;
            }
        }
        if (c.Group < 0) {
            c.Group = int32_t(groups.size());
            groups.push_back({c.MinX, c.MinY, c.MaxX, c.MaxY});
        }
    }
    // A group whose box meets another's is filled with it in the page: filled apart, their
    // overlap would not follow the path's fill rule.
    std::vector<char> apart(groups.size(), 1);
    std::vector<size_t> byLeft(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) byLeft[g] = g;
    std::sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) { return groups[a].MinX < groups[b].MinX; });
    for (size_t i = 0; i < byLeft.size(); ++i) {
        // With the boxes sorted by left edge, the inner loop can stop at the first one that starts
        // to the right of this box, as the later ones do too.
        for (size_t j = i + 1; j < byLeft.size() && groups[byLeft[j]].MinX <= groups[byLeft[i]].MaxX; ++j) {
            if (groups[byLeft[i]].Meets(groups[byLeft[j]])) {
                apart[byLeft[i]] = 0;
                apart[byLeft[j]] = 0;
            }
        }
    }
    std::vector<size_t> points(groups.size(), 0);
    const auto& pts = path.Points();
    for (size_t i = 0; i < list.size(); ++i) {
        // A contour's points run to the start of the next one, or to the end of the path for the
        // last.
        const size_t end = i + 1 < list.size() ? list[i + 1].P0 : pts.size();
        points[size_t(list[i].Group)] += end - list[i].P0;
    }
    // The forms, each named by its outline relative to its first point.
    struct Placed {
        // Points into an Entry that PdfShared holds through a unique_ptr, so the name stays in
        // place while its tables grow.
        const std::string* Name;
        int64_t X, Y;
    };
    std::vector<Placed> placed;
    std::vector<char> inForm(groups.size(), 0);
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!apart[g] || points[g] < kFormPoints) continue;
        const Contour* first = nullptr;
        // The first contour in path order gives the origin. Equal shapes must pick the same
        // origin, or their bodies would differ and not be shared.
        for (const Contour& c : list) {
            if (size_t(c.Group) == g) {
                first = &c;
                break;
            }
        }
        const double ox = pts[first->P0].X, oy = pts[first->P0].Y;
        Text body;
        for (const Contour& c : list) {
            if (size_t(c.Group) == g) Emit(body, path, c.V0, c.V1, c.P0, ox, oy);
        }
        // The fill operator is part of the body, so one outline under two fill rules makes two
        // forms. No colour or alpha is written into it: a form takes those from the page, and one
        // form serves every colour.
        body.Op(fill);
        // A form's box clips what it draws. Two units on every side leave room for coordinates
        // that rounding moved outwards.
        const int32_t box[4] = {int32_t(Units(groups[g].MinX - ox) - 2), int32_t(Units(groups[g].MinY - oy) - 2),
                                int32_t(Units(groups[g].MaxX - ox) + 2), int32_t(Units(groups[g].MaxY - oy) + 2)};
        PdfShared::Entry* form = shared.Form(body.s, box);
        // PdfShared refuses a form when its space is used up or the name is taken; the group then
        // stays out of `inForm` and is written in the page.
        if (form == nullptr) continue;
        uses.Add(form);
        inForm[g] = 1;
        placed.push_back({&form->Value.Name, Units(ox), Units(oy)});
    }
    bool inline_ = false;
    // What is left goes into one path under a single fill, so overlapping groups still follow the
    // path's fill rule together.
    for (const Contour& c : list) {
        if (inForm[size_t(c.Group)]) continue;
        Emit(t, path, c.V0, c.V1, c.P0, 0, 0);
        inline_ = true;
    }
    // When every group became a form there is no path to paint, so no fill operator may follow.
    if (inline_) t.Op(fill);
    if (placed.empty()) return;
    t.Op("q");
    // Each "cm" adds to the matrix in force, so offsets are written relative to the previous form:
    // forms at x 1000 and 1500 give 1000, then 500. The surrounding q and Q keep the shift from
    // reaching later drawing.
    int64_t x = 0, y = 0;
    for (const Placed& p : placed) {
        t.s += "1 0 0 1 ";
        t.Int(p.X - x);
        t.Sp();
        t.Int(p.Y - y);
        t.s += " cm /";
        t.s += *p.Name;
        t.Op(" Do");
        x = p.X;
        y = p.Y;
    }
    t.Op("Q");
}

// Has no q of its own: the clip lasts until the enclosing Q, or to the end of the page. The "n"
// ends the path without painting it.
void Clip(Text& t, const std::string& svg) {
    const std::optional<VectorPath> path = VectorPath::FromSvg(svg);
    if (!path) {
        throw InvalidDataError("Некорректный контур сцены");
    }
    EmitAll(t, *path);
    t.Op(path->EvenOdd() ? "W* n" : "W n");
}

void Path(Text& t, State& state, const ScenePath& p, PdfShared& shared, Uses& uses) {
    // Declared at function level because `outline` may point into it until the path is written.
    std::optional<VectorPath> parsed;
    const VectorPath* outline = p.Outline();
    if (outline == nullptr) outline = &parsed.emplace(p.Parse());
    const uint32_t argb = p.Argb();
    const uint8_t alpha = uint8_t(argb >> 24);
    // Leaves before anything is written, so an invisible path neither changes the recorded state
    // nor marks an alpha value as used.
    if (alpha == 0 || outline->IsEmpty()) return;
    SetAlpha(t, state, shared, alpha);
    const uint32_t rgb = argb & 0xFFFFFFu;
    // A positive width means stroke only; such a path is not filled and not shared as a form.
    if (p.StrokeWidth > 0) {
        if (state.Stroke != rgb) {
            Colour(t, rgb, true);
            state.Stroke = rgb;
        }
        // Widths pass through the page matrix too, so they are given in units: 0.5 points are
        // written as 50.
        const double width = double(p.StrokeWidth) * PdfSceneWriter::kUnits;
        if (state.Width != width) {
            t.Dec(width, 2);
            t.Op(" w");
            state.Width = width;
        }
        EmitAll(t, *outline);
        t.Op("S");
        return;
    }
    if (state.Fill != rgb) {
        Colour(t, rgb, false);
        state.Fill = rgb;
    }
    Fill(t, *outline, shared, uses);
}

void Matrix(Text& t, const Affine& m) {
    for (const float v : {m.A, m.B, m.C, m.D}) {
        t.Dec(double(v) * PdfSceneWriter::kUnits, 4);
        t.Sp();
    }
    t.Dec(double(m.E) * PdfSceneWriter::kUnits, 2);
    t.Sp();
    t.Dec(double(m.F) * PdfSceneWriter::kUnits, 2);
    t.Op(" cm");
}

void Image(Text& t, const SceneImage& image, PdfShared& shared, Uses& uses) {
    if (image.W == 0 || image.H == 0 || image.Asset->Width() <= 0 || image.Asset->Height() <= 0) return;
    PdfShared::Entry* picture = shared.Picture(*image.Asset);
    uses.Add(picture);
    // Limits the image's clip and matrix to this image. The clip is written before the matrix
    // because its outline is in page units.
    t.Op("q");
    if (image.ClipSvg) Clip(t, *image.ClipSvg);
    const float cx = image.X + image.W * 0.5f;
    const float cy = image.Y + image.H * 0.5f;
    Affine m = Affine::RotateDegrees(image.Angle, cx, cy);
    if (image.MirrorX) {
        // Read from right to left: the centre moves to the origin, x is flipped, and the centre
        // moves back, so the mirrored picture keeps its place.
        m = m * Affine::Translate(cx, cy) * Affine::Scale(-1, 1) * Affine::Translate(-cx, -cy);
    }
    // The unit square, its first row at the top.
    m = m * Affine{image.W, 0, 0, -image.H, image.X, image.Y + image.H};
    // For an image at (10, 20) of 100 by 50, the square's corner (0, 1), where PDF puts the first
    // row, lands on (10, 20), and (0, 0) on (10, 70), lower on a page whose y runs down.
    Matrix(t, m);
    t.s += "/";
    t.s += picture->Value.Name;
    t.Op(" Do");
    t.Op("Q");
}

// Returns the compressed colours and fills `mask` only when some pixel is not fully opaque; an
// empty mask later means that no /SMask is written.
std::string PictureData(const RasterAsset& asset, std::string& mask) {
    const ImageView view = PixelsOf(asset);
    std::string rgb(size_t(view.Width) * size_t(view.Height) * 3, '\0');
    std::string alpha(size_t(view.Width) * size_t(view.Height), '\0');
    bool opaque = true;
    size_t o = 0, a = 0;
    for (int32_t y = 0; y < view.Height; ++y) {
        // Rows are found through the stride, which may exceed four bytes a pixel times the width.
        const uint8_t* row = view.Pixels + size_t(y) * size_t(view.Stride);
        for (int32_t x = 0; x < view.Width; ++x, row += 4) {
            const uint32_t al = row[3];
            opaque = opaque && al == 255;
            // Premultiplied BGRA to straight RGB.
            const auto straight = [al](uint32_t c) {
                // A stored 64 under alpha 128 gives (64 × 255 + 64) / 128 = 128. The min covers a
                // colour stored larger than its alpha, and alpha 0 is handled apart to avoid
                // dividing by it.
                return al == 0 ? 0u : std::min(255u, (c * 255 + al / 2) / al);
            };
            rgb[o++] = char(straight(row[2]));
            rgb[o++] = char(straight(row[1]));
            rgb[o++] = char(straight(row[0]));
            alpha[a++] = char(al);
        }
    }
    if (!opaque) mask = Deflate(alpha);
    return Deflate(rgb);
}

// Leaves the dictionary open: PdfDocumentWriter::Write adds the brackets, the /Length and the
// mask's reference, known only when the object is written.
std::string ImageDictionary(int32_t w, int32_t h, const char* space) {
    return "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           " /ColorSpace " + space + " /BitsPerComponent 8 /Interpolate true /Filter /FlateDecode";
}

}  // namespace

std::optional<std::string> PdfShared::NameOf(char kind, std::string_view content) {
    return NameOfHash(kind, std::hash<std::string_view>()(content));
}

// The name is the kind letter and 12 hex digits, the low 48 bits of the hash. Empty means the name
// is already taken. It changes `names_` without locking, so the caller must hold `lock_`.
std::optional<std::string> PdfShared::NameOfHash(char kind, size_t hash) {
    const uint64_t bits = uint64_t(hash) & ((uint64_t{1} << 48) - 1);
    char text[16];
    text[0] = kind;
    std::snprintf(text + 1, sizeof text - 1, "%012llx", static_cast<unsigned long long>(bits));
    std::string name(text);
    if (!names_.insert(name).second) return std::nullopt;
    return name;
}

// The caller must hold the part's lock. The hash only finds candidates; the full body decides, so
// two shapes with one hash are not mixed up.
PdfShared::Entry* PdfShared::KeptForm(const FormPart& part, std::string_view body, size_t hash) {
    const auto found = part.Forms.find(hash);
    if (found == part.Forms.end()) return nullptr;
    for (const StoredForm& form : found->second)
        if (form.Body == body) return form.Value.get();
    return nullptr;
}

PdfShared::Entry* PdfShared::Form(std::string_view body, const int32_t box[4]) {
    // Hashed, and a new shape deflated, outside the locks; a shape another page kept
    // meanwhile is taken instead. The shared lock is taken before a part's, never after.
    const size_t hash = std::hash<std::string_view>()(body);
    FormPart& part = PartOf(hash);
    {
        std::lock_guard<std::mutex> guard(part.Lock);
        if (Entry* kept = KeptForm(part, body, hash)) return kept;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // An early refusal that spares the compression. Other threads may add forms while this one
        // deflates, so the limit is checked again before the form is kept.
        if (formBytes_ + 2 * body.size() > kMaxFormBytes) return nullptr;
    }
    std::string data = Deflate(body);
    std::lock_guard<std::mutex> guard(lock_);
    std::lock_guard<std::mutex> partGuard(part.Lock);
    if (Entry* kept = KeptForm(part, body, hash)) return kept;
    if (formBytes_ + 2 * body.size() > kMaxFormBytes) return nullptr;
    std::optional<std::string> name = NameOfHash('F', hash);
    // A different shape already holds this name; the caller draws this one in the page.
    if (!name) return nullptr;
    auto entry = std::make_unique<Entry>();
    Object& form = entry->Value;
    form.Kind = 'F';
    form.Name = std::move(*name);
    form.Dictionary = "/Type /XObject /Subtype /Form /BBox [" + std::to_string(box[0]) + " " +
                      std::to_string(box[1]) + " " + std::to_string(box[2]) + " " + std::to_string(box[3]) +
                      "] /Filter /FlateDecode";
    form.Data = std::move(data);
    formBytes_ += 2 * body.size() + form.Data.size();
    // A form enters the table already compressed, so Ready does not have to wait for it as it may
    // for a picture.
    entry->Ready = true;
    Entry* kept = entry.get();
    part.Forms[hash].push_back({std::string(body), std::move(entry)});
    ++formCount_;
    return kept;
}

PdfShared::Entry* PdfShared::Picture(const RasterAsset& asset) {
    Entry* entry = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const auto found = pictures_.find(asset.Hash());
        // The entry may still be in the middle of encoding on another thread. Only its name may be
        // used until Ready returns.
        if (found != pictures_.end()) return found->second.get();
        auto made = std::make_unique<Entry>();
        made->Value.Kind = 'I';
        // Two pictures whose hashes meet in 48 bits are told apart by a counted suffix.
        std::optional<std::string> name = NameOf('I', asset.Hash());
        for (size_t k = 1; !name; ++k) name = NameOf('I', asset.Hash() + "#" + std::to_string(k));
        made->Value.Name = std::move(*name);
        entry = made.get();
        // Published before encoding, so that other pages with the same picture find the entry and
        // do not encode it again.
        pictures_.emplace(asset.Hash(), std::move(made));
    }
    // Encoded outside the lock; a page that needs it before it is ready waits in Ready.
    Object picture;
    std::exception_ptr failure;
    // A failure is caught and stored rather than let out at once: the entry is already in the
    // table, and without Ready being set its waiters would block forever.
    try {
        picture.Data = PictureData(asset, picture.MaskData);
        picture.Dictionary = ImageDictionary(asset.Width(), asset.Height(), "/DeviceRGB");
        if (!picture.MaskData.empty()) {
            picture.MaskDictionary = ImageDictionary(asset.Width(), asset.Height(), "/DeviceGray");
        }
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        entry->Value.Data = std::move(picture.Data);
        entry->Value.Dictionary = std::move(picture.Dictionary);
        entry->Value.MaskData = std::move(picture.MaskData);
        entry->Value.MaskDictionary = std::move(picture.MaskDictionary);
        entry->Failure = failure;
        entry->Ready = true;
    }
    encoded_.notify_all();
    // The page that did the encoding fails here, the others when they call Ready. The failed entry
    // stays in the table, so the picture is not tried again.
    if (failure) std::rethrow_exception(failure);
    return entry;
}

// The reference is used after the lock is released. That works because the encoding thread makes
// no more changes once Ready is set; afterwards just PdfDocumentWriter::Write changes the object.
PdfShared::Object& PdfShared::Ready(Entry& entry) {
    std::unique_lock<std::mutex> guard(lock_);
    encoded_.wait(guard, [&entry] { return entry.Ready; });
    if (entry.Failure) std::rethrow_exception(entry.Failure);
    return entry.Value;
}

// One bit for each of the 256 values in 64-bit words: alpha 200 is bit 8 of word 3. Relaxed order
// is enough to set bits, but Finish needs the drawing threads to have been joined or otherwise
// synchronised first.
void PdfShared::Alpha(uint8_t alpha) {
    alphas_[alpha / 64].fetch_or(uint64_t{1} << (alpha % 64), std::memory_order_relaxed);
}

bool PdfShared::AlphaUsed(uint8_t alpha) const {
    return (alphas_[alpha / 64].load(std::memory_order_relaxed) >> (alpha % 64)) & 1;
}

int32_t PdfShared::FormCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return formCount_;
}

int32_t PdfShared::PictureCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return int32_t(pictures_.size());
}

PdfPageContent PdfSceneWriter::Page(const Scene& scene, PdfShared& shared) {
    PdfPageContent page;
    page.Width = RenderNumbers::Single(scene.WidthPt());
    page.Height = RenderNumbers::Single(scene.HeightPt());
    Text t;
    t.s.reserve(8192);
    // Hundredths of a point, y down from the top edge, as the scene is laid out.
    t.s += "0.01 0 0 -0.01 0 ";
    t.Dec(page.Height, 6);
    t.Op(" cm");
    t.s += "0 0 ";
    t.Int(Units(scene.WidthPt()));
    t.Sp();
    t.Int(Units(scene.HeightPt()));
    t.Op(" re W n");
    // Written outside any q, so the scene's clip holds for the whole page.
    if (scene.ClipSvg()) Clip(t, *scene.ClipSvg());
    State state;
    Uses uses;
    const SceneElements elements(scene);
    // Within one element the paths come before the images, so its images lie on top.
    const auto draw = [&](std::string_view id) {
        const SceneElements::Parts& parts = elements.Of(id);
        for (const ScenePath* p : parts.Paths) Path(t, state, *p, shared, uses);
        for (const SceneImage* image : parts.Images) {
            if (image->Hidden) continue;
            // Pictures carry their transparency in their own mask; an alpha left over from an
            // earlier path would fade them as well.
            SetAlpha(t, state, shared, 255);
            Image(t, *image, shared, uses);
        }
    };
    if (const auto* order = scene.Order()) {
        for (const std::string& id : *order) draw(id);
    } else {
        for (const std::string_view id : elements.PathOrder()) draw(id);
    }
    page.Stream = Deflate(t.s);
    page.Uses = std::move(uses.List);
    return page;
}

PdfDocumentWriter::PdfDocumentWriter(PdfCappedStream& out) : out_(out) {
    // The bytes above 127 in the second line mark the file as binary for programs that would
    // otherwise treat it as text.
    Put("%PDF-1.5\n%\xB5\xED\xAE\xFB\n");
}

// The new object's number is its index in `offsets_`. Call it right before writing the object's
// first byte, or the cross-reference table will point elsewhere.
int64_t PdfDocumentWriter::Begin() {
    offsets_.push_back(out_.Position());
    return int64_t(offsets_.size()) - 1;
}

void PdfDocumentWriter::Put(std::string_view bytes) {
    out_.Write({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// Estimates what Add would write, without writing it, taking 256 bytes for the text around each
// object. A 3,000-byte page with one new 10,000-byte picture gives 3,256 + 10,256 = 13,512. It
// waits for pictures still being encoded and rethrows their failure.
int64_t PdfDocumentWriter::Cost(const PdfPageContent& page, PdfShared& shared) const {
    int64_t bytes = int64_t(page.Stream.size()) + 256;
    for (PdfShared::Entry* entry : page.Uses) {
        if (entry->Written) continue;
        const PdfShared::Object& o = shared.Ready(*entry);
        bytes += int64_t(o.Data.size() + o.Dictionary.size() + o.MaskData.size() + o.MaskDictionary.size()) + 256;
    }
    return bytes;
}

void PdfDocumentWriter::Write(PdfShared::Entry& entry, PdfShared& shared) {
    PdfShared::Object& o = shared.Ready(entry);
    std::string mask;
    if (!o.MaskData.empty()) {
        // The mask goes first because the picture's dictionary needs its object number.
        const int64_t m = Begin();
        Put(std::to_string(m) + " 0 obj\n<< " + o.MaskDictionary + " /Length " +
            std::to_string(o.MaskData.size()) + " >>\nstream\n");
        Put(o.MaskData);
        Put("\nendstream\nendobj\n");
        mask = " /SMask " + std::to_string(m) + " 0 R";
    }
    const int64_t n = Begin();
    Put(std::to_string(n) + " 0 obj\n<< " + o.Dictionary + mask + " /Length " + std::to_string(o.Data.size()) +
        " >>\nstream\n");
    Put(o.Data);
    Put("\nendstream\nendobj\n");
    names_.emplace_back(o.Name, n);
    // Only the joining thread reads these once the entry is written.
    entry.Written = true;
    // Frees the data once it is in the file. `Written` has to be set by then, since Cost and Add
    // rely on it to leave the emptied object alone.
    o.Data = std::string();
    o.MaskData = std::string();
}

void PdfDocumentWriter::Add(const PdfPageContent& page, PdfShared& shared) {
    for (PdfShared::Entry* entry : page.Uses) {
        if (!entry->Written) Write(*entry, shared);
    }
    const int64_t contents = Begin();
    Put(std::to_string(contents) + " 0 obj\n<< /Length " + std::to_string(page.Stream.size()) +
        " /Filter /FlateDecode >>\nstream\n");
    Put(page.Stream);
    Put("\nendstream\nendobj\n");
    const int64_t object = Begin();
    // Parent 1 and Resources 2 are fixed numbers that Finish fills in. Sharing one resource
    // dictionary lets a page name any shared object without a list of its own.
    Put(std::to_string(object) + " 0 obj\n<< /Type /Page /Parent 1 0 R /MediaBox [0 0 " +
        ControlledPdfFile::Decimal(page.Width) + " " + ControlledPdfFile::Decimal(page.Height) +
        "] /Contents " + std::to_string(contents) + " 0 R /Resources 2 0 R >>\nendobj\n");
    kids_.push_back(object);
}

void PdfDocumentWriter::Finish(PdfShared& shared) {
    // These two objects do not go through Begin, as their numbers were settled before the first
    // page; their offsets are stored here instead.
    offsets_[1] = out_.Position();
    std::string text = "1 0 obj\n<< /Type /Pages /Count " + std::to_string(kids_.size()) + " /Kids [";
    for (const int64_t kid : kids_) {
        text += std::to_string(kid);
        text += " 0 R ";
        // Long lists are written out in pieces of about 64 KiB, so a document of many pages does
        // not build the whole text in memory.
        if (text.size() > 65'536) {
            Put(text);
            text.clear();
        }
    }
    text += "] >>\nendobj\n";
    Put(text);

    offsets_[2] = out_.Position();
    text = "2 0 obj\n<< /XObject <<";
    for (const auto& [name, object] : names_) {
        text += " /" + name + " " + std::to_string(object) + " 0 R";
    }
    text += " >> /ExtGState <<";
    for (int a = 0; a < 256; ++a) {
        if (!shared.AlphaUsed(uint8_t(a))) continue;
        Text value;
        value.Dec(a / 255.0, 4);
        // /ca applies to fills and /CA to strokes; alpha 128 gives 0.502 for both. The names must
        // match those SetAlpha writes.
        text += " /a" + std::to_string(a) + " << /ca " + value.s + " /CA " + value.s + " >>";
    }
    text += " >> >>\nendobj\n";
    Put(text);

    const int64_t info = Begin();
    Put(std::to_string(info) + " 0 obj\n<< /Creator (" + kCreator + ") /Producer (" + kCreator +
        ") >>\nendobj\n");
    const int64_t catalog = Begin();
    Put(std::to_string(catalog) + " 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n");

    // Taken before the table is written, since startxref must give the offset of the word "xref"
    // itself.
    const int64_t table = out_.Position();
    text = "xref\n0 " + std::to_string(offsets_.size()) + "\n0000000000 65535 f \n";
    for (size_t n = 1; n < offsets_.size(); ++n) {
        char line[24];
        // Each entry must be exactly 20 bytes, as readers find an object's entry by multiplying:
        // 10 digits, a space, 5 digits, a space, "n", a space and a newline.
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offsets_[n]));
        text += line;
        if (text.size() > 65'536) {
            Put(text);
            text.clear();
        }
    }
    text += "trailer\n<< /Size " + std::to_string(offsets_.size()) + " /Root " + std::to_string(catalog) +
            " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    Put(text);
}

}  // namespace daduz
