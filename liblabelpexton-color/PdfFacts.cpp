#include "PdfFacts.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <cmath>
#include <limits>
#include <memory>

namespace labelpexton {

std::optional<PdfFacts> PdfFacts::Read(const std::string& bytes) {
    // poppler repairs almost anything; a file without the header in its first 1,024 bytes
    // (where PDF 1.7, annex H, lets readers look for it) is not taken for a PDF.
    const size_t header = bytes.find("%PDF-");
    if (header == std::string::npos || header > 1019 ||
        bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!doc || doc->is_locked() || doc->pages() < 1) {
        return std::nullopt;
    }
    std::unique_ptr<poppler::page> first(doc->create_page(0));
    if (!first) {
        return std::nullopt;
    }
    const poppler::rectf box = first->page_rect(poppler::media_box);
    PdfFacts facts;
    facts.Pages = doc->pages();
    facts.WidthPt = std::abs(box.width());
    facts.HeightPt = std::abs(box.height());
    if (!std::isfinite(facts.WidthPt) || !std::isfinite(facts.HeightPt) || facts.WidthPt <= 0 ||
        facts.HeightPt <= 0) {
        return std::nullopt;
    }
    return facts;
}

}  // namespace labelpexton
