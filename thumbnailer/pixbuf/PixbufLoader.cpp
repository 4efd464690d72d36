// The gdk-pixbuf loader of label and sheet files: image viewers, previewers and every
// program that opens pictures through gdk-pixbuf show the picture a file carries, on
// white, at the size of its large preview. Only the C entry points leave this file, and
// no exception crosses them.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "thumbnailer/DaduzPicture.h"
#include "thumbnailer/LabelImage.h"
#include "thumbnailer/PreviewProvider.h"

namespace daduz {
namespace {

constexpr const char* kNoPicture = "В файле нет картинки этикетки";
constexpr const char* kTooLarge = "Файл этикетки больше 64 МиБ";
constexpr const char* kNoSize = "Картинка этикетки запрошена нулевого размера";
constexpr const char* kTooLargeImage = "Картинка этикетки запрошена больше, чем программа рисует";
constexpr const char* kNoMemory = "Не хватило памяти для картинки этикетки";

// One load: the bytes as they come, and the host's callbacks.
struct Load {
    GdkPixbufModuleSizeFunc size;
    GdkPixbufModulePreparedFunc prepared;
    GdkPixbufModuleUpdatedFunc updated;
    gpointer user;
    // Pieces of up to a mebibyte, joined once at the end, so the whole is never copied
    // while a growing buffer doubles; small writes share a piece (a host handing over a
    // byte a write once cost some 64 bytes of memory a byte).
    std::vector<std::string> pieces;
    size_t total = 0;
    bool tooLarge = false;
};

void SetError(GError** error, GdkPixbufError code, const char* text) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, text);
}

// Any failure as the host's error, never an exception.
template <class F>
gboolean Guarded(GError** error, F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, kNoMemory);
    } catch (const std::exception& e) {
        SetError(error, GDK_PIXBUF_ERROR_FAILED, e.what());
    } catch (...) {
        SetError(error, GDK_PIXBUF_ERROR_FAILED, kNoPicture);
    }
    return FALSE;
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc size, GdkPixbufModulePreparedFunc prepared,
                   GdkPixbufModuleUpdatedFunc updated, gpointer user, GError** error) {
    try {
        return new Load{size, prepared, updated, user, {}, 0, false};
    } catch (...) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, kNoMemory);
        return nullptr;
    }
}

gboolean LoadIncrement(gpointer context, const guchar* bytes, guint size, GError** error) {
    auto* load = static_cast<Load*>(context);
    return Guarded(error, [&]() -> gboolean {
        if (load->tooLarge || size > DaduzPicture::kLimit - load->total) {
            // Nothing of an oversized file is kept while the host reads on.
            load->tooLarge = true;
            std::vector<std::string>().swap(load->pieces);
            SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, kTooLarge);
            return FALSE;
        }
        constexpr size_t kPiece = size_t(1) << 20;
        if (!load->pieces.empty() && load->pieces.back().size() + size <= kPiece) {
            load->pieces.back().append(reinterpret_cast<const char*>(bytes), size);
        } else {
            // A piece that small writes will fill is made whole at once, not doubled into.
            std::string& piece = load->pieces.emplace_back();
            if (size < kPiece) piece.reserve(std::min(kPiece, DaduzPicture::kLimit - load->total));
            piece.append(reinterpret_cast<const char*>(bytes), size);
        }
        load->total += size;
        return TRUE;
    });
}

gboolean Finish(Load& load, GError** error) {
    if (load.tooLarge) {
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, kTooLarge);
        return FALSE;
    }
    std::string bytes;
    bytes.reserve(load.total);
    for (std::string& piece : load.pieces) {
        bytes += piece;
        std::string().swap(piece);
    }
    std::optional<DaduzPicture::Contents> contents = DaduzPicture::FromBytes(std::move(bytes));
    std::optional<LabelImage> image;
    if (contents && contents->Png) {
        image = LabelImage::Decode(*contents->Png);
    }
    if (!image) {
        SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, kNoPicture);
        return FALSE;
    }
    contents->Png.reset();
    DaduzPicture::Pixels size =
        PreviewProvider::Size({image->Width(), image->Height()}, contents->SizeMM);
    // The host may ask for another size (a viewer's fit, a thumbnail's bound, or 0 × 0
    // when it wants to know the size only).
    if (load.size) {
        load.size(&size.Width, &size.Height, load.user);
    }
    if (size.Width <= 0 || size.Height <= 0) {
        SetError(error, GDK_PIXBUF_ERROR_FAILED, kNoSize);
        return FALSE;
    }
    if (!LabelImage::Drawable(size)) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, kTooLargeImage);
        return FALSE;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, size.Width, size.Height);
    if (!pixbuf) {
        SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, kNoMemory);
        return FALSE;
    }
    try {
        image->OnWhite(size, gdk_pixbuf_get_pixels(pixbuf),
                       static_cast<size_t>(gdk_pixbuf_get_rowstride(pixbuf)));
    } catch (...) {
        g_object_unref(pixbuf);
        throw;
    }
    if (load.prepared) {
        load.prepared(pixbuf, nullptr, load.user);
    }
    if (load.updated) {
        load.updated(pixbuf, 0, 0, size.Width, size.Height, load.user);
    }
    g_object_unref(pixbuf);
    return TRUE;
}

gboolean StopLoad(gpointer context, GError** error) {
    auto* load = static_cast<Load*>(context);
    const gboolean done = Guarded(error, [&] { return Finish(*load, error); });
    delete load;
    return done;
}

GdkPixbufModulePattern kSignature[] = {{nullptr, nullptr, 0}};
gchar kLabelType[] = "application/x-daduz-label";
gchar kSheetType[] = "application/x-daduz-sheet";
gchar* kMimeTypes[] = {kLabelType, kSheetType, nullptr};
gchar kQx[] = "qx";
gchar kLabelpexton[] = "labelpexton";
gchar kLblx[] = "lblx";
gchar kQxsheet[] = "qxsheet";
gchar* kExtensions[] = {kQx, kLabelpexton, kLblx, kQxsheet, nullptr};
gchar kName[] = "daduz";
gchar kDescription[] = "Этикетка Daduz Dorvane";
gchar kLicense[] = "other";

}  // namespace
}  // namespace daduz

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = daduz::BeginLoad;
    module->stop_load = daduz::StopLoad;
    module->load_increment = daduz::LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    info->name = daduz::kName;
    info->signature = daduz::kSignature;
    info->description = daduz::kDescription;
    info->mime_types = daduz::kMimeTypes;
    info->extensions = daduz::kExtensions;
    // No state is shared between loads.
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = daduz::kLicense;
}

}  // extern "C"
