// The exported C entry points: each checks its arguments and thread, forwards to one
// operation and turns every failure into the export's failure value. Nothing is thrown
// across this interface.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "CallerBuffer.h"
#include "MainThread.h"
#include "PreferredLanguages.h"
#include "PrintLanguage.h"
#include "SheetPrinting.h"
#include "SystemFont.h"
#include "WindowGroups.h"
#include "labelpexton.h"

#define LABELPEXTON_EXPORT extern "C" __attribute__((visibility("default")))

using namespace labelpexton;

namespace {

// Runs body and hands back its result, or failure when it throws. The type of failure follows from
// what body returns, so F is deduced from body alone and a plain 0 converts. Body must return a
// value, since a parameter cannot be void.
template <class F>
auto Guard(decltype(std::declval<F>()()) failure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        // Guard is noexcept, so an exception that got past this point would end the process; every
        // kind is caught, a failed allocation included.
        return failure;
    }
}

uint64_t Handle(void* handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

}  // namespace

// The system print panel belongs to the interface toolkit's windows, and no window handle
// resolves here: the panel is never opened and the callback never called.
LABELPEXTON_EXPORT int32_t labelpexton_print_sheet(void* window, const char* pdfPath,
                                                   const char* jobTitle, const char* language,
                                                   void (*done)(void*, int32_t), void* token) {
    (void)window, (void)pdfPath, (void)jobTitle, (void)language, (void)done, (void)token;
    return 0;
}

LABELPEXTON_EXPORT int32_t labelpexton_print_silent(const char* pdfPath, const char* printer,
                                                    const char* fallbackPrinter,
                                                    const char* jobTitle, const char* saveToPath) {
    // Null must be refused before the call: building a std::string from it is undefined behaviour,
    // not an exception Guard could catch. Only saveToPath may be null; it becomes the empty
    // string, for which PrintSilent prints instead of saving.
    if (!MainThread::Current() || !pdfPath || !printer || !fallbackPrinter || !jobTitle) {
        return 0;
    }
    return Guard(0, [&] {
        // 1 means the scheduler took the job or, with a save path, that the copy was written. Even
        // a save needs a queue: PrintSilent fails first when neither printer nor fallbackPrinter
        // is found.
        return SheetPrinting::PrintSilent(pdfPath, printer, fallbackPrinter, jobTitle,
                                          saveToPath ? saveToPath : "")
                   ? 1
                   : 0;
    });
}

LABELPEXTON_EXPORT int32_t rodevuzorer_azuride_deduruv(char* buf, int32_t cap) {
    // The name is the default queue's description, or its queue name when it has none; it is empty
    // when the scheduler gives no answer or no default.
    return Guard(
        0, [&] { return CallerBuffer::FillText(SheetPrinting::DefaultPrinterName(), buf, cap); });
}

LABELPEXTON_EXPORT int32_t labelpexton_check_print_language(const char* language) {
    if (!language) {
        return 0;
    }
    return Guard(0, [&] { return PrintLanguage::Check(language) ? 1 : 0; });
}

// Window groups on X11: a handle is the X id of a top-level window, carried in the pointer.
LABELPEXTON_EXPORT int32_t labelpexton_begin_unowned_group(void* child, void* owner) {
    return Guard(0, [&] { return WindowGroups::Begin(Handle(child), Handle(owner)); });
}

LABELPEXTON_EXPORT int32_t labelpexton_attach_modal_window(void* child, void* parent) {
    return Guard(0, [&] { return WindowGroups::Attach(Handle(child), Handle(parent)); });
}

LABELPEXTON_EXPORT void labelpexton_detach_modal_window(void* child) {
    // Guard needs a value to return, so the lambda gives a 0 that is then dropped; an exception is
    // dropped too, and the caller learns nothing of it.
    Guard(0, [&] {
        WindowGroups::Detach(Handle(child));
        return 0;
    });
}

LABELPEXTON_EXPORT int32_t labelpexton_is_modal_child(void* child, void* parent) {
    return Guard(0, [&] { return WindowGroups::IsModalChild(Handle(child), Handle(parent)); });
}

