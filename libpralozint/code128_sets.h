/* Code 128 with code sets chosen by the caller (ISO/IEC 15417), for input that the
 * installed engine cannot force: it only ever picks code sets itself. */
#ifndef PRALOZINT_CODE128_SETS_H
#define PRALOZINT_CODE128_SETS_H

#include <stddef.h>
#include <stdint.h>

/* Longest module row the engine's symbol can hold. */
#define QX_C128_MAX_MODULES 1152
/* Data symbol characters of one symbol (switches included); with start, check and stop
 * they stay well inside the module row. */
#define QX_C128_MAX_DATA 99

typedef struct {
    int values[QX_C128_MAX_DATA + 2]; /* start, data, check */
    int count;
    char text[128]; /* human-readable text, NUL-terminated */
} qx_c128_symbol;

/* Reads data in which "\^A", "\^B" and "\^C" select a code set, "\\" is one backslash
 * and "\\^^" a backslash and a caret. Data before the first selection is in set B.
 * Returns 0, or an engine status (5 too long, 6 invalid) with a text in err. */
int qx_c128_build(const uint8_t* data, int length, qx_c128_symbol* out, char* err, size_t err_size);

/* Writes the symbol's modules, one bit a module (bit x % 8 of byte x / 8, as the engine
 * stores them), and returns the module count. */
int qx_c128_modules(const qx_c128_symbol* symbol, uint8_t* row, size_t row_size);

/* Bar and space widths of a symbol character value 0..106 (106 is the stop). */
const char* qx_c128_pattern(int value);

#endif
