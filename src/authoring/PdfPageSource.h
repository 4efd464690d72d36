#pragma once

#include "authoring/PictureRules.h"
#include "core/storage/Paths.h"
#include "render/pdf/PdfPages.h"
#include "render/raster/CheckedPicture.h"

namespace daduz {

// The file steps of putting a PDF page into a label, both for a worker thread: the file is
// read once and its pages come from those bytes; before the page goes in the file is read
// again and must still be those bytes, and the page's picture is checked as every embedded
// picture is (the pixels kept by its own encoder stand for the decode), so the interface
// thread only places it.
class PdfPageSource {
  public:
    PictureRules::PdfRead Read;  // size and digest of the bytes
    PdfPages::Bytes Bytes;

    // The file read once, bounded on the open descriptor (kTooLarge past the cap).
    static PdfPageSource Of(const Paths::Selection& file);
    // kPdfChanged unless the file still holds the bytes read first; then the checked page.
    CheckedPicture Confirm(const Paths::Selection& file, const PdfPages::PageImage& page) const;
};

}  // namespace daduz
