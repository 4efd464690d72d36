/*
 * Turns the pages of a PDF, or a single PNG or JPEG, into DataMatrix texts and a record of the
 * pages on which each marking code or codeless picture stood. Read starts a thread that runs
 * ReadAll, which renders one page, posts its decoding to the executor and waits for the result
 * before going on to the next. ReadPicture does the decoding: header check, grey levels over
 * white, ink threshold, symbol reader. A failure on one page ends the whole reading, and its
 * exception reaches the caller through the future.
 */
#include "codes/HonestPdfCodes.h"

#include <cmath>
#include <exception>
#include <memory>
#include <thread>

#include "codes/DataMatrixReader.h"
#include "codes/HonestCodeRules.h"
#include "core/base/Errors.h"
#include "core/base/HeapMemory.h"
#include "core/base/ImageHeader.h"
#include "core/base/Sha256.h"
#include "render/pdf/PdfCancelled.h"
#include "render/pdf/PdfPages.h"
#include "render/raster/RasterCodec.h"

namespace daduz {

namespace {

constexpr char kUnreadPage[] = "Страница PDF не прочитана.";

[[noreturn]] void Unread() {
    throw InvalidDataError(kUnreadPage);
}

// Folds only the letters a to f, so digits pass through: "3fa9" becomes "3FA9".
std::string UpperHexSha256(std::span<const uint8_t> bytes) {
    std::string hex =
        Sha256::Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    for (char& c : hex) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return hex;
}

// The pages of a key: each page once, in the order met.
void AddPage(std::vector<std::pair<std::string, std::vector<int32_t>>>& pages,
             const std::string& key, int32_t page) {
    // A linear search keeps the keys in order of first appearance, which a map would lose.
    // Comparing with the last page alone is enough because ReadAll passes pages in ascending
    // order: a key met twice on page 3 and once on page 5 gets {3, 5}.
    for (auto& [existing, list] : pages) {
        if (existing == key) {
            if (list.empty() || list.back() != page) {
                list.push_back(page);
            }
            return;
        }
    }
    pages.push_back({key, {page}});
}

HonestPdfCodes::Contents ReadAll(const Paths::Selection& selection,
                                 const HonestPdfCodes::MarkingKey& key,
                                 const std::stop_token& cancel, Executor& pool) {
    const int32_t count = PdfPages::Inspect(selection, 1, cancel).get().Count;
    // PdfPages already refuses more than it inspects; the reader's own bound stays for a
    // source without that limit.
    if (count > HonestPdfCodes::kMaxPages) {
        throw InvalidDataError("В PDF больше " + std::to_string(HonestPdfCodes::kMaxPages) +
                               " страниц. Разделите файл и загрузите его по частям.");
    }
    HonestPdfCodes::Contents contents;
    contents.PageCount = count;
    for (int32_t page = 1; page <= count; ++page) {
        PdfCancelled::ThrowIfRequested(cancel);
        const PdfPages::PageImage image =
            PdfPages::Render(selection, page, HonestPdfCodes::kPageSide, cancel).get();
        // Shared with the decoding task; this thread needs the same bytes again for the
        // fingerprint below.
        const std::shared_ptr<const std::vector<uint8_t>> png = image.Png;
        // A packaged_task cannot be copied; behind a shared pointer, the lambda that is posted can
        // be.
        auto task = std::make_shared<std::packaged_task<HonestPdfCodes::Picture()>>(
            [png, cancel]() {
                PdfCancelled::ThrowIfRequested(cancel);
                HonestPdfCodes::Picture picture = HonestPdfCodes::ReadPicture(*png);
                // A page's buffers are freed into this pool thread's arena, and the pool's
                // threads keep arenas apart: handed back now, the memory of a long document
                // stays that of one page. Only this arena: the others belong to work that
                // runs beside the reading.
                HeapMemory::TrimThread();
                return picture;
            });
        std::future<HonestPdfCodes::Picture> decoded = task->get_future();
        pool.Post([task]() { (*task)(); });
        // Blocks until the task has run and rethrows what it threw, so no more than one page is
        // being decoded at a time for this document.
        const HonestPdfCodes::Picture picture = decoded.get();
        bool hasCode = false;
        for (const std::string& text : picture.Texts) {
            contents.Lines.push_back(text);
            // Lines takes every text, while the key decides only what goes into Pages. A symbol
            // printed twice on a page gives two lines but one page entry.
            if (std::optional<std::string> stored = key(text)) {
                AddPage(contents.Pages, *stored, page);
                hasCode = true;
            }
        }
        // A page whose symbols are not marking codes is recorded both ways: its texts in Lines and
        // its picture here. Identical pictures share one entry that lists their pages; blank pages
        // count only in PageCount.
        if (!picture.Blank && !hasCode) {
            AddPage(contents.Pages, std::string(HonestPdfCodes::kPageImage) + UpperHexSha256(*png),
                    page);
        }
    }
    return contents;
}

}  // namespace

bool HonestPdfCodes::IsPdf(std::string_view path) {
    // With fewer than four characters the unsigned subtraction below would wrap around.
    if (path.size() < 4) {
        return false;
    }
    const std::string_view tail = path.substr(path.size() - 4);
    // OR with 0x20 folds ASCII case: 'P' is 0x50 and becomes 0x70, 'p'. Only the name is looked
    // at, not the content.
    return tail[0] == '.' && (tail[1] | 0x20) == 'p' && (tail[2] | 0x20) == 'd' &&
           (tail[3] | 0x20) == 'f';
}

std::optional<std::string> HonestPdfCodes::RulesKey(const std::string& text) {
    const HonestCodeRules::Result parsed = HonestCodeRules::Parse(text, false);
    if (!parsed) {
        return std::nullopt;
    }
    return parsed.Value->Key();
}

std::future<HonestPdfCodes::Contents> HonestPdfCodes::Read(Paths::Selection selection,
                                                           std::stop_token cancel,
                                                           Executor& pool, MarkingKey key) {
    // Calling an empty std::function would throw, so the default is put in before the thread
    // starts.
    if (!key) {
        key = RulesKey;
    }
    // A thread of its own, not a pool thread: it waits for page renderings and decodings
    // that run on the pool.
    return std::async(std::launch::async, [selection = std::move(selection), key = std::move(key),
                                           cancel = std::move(cancel), &pool]() {
        return ReadAll(selection, key, cancel, pool);
    });
}

HonestPdfCodes::Picture HonestPdfCodes::ReadPicture(std::span<const uint8_t> bytes) {
    const std::optional<ImageHeader> header = ImageHeader::Read(bytes);
    // Checked before the pixel buffers are allocated, since their size comes from the header. The
    // limit itself is allowed: 8192 × 4096 is exactly 33,554,432 pixels. The narrowing casts below
    // rely on these bounds.
    if (!header || header->Frames != 1 || header->Width <= 0 || header->Height <= 0 ||
        header->Width * header->Height > kMaxPixels) {
        Unread();
    }
    const auto width = static_cast<int32_t>(header->Width);
    const auto height = static_cast<int32_t>(header->Height);
    const size_t pixels = static_cast<size_t>(width) * height;
    std::vector<uint8_t> grey;
    std::array<int64_t, 256> histogram{};
    int64_t sum = 0;
    {
        // Lives only in this block, so its four bytes per pixel (128 MiB at the limit) are
        // released before the symbol reader starts.
        std::vector<uint32_t> argb(pixels);
        const bool decoded = header->Kind == ImageKind::Png
                                 ? RasterCodec::DecodePng(bytes, width, height, argb.data())
                                 : RasterCodec::DecodeJpeg(bytes, width, height, argb.data());
        if (!decoded) {
            Unread();
        }
        // Over white: the premultiplied channels are already colour × alpha. Worked in
        // thousandths so the rounding (halves to even) is exact; runs of one colour (paper,
        // ink) reuse the level just found.
        grey.resize(pixels);
        // Differs from the first pixel in every bit, so that pixel is always computed instead of
        // taking the initial lastLevel.
        uint32_t last = ~argb[0];
        uint8_t lastLevel = 0;
        for (size_t i = 0; i < pixels; ++i) {
            const uint32_t p = argb[i];
            if (p != last) {
                // The weights add up to 1000. Opaque red gives 299 × 255 = 76245, level 76. Black
                // with alpha 128 gives 1000 × 127, level 127. On an exact half, 76500 stays 76
                // while 77500 becomes 78.
                const uint32_t milli = 299 * ((p >> 16) & 0xFF) + 587 * ((p >> 8) & 0xFF) +
                                       114 * (p & 0xFF) + 1000 * (255 - (p >> 24));
                uint32_t level = milli / 1000;
                const uint32_t rest = milli % 1000;
                if (rest > 500 || (rest == 500 && (level & 1) != 0)) {
                    ++level;
                }
                last = p;
                // A colour channel larger than its alpha would push the sum past 255; the cap
                // keeps the level a valid histogram index.
                lastLevel = static_cast<uint8_t>(std::min<uint32_t>(level, 255));
            }
            grey[i] = lastLevel;
            ++histogram[lastLevel];
            sum += lastLevel;
        }
    }
    // Blank means that every pixel rounded to exactly 255; a single one at 254 sends the picture
    // on to the reader.
    if (histogram[255] == static_cast<int64_t>(pixels)) {
        return {{}, true};
    }
    const int32_t threshold = InkThreshold(histogram, sum, static_cast<int64_t>(pixels));
    // The buffer is reused: from here on it holds 1 for ink and 0 for paper. With a threshold of
    // 90, level 90 is ink and 91 is paper.
    for (uint8_t& level : grey) {
        level = level <= threshold ? 1 : 0;
    }
    try {
        return {DataMatrixReader::Read(grey, width, height), false};
    } catch (const DataMatrixReader::WorkExhausted&) {
        // An empty list would drop the page's codes silently; the page fails instead.
        Unread();
    }
}

int32_t HonestPdfCodes::InkThreshold(const std::array<int64_t, 256>& histogram, int64_t sum,
                                     int64_t count) {
    int64_t w0 = 0;
    int64_t s0 = 0;
    double best = -1;
    int32_t level = 0;
    // Level 255 is not tried, as nothing could lie above it. Empty levels are skipped: they repeat
    // the previous split, and before the first filled level w0 would be a zero divisor.
    for (int32_t t = 0; t < 255; ++t) {
        if (histogram[t] == 0) {
            continue;
        }
        w0 += histogram[t];
        s0 += histogram[t] * t;
        // No pixel is left above the split, so w1 would be zero in the division below.
        if (w0 >= count) {
            break;
        }
        const double w1 = static_cast<double>(count - w0);
        const double difference =
            static_cast<double>(sum - s0) / w1 - static_cast<double>(s0) / static_cast<double>(w0);
        const double score = static_cast<double>(w0) * w1 * difference * difference;
        // The strict comparison keeps the lowest of equal scores. With 4 pixels at 20 and 6 at
        // 240, t = 20 scores 4 × 6 × 220² = 1,161,600; at 240 the loop ends and 20 is returned.
        if (score > best) {
            best = score;
            level = t;
        }
    }
    return level;
}

}  // namespace daduz
