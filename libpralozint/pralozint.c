/* The engine shim: a flat C interface over the system's zint, so that the program never
 * touches zint's structures. The installed zint is older than the interface presented
 * here; the adaptations are marked where they happen. */
#include "pralozint.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zint.h>

#include "code128_sets.h"

/* Keeps the marked functions visible to callers of the library even when it is built with hidden
   symbol visibility. */
#define QX_EXPORT __attribute__((visibility("default")))

#ifndef QX_RECT_BUDGET
/* Caps how many rectangles build_index will count and index; a build can set another value by
   defining the macro first. */
#define QX_RECT_BUDGET 1000000
#endif

/* What the opaque handle points to. It owns the symbol and the rect_index array, but the entries
   of that array point at nodes inside the symbol's vector, so they are valid only as long as the
   symbol. */
struct qx_zint_result {
    struct zint_symbol* symbol;
    int32_t status;
    /* Can be above zero while rect_index is NULL, when the budget or the allocation failed, so a
       reader has to check both. */
    int32_t rect_count;
    struct zint_vector_rect** rect_index;
};

/* Text longer than the engine's fixed errtxt buffer is cut to fit, and the result always ends in a
   NUL. */
static void set_error(struct zint_symbol* symbol, const char* text) {
    size_t n = strlen(text);
    if (n >= sizeof symbol->errtxt) {
        n = sizeof symbol->errtxt - 1;
    }
    memcpy(symbol->errtxt, text, n);
    symbol->errtxt[n] = '\0';
}

/* Empty input counts as not all digits, so an empty main part such as that of "+12" is not
   zero-filled by map_ean. */
static int all_digits(const uint8_t* data, int length) {
    for (int i = 0; i < length; i++) {
        if (data[i] < '0' || data[i] > '9') {
            return 0;
        }
    }
    return length > 0;
}

/* The add-on starts at the first '+': "123+12" has a main part of 3, and data without a plus is
   main part throughout. */
static int main_part_length(const uint8_t* data, int length) {
    const uint8_t* plus = memchr(data, '+', (size_t)length);
    return plus ? (int)(plus - data) : length;
}

/* GS1 modulo-10 check digit over the digits, weights 3 and 1 from the right. */
static char gs1_check(const uint8_t* digits, int count) {
    int sum = 0;
    for (int i = 0; i < count; i++) {
        /* The rightmost digit has i = count - 1, so count - i is 1 and its weight 3. For
           978030640615 the weighted sum is 93. */
        int weight = ((count - i) % 2) ? 3 : 1;
        sum += (digits[i] - '0') * weight;
    }
    /* A sum of 93 gives 10 - 3 = 7. The outer modulo turns the 10 of a sum that is a multiple of
       ten into 0. */
    return (char)('0' + (10 - sum % 10) % 10);
}

/* The engine's input after adaptation: either the caller's bytes or an owned copy. */
typedef struct {
    const uint8_t* data;
    int length;
    /* NULL while data still points at the caller's bytes; otherwise the same buffer as data, which
       run_encode frees after encoding. */
    uint8_t* owned;
} input_view;

/* Puts target - digits zeros in front of the whole input, add-on included. It needs digits to be
   no more than target, which map_ean has checked. With "123+12", digits 3 and target 12, nine
   zeros give "000000000123+12". Unlike the status functions here, it returns 1 on success and 0
   when memory runs out. */
static int padded(input_view* in, int digits, int target) {
    uint8_t* copy = malloc((size_t)in->length + (size_t)target + 1);
    if (!copy) {
        return 0;
    }
    int zeros = target - digits;
    memset(copy, '0', (size_t)zeros);
    memcpy(copy + zeros, in->data, (size_t)in->length);
    in->owned = copy;
    in->data = copy;
    in->length += zeros;
    return 1;
}

/* zint 2.11 has one EAN symbology for both lengths, choosing by digit count, and a
 * separate number for data that carries its check digit. EAN-13 and EAN-8 are mapped so
 * that short data is zero-filled to the asked length and full data has its check digit
 * verified. Returns a status (0 to go on). */
