#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace daduz {

// A page box as the caller asked for it, in points, double precision.
struct PdfPageSize {
    double Width = 0;
    double Height = 0;
    bool operator==(const PdfPageSize&) const = default;
};

// Gives every page of a PDF that cairo has just written its exact page box, by an
// incremental update (ISO 32000-1:2008 §7.5.6): the page objects are written again after the
// existing bytes with the requested box and a contents array that shifts the drawing
// vertically, so it keeps its place against the top edge of the new box; then a new
// cross-reference section and a trailer whose /Prev points at the old one. The bytes already
// in the file are never touched.
//
// This reads the file as the writer laid it out and is not a general PDF parser: a classic
// cross-reference table, a final trailer with /Size, page objects of generation 0 without
// streams in page order, each with "/Type /Page", "/MediaBox [0 0 w h]" and a single
// "/Contents n 0 R" within 16 KiB. Anything else fails with a PraloError and an empty
// field: OUTPUT_LIMIT, OPERATION_STAGING_CAP, PDF_CONTROLLED_STRUCTURE or
// PDF_CONTROLLED_PAGE_STRUCTURE.
class ControlledPdfFile {
  public:
    static constexpr int64_t kMaxFileBytes = 67'108'864;
    static constexpr int64_t kMaxObjectCount = 1'000'000;
    static constexpr int64_t kTailBytes = 32'768;
    static constexpr int64_t kObjectWindow = 16'384;
    static constexpr size_t kMaxTableLine = 1'024;
    static constexpr size_t kMaxEntryLine = 64;

    // Appends the update to the file open for reading and writing on `fd`, one size per
    // page in page order, then flushes it to the disk. Checks `cancel` before each object
    // is read (PdfCancelled). On failure the file may hold part of an update: the caller
    // discards it. std::invalid_argument for a size that is not finite.
    static void Append(int fd, std::span<const PdfPageSize> sizes, std::stop_token cancel = {});

    // Sequential buffered reads from a file descriptor, starting at a byte position.
    class Reader {
      public:
        Reader(int fd, int64_t position) : fd_(fd), position_(position) {}
        // The next byte, or -1 at the end of the file.
        int Next();

      private:
        int fd_;
        int64_t position_;
        std::vector<unsigned char> buffer_ = std::vector<unsigned char>(4096);
        size_t begin_ = 0;
        size_t end_ = 0;
    };

    // One line: the bytes before the next line feed (or the end of the file), trailing
    // carriage returns removed. PDF_CONTROLLED_STRUCTURE once `maximum` bytes have been
    // read without a line feed, so a line holds at most maximum - 1 bytes.
    static std::string Line(Reader& reader, size_t maximum);

    // A number as the update writes page boxes and shifts: at most nine decimals, rounded
    // half away from zero from the value's 15 significant digits, no trailing zeros, a
    // point as separator, never "-0".
    static std::string Decimal(double value);
};

}  // namespace daduz
