/* C interface of the platform bridge library: the system services the program reaches
 * outside its interface toolkit (sheet printing through CUPS, the default printer, system
 * fonts, the preferred languages, and the window services the toolkit layer answers).
 *
 * Conventions shared by every export:
 * - Results are 1 for done or accepted and 0 for refused or failed; there is no error
 *   text and errno is left alone.
 * - Strings in are NUL-terminated UTF-8, borrowed for the call.
 * - Caller buffers: the whole result is computed and its size returned; the buffer is
 *   written only when it is non-null and at least that size. Text sizes count the NUL,
 *   which is written; binary sizes have no terminator. A null buffer with capacity 0
 *   therefore asks for the size.
 * - Strings out (char* results) are released with labelpexton_pilot_free_info.
 * - Exports that touch windows, panels or the print system run on the main thread only
 *   and refuse elsewhere. */
#ifndef LABELPEXTON_H
#define LABELPEXTON_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sheet printing. */
int32_t labelpexton_print_sheet(void* window, const char* pdfPath, const char* jobTitle,
                                const char* language, void (*done)(void* token, int32_t ok),
                                void* token);
int32_t labelpexton_print_silent(const char* pdfPath, const char* printer,
                                 const char* fallbackPrinter, const char* jobTitle,
                                 const char* saveToPath);
int32_t rodevuzorer_azuride_deduruv(char* buf, int32_t cap);
int32_t labelpexton_check_print_language(const char* language);

/* Window groups and modal windows. */
int32_t labelpexton_begin_unowned_group(void* child, void* owner);
int32_t labelpexton_attach_modal_window(void* child, void* parent);
void labelpexton_detach_modal_window(void* child);
int32_t labelpexton_is_modal_child(void* child, void* parent);
void labelpexton_raise_modal_child(void* parent);
void labelpexton_mark_auxiliary_window(void* window);
int32_t labelpexton_about_panel_attached(void* window, int32_t dark, int32_t autoClose);

/* Menu and window policies. */
void labelpexton_install_view_menu_policy(void);
void labelpexton_configure_fullscreen_menu(void);
void labelpexton_install_srgb_windows(void);
char* labelpexton_pilot_surface_info(const void* window);
void labelpexton_pilot_free_info(char* text);

/* System fonts. */
int32_t labelpexton_system_font_instance_utf8(double pointSize, int32_t weight, int32_t italic,
                                              char* buf, int32_t cap);
int32_t labelpexton_system_font_sfnt(int32_t weight, int32_t italic, uint8_t* buf, int32_t cap);

/* Appearance panels and system lists. */
int32_t labelpexton_appearance_font_open(void* window, uint64_t token, const char* family,
                                         double size, int32_t weight, int32_t italic,
                                         void (*changed)(uint64_t token, const char* json));
void labelpexton_appearance_font_close(uint64_t token);
int32_t labelpexton_sample_color(uint64_t token, void (*picked)(uint64_t token, double r, double g,
                                                                double b, int32_t ok));
char* labelpexton_color_lists_utf8(void);
int32_t labelpexton_preferred_languages_utf8(char* buf, int32_t cap);

#ifdef __cplusplus
}
#endif

#endif