static int map_ean(struct zint_symbol* symbol, int symbology, input_view* in) {
    int main_len = main_part_length(in->data, in->length);
    int full = symbology == QX_ZINT_EAN13 ? 13 : 8;
    /* Data that is not all digits also takes this way and reaches the engine unchanged, so the
       length check below judges digits only. */
    if (main_len == full || !all_digits(in->data, main_len)) {
        symbol->symbology = BARCODE_EANX_CHK;
        return 0;
    }
    if (main_len > full) {
        char text[100];
        snprintf(text, sizeof text, "Input too long (%d character maximum)", full);
        set_error(symbol, text);
        return ZINT_ERROR_TOO_LONG;
    }
    /* The target is one short of the full length because this symbology computes the check digit
       itself. For EAN-8, "1234" becomes "0001234", and the seven digits make the engine choose the
       short form. */
    symbol->symbology = BARCODE_EANX;
    if (!padded(in, main_len, full - 1)) {
        set_error(symbol, "Insufficient memory for input buffer");
        return ZINT_ERROR_MEMORY;
    }
    return 0;
}

/* zint 2.11 takes ITF-14, PZN and SSCC-18 data only without the check digit. Full data has its
 * check digit verified here and is passed on without it. */
static int strip_check_digit(struct zint_symbol* symbol, input_view* in, int full) {
    /* Data of another length, or with a character that is no digit, goes to the engine as it came. */
    if (in->length != full || !all_digits(in->data, full)) {
        return 0;
    }
    char expected;
    if (symbol->symbology == BARCODE_PZN) {
        /* PZN8: digits weighted 1 to 7, sum modulo 11; 10 makes the number invalid. */
        int sum = 0;
        /* For 12345678 the sum over the first seven digits is 1+4+9+16+25+36+49 = 140, and 140 %
           11 = 8 matches the last digit. */
        for (int i = 0; i < 7; i++) {
            sum += (in->data[i] - '0') * (i + 1);
        }
        if (sum % 11 == 10) {
            set_error(symbol, "Invalid PZN, check digit would be 10");
            return ZINT_ERROR_INVALID_CHECK;
        }
        expected = (char)('0' + sum % 11);
    } else {
        expected = gs1_check(in->data, full - 1);
    }
    if (in->data[full - 1] != expected) {
        char text[100];
        snprintf(text, sizeof text, "Invalid check digit '%c', expecting '%c'", in->data[full - 1],
                 expected);
        set_error(symbol, text);
        return ZINT_ERROR_INVALID_CHECK;
    }
    /* Only the view gets shorter: the caller's bytes stay untouched and no copy is needed. */
    in->length = full - 1;
    return 0;
}

/* zint 2.11 reads an Intelligent Mail routing code only after a dash; all-digit data of
 * 25, 29 or 31 digits gets the dash after the 20-digit tracking code. */
static int separate_routing_code(struct zint_symbol* symbol, input_view* in) {
    /* These lengths are the 20-digit tracking code followed by a routing code of 5, 9 or 11
       digits. Other data, including data that already has its dash, is passed on as it is. */
    if ((in->length != 25 && in->length != 29 && in->length != 31) ||
        !all_digits(in->data, in->length)) {
        return 0;
    }
    /* The extra byte is for the dash. The copy has no closing NUL, so its length must travel with
       it. */
    uint8_t* copy = malloc((size_t)in->length + 1);
    if (!copy) {
        set_error(symbol, "Insufficient memory for input buffer");
        return ZINT_ERROR_MEMORY;
    }
    memcpy(copy, in->data, 20);
    copy[20] = '-';
    memcpy(copy + 21, in->data + 20, (size_t)in->length - 20);
    in->owned = copy;
    in->data = copy;
    in->length += 1;
    return 0;
}

/* zint 2.11 takes an ISBN-13 only with its check digit; twelve digits (978/979 and the
 * number) get theirs computed here, as later engines do. Any add-on after the main part
 * is kept. */
