/* C interface of the barcode engine shim. One call encodes a symbol into an opaque
 * handle; the readers take the handle (NULL gives each reader's neutral value); one call
 * frees everything. Lengths are in the engine's vector units (one module = 2 units). */
#ifndef PRALOZINT_H
#define PRALOZINT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qx_zint_result qx_zint_result;

qx_zint_result* qx_zint_encode(int32_t symbology, const uint8_t* data, int32_t length,
                               int32_t input_mode, int32_t option_1, int32_t option_2,
                               int32_t option_3, int32_t output_options, float height, int32_t eci);
void qx_zint_delete(qx_zint_result* handle);
int32_t qx_zint_status(const qx_zint_result* handle);
const char* qx_zint_error(const qx_zint_result* handle);
const char* qx_zint_text(const qx_zint_result* handle);
int32_t qx_zint_text_length(const qx_zint_result* handle);
int32_t qx_zint_rows(const qx_zint_result* handle);
int32_t qx_zint_width(const qx_zint_result* handle);
float qx_zint_height(const qx_zint_result* handle);
float qx_zint_vector_width(const qx_zint_result* handle);
float qx_zint_vector_height(const qx_zint_result* handle);
int32_t qx_zint_rectangle_count(const qx_zint_result* handle);
int32_t qx_zint_rectangle(const qx_zint_result* handle, int32_t index, float* x, float* y,
                          float* width, float* height);
int32_t qx_zint_circle_count(const qx_zint_result* handle);
int32_t qx_zint_circle(const qx_zint_result* handle, int32_t index, float* x, float* y,
                       float* diameter, int32_t* colour);
int32_t qx_zint_hexagon_count(const qx_zint_result* handle);
int32_t qx_zint_hexagon(const qx_zint_result* handle, int32_t index, float* x, float* y,
                        float* diameter);

/* Symbology numbers and input modes that the installed engine does not know itself;
 * the shim maps or builds them. */
#define QX_ZINT_EAN8 10
#define QX_ZINT_EAN13 15
#define QX_ZINT_EXTRA_ESCAPE_MODE 0x0100

#ifdef __cplusplus
}
#endif

#endif
