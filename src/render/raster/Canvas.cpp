/*
 * Turns clips, paths and images into cairo calls, repeated on each tile's own context. The canvas
 * keeps the current matrix itself and loads it into a context just before geometry is added, since
 * cairo transforms points as they enter the path. Save and Restore move the matrix stack and the
 * cairo state stacks together, so their depths must stay equal. Clips and draws set the cairo
 * state they depend on rather than trusting what an earlier call left, and end in Check, which
 * turns a context's stored error into an exception.
 */
#include "render/raster/Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "core/base/Errors.h"
#include "render/raster/CairoContext.h"

namespace daduz {

namespace {

// Replaces the context's current path with this one. Points are consumed in verb order: one for
// Move and Line, two for Quad, three for Cubic, none for Close, so the point list must hold
// exactly what the verbs call for. `cur` tracks the last end point because a Quad needs its start
// to be converted.
void EmitPath(cairo_t* cr, const VectorPath& path) {
    cairo_new_path(cr);
    const auto& pts = path.Points();
    size_t pi = 0;
    PointF cur{};
    for (PathVerb verb : path.Verbs()) {
        switch (verb) {
            case PathVerb::Move:
                cur = pts[pi++];
                cairo_move_to(cr, cur.X, cur.Y);
                break;
            case PathVerb::Line:
                cur = pts[pi++];
                cairo_line_to(cr, cur.X, cur.Y);
                break;
            case PathVerb::Quad: {
                // A quadratic is the cubic with controls two thirds of the way to its point.
                const PointF q = pts[pi], e = pts[pi + 1];
                pi += 2;
                // From (0,0) with control (3,3) to (6,0), the cubic's controls come out as (2,2)
                // and (4,2).
                const double c1x = cur.X + 2.0 / 3.0 * (double(q.X) - cur.X);
                const double c1y = cur.Y + 2.0 / 3.0 * (double(q.Y) - cur.Y);
                const double c2x = e.X + 2.0 / 3.0 * (double(q.X) - e.X);
                const double c2y = e.Y + 2.0 / 3.0 * (double(q.Y) - e.Y);
                cairo_curve_to(cr, c1x, c1y, c2x, c2y, e.X, e.Y);
                cur = e;
                break;
            }
            case PathVerb::Cubic:
                cairo_curve_to(cr, pts[pi].X, pts[pi].Y, pts[pi + 1].X, pts[pi + 1].Y,
                               pts[pi + 2].X, pts[pi + 2].Y);
                cur = pts[pi + 2];
                pi += 3;
                break;
            case PathVerb::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

// Passes the colour with straight alpha, as cairo expects here; cairo does the premultiplying
// itself.
void SetColor(cairo_t* cr, uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                          (argb & 0xFF) / 255.0, (argb >> 24) / 255.0);
}

// Replaces the context's matrix instead of multiplying into it, so repeated calls don't
// accumulate. A matrix that can't be inverted puts the context into its error state, which the
// Check after the drawing reports.
void Apply(cairo_t* cr, const Affine& matrix) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, matrix.A, matrix.B, matrix.C, matrix.D, matrix.E, matrix.F);
    cairo_set_matrix(cr, &m);
}

// cairo keeps the first error of a context and draws nothing more on it.
void Check(cairo_t* cr) {
    const cairo_status_t status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS) {
        return;
    }
    if (status == CAIRO_STATUS_NO_MEMORY) {
        throw std::bad_alloc();
    }
    throw InvalidDataError(std::string("Не удалось нарисовать страницу: графическая библиотека "
                                       "остановилась с ошибкой «") +
                           cairo_status_to_string(status) + "».");
}

// One reference to a surface and one to the context drawing on it, both released by Tiles.
struct Tile {
    cairo_surface_t* surface;
    cairo_t* cr;
};

// The picture's surface and pattern for one DrawImage, released however it ends.
struct ImageSource {
    cairo_surface_t* surface;
    cairo_pattern_t* pattern = nullptr;

    explicit ImageSource(cairo_surface_t* s) : surface(s) {}
    ~ImageSource() {
        cairo_pattern_destroy(pattern);
        // The contexts still hold the pattern as their source after the draw, and through it the
        // surface. Finishing ends the surface's use of the caller's pixels now, whoever still
        // refers to it. The pattern may be null here, which cairo accepts.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;
};

}  // namespace

struct Canvas::Tiles {
    std::vector<Tile> list;

