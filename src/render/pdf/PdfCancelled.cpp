#include "render/pdf/PdfCancelled.h"

namespace daduz {

PdfCancelled::PdfCancelled() : std::runtime_error("Операция отменена.") {}

void PdfCancelled::ThrowIfRequested(const std::stop_token& token) {
    if (token.stop_requested()) {
        throw PdfCancelled();
    }
}

}  // namespace daduz