static int complete_isbn13(struct zint_symbol* symbol, input_view* in) {
    int main_len = main_part_length(in->data, in->length);
    /* Only the main part is measured, so twelve digits with an add-on are completed too; other
       lengths are left to the engine. */
    if (main_len != 12 || !all_digits(in->data, 12)) {
        return 0;
    }
    uint8_t* copy = malloc((size_t)in->length + 2);
    if (!copy) {
        set_error(symbol, "Insufficient memory for input buffer");
        return ZINT_ERROR_MEMORY;
    }
    memcpy(copy, in->data, 12);
    copy[12] = (uint8_t)gs1_check(in->data, 12);
    /* The copy resumes at offset 12, where a plus would stand, so "978030640615+12" becomes
       "9780306406157+12". */
    memcpy(copy + 13, in->data + 12, (size_t)in->length - 12);
    in->owned = copy;
    in->data = copy;
    in->length += 1;
    return 0;
}

/* zint 2.11 cannot force Code 128 code sets. The symbol is built here and written into
 * the engine's symbol, after a throwaway encoding has set up its height and layout, so
 * that the engine's own vector step draws it with its quiet zones. */
static int encode_forced_code128(struct zint_symbol* symbol, const uint8_t* data, int length) {
    qx_c128_symbol built;
    char err[100];
    int status = qx_c128_build(data, length, &built, err, sizeof err);
    if (status) {
        set_error(symbol, err);
        return status;
    }
    /* The caller's mode carries the flag for forced sets, which the engine does not know, so the
       throwaway encoding runs in plain data mode and the caller's value is put back afterwards,
       also when that encoding fails. */
    int input_mode = symbol->input_mode;
    symbol->input_mode = DATA_MODE;
    status = ZBarcode_Encode(symbol, (const unsigned char*)"0", 1);
    symbol->input_mode = input_mode;
    /* Statuses below ZINT_ERROR are warnings: the work goes on and the warning is returned at the
       end. */
    if (status >= ZINT_ERROR) {
        return status;
    }
    /* From here the throwaway's row, width and text are replaced, while the height it set up
       stays. */
    symbol->width =
        qx_c128_modules(&built, symbol->encoded_data[0], sizeof symbol->encoded_data[0]);
    symbol->rows = 1;
    /* Clearing removes the throwaway's "0" and also supplies the closing NUL, which the copy below
       leaves out. */
    memset(symbol->text, 0, sizeof symbol->text);
    memcpy(symbol->text, built.text, strlen(built.text));
    return status;
}

static int run_encode(struct zint_symbol* symbol, int32_t symbology, const uint8_t* data,
                      int32_t length) {
    input_view in = {data, length, NULL};
    int status = 0;
    /* Leaves before an adapter has made a copy, so there is nothing to free on this path. */
    if (symbology == BARCODE_CODE128 && (symbol->input_mode & QX_ZINT_EXTRA_ESCAPE_MODE)) {
        return encode_forced_code128(symbol, data, length);
    }
    if (symbology == QX_ZINT_EAN13 || symbology == QX_ZINT_EAN8) {
        status = map_ean(symbol, symbology, &in);
    } else if (symbology == BARCODE_ITF14) {
        status = strip_check_digit(symbol, &in, 14);
    } else if (symbology == BARCODE_PZN) {
        status = strip_check_digit(symbol, &in, 8);
    } else if (symbology == BARCODE_NVE18) {
        status = strip_check_digit(symbol, &in, 18);
    } else if (symbology == BARCODE_USPS_IMAIL) {
        status = separate_routing_code(symbol, &in);
    } else if (symbology == BARCODE_ISBNX) {
        status = complete_isbn13(symbol, &in);
    }
    /* An adapter that refused the data has already set the error text, so the engine is not called
       and its status is returned. */
    if (status == 0) {
        status = ZBarcode_Encode(symbol, in.data, in.length);
    }
    /* Reached on success and failure alike; owned is NULL when no copy was made, which free
       accepts. */
    free(in.owned);
    return status;
}

/* Turns the engine's linked list into an array, so that qx_zint_rectangle finds an entry without
   walking the list. A symbol without rectangles keeps a count of 0 and no index, and its status
   does not change. */