    Tiles() = default;
    ~Tiles() {
        for (Tile& t : list) {
            // The context goes first, dropping its own reference to the surface; the flush then
            // completes pending drawing while the surface is still held.
            cairo_destroy(t.cr);
            cairo_surface_flush(t.surface);
            cairo_surface_destroy(t.surface);
        }
    }
    Tiles(const Tiles&) = delete;
    Tiles& operator=(const Tiles&) = delete;
};

Canvas::Canvas(Bitmap& target) : tiles_(std::make_unique<Tiles>()) {
    const int32_t w = target.Width(), h = target.Height();
    for (int32_t y0 = 0; y0 < h; y0 += kTileMax) {
        for (int32_t x0 = 0; x0 < w; x0 += kTileMax) {
            // Tiles at the right and bottom edges take what is left: a width of 40000 gives tiles
            // of 32767 and 7233 pixels.
            const int32_t tw = std::min(kTileMax, w - x0), th = std::min(kTileMax, h - y0);
            // A tile starts inside the bitmap's own memory and uses the whole bitmap's stride, so
            // stepping down a row skips the neighbouring tiles' pixels.
            uint8_t* origin = target.Pixels() + int64_t(y0) * target.Stride() + int64_t(x0) * 4;
            cairo_surface_t* s = cairo_image_surface_create_for_data(origin, CAIRO_FORMAT_ARGB32,
                                                                     tw, th, target.Stride());
            if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(s);
                throw std::runtime_error("cairo surface");  // the tiles made so far go with tiles_
            }
            // The tile sees page pixels shifted by its origin.
            cairo_surface_set_device_offset(s, -x0, -y0);
            cairo_t* cr = cairo_create(s);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, 4);
            tiles_->list.push_back({s, cr});
        }
    }
}

// The single tile refers to the caller's context, so state set through the canvas is set on that
// context too. Its matrix is replaced by the canvas's at the first clip or draw.
Canvas::Canvas(const CairoContext& context) : tiles_(std::make_unique<Tiles>()) {
    cairo_t* cr = context.Get();
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cairo context");
    }
    cairo_reference(cr);
    // cairo_get_target lends its surface without adding a reference, so one is taken here to
    // balance the destroy in ~Tiles.
    cairo_surface_t* surface = cairo_surface_reference(cairo_get_target(cr));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, 4);
    tiles_->list.push_back({surface, cr});
}

Canvas::~Canvas() = default;

// Needed after writing pixels directly, so that cairo drops anything it has cached from them;
// Flush belongs before such a write.
void Canvas::MarkDirty() {
    for (Tile& t : tiles_->list) {
        cairo_surface_mark_dirty(t.surface);
    }
}

int32_t Canvas::TileCount() const {
    return static_cast<int32_t>(tiles_->list.size());
}

// Saves the matrix beside cairo's own state, which carries the clip. The contexts' saved matrices
// don't matter, as Apply overwrites them before use.
void Canvas::Save() {
    stack_.push_back(matrix_);
    for (Tile& t : tiles_->list) {
        cairo_save(t.cr);
    }
}

void Canvas::Restore() {
    // Thrown before any context is touched, so an unmatched Restore leaves the matrix and the
    // cairo stacks as they were.
    if (stack_.empty()) {
        throw std::logic_error("Canvas::Restore without Save");
    }
    matrix_ = stack_.back();
    stack_.pop_back();
    // No check here: restoring also ends a drawing that failed, while its error unwinds.
    for (Tile& t : tiles_->list) {
        cairo_restore(t.cr);
    }
}

