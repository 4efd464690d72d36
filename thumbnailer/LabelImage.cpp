/*
 * Turns PNG bytes into a gdk-pixbuf image, draws it at a chosen size into RGB rows, and turns such
 * rows back into PNG bytes. Decode is the way in: it gives an object only for a picture that
 * loaded whole, so the size getters and OnWhite use the pixbuf without a null check. OnWhite and
 * EncodePng wrap the caller's rows in a pixbuf that borrows them. A moved-from object holds no
 * pixbuf and must not be measured or drawn.
 */
#include "thumbnailer/LabelImage.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <new>

#include "core/base/Errors.h"

namespace daduz {

namespace {

// Drops one reference when the pointer goes, so whatever is wrapped must own one.
template <class T>
struct Unref {
    void operator()(T* object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref<GdkPixbuf>>;
using Loader = std::unique_ptr<GdkPixbufLoader, Unref<GdkPixbufLoader>>;

// Caller-owned rows seen as a pixbuf, for gdk-pixbuf to draw into or save from.
Pixbuf Rows(const uint8_t* rgb, DaduzPicture::Pixels size, size_t stride) {
    // No destroy function is given: the rows stay the caller's to free and must outlive the
    // pixbuf.
    GdkPixbuf* rows = gdk_pixbuf_new_from_data(const_cast<uint8_t*>(rgb), GDK_COLORSPACE_RGB,
                                               FALSE, 8, size.Width, size.Height,
                                               static_cast<int>(stride), nullptr, nullptr);
    if (!rows) {
        throw std::bad_alloc();
    }
    return Pixbuf(rows);
}

}  // namespace

struct LabelImage::Decoded {
    Pixbuf pixbuf;
};

LabelImage::LabelImage(std::unique_ptr<Decoded> decoded) : decoded_(std::move(decoded)) {}
// Defaulted here, where Decoded is complete, as unique_ptr needs it whole to delete it.
LabelImage::LabelImage(LabelImage&&) noexcept = default;
LabelImage& LabelImage::operator=(LabelImage&&) noexcept = default;
LabelImage::~LabelImage() = default;

std::optional<LabelImage> LabelImage::Decode(std::span<const uint8_t> png) {
    const std::optional<DaduzPicture::Pixels> declared = DaduzPicture::Decodable(png);
    if (!declared) {
        return std::nullopt;
    }
    GError* error = nullptr;
    Loader loader(gdk_pixbuf_loader_new_with_type("png", &error));
    if (!loader) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), &error);
    g_clear_error(&error);
    // Closed in any case: an unclosed loader warns when it goes.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), &error);
    g_clear_error(&error);
    // The loader owns this pixbuf; a cut file may fail only at close, so both results count.
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    // The cap was judged on the header's size, so a pixbuf of another size is refused.
    if (!pixbuf || gdk_pixbuf_get_width(pixbuf) <= 0 || gdk_pixbuf_get_height(pixbuf) <= 0 ||
        gdk_pixbuf_get_width(pixbuf) != declared->Width ||
        gdk_pixbuf_get_height(pixbuf) != declared->Height) {
        return std::nullopt;
    }
    auto decoded = std::make_unique<Decoded>();
    // A reference of its own keeps the picture alive once the loader goes.
    decoded->pixbuf = Pixbuf(GDK_PIXBUF(g_object_ref(pixbuf)));
    return LabelImage(std::move(decoded));
}

bool LabelImage::Drawable(DaduzPicture::Pixels size) {
    // Both caps are inclusive: 10,000 × 3,600 is exactly 36,000,000 and passes, 10,000 × 3,601
    // does not.
    return size.Width > 0 && size.Height > 0 && size.Width <= DaduzPicture::kSideCap &&
           size.Height <= DaduzPicture::kSideCap &&
           int64_t{size.Width} * size.Height <= DaduzPicture::kPixelCap;
}

int32_t LabelImage::Width() const { return gdk_pixbuf_get_width(decoded_->pixbuf.get()); }
int32_t LabelImage::Height() const { return gdk_pixbuf_get_height(decoded_->pixbuf.get()); }

void LabelImage::OnWhite(DaduzPicture::Pixels size, uint8_t* rgb, size_t stride) const {
    GdkPixbuf* source = decoded_->pixbuf.get();
    const Pixbuf target = Rows(rgb, size, stride);
    // A factor for each axis fills the target even where rounding changed the proportions.
    const double sx = static_cast<double>(size.Width) / gdk_pixbuf_get_width(source);
    const double sy = static_cast<double>(size.Height) / gdk_pixbuf_get_height(source);
    if (gdk_pixbuf_get_has_alpha(source)) {
        // Compositing blends with what the rows already hold, so they are made white first.
        for (int32_t y = 0; y < size.Height; ++y) {
            std::memset(rgb + static_cast<size_t>(y) * stride, 0xFF,
                        static_cast<size_t>(size.Width) * 3);
        }
        gdk_pixbuf_composite(source, target.get(), 0, 0, size.Width, size.Height, 0, 0, sx, sy,
                             GDK_INTERP_BILINEAR, 255);
    } else {
        gdk_pixbuf_scale(source, target.get(), 0, 0, size.Width, size.Height, 0, 0, sx, sy,
                         GDK_INTERP_BILINEAR);
    }
}

std::string LabelImage::EncodePng(const uint8_t* rgb, DaduzPicture::Pixels size, size_t stride) {
    const Pixbuf rows = Rows(rgb, size, stride);
    gchar* buffer = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(rows.get(), &buffer, &length, "png", &error, nullptr)) {
        const std::string reason = error ? error->message : "";
        g_clear_error(&error);
        throw IoError("Не удалось записать миниатюру PNG: " + reason);
    }
    std::string out(buffer, length);
    g_free(buffer);
    return out;
}

}  // namespace daduz
