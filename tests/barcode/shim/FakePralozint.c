/* A stand-in for libpralozint with the same interface whose answers are chosen by the
 * data, to reach outcomes the real engine never gives for valid input. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* calloc zeroes the handle, so status 0 and an empty error stand unless a marker in the data sets
   them. rects is the count announced and readable the number of indices answered; they part only
   for BADRECT. */
typedef struct {
    int32_t status;
    int32_t rects;
    int32_t readable;
    char error[100];
} fake;

static int has(const uint8_t* data, int32_t length, const char* what) {
    size_t n = strlen(what);
    /* The data carries a length and no terminator, so the scan is bounded by it. Three bytes
       against "NULL" never enter the loop, as 0 + 4 <= 3 is false. */
    for (int32_t i = 0; i + (int32_t)n <= length; i++) {
        if (memcmp(data + i, what, n) == 0) {
            return 1;
        }
    }
    return 0;
}

void* qx_zint_encode(int32_t symbology, const uint8_t* data, int32_t length, int32_t input_mode,
                     int32_t option_1, int32_t option_2, int32_t option_3, int32_t output_options,
                     float height, int32_t eci) {
    (void)symbology, (void)input_mode, (void)option_1, (void)option_2, (void)option_3;
    (void)output_options, (void)height, (void)eci;
    if (has(data, length, "NULL")) {
        return NULL;
    }
    fake* f = calloc(1, sizeof *f);
    f->rects = 2;
    f->readable = 2;
    /* The first marker found wins: data with both WARN and MEMORY gets status 4. */
    if (has(data, length, "WARN")) {
        f->status = 4;
        strcpy(f->error, "Warning 261: AI (21) position 2: Non-compliant");
    } else if (has(data, length, "MEMORY")) {
        f->status = 11;
        strcpy(f->error, "Insufficient memory");
    } else if (has(data, length, "BADRECT")) {
        /* The count stays 2 while index 1 is refused, so a caller's loop meets a failed read
           halfway. */
        f->readable = 1;
    }
    return f;
}

void qx_zint_delete(void* h) { free(h); }
int32_t qx_zint_status(const void* h) { return ((const fake*)h)->status; }
const char* qx_zint_error(const void* h) { return ((const fake*)h)->error; }
const char* qx_zint_text(const void* h) { return h ? "" : ""; }
int32_t qx_zint_text_length(const void* h) { return h ? 0 : 0; }
int32_t qx_zint_rows(const void* h) { return h ? 1 : 0; }
int32_t qx_zint_width(const void* h) { return h ? 2 : 0; }
float qx_zint_height(const void* h) { return h ? 1.0f : 0.0f; }
float qx_zint_vector_width(const void* h) { return h ? 4.0f : 0.0f; }
float qx_zint_vector_height(const void* h) { return h ? 4.0f : 0.0f; }
int32_t qx_zint_rectangle_count(const void* h) { return ((const fake*)h)->rects; }
int32_t qx_zint_rectangle(const void* h, int32_t index, float* x, float* y, float* w, float* ht) {
    /* A refused index returns before any output is written. Index 1 gives x = 2, so two bars of
       width 2 fill the vector width of 4. */
    if (index >= ((const fake*)h)->readable) {
        return 0;
    }
    *x = (float)index * 2;
    *y = 0;
    *w = 2;
    *ht = 4;
    return 1;
}
