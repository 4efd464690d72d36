#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace daduz {

// Finds and decodes every DataMatrix ECC 200 symbol in a picture already reduced to dark
// and light pixels. Built for rendered pages: sharp, mostly upright symbols of a few pixels
// a module. Candidates are connected dark areas; each is tried upright in all four quarter
// turns and, failing that, at any angle from its corner points. The sizes, patterns, module
// placement, Reed–Solomon code and encodation modes are those of ISO/IEC 16022 (ECC 200)
// and ISO/IEC 21471 (the extended rectangles).
//
// Pure and thread-safe: the tables are built once, the placement maps are cached under
// their own lock.
class DataMatrixReader {
  public:
    struct Point {
        int32_t X = 0;
        int32_t Y = 0;
        bool operator==(const Point&) const = default;
    };

    // A candidate: the dark pixels with the least x + y, the greatest x − y, the greatest
    // x + y and the least x − y, and the inclusive bounding box.
    struct Box {
        std::array<Point, 4> Corners;
        int32_t Left = 0;
        int32_t Top = 0;
        int32_t Right = 0;
        int32_t Bottom = 0;
        int32_t Width() const { return Right - Left + 1; }
        int32_t Height() const { return Bottom - Top + 1; }
        bool operator==(const Box&) const = default;
    };

    // Modules of the whole symbol; of one data region with its finder and timing border;
    // codeword counts.
    struct SymbolSize {
        int32_t Rows = 0;
        int32_t Cols = 0;
        int32_t RegionRows = 0;
        int32_t RegionCols = 0;
        int32_t DataWords = 0;
        int32_t DataPerBlock = 0;
        int32_t EccPerBlock = 0;
        int32_t Blocks() const { return (DataWords + 2) / DataPerBlock; }
        bool operator==(const SymbolSize&) const = default;
    };

    // A picture that would take more work than one page may: noise, fine patterns. The
    // caller fails the picture rather than report it empty.
    class WorkExhausted : public std::runtime_error {
      public:
        WorkExhausted() : std::runtime_error("DataMatrix work budget exhausted") {}
    };

    // Modules sampled in one picture before it is given up. A full A4 page of labels at
    // 2048 px takes a few million.
    static constexpr int64_t kWorkBudget = 400'000'000;

    // The texts of every symbol found, ordered by Top / 8, then Left (symbols whose tops
    // fall in one 8-pixel band read as one line). `dark` holds width × height entries row
    // by row, non-zero = dark. Throws WorkExhausted past `budget` modules sampled, and
    // std::invalid_argument when `dark` does not match the size.
    static std::vector<std::string> Read(std::span<const uint8_t> dark, int32_t width,
                                         int32_t height, int64_t budget = kWorkBudget);

    // The 48 sizes by increasing data capacity.
    static const std::array<SymbolSize, 48>& Sizes();

    // The steps below are the reader's own; public so tests can drive them directly.

    static std::vector<Box> Candidates(std::span<const uint8_t> dark, int32_t width,
                                       int32_t height);

    // Corrects one block in place (the first codeword is the highest power); false when
    // it holds more errors than `ecc` / 2 or is otherwise uncorrectable.
    static bool CorrectBlock(std::span<uint8_t> block, int32_t ecc);

    // The text of the data codewords; none for a rejected message.
    static std::optional<std::string> Message(std::span<const uint8_t> data);

    // The codeword placement of a mapping matrix: codeword number × 8 + bit (codewords
    // from 1, bit 7 the most significant), 0 for a cell no codeword uses.
    static const std::vector<int32_t>& Placement(int32_t rows, int32_t cols);
};

}  // namespace daduz