void Canvas::ClipRect(const RectF& r, bool antialias) {
    for (Tile& t : tiles_->list) {
        Apply(t.cr, matrix_);
        cairo_new_path(t.cr);
        // The sides are subtracted in double, so large coordinates don't lose precision to a float
        // difference.
        cairo_rectangle(t.cr, r.Left, r.Top, double(r.Right) - r.Left, double(r.Bottom) - r.Top);
        cairo_antialias_t was = cairo_get_antialias(t.cr);
        cairo_set_antialias(t.cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        // The fill rule also governs cairo_clip, and an earlier even-odd path may have left its
        // own rule on the context.
        cairo_set_fill_rule(t.cr, CAIRO_FILL_RULE_WINDING);
        cairo_clip(t.cr);
        // The clip's edge mode is put back so that it doesn't carry over to later drawing.
        cairo_set_antialias(t.cr, was);
        Check(t.cr);
    }
}

void Canvas::ClipPath(const VectorPath& path, bool antialias) {
    for (Tile& t : tiles_->list) {
        Apply(t.cr, matrix_);
        EmitPath(t.cr, path);
        cairo_antialias_t was = cairo_get_antialias(t.cr);
        cairo_set_antialias(t.cr, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(t.cr,
                            path.EvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(t.cr);
        cairo_set_antialias(t.cr, was);
        Check(t.cr);
    }
}

void Canvas::DrawPath(const VectorPath& path, const Paint& paint) {
    for (Tile& t : tiles_->list) {
        cairo_t* cr = t.cr;
        Apply(cr, matrix_);
        EmitPath(cr, path);
        SetColor(cr, paint.Color);
        cairo_set_antialias(cr, paint.Antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        // Stroking uses the width in user space, so the matrix scales it; the fill rule matters
        // only to the fill. Either call consumes the path.
        if (paint.Stroke) {
            cairo_set_line_width(cr, paint.StrokeWidth);
            cairo_stroke(cr);
        } else {
            cairo_set_fill_rule(
                cr, path.EvenOdd() ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        }
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        Check(cr);
    }
}

void Canvas::DrawImage(const ImageView& image, const RectF& dst, uint8_t alpha,
                       std::string_view contentId) {
    // An empty target has nothing to show and would divide by zero in the pattern matrix below.
    if (image.Width <= 0 || image.Height <= 0 || dst.Width() == 0 || dst.Height() == 0) {
        return;
    }
    // cairo only reads the source surface; the cast is for its C interface.
    ImageSource source(cairo_image_surface_create_for_data(const_cast<uint8_t*>(image.Pixels),
                                                           CAIRO_FORMAT_ARGB32, image.Width,
                                                           image.Height, image.Stride));
    cairo_surface_t* src = source.surface;
    if (!contentId.empty()) {
        // Each draw makes a new surface, so without an id the PDF surface would embed the
        // picture again for every page. The id is copied: cairo's snapshots of the surface
        // keep it after this surface is gone, and free it with the last of them.
        auto* id = static_cast<unsigned char*>(std::malloc(contentId.size()));
        // When memory for the id runs out, the picture is still drawn, just without an id. If
        // cairo refuses the data it hasn't taken ownership, so the copy is freed here.
        if (id) {
            std::memcpy(id, contentId.data(), contentId.size());
            if (cairo_surface_set_mime_data(src, CAIRO_MIME_TYPE_UNIQUE_ID, id, contentId.size(),
                                            std::free, id) != CAIRO_STATUS_SUCCESS) {
                std::free(id);
            }
        }
    }
    source.pattern = cairo_pattern_create_for_surface(src);
    cairo_pattern_t* pattern = source.pattern;
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
    // Clamped edges where cairo samples the pixels itself. A PDF viewer never samples past
    // an image's edges, and padding there would make cairo embed a padded copy of the
    // picture on every draw instead of the one picture named by its id.
    const bool raster =
        !tiles_->list.empty() &&
        cairo_surface_get_type(tiles_->list.front().surface) == CAIRO_SURFACE_TYPE_IMAGE;
    cairo_pattern_set_extend(pattern, raster ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_matrix_t pm;
    // User space to image pixels.
    cairo_matrix_init_scale(&pm, image.Width / (double(dst.Right) - dst.Left),
                            image.Height / (double(dst.Bottom) - dst.Top));
    cairo_matrix_translate(&pm, -double(dst.Left), -double(dst.Top));
    cairo_pattern_set_matrix(pattern, &pm);
    for (Tile& t : tiles_->list) {
        Apply(t.cr, matrix_);
        cairo_new_path(t.cr);
        cairo_rectangle(t.cr, dst.Left, dst.Top, double(dst.Right) - dst.Left,
                        double(dst.Bottom) - dst.Top);
        // The pattern matrix is tied to the user space in force at this call, so the canvas matrix
        // has to be applied first.
        cairo_set_source(t.cr, pattern);
        // The clip to `dst` bounds the paint, which would otherwise cover the whole clip region
        // with padded edge pixels. The save and restore pair keeps it from narrowing later
        // drawing.
        cairo_save(t.cr);
        cairo_clip(t.cr);
        cairo_paint_with_alpha(t.cr, alpha / 255.0);
        cairo_restore(t.cr);
        cairo_new_path(t.cr);
        Check(t.cr);
    }
}

void Canvas::Flush() {
    for (Tile& t : tiles_->list) {
        cairo_surface_flush(t.surface);
    }
}

}  // namespace daduz
