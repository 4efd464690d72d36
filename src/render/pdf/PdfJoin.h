#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

class PdfCappedStream;

// Joins whole PDFs, as cairo's PDF surface writes them, into one document written straight
// into a stream, a part at a time, so that runs of pages drawn apart (on other threads)
// become one file in their order without holding it in memory. Every object of a part but
// its catalog, its document information and its page tree is copied with its object
// numbers moved past those already written (stream data byte for byte); the parts' pages
// hang under one page tree written at the end with the first part's information, one
// catalog and a classic cross-reference table.
//
// Like ControlledPdfFile this reads the parts as that writer lays them out and is not a
// general PDF parser: a classic cross-reference table whose objects are all of generation
// 0, a trailer with /Size, /Root and /Info, a catalog of /Type and /Pages alone and a page
// tree whose /Kids are its pages. Anything else fails with PraloError
// PDF_CONTROLLED_STRUCTURE before the part's first byte is written.
class PdfJoin {
  public:
    explicit PdfJoin(PdfCappedStream& out) : out_(out) {}
    PdfJoin(const PdfJoin&) = delete;
    PdfJoin& operator=(const PdfJoin&) = delete;

    // Appends the pages of one whole PDF; returns how many it holds.
    int32_t Add(std::string_view part);
    // Writes the page tree, the information, the catalog, the table and the trailer. At
    // least one part must have been added.
    void Finish();

    int32_t Pages() const { return static_cast<int32_t>(kids_.size()); }

  private:
    void Put(std::string_view bytes);

    PdfCappedStream& out_;
    std::string header_;
    std::string info_;  // the first part's information dictionary
    std::vector<int64_t> offsets_{0, 0};  // by object number; 1 is the page tree
    std::vector<int64_t> kids_;
};

}  // namespace daduz
