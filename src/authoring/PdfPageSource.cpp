#include "authoring/PdfPageSource.h"

#include <memory>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "editor/StageEditor.h"

namespace daduz {
namespace {

std::string ReadPdf(const std::string& path, const char* tooLarge) {
    const auto large = [tooLarge] { return std::make_exception_ptr(InvalidDataError(tooLarge)); };
    const auto changed = [] {
        return std::make_exception_ptr(InvalidDataError(PictureRules::kPdfChanged));
    };
    return *Paths::ReadBounded(path, PictureRules::kMaxPdfBytes, large, changed, nullptr, false);
}

}  // namespace

PdfPageSource PdfPageSource::Of(const Paths::Selection& file) {
    file.Revalidate(false);
    const std::string read = ReadPdf(file.Path, PictureRules::kTooLarge);
    return PdfPageSource{PictureRules::PdfRead::Of(read),
                         std::make_shared<const std::vector<uint8_t>>(read.begin(), read.end())};
}

CheckedPicture PdfPageSource::Confirm(const Paths::Selection& file,
                                      const PdfPages::PageImage& page) const {
    file.Revalidate(false);
    if (PictureRules::PdfRead::Of(ReadPdf(file.Path, PictureRules::kPdfChanged)) != Read) {
        throw InvalidDataError(PictureRules::kPdfChanged);
    }
    // Pixels kept by the page's own encoder stand for its decode only beside that very
    // file; any other picture is decoded in full, so a cut or damaged one is refused.
    if (page.Picture && page.Picture->File() == page.Png) {
        return StageEditor::CheckPicture(*page.Picture);
    }
    return StageEditor::CheckPicture(*page.Png, "image/png");
}

}  // namespace daduz
