/*
 * Encodes text with caller-selected code sets into Code 128 symbol values, then draws those values
 * as a row of module bits. qx_c128_build parses the escapes, emits start, switch and data values
 * through one running code set, and appends the check character. qx_c128_modules takes the
 * finished symbol and adds the stop pattern itself, so the stop is not among the stored values. A
 * symbol whose build returned an error has no check character and must not be drawn.
 */
#include "code128_sets.h"

#include <stdio.h>
#include <string.h>

/* ISO/IEC 15417 Table 1: widths of bar, space, bar, space, bar, space (stop: 7 elements). */
static const char* const kPatterns[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

/* The start characters are consecutive, 103 for A, 104 for B and 105 for C, which lets the set
   letter be added as an offset. */
enum { kCodeC = 99, kCodeB = 100, kCodeA = 101, kStartA = 103, kStop = 106 };

const char* qx_c128_pattern(int value) {
    return value >= 0 && value <= kStop ? kPatterns[value] : NULL;
}

/* The value that changes to a set in mid-symbol; the start characters are separate values. */
static int switch_value(int set) {
    return set == 'A' ? kCodeA : set == 'B' ? kCodeB : kCodeC;
}

/* Used for data and switches alike, so a switch uses up one of the 99 places. With the start
   character the count stops at 100, and the check character takes the last of the 101 slots. */
static int push(qx_c128_symbol* out, int value, char* err, size_t err_size) {
    /* One slot stays free for the check character. */
    if (out->count >= QX_C128_MAX_DATA + 1) {
        snprintf(err, err_size, "Input too long (%d symbol character maximum)", QX_C128_MAX_DATA);
        return 5;
    }
    out->values[out->count++] = value;
    return 0;
}

static int invalid(int set, int position, char* err, size_t err_size) {
    snprintf(err, err_size, "Invalid character at position %d in input (Code Set %c)", position,
             set);
    return 6;
}

int qx_c128_build(const uint8_t* data, int length, qx_c128_symbol* out, char* err,
                  size_t err_size) {
    memset(out, 0, sizeof *out);
    int set = 0;      /* current code set, 0 before the start character */
    int pending = -1; /* first digit of an unfinished set C pair */
    int pending_pos = 0;
    int characters = 0; /* data characters, for the empty check */
    size_t text_len = 0;
    int status;
    for (int i = 0; i < length;) {
        int position = i + 1;
        int c;
        int literal_count = 1;
        int second = -1;
        /* The longest form is tested first; otherwise its carets would be read as two separate
           data characters. A double backslash is tested before the selections, so a doubled
           backslash followed by ^A is data: a backslash, a caret and an A. A backslash that fits
           no form is plain data. */
        if (data[i] == '\\' && i + 3 < length && data[i + 1] == '\\' && data[i + 2] == '^' &&
            data[i + 3] == '^') {
            c = '\\';
            second = '^';
            literal_count = 2;
            i += 4;
        } else if (data[i] == '\\' && i + 1 < length && data[i + 1] == '\\') {
            c = '\\';
            i += 2;
        } else if (data[i] == '\\' && i + 2 < length && data[i + 1] == '^' &&
                   (data[i + 2] == 'A' || data[i + 2] == 'B' || data[i + 2] == 'C')) {
            int next = data[i + 2];
            /* A set C value needs two digits, so a selection after an odd digit is refused, even
               one that selects C again. The position reported is that of the lone digit. */
            if (pending >= 0) {
                return invalid('C', pending_pos, err, err_size);
            }
            /* The first selection becomes the start character and needs no switch. Selecting the
               set already in force adds nothing. */
            if (set == 0) {
                out->values[out->count++] = kStartA + (next - 'A');
            } else if (set != next && (status = push(out, switch_value(next), err, err_size))) {
                return status;
            }
            set = next;
            i += 3;
            continue;
        } else {
            c = data[i];
            i += 1;
        }
        /* Runs twice for the form that yields a backslash and a caret; both report the same input
           position. */
        for (int k = 0; k < literal_count; k++, c = second) {
            if (set == 0) {
                set = 'B';
                out->values[out->count++] = kStartA + 1;
            }
            int value;
            if (set == 'C') {
                if (c < '0' || c > '9') {
                    return invalid('C', position, err, err_size);
                }
                /* The first digit of a pair is held back and emits nothing. It is counted and
                   added to the text at once, the second digit further down: 4 then 2 gives the
                   single value 42. */
                if (pending < 0) {
                    pending = c - '0';
                    pending_pos = position;
                    characters++;
                    /* Text beyond 127 characters is dropped without an error, while the symbol
                       still carries the data. Set C can reach this, with up to 198 digits in 99
                       values. The last byte remains 0 from the memset. */
                    if (text_len < sizeof out->text - 1) {
                        out->text[text_len++] = (char)c;
                    }
                    continue;
                }
                value = pending * 10 + (c - '0');
                pending = -1;
            } else if (set == 'A') {
                /* Set A puts the control characters after the printable ones: a space is 0, an
                   underscore 63, NUL 64 and 0x1F 95. Lower case letters are refused. */
                if (c >= 0x20 && c <= 0x5F) {
                    value = c - 0x20;
                } else if (c < 0x20) {
                    value = c + 64;
                } else {
                    return invalid('A', position, err, err_size);
                }
            } else {
                if (c < 0x20 || c > 0x7F) {
                    return invalid('B', position, err, err_size);
                }
                value = c - 0x20;
            }
            if ((status = push(out, value, err, err_size))) {
                return status;
            }
            characters++;
            /* The engine shows control characters as spaces. */
            if (text_len < sizeof out->text - 1) {
                out->text[text_len++] = (c >= 0x20 && c < 0x7F) ? (char)c : ' ';
            }
        }
    }
    /* The input ended on the first digit of a pair. */
    if (pending >= 0) {
        snprintf(err, err_size,
                 "Invalid character at position %d in input (Code Set C needs digit pairs)",
                 pending_pos);
        return 6;
    }
    /* Input made up of selections alone also ends here, although a start character has been
       stored. */
    if (characters == 0) {
        snprintf(err, err_size, "No input data");
        return 6;
    }
    /* The start value counts once and each later value is multiplied by its place. For a lone A in
       set B: 104 + 1 * 33 is 137, and 137 % 103 gives the check value 34. */
    long sum = out->values[0];
    for (int k = 1; k < out->count; k++) {
        sum += (long)k * out->values[k];
    }
    out->values[out->count++] = (int)(sum % 103);
    return 0;
}

int qx_c128_modules(const qx_c128_symbol* symbol, uint8_t* row, size_t row_size) {
    memset(row, 0, row_size);
    int x = 0;
    /* One step past the stored values draws the stop. A character is 11 modules wide and the stop
       13, so the lone A comes to 3 * 11 + 13 = 46, and the longest symbol to 101 * 11 + 13 = 1124. */
    for (int k = 0; k <= symbol->count; k++) {
        const char* widths = kPatterns[k < symbol->count ? symbol->values[k] : kStop];
        for (int e = 0; widths[e]; e++) {
            int w = widths[e] - '0';
            if ((e % 2) == 0) { /* bars at even positions */
                for (int m = 0; m < w; m++) {
                    int bit = x + m;
                    /* Bars beyond the buffer are not written, but the width returned still counts
                       them, so a result above row_size * 8 tells the caller the row was cut. */
                    if ((size_t)(bit >> 3) < row_size) {
                        row[bit >> 3] |= (uint8_t)(1u << (bit & 7));
                    }
                }
            }
            x += w;
        }
    }
    return x;
}
