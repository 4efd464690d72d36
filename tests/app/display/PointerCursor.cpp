/*
 * Each call opens its own X connection, asks XFixes for the cursor image and flattens it into one
 * vector.
 */
#include "app/display/PointerCursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace daduz::testing {

std::vector<uint32_t> PointerCursor() {
    std::vector<uint32_t> out;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return out;
    int event = 0, error = 0;
    if (XFixesQueryExtension(display, &event, &error)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
            // The size goes first, so pixel (x, y) sits at 2 + y * width + x; a 16 × 16 cursor
            // gives 258 values.
            out.push_back(image->width);
            out.push_back(image->height);
            // The pixels come as longs, one ARGB value each.
            for (int i = 0; i < int(image->width) * int(image->height); ++i)
                out.push_back(uint32_t(image->pixels[i]));
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return out;
}

}  // namespace daduz::testing