LABELPEXTON_EXPORT void labelpexton_raise_modal_child(void* parent) {
    Guard(0, [&] {
        WindowGroups::Raise(Handle(parent));
        return 0;
    });
}

LABELPEXTON_EXPORT void labelpexton_mark_auxiliary_window(void* window) {
    Guard(0, [&] {
        WindowGroups::MarkAuxiliary(Handle(window));
        return 0;
    });
}

// There is no standard About panel here; the program shows its own window instead.
LABELPEXTON_EXPORT int32_t labelpexton_about_panel_attached(void* window, int32_t dark,
                                                            int32_t autoClose) {
    (void)window, (void)dark, (void)autoClose;
    return 0;
}

LABELPEXTON_EXPORT void labelpexton_install_view_menu_policy(void) {}

LABELPEXTON_EXPORT void labelpexton_configure_fullscreen_menu(void) {}

LABELPEXTON_EXPORT void labelpexton_install_srgb_windows(void) {}

LABELPEXTON_EXPORT char* labelpexton_pilot_surface_info(const void* window) {
    (void)window;
    return nullptr;
}

LABELPEXTON_EXPORT void labelpexton_pilot_free_info(char* text) {
    // The text must come from malloc or its kin, since free takes nothing else; null, which
    // labelpexton_pilot_surface_info returns here, is a no-op.
    std::free(text);
}

LABELPEXTON_EXPORT int32_t labelpexton_system_font_instance_utf8(double pointSize, int32_t weight,
                                                                 int32_t italic, char* buf,
                                                                 int32_t cap) {
    // isfinite is what stops NaN, which compares false with both limits. 512 itself passes; 0 and
    // 512.5 do not.
    if (!std::isfinite(pointSize) || pointSize <= 0 || pointSize > 512) {
        return 0;
    }
    return Guard(0, [&] {
        const auto json = SystemFont::InstanceJson(pointSize, weight, italic != 0);
        return json ? CallerBuffer::FillText(*json, buf, cap) : 0;
    });
}

LABELPEXTON_EXPORT int32_t labelpexton_system_font_sfnt(int32_t weight, int32_t italic,
                                                        uint8_t* buf, int32_t cap) {
    return Guard(0, [&] {
        const auto file = SystemFont::Sfnt(weight, italic != 0);
        // The font is binary and may hold zero bytes, so Fill gets the length explicitly. No font
        // gives 0, the same as an exception.
        return file ? CallerBuffer::Fill(file->data(), file->size(), buf, cap) : 0;
    });
}

// The font panel, the colour sampler and the colour lists are the interface toolkit's
// dialogs on this platform; the exports give their refusals.
LABELPEXTON_EXPORT int32_t labelpexton_appearance_font_open(
    void* window, uint64_t token, const char* family, double size, int32_t weight, int32_t italic,
    void (*changed)(uint64_t, const char*)) {
    (void)window, (void)token, (void)family, (void)size, (void)weight, (void)italic, (void)changed;
    return 0;
}

LABELPEXTON_EXPORT void labelpexton_appearance_font_close(uint64_t token) {
    (void)token;
}

LABELPEXTON_EXPORT int32_t labelpexton_sample_color(uint64_t token,
                                                    void (*picked)(uint64_t, double, double, double,
                                                                   int32_t)) {
    (void)token, (void)picked;
    // The callback is never called, so a caller must act on the 0 and not wait for a colour.
    return 0;
}

LABELPEXTON_EXPORT char* labelpexton_color_lists_utf8(void) {
    return nullptr;
}

LABELPEXTON_EXPORT int32_t labelpexton_preferred_languages_utf8(char* buf, int32_t cap) {
    return Guard(0, [&] {
        std::string text;
        // Tags are joined by newlines with none at the end: ru and en give two lines. A tag holds
        // only letters, digits and hyphens, so it cannot break a line itself, and List returns at
        // least one.
        for (const std::string& tag : PreferredLanguages::List()) {
            text += text.empty() ? tag : "\n" + tag;
        }
        return CallerBuffer::FillText(text, buf, cap);
    });
}