static void build_index(qx_zint_result* result) {
    struct zint_vector* vector = result->symbol->vector;
    if (!vector || !vector->rectangles) {
        return;
    }
    int32_t count = 0;
    for (struct zint_vector_rect* r = vector->rectangles; r; r = r->next) {
        /* Tested before counting, so a list of exactly QX_RECT_BUDGET rectangles passes and one
           more stops the walk. */
        if (count == QX_RECT_BUDGET) {
            result->status = ZINT_ERROR_MEMORY;
            /* One above the budget tells a caller that the limit was passed; the index stays NULL,
               so no rectangle can be read. */
            result->rect_count = QX_RECT_BUDGET + 1;
            set_error(result->symbol, "Rectangle index budget exceeded");
            return;
        }
        count++;
    }
    result->rect_count = count;
    result->rect_index = calloc((size_t)count, sizeof *result->rect_index);
    if (!result->rect_index) {
        result->status = ZINT_ERROR_MEMORY;
        set_error(result->symbol, "Rectangle index allocation failed");
        return;
    }
    int32_t i = 0;
    for (struct zint_vector_rect* r = vector->rectangles; r; r = r->next) {
        result->rect_index[i++] = r;
    }
}

/* Returns NULL only when the result or the symbol cannot be allocated. Other failures come back as
   a handle with a status and an error text, which the caller must still release with
   qx_zint_delete. */
QX_EXPORT qx_zint_result* qx_zint_encode(int32_t symbology, const uint8_t* data, int32_t length,
                                         int32_t input_mode, int32_t option_1, int32_t option_2,
                                         int32_t option_3, int32_t output_options, float height,
                                         int32_t eci) {
    qx_zint_result* result = calloc(1, sizeof *result);
    if (!result) {
        return NULL;
    }
    struct zint_symbol* symbol = ZBarcode_Create();
    if (!symbol) {
        free(result);
        return NULL;
    }
    result->symbol = symbol;
    symbol->symbology = symbology;
    symbol->input_mode = input_mode;
    symbol->option_1 = option_1;
    symbol->option_2 = option_2;
    symbol->option_3 = option_3;
    symbol->output_options = output_options;
    symbol->eci = eci;
    symbol->show_hrt = 0;
    /* Zero or a negative height leaves the value that ZBarcode_Create set. */
    if (height > 0) {
        symbol->height = height;
    }
    /* Checked after the symbol exists, so that the error text has a place to go. */
    if (!data || length <= 0) {
        result->status = ZINT_ERROR_INVALID_DATA;
        set_error(symbol, "Empty or invalid explicit input length");
        return result;
    }
    result->status = run_encode(symbol, symbology, data, length);
    if (result->status >= ZINT_ERROR) {
        return result;
    }
    int vector_status = ZBarcode_Buffer_Vector(symbol, 0);
    /* Keeps the more severe of the two results: an encoding warning is not lost when the vector
       step returns 0. */
    if (vector_status >= ZINT_ERROR || vector_status > result->status) {
        result->status = vector_status;
    }
    if (vector_status >= ZINT_ERROR) {
        return result;
    }
    build_index(result);
    return result;
}

/* Also ends the life of the strings from qx_zint_error and qx_zint_text, which point into the
   symbol. The index array goes separately, as the engine knows nothing of it. */
QX_EXPORT void qx_zint_delete(qx_zint_result* handle) {
    if (!handle) {
        return;
    }
    free(handle->rect_index);
    if (handle->symbol) {
        ZBarcode_Delete(handle->symbol);
    }
    free(handle);
}

QX_EXPORT int32_t qx_zint_status(const qx_zint_result* handle) {
    /* A NULL handle gives a nonzero status, so a failed allocation is not taken for success. */
    return handle ? handle->status : 99;
}

QX_EXPORT const char* qx_zint_error(const qx_zint_result* handle) {
    return handle && handle->symbol ? handle->symbol->errtxt : "Encoding unavailable";
}

QX_EXPORT const char* qx_zint_text(const qx_zint_result* handle) {
    return handle && handle->symbol ? (const char*)handle->symbol->text : "";
}

/* zint 2.11 keeps no text length: it is measured up to the NUL within the buffer. */
QX_EXPORT int32_t qx_zint_text_length(const qx_zint_result* handle) {
    if (!handle || !handle->symbol) {
        return 0;
    }
    const unsigned char* text = handle->symbol->text;
    size_t n = strnlen((const char*)text, sizeof handle->symbol->text);
    /* A longer text is reported as length 0, not cut to 256. */
    return n <= 256 ? (int32_t)n : 0;
}

