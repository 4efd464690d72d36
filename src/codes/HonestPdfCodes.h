#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Executor.h"
#include "core/storage/Paths.h"

namespace daduz {

// The texts of the DataMatrix symbols on the pages of a PDF of code labels and on single
// pictures. For a PDF it also records on which pages each marking code stood and
// fingerprints the pages that carry no code, so that a reload of the same file can prove
// no page went unread.
class HonestPdfCodes {
  public:
    static constexpr int32_t kPageSide = 2048;          // the rendered page's longer side
    static constexpr int64_t kMaxPixels = 33'554'432;  // of one picture
    static constexpr int32_t kMaxPages = 2000;
    static constexpr std::string_view kPageImage = "page-image:";

    struct Contents {
        // Every decoded text, page by page, in the reader's order within a page.
        std::vector<std::string> Lines;
        // Marking-code key → its pages (ascending, each once); "page-image:" + the PNG's
        // SHA-256 (upper-case hex) → the pages without codes showing that picture. In
        // order of first appearance.
        std::vector<std::pair<std::string, std::vector<int32_t>>> Pages;
        int32_t PageCount = 0;
        bool operator==(const Contents&) const = default;
    };

    struct Picture {
        std::vector<std::string> Texts;
        bool Blank = false;
        bool operator==(const Picture&) const = default;
    };

    // The store key of a text that is a marking code; none for other texts. The default is
    // the marking-code rules' strict reading.
    using MarkingKey = std::function<std::optional<std::string>(const std::string& text)>;
    static std::optional<std::string> RulesKey(const std::string& text);

    static bool IsPdf(std::string_view path);

    // Reads every page in order on a thread of its own: each page is rendered through
    // PdfPages (one PDF operation at a time in the process) and decoded as a task on
    // `pool`. The future yields the contents, or the first failure: PdfPages' own, an
    // InvalidDataError "Страница PDF не прочитана." for a page picture that does not
    // decode, PdfCancelled when `cancel` was triggered before a page, during its
    // rendering or before its decoding started.
    static std::future<Contents> Read(Paths::Selection selection, std::stop_token cancel = {},
                                      Executor& pool = Executor::Pool(), MarkingKey key = {});

    // The symbols of one PNG or JPEG picture, composited over white and reduced to ink by
    // Otsu's threshold; blank when every pixel is white. Anything that is not a whole PNG
    // or JPEG of 1 to 33,554,432 pixels, or that would take more work than a page may,
    // fails with InvalidDataError "Страница PDF не прочитана.".
    static Picture ReadPicture(std::span<const uint8_t> bytes);

    // Otsu's method over a histogram of 256 grey levels: the level at and below which a
    // pixel is ink (the first of equal scores; 0 when no level qualifies).
    static int32_t InkThreshold(const std::array<int64_t, 256>& histogram, int64_t sum,
                                int64_t count);
};

}  // namespace daduz
