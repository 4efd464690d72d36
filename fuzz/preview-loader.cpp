// Hostile files through the gdk-pixbuf loader's entry points, in the pieces a host hands
// them over in: each load ends in a picture of the asked size or in an error, never in a
// crash, an exception or a picture without its error cleared.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>

#include <cstddef>
#include <cstdint>

extern "C" void fill_vtable(GdkPixbufModule* module);

namespace {

void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

struct Seen {
    int prepared = 0;
    int updated = 0;
    int width = 0;
    int height = 0;
};

void Size(gint* width, gint* height, gpointer) {
    // Viewers bound what they show; a thumbnail's bound of 128 keeps each run short.
    if (*width > 128 || *height > 128) {
        const double scale = 128.0 / (*width > *height ? *width : *height);
        *width = *width * scale < 1 ? 1 : int(*width * scale);
        *height = *height * scale < 1 ? 1 : int(*height * scale);
    }
}

void Prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer user) {
    auto* seen = static_cast<Seen*>(user);
    ++seen->prepared;
    seen->width = gdk_pixbuf_get_width(pixbuf);
    seen->height = gdk_pixbuf_get_height(pixbuf);
}

void Updated(GdkPixbuf*, int, int, int, int, gpointer user) { ++static_cast<Seen*>(user)->updated; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GdkPixbufModule module = [] {
        GdkPixbufModule m{};
        fill_vtable(&m);
        return m;
    }();
    Seen seen;
    GError* error = nullptr;
    gpointer context = module.begin_load(Size, Prepared, Updated, &seen, &error);
    Check(context != nullptr && error == nullptr);
    bool ok = true;
    // In three pieces, as a host reading a file in blocks does.
    const size_t cuts[] = {0, size / 3, size / 3 * 2, size};
    for (int i = 0; i < 3 && ok; ++i) {
        ok = module.load_increment(context, data + cuts[i], guint(cuts[i + 1] - cuts[i]), &error);
        Check(ok == (error == nullptr));
    }
    GError* stopError = nullptr;
    const bool done = module.stop_load(context, ok ? &stopError : nullptr);
    if (ok) {
        Check(done == (stopError == nullptr));
        Check(done == (seen.prepared == 1 && seen.updated == 1));
        Check(!done || (seen.width >= 1 && seen.width <= 128 && seen.height >= 1 && seen.height <= 128));
    }
    g_clear_error(&error);
    g_clear_error(&stopError);
    return 0;
}