QX_EXPORT int32_t qx_zint_rows(const qx_zint_result* handle) {
    return handle && handle->symbol ? handle->symbol->rows : 0;
}

/* For forced Code 128 sets this is the width that qx_c128_modules returned, not that of the
   throwaway encoding. */
QX_EXPORT int32_t qx_zint_width(const qx_zint_result* handle) {
    return handle && handle->symbol ? handle->symbol->width : 0;
}

QX_EXPORT float qx_zint_height(const qx_zint_result* handle) {
    return handle && handle->symbol ? handle->symbol->height : 0.0f;
}

/* Lets the vector readers treat a missing handle, symbol or vector alike, as when encoding failed
   before the vector step. */
static const struct zint_vector* vector_of(const qx_zint_result* handle) {
    return handle && handle->symbol ? handle->symbol->vector : NULL;
}

QX_EXPORT float qx_zint_vector_width(const qx_zint_result* handle) {
    const struct zint_vector* v = vector_of(handle);
    return v ? v->width : 0.0f;
}

QX_EXPORT float qx_zint_vector_height(const qx_zint_result* handle) {
    const struct zint_vector* v = vector_of(handle);
    return v ? v->height : 0.0f;
}

QX_EXPORT int32_t qx_zint_rectangle_count(const qx_zint_result* handle) {
    return handle ? handle->rect_count : 0;
}

QX_EXPORT int32_t qx_zint_rectangle(const qx_zint_result* handle, int32_t index, float* x, float* y,
                                    float* width, float* height) {
    /* The index pointer is tested as well as the count, because the count can be positive without
       an index. */
    if (!handle || index < 0 || !handle->rect_index || index >= handle->rect_count) {
        return 0;
    }
    const struct zint_vector_rect* r = handle->rect_index[index];
    /* A caller may pass NULL for a value it does not need; this holds for the circle and hexagon
       readers too. */
    if (x)
        *x = r->x;
    if (y)
        *y = r->y;
    if (width)
        *width = r->width;
    if (height)
        *height = r->height;
    return 1;
}

/* Walks the whole list on each call, so a loop should keep the count instead of asking again. */
QX_EXPORT int32_t qx_zint_circle_count(const qx_zint_result* handle) {
    const struct zint_vector* v = vector_of(handle);
    int32_t n = 0;
    for (const struct zint_vector_circle* c = v ? v->circles : NULL; c; c = c->next) {
        n++;
    }
    return n;
}

QX_EXPORT int32_t qx_zint_circle(const qx_zint_result* handle, int32_t index, float* x, float* y,
                                 float* diameter, int32_t* colour) {
    const struct zint_vector* v = vector_of(handle);
    if (!v || index < 0) {
        return 0;
    }
    const struct zint_vector_circle* c = v->circles;
    /* Circles have no index array, so each read starts at the head: reading 100 circles in turn
       takes 0+1+...+99 = 4950 steps. */
    for (int32_t i = 0; c && i < index; i++) {
        c = c->next;
    }
    if (!c) {
        return 0;
    }
    if (x)
        *x = c->x;
    if (y)
        *y = c->y;
    if (diameter)
        *diameter = c->diameter;
    if (colour)
        *colour = c->colour;
    return 1;
}

QX_EXPORT int32_t qx_zint_hexagon_count(const qx_zint_result* handle) {
    const struct zint_vector* v = vector_of(handle);
    int32_t n = 0;
    for (const struct zint_vector_hexagon* h = v ? v->hexagons : NULL; h; h = h->next) {
        n++;
    }
    return n;
}

QX_EXPORT int32_t qx_zint_hexagon(const qx_zint_result* handle, int32_t index, float* x, float* y,
                                  float* diameter) {
    const struct zint_vector* v = vector_of(handle);
    if (!v || index < 0) {
        return 0;
    }
    const struct zint_vector_hexagon* h = v->hexagons;
    for (int32_t i = 0; h && i < index; i++) {
        h = h->next;
    }
    /* An index at or past the end of the list runs off it and gives 0, with the outputs left
       unwritten. */
    if (!h) {
        return 0;
    }
    if (x)
        *x = h->x;
    if (y)
        *y = h->y;
    if (diameter)
        *diameter = h->diameter;
    return 1;
}
