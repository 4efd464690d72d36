/*
 * Finds Data Matrix symbols in a black-and-white picture and returns their texts in reading order.
 * Read collects connected dark areas as candidate boxes, then tries each as an upright symbol,
 * turned by quarter turns if need be, and after that as a tilted one. Both ways sample modules on
 * demand at each size that fits, and share the same tail: check the border pattern, gather
 * codewords, correct errors, decode the message. A failed step moves on to the next size. One work
 * budget covers all candidates, and running out of it throws.
 */
#include "codes/DataMatrixReader.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace daduz {

namespace {

using SymbolSize = DataMatrixReader::SymbolSize;
using Box = DataMatrixReader::Box;

// ISO/IEC 16022 table 7 (squares, then the six rectangles) and ISO/IEC 21471 (the extended
// rectangles), by increasing data capacity. Region sizes include the finder and timing
// border. Columns: rows, cols, region rows, region cols, data words, data per block, error
// words per block.
constexpr std::array<SymbolSize, 48> kSizes{{
    {10, 10, 10, 10, 3, 3, 5},          {12, 12, 12, 12, 5, 5, 7},
    {8, 18, 8, 18, 5, 5, 7},            {14, 14, 14, 14, 8, 8, 10},
    {8, 32, 8, 16, 10, 10, 11},         {16, 16, 16, 16, 12, 12, 12},
    {12, 26, 12, 26, 16, 16, 14},       {18, 18, 18, 18, 18, 18, 14},
    {8, 48, 8, 24, 18, 18, 15},         {20, 20, 20, 20, 22, 22, 18},
    {12, 36, 12, 18, 22, 22, 18},       {8, 64, 8, 16, 24, 24, 18},
    {22, 22, 22, 22, 30, 30, 20},       {16, 36, 16, 18, 32, 32, 24},
    {8, 80, 8, 20, 32, 32, 22},         {24, 24, 24, 24, 36, 36, 24},
    {8, 96, 8, 24, 38, 38, 28},         {12, 64, 12, 16, 43, 43, 27},
    {26, 26, 26, 26, 44, 44, 28},       {20, 36, 20, 18, 44, 44, 28},
    {16, 48, 16, 24, 49, 49, 28},       {8, 120, 8, 20, 49, 49, 32},
    {20, 44, 20, 22, 56, 56, 34},       {32, 32, 16, 16, 62, 62, 36},
    {16, 64, 16, 16, 62, 62, 36},       {8, 144, 8, 24, 63, 63, 36},
    {12, 88, 12, 22, 64, 64, 36},       {26, 40, 26, 20, 70, 70, 38},
    {22, 48, 22, 24, 72, 72, 38},       {24, 48, 24, 24, 80, 80, 41},
    {20, 64, 20, 16, 84, 84, 42},       {36, 36, 18, 18, 86, 86, 42},
    {26, 48, 26, 24, 90, 90, 42},       {24, 64, 24, 16, 108, 108, 46},
    {40, 40, 20, 20, 114, 114, 48},     {26, 64, 26, 16, 118, 118, 50},
    {44, 44, 22, 22, 144, 144, 56},     {48, 48, 24, 24, 174, 174, 68},
    {52, 52, 26, 26, 204, 102, 42},     {64, 64, 16, 16, 280, 140, 56},
    {72, 72, 18, 18, 368, 92, 36},      {80, 80, 20, 20, 456, 114, 48},
    {88, 88, 22, 22, 576, 144, 56},     {96, 96, 24, 24, 696, 174, 68},
    {104, 104, 26, 26, 816, 136, 56},   {120, 120, 20, 20, 1050, 175, 68},
    {132, 132, 22, 22, 1304, 163, 62},  {144, 144, 24, 24, 1558, 156, 62},
}};

// GF(256) over x^8 + x^5 + x^3 + x^2 + 1 (301) with generator 2. The exponent table runs
// to 511 so that the sum of two logarithms needs no reduction.
struct Field {
    std::array<uint8_t, 512> Exp{};
    // Log[0] stays 0 but has no meaning, as zero is no power of the generator; Mul therefore tests
    // for zero before looking anything up.
    std::array<int32_t, 256> Log{};
    Field() {
        int32_t x = 1;
        for (int32_t i = 0; i < 255; ++i) {
            Exp[i] = static_cast<uint8_t>(x);
            Log[x] = i;
            x <<= 1;
            if (x & 0x100) {
                // Brings the value back below 256. For i = 7, x is 128; doubling gives 256, and
                // 256 xor 301 is 45, so Exp[8] is 45.
                x ^= 301;
            }
        }
        for (int32_t i = 255; i < 512; ++i) {
            Exp[i] = Exp[i - 255];
        }
    }
    uint8_t Mul(uint8_t a, uint8_t b) const {
        // Adding logarithms multiplies. The largest index is 254 + 254 = 508, within the table.
        return a == 0 || b == 0 ? 0 : Exp[Log[a] + Log[b]];
    }
    uint8_t Div(uint8_t a, uint8_t b) const {
        // Adding 255 keeps the index positive when Log[b] is the larger. b must not be 0: its
        // logarithm entry would make it act as 1.
        return a == 0 ? 0 : Exp[Log[a] + 255 - Log[b]];
    }
    // α^e for any integer e.
    uint8_t Pow(int64_t e) const { return Exp[((e % 255) + 255) % 255]; }
};

const Field& Gf() {
    // Built on first use; C++ makes the initialisation of a local static run once even when
    // threads meet here.
    static const Field field;
    return field;
}

// A polynomial with the coefficient of x^i at index i.
uint8_t Evaluate(const std::vector<uint8_t>& poly, uint8_t x) {
    const Field& gf = Gf();
    uint8_t result = 0;
    for (size_t i = poly.size(); i-- > 0;) {
        // Horner's rule from the highest power down: multiply what is gathered so far by x, then
        // add the next coefficient. Addition in this field is xor.
        result = static_cast<uint8_t>(gf.Mul(result, x) ^ poly[i]);
    }
    return result;
}

// Syndromes S_1 … S_n of a block whose first codeword is the highest power; true when all
// are zero.
bool Syndromes(std::span<const uint8_t> block, int32_t n, std::vector<uint8_t>& out) {
    const Field& gf = Gf();
    out.assign(n, 0);
    bool clean = true;
    for (int32_t k = 1; k <= n; ++k) {
        const uint8_t x = gf.Exp[k];
        uint8_t value = 0;
        for (uint8_t cw : block) {
            value = static_cast<uint8_t>(gf.Mul(value, x) ^ cw);
        }
        out[k - 1] = value;
        // The loop goes on after the first value that is not zero, because CorrectBlock needs the
        // complete list.
        clean = clean && value == 0;
    }
    return clean;
}

// ISO/IEC 16022 annex F: the "utah" placement of codeword bits in the mapping matrix.
class PlacementBuilder {
  public:
    PlacementBuilder(int32_t rows, int32_t cols) : rows_(rows), cols_(cols), map_(rows * cols) {}

    // Walks the matrix in diagonal sweeps, up to the right and then down to the left, numbering
    // codewords from 1. In an 8 × 8 matrix, codewords 1, 2 and 3 go to (4, 0), (2, 2) and (0, 4),
    // and the way down starts with 4 at (1, 7). The result is moved out, so Build can be called
    // once per object.
    std::vector<int32_t> Build() {
        int32_t chr = 1;
        int32_t row = 4;
        int32_t col = 0;
        do {
            // The corner patterns belong to certain positions of the walk and must be placed
            // before the sweep that starts there, since they use up the next codeword number.
            if (row == rows_ && col == 0) {
                Corner(0, chr++);
            }
            if (row == rows_ - 2 && col == 0 && cols_ % 4 != 0) {
                Corner(1, chr++);
            }
            if (row == rows_ - 2 && col == 0 && cols_ % 8 == 4) {
                Corner(2, chr++);
            }
            if (row == rows_ + 4 && col == 2 && cols_ % 8 == 0) {
                Corner(3, chr++);
            }
            do {
                // A position already filled by an earlier codeword is passed over without using up
                // a number.
                if (row < rows_ && col >= 0 && !Used(row, col)) {
                    Utah(row, col, chr++);
                }
                row -= 2;
                col += 2;
            } while (row >= 0 && col < cols_);
            // Moves to the start of the way down; the steps after the second sweep do the same for
            // the next way up.
            row += 1;
            col += 3;
            do {
                if (row >= 0 && col < cols_ && !Used(row, col)) {
                    Utah(row, col, chr++);
                }
                row += 2;
                col -= 2;
            } while (row < rows_ && col >= 0);
            row += 3;
            col += 1;
        } while (row < rows_ || col < cols_);
        return std::move(map_);
    }

  private:
    bool Used(int32_t row, int32_t col) const { return map_[row * cols_ + col] != 0; }

    // `bit` counts from 1 = most significant, as the annex numbers it.
    void Module(int32_t row, int32_t col, int32_t chr, int32_t bit) {
        // A module above the top edge comes back at the bottom with a sideways shift that depends
        // on the height: none for 8 rows, two columns to the left for 10.
        if (row < 0) {
            row += rows_;
            col += 4 - ((rows_ + 4) % 8);
        }
        if (col < 0) {
            col += cols_;
            row += 4 - ((cols_ + 4) % 8);
        }
        // ISO/IEC 21471: in the 26 × 40 and 26 × 48 symbols a wrapped bit lands below the
        // last row and wraps once more.
        if (row >= rows_) {
            row -= rows_;
        }
        // A module that still lies outside after wrapping is left out, so the write below stays
        // within the matrix.
        if (row < 0 || row >= rows_ || col < 0 || col >= cols_) {
            return;
        }
        // Packs codeword and bit into one number. Codeword 1 has 15 for its most significant bit
        // and 8 for its least; as codewords start at 1, no entry is 0.
        map_[row * cols_ + col] = chr * 8 + (8 - bit);
    }
    // Places the eight bits as rows of two, three and three modules; (row, col) is the lower right
    // one and holds the least significant bit.
    void Utah(int32_t row, int32_t col, int32_t chr) {
        Module(row - 2, col - 2, chr, 1);
        Module(row - 2, col - 1, chr, 2);
        Module(row - 1, col - 2, chr, 3);
        Module(row - 1, col - 1, chr, 4);
        Module(row - 1, col, chr, 5);
        Module(row, col - 2, chr, 6);
        Module(row, col - 1, chr, 7);
        Module(row, col, chr, 8);
    }
    // The four corner patterns of the annex, bits 1 to 8 in order; a negative row or
    // column counts from the end (−1 is the last).
    void Corner(int32_t which, int32_t chr) {
        static constexpr int8_t kCorners[4][8][2] = {
            {{-1, 0}, {-1, 1}, {-1, 2}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}},
            {{-3, 0}, {-2, 0}, {-1, 0}, {0, -4}, {0, -3}, {0, -2}, {0, -1}, {1, -1}},
            {{-3, 0}, {-2, 0}, {-1, 0}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}},
            {{-1, 0}, {-1, -1}, {0, -3}, {0, -2}, {0, -1}, {1, -3}, {1, -2}, {1, -1}},
        };
        for (int32_t bit = 0; bit < 8; ++bit) {
            const int32_t r = kCorners[which][bit][0];
            const int32_t c = kCorners[which][bit][1];
            Module(r < 0 ? rows_ + r : r, c < 0 ? cols_ + c : c, chr, bit + 1);
        }
    }

    int32_t rows_;
    int32_t cols_;
    // 0 marks a module that no codeword has taken; Used relies on it during the walk.
    std::vector<int32_t> map_;
};

// Writes one code point as UTF-8, in one to three bytes, which covers values up to 0xFFFF. For
// example 0xE9 becomes the bytes C3 A9.
void AppendCodePoint(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr uint32_t kGs = 0x1D;

enum class Mode { Ascii, C40, Text, X12, Edifact, Base256 };

// The modules of one candidate read at one size, upright (the finder L on the left and
// bottom), fetched on demand so that a size whose border is off costs only its border.
class ModuleSource {
  public:
    using Fetch = std::function<bool(int32_t row, int32_t col)>;
    ModuleSource(int32_t rows, int32_t cols, Fetch fetch, int64_t& work)
        : rows_(rows), cols_(cols), fetch_(std::move(fetch)), work_(work),
          cells_(static_cast<size_t>(rows) * cols, -1) {}

    bool At(int32_t row, int32_t col) {
        int8_t& cell = cells_[static_cast<size_t>(row) * cols_ + col];
        if (cell < 0) {
            // Only a module fetched for the first time costs work; asking for it again is free.
            // The counter belongs to the Reader, so the exception ends the whole reading, not just
            // this size.
            if (--work_ < 0) {
                throw DataMatrixReader::WorkExhausted();
            }
            cell = fetch_(row, col) ? 1 : 0;
        }
        return cell == 1;
    }
    int32_t Rows() const { return rows_; }
    int32_t Cols() const { return cols_; }

  private:
    int32_t rows_;
    int32_t cols_;
    Fetch fetch_;
    int64_t& work_;
    // −1 for a module not fetched yet, otherwise 0 for light and 1 for dark.
    std::vector<int8_t> cells_;
};

// The finder L, then the timing edges of every data region.
bool Pattern(ModuleSource& grid, const SymbolSize& size) {
    // Each region has a border of its own. The first wrong module ends the test, so a size that
    // does not fit usually costs few fetches.
    for (int32_t r0 = 0; r0 < size.Rows; r0 += size.RegionRows) {
        for (int32_t c0 = 0; c0 < size.Cols; c0 += size.RegionCols) {
            const int32_t bottom = r0 + size.RegionRows - 1;
            const int32_t right = c0 + size.RegionCols - 1;
            for (int32_t k = 0; k < size.RegionRows; ++k) {
                if (!grid.At(r0 + k, c0)) {
                    return false;
                }
            }
            for (int32_t k = 0; k < size.RegionCols; ++k) {
                if (!grid.At(bottom, c0 + k)) {
                    return false;
                }
            }
            for (int32_t k = 0; k < size.RegionCols; ++k) {
                // The top edge is dark at even columns and the right edge at odd rows. In a 10 ×
                // 10 region both tests want the shared corner (0, 9) light, and (9, 9) is dark for
                // the right edge as well as for the solid bottom.
                if (grid.At(r0, c0 + k) != (k % 2 == 0)) {
                    return false;
                }
            }
            for (int32_t k = 0; k < size.RegionRows; ++k) {
                if (grid.At(r0 + k, right) != (k % 2 == 1)) {
                    return false;
                }
            }
        }
    }
    return true;
}

std::optional<std::vector<uint8_t>> Codewords(ModuleSource& grid, const SymbolSize& size) {
    // Each region gives two rows and two columns to its border: 32 rows in regions of 16 leave 32
    // − 4 = 28 rows of data.
    const int32_t mapRows = size.Rows - 2 * (size.Rows / size.RegionRows);
    const int32_t mapCols = size.Cols - 2 * (size.Cols / size.RegionCols);
    const std::vector<int32_t>& placement = DataMatrixReader::Placement(mapRows, mapCols);
    const int32_t total = size.DataWords + size.Blocks() * size.EccPerBlock;
    std::vector<uint8_t> words(total, 0);
    for (int32_t i = 0; i < mapRows; ++i) {
        for (int32_t j = 0; j < mapCols; ++j) {
            const int32_t entry = placement[i * mapCols + j];
            // A module that belongs to no codeword carries no data and is not even fetched.
            if (entry == 0) {
                continue;
            }
            const int32_t word = entry / 8;
            // The walk numbered more codewords than this size has; without the test the write
            // below would run past the end.
            if (word > total) {
                return std::nullopt;
            }
            // Steps over the borders between regions. With regions of 16 rows, data row 13 is
            // symbol row 14, and data row 14 is row 17, past the bottom border at 15 and the top
            // border at 16.
            const int32_t row = i + 2 * (i / (size.RegionRows - 2)) + 1;
            const int32_t col = j + 2 * (j / (size.RegionCols - 2)) + 1;
            if (grid.At(row, col)) {
                // Undoes the packing of PlacementBuilder: the remainder is the bit, and the
                // quotient, counted from 1, the codeword.
                words[word - 1] |= static_cast<uint8_t>(1u << (entry % 8));
            }
        }
    }
    return words;
}

// Codewords are interleaved, so each block is gathered, corrected and written back to where it
// came from. In the 52 × 52 symbol with its two blocks, block 0 takes data words 0, 2, 4 and so
// on, and block 1 the odd ones. One block beyond repair fails the whole symbol.
bool Corrected(std::vector<uint8_t>& words, const SymbolSize& size) {
    const int32_t blocks = size.Blocks();
    const bool largest = size.Rows == 144 && size.Cols == 144;
    std::vector<int32_t> index;
    std::vector<uint8_t> block;
    for (int32_t k = 0; k < blocks; ++k) {
        index.clear();
        for (int32_t d = k; d < size.DataWords; d += blocks) {
            index.push_back(d);
        }
        // ISO/IEC 16022 5.8.2: in the 144 × 144 symbol the first eight blocks are one
        // data codeword longer, so their error codewords are interleaved two places on.
        const int32_t e = largest ? (k < 8 ? k + 2 : k - 8) : k;
        // The error codewords follow all data words and are interleaved by the same step.
        for (int32_t j = 0; j < size.EccPerBlock; ++j) {
            index.push_back(size.DataWords + j * blocks + e);
        }
        block.clear();
        for (int32_t at : index) {
            block.push_back(words[at]);
        }
        if (!DataMatrixReader::CorrectBlock(block, size.EccPerBlock)) {
            return false;
        }
        for (size_t i = 0; i < index.size(); ++i) {
            words[index[i]] = block[i];
        }
    }
    return true;
}

// Runs the cheap test first and the costly ones after it. An empty result at any step only says
// that this size does not read here.
std::optional<std::string> Tail(ModuleSource& grid, const SymbolSize& size) {
    if (!Pattern(grid, size)) {
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> words = Codewords(grid, size);
    if (!words || !Corrected(*words, size)) {
        return std::nullopt;
    }
    // After correction the data words stand in message order at the front; the error words behind
    // them are left out.
    return DataMatrixReader::Message(std::span<const uint8_t>(*words).first(size.DataWords));
}

// The share of dark points on the line from (x0, y0) to (x1, y1).
double Fill(std::span<const uint8_t> dark, int32_t width, int32_t x0, int32_t y0, int32_t x1,
            int32_t y1) {
    // The line has n + 1 points, both ends included. When both ends are the same point, n is 0,
    // and steps becomes 1 to keep the division below defined.
    const int32_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    const int32_t steps = std::max(n, 1);
    int32_t count = 0;
    // In 64 bits: a line across a picture 63,772 points wide overflowed 32.
    for (int32_t i = 0; i <= n; ++i) {
        const auto x = static_cast<int32_t>(x0 + int64_t{x1 - x0} * i / steps);
        const auto y = static_cast<int32_t>(y0 + int64_t{y1 - y0} * i / steps);
        count += dark[static_cast<size_t>(y) * width + x] != 0 ? 1 : 0;
    }
    return static_cast<double>(count) / (n + 1);
}

// Clockwise quarter turns that bring the finder L to the left and bottom.
std::optional<int32_t> Turns(std::span<const uint8_t> dark, int32_t width, const Box& box,
                             int32_t inset) {
    const int32_t x0 = box.Left + inset;
    const int32_t x1 = box.Right - inset;
    const int32_t y0 = box.Top + inset;
    const int32_t y1 = box.Bottom - inset;
    // The inset can use up a very small box, leaving no edge to measure.
    if (x0 > x1 || y0 > y1) {
        return std::nullopt;
    }
    const double left = Fill(dark, width, x0, y0, x0, y1);
    const double right = Fill(dark, width, x1, y0, x1, y1);
    const double top = Fill(dark, width, x0, y0, x1, y0);
    const double bottom = Fill(dark, width, x0, y1, x1, y1);
    // An edge counts as a finder bar when at least nine tenths of it is dark, so a few missing
    // pixels do no harm. The timing edges are about half dark. The first matching pair decides, so
    // a box dark on all sides gives 0.
    if (left >= 0.9 && bottom >= 0.9) {
        return 0;
    }
    // One clockwise turn takes the bottom edge to the left and the right edge to the bottom, hence
    // 1 for this pair.
    if (bottom >= 0.9 && right >= 0.9) {
        return 1;
    }
    if (right >= 0.9 && top >= 0.9) {
        return 2;
    }
    if (top >= 0.9 && left >= 0.9) {
        return 3;
    }
    return std::nullopt;
}

// Decodes boxes of one picture. It only views the pixels, which must outlive it, and draws on one
// budget for all the boxes it is given.
class Reader {
  public:
    Reader(std::span<const uint8_t> dark, int32_t width, int32_t height, int64_t budget)
        : dark_(dark), width_(width), height_(height), work_(budget) {}

    // Points outside the picture are light, so sampling near its edge needs no tests of its own.
    bool Dark(int32_t x, int32_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ &&
               dark_[static_cast<size_t>(y) * width_ + x] != 0;
    }

    std::optional<std::string> Decode(const Box& box) {
        // The edges of the box are tried first. If specks stick out by a pixel and make those
        // edges look light, the lines one pixel further in may still show the L.
        std::optional<int32_t> turns = Turns(dark_, width_, box, 0);
        if (!turns) {
            turns = Turns(dark_, width_, box, 1);
        }
        if (!turns) {
            return std::nullopt;
        }
        // After an odd number of quarter turns the symbol's rows run across the picture, so width
        // and height swap roles.
        const bool across = *turns % 2 == 0;
        const double boxAspect = static_cast<double>(box.Width()) / box.Height();
        // The sizes are tried in table order, smallest capacity first, and the first one that
        // decodes is taken.
        for (const SymbolSize& size : kSizes) {
            const int32_t modulesAcross = across ? size.Cols : size.Rows;
            const int32_t modulesDown = across ? size.Rows : size.Cols;
            const double aspect = static_cast<double>(modulesAcross) / modulesDown;
            // Skips sizes whose proportions differ from the box by more than 12 percent, or that
            // would need modules narrower than a pixel. A square box against 8 × 18 gives 1 /
            // 2.25, which is 56 percent off.
            if (std::abs(boxAspect / aspect - 1) > 0.12 || box.Width() < modulesAcross ||
                box.Height() < modulesDown) {
                continue;
            }
            const double w = static_cast<double>(box.Width()) / modulesAcross;
            const double h = static_cast<double>(box.Height()) / modulesDown;
            // The distance from the module's centre to the outer sample points, in whole pixels: 2
            // for a module 12 pixels wide, 0 for one below 5, where Sample stays on the centre
            // line.
            const int32_t hx = static_cast<int32_t>(std::floor(w / 5));
            const int32_t hy = static_cast<int32_t>(std::floor(h / 5));
            const int32_t n = *turns;
            // Module (row, col) of the upright grid after n clockwise turns, traced back
            // to the sampled grid: one turn takes old[R − 1 − j][i] to new[i][j].
            auto fetch = [&, n](int32_t row, int32_t col) {
                int32_t r = row;
                int32_t c = col;
                int32_t rows = size.Rows;
                int32_t cols = size.Cols;
                // With one turn in a 10 × 10 symbol, the upright corner of the L at (9, 0) is
                // traced to (9, 9), the lower right of the picture, which agrees with Turns
                // finding the bottom and right edges dark.
                for (int32_t t = 0; t < n; ++t) {
                    // Before this turn the grid had `cols` rows and `rows` columns.
                    const int32_t oldRows = cols;
                    const int32_t oldR = oldRows - 1 - c;
                    const int32_t oldC = r;
                    r = oldR;
                    c = oldC;
                    std::swap(rows, cols);
                }
                return Sample(box, w, h, hx, hy, r, c);
            };
            // Every size gets a fresh source, since the same row and column mean other pixels at
            // another size; the budget carries on.
            ModuleSource grid(size.Rows, size.Cols, fetch, work_);
            if (std::optional<std::string> text = Tail(grid, size)) {
                return text;
            }
        }
        return std::nullopt;
    }

    // Reads a symbol at any angle from the four extreme points of its area. Each point in turn is
    // taken as P, the corner of the L, with A along the bottom bar and B up the left bar; a unit
    // vector u along the bottom then gives the axes for sampling.
    std::optional<std::string> DecodeTilted(const Box& box) {
        for (int32_t i = 0; i < 4; ++i) {
            const Point p = box.Corners[i];
            const Point a = box.Corners[(i + 3) % 4];
            const Point b = box.Corners[(i + 1) % 4];
            const double pax = a.X - p.X;
            const double pay = a.Y - p.Y;
            const double pbx = b.X - p.X;
            const double pby = b.Y - p.Y;
            const double la = std::hypot(pax, pay);
            const double lb = std::hypot(pbx, pby);
            // Both legs must be at least 15 pixels long and meet nearly at a right angle: the
            // cosine may reach 0.08, which is about 4.6 degrees off.
            if (la < 15 || lb < 15 || std::abs(pax * pbx + pay * pby) > 0.08 * la * lb) {
                continue;
            }
            // PA and PB turned a quarter onto it, averaged.
            double ux = pax / la - pby / lb;
            double uy = pay / la + pbx / lb;
            const double lu = std::hypot(ux, uy);
            // Two directions that cancel out give no axis. The test is written this way round so
            // that a NaN is turned away too.
            if (!(lu > 0)) {
                continue;
            }
            ux /= lu;
            uy /= lu;
            // The extent of the four points along u (s) and across it (t). With u pointing right,
            // t is −Y and so grows upwards.
            double sMin = INFINITY, sMax = -INFINITY, tMin = INFINITY, tMax = -INFINITY;
            for (const Point& corner : box.Corners) {
                const double s = corner.X * ux + corner.Y * uy;
                const double t = corner.X * uy - corner.Y * ux;
                sMin = std::min(sMin, s);
                sMax = std::max(sMax, s);
                tMin = std::min(tMin, t);
                tMax = std::max(tMax, t);
            }
            // The corners are pixel centres, so one is added to cover the outer halves: centres 0
            // to 19 span 20 pixels.
            const double sSize = sMax - sMin + 1;
            const double tSize = tMax - tMin + 1;
            for (const SymbolSize& size : kSizes) {
                // A tilted symbol needs about two pixels per module, and its proportions may be at
                // most 9 percent off.
                if (sSize + 1 < 2.0 * size.Cols || tSize + 1 < 2.0 * size.Rows ||
                    std::abs(sSize * size.Rows / (tSize * size.Cols) - 1) > 0.09) {
                    continue;
                }
                auto fetch = [&](int32_t row, int32_t col) {
                    const double fx = (col + 0.5) / size.Cols;
                    // Row 0 is the top of the symbol while t grows upwards, so the fraction is
                    // turned over.
                    const double fy = 1 - (row + 0.5) / size.Rows;
                    // Starts half a pixel before the first centre, at the outer edge. With sMin 0,
                    // 20 pixels and 10 columns, the middle of column 0 lies at −0.5 + 20 × 0.05 =
                    // 0.5.
                    const double sa = sMin - 0.5 + sSize * fx;
                    const double sb = tMin - 0.5 + tSize * fy;
                    // Nearest integer, halves to even (the default rounding mode).
                    const double x = std::nearbyint(sa * ux + sb * uy);
                    const double y = std::nearbyint(sa * uy - sb * ux);
                    // Tested while still floating point, before the casts to int; a module outside
                    // the picture is light.
                    if (!(x >= 0 && y >= 0 && x < width_ && y < height_)) {
                        return false;
                    }
                    return Dark(static_cast<int32_t>(x), static_cast<int32_t>(y));
                };
                ModuleSource grid(size.Rows, size.Cols, fetch, work_);
                // Checks the whole outer L before the region borders, which rejects a wrongly
                // chosen corner early. These modules stay cached, so Pattern gets them again
                // without cost.
                bool finder = true;
                for (int32_t r = 0; r < size.Rows && finder; ++r) {
                    finder = grid.At(r, 0);
                }
                for (int32_t c = 0; c < size.Cols && finder; ++c) {
                    finder = grid.At(size.Rows - 1, c);
                }
                if (!finder) {
                    continue;
                }
                if (std::optional<std::string> text = Tail(grid, size)) {
                    return text;
                }
            }
        }
        return std::nullopt;
    }

  private:
    using Point = DataMatrixReader::Point;

    // The majority of up to nine points around the module's centre.
    bool Sample(const Box& box, double w, double h, int32_t hx, int32_t hy, int32_t r,
                int32_t c) const {
        const int32_t cx = box.Left + static_cast<int32_t>(std::floor((c + 0.5) * w));
        const int32_t cy = box.Top + static_cast<int32_t>(std::floor((r + 0.5) * h));
        const int32_t nx = hx >= 1 ? 1 : 0;
        const int32_t ny = hy >= 1 ? 1 : 0;
        int32_t points = 0;
        int32_t darkPoints = 0;
        for (int32_t dy = -ny; dy <= ny; ++dy) {
            for (int32_t dx = -nx; dx <= nx; ++dx) {
                ++points;
                darkPoints += Dark(cx + dx * hx, cy + dy * hy) ? 1 : 0;
            }
        }
        // A strict majority: 5 of 9 points, 2 of 3, or the single one. A tie cannot occur, because
        // the number of points is odd.
        return darkPoints * 2 > points;
    }

    std::span<const uint8_t> dark_;
    int32_t width_;
    int32_t height_;
    int64_t work_;
};

// A decoded text with the upper left of its box, kept for sorting.
struct Found {
    int32_t Top;
    int32_t Left;
    std::string Text;
};

}  // namespace

const std::array<SymbolSize, 48>& DataMatrixReader::Sizes() {
    return kSizes;
}

// Collects the connected dark areas, diagonal neighbours included, by flood fill, with their
// bounds and extreme points. A symbol is found as one area because its L and the modules touching
// it hang together; loose modules inside become small areas that the size test drops.
std::vector<Box> DataMatrixReader::Candidates(std::span<const uint8_t> dark, int32_t width,
                                              int32_t height) {
    std::vector<Box> boxes;
    // 1 for a dark pixel not yet pushed: marking a pixel clears it, so one load tests both.
    std::vector<uint8_t> open(dark.size());
    for (size_t i = 0; i < dark.size(); ++i) {
        open[i] = dark[i] != 0 ? 1 : 0;
    }
    std::vector<Point> stack;
    for (int32_t y0 = 0; y0 < height; ++y0) {
        const uint8_t* row = open.data() + static_cast<size_t>(y0) * width;
        for (int32_t x0 = 0; x0 < width; ++x0) {
            if (row[x0] == 0) {
                // Pages are mostly paper: skip to the next open pixel of the row at once.
                const void* next = std::memchr(row + x0, 1, static_cast<size_t>(width - x0));
                if (next == nullptr) {
                    break;
                }
                x0 = static_cast<int32_t>(static_cast<const uint8_t*>(next) - row);
            }
            // A pixel is cleared when it is pushed, not when it is taken off, so it enters the
            // stack once and the scan does not start from it again.
            open[static_cast<size_t>(y0) * width + x0] = 0;
            stack.push_back({x0, y0});
            Box box;
            box.Left = box.Right = x0;
            box.Top = box.Bottom = y0;
            box.Corners.fill(Point{x0, y0});
            int64_t count = 0;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                ++count;
                box.Left = std::min(box.Left, x);
                box.Right = std::max(box.Right, x);
                box.Top = std::min(box.Top, y);
                box.Bottom = std::max(box.Bottom, y);
                Point* c = box.Corners.data();
                // The corners are the extremes along the two diagonals: smallest x + y is upper
                // left, largest x − y upper right, largest x + y lower right, smallest x − y lower
                // left. DecodeTilted counts on this cyclic order.
                if (x + y < c[0].X + c[0].Y) {
                    c[0] = {x, y};
                }
                if (x - y > c[1].X - c[1].Y) {
                    c[1] = {x, y};
                }
                if (x + y > c[2].X + c[2].Y) {
                    c[2] = {x, y};
                }
                if (x - y < c[3].X - c[3].Y) {
                    c[3] = {x, y};
                }
                // The neighbourhood is cut off at the picture's edges. It includes the pixel
                // itself, which is already cleared.
                const int32_t xa = std::max(x - 1, 0);
                const int32_t xb = std::min(x + 1, width - 1);
                for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny) {
                    uint8_t* line = open.data() + static_cast<size_t>(ny) * width;
                    for (int32_t nx = xa; nx <= xb; ++nx) {
                        if (line[nx] != 0) {
                            line[nx] = 0;
                            stack.push_back({nx, ny});
                        }
                    }
                }
            }
            // No symbol has fewer than 8 modules on a side, and a full L one pixel thick has width
            // + height − 1 pixels: an area of 10 × 10 needs at least 19 dark ones.
            if (box.Width() >= 8 && box.Height() >= 8 &&
                count >= static_cast<int64_t>(box.Width()) + box.Height() - 1) {
                boxes.push_back(box);
            }
        }
    }
    return boxes;
}

// Expects one byte per pixel in row order, with any value but 0 meaning dark. When the budget runs
// out, WorkExhausted leaves this method and the texts found so far are lost with it.
std::vector<std::string> DataMatrixReader::Read(std::span<const uint8_t> dark, int32_t width,
                                                int32_t height, int64_t budget) {
    // The signs are tested first, as a negative number cast to size_t would turn into a huge one.
    if (width < 0 || height < 0 ||
        dark.size() != static_cast<size_t>(width) * static_cast<size_t>(height) ||
        dark.size() > UINT32_MAX) {
        throw std::invalid_argument("DataMatrixReader::Read: picture size mismatch");
    }
    Reader reader(dark, width, height, budget);
    std::vector<Found> found;
    for (const Box& box : Candidates(dark, width, height)) {
        // The upright way comes first; the tilted one runs only when it gives no text.
        std::optional<std::string> text = reader.Decode(box);
        if (!text) {
            text = reader.DecodeTilted(box);
        }
        if (text) {
            found.push_back({box.Top, box.Left, std::move(*text)});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        // Boxes count as one line when their tops fall in the same band of 8 pixels, then go from
        // left to right. Tops 8 and 15 share a band, 15 and 16 do not. Comparing bands instead of
        // differences keeps the order consistent, as sorting requires.
        if (a.Top / 8 != b.Top / 8) {
            return a.Top / 8 < b.Top / 8;
        }
        return a.Left < b.Left;
    });
    std::vector<std::string> texts;
    texts.reserve(found.size());
    for (Found& f : found) {
        texts.push_back(std::move(f.Text));
    }
    return texts;
}

// Builds the placement of each matrix size once and keeps it. Entries are not removed, so the
// returned reference stays valid after the lock is released, and several threads may ask at once.
const std::vector<int32_t>& DataMatrixReader::Placement(int32_t rows, int32_t cols) {
    static std::mutex lock;
    static std::map<std::pair<int32_t, int32_t>, std::unique_ptr<const std::vector<int32_t>>>
        cache;
    std::lock_guard guard(lock);
    auto& slot = cache[{rows, cols}];
    if (!slot) {
        slot = std::make_unique<const std::vector<int32_t>>(PlacementBuilder(rows, cols).Build());
    }
    return *slot;
}

// Corrects the block where it stands; its last n codewords are the error words, and up to n / 2
// wrong codewords can be repaired. After false the block may already have been changed and must
// not be used.
bool DataMatrixReader::CorrectBlock(std::span<uint8_t> block, int32_t n) {
    const Field& gf = Gf();
    std::vector<uint8_t> s;
    // An undamaged block is done here, without the search below.
    if (Syndromes(block, n, s)) {
        return true;
    }
    // Berlekamp–Massey: the shortest error locator Λ (Λ_0 = 1) generating the syndromes.
    std::vector<uint8_t> lambda{1};
    std::vector<uint8_t> prev{1};
    int32_t errors = 0;
    int32_t shift = 1;
    uint8_t prevDiscrepancy = 1;
    for (int32_t k = 0; k < n; ++k) {
        // The discrepancy: how far the locator found so far misses the next syndrome. Zero means
        // it still predicts correctly.
        uint8_t d = s[k];
        for (int32_t i = 1; i <= errors && i < static_cast<int32_t>(lambda.size()); ++i) {
            d ^= gf.Mul(lambda[i], s[k - i]);
        }
        if (d == 0) {
            ++shift;
            continue;
        }
        // The divisor is not 0: it starts at 1 and is replaced only by a discrepancy that is not
        // zero.
        const uint8_t factor = gf.Div(d, prevDiscrepancy);
        std::vector<uint8_t> next = lambda;
        if (next.size() < prev.size() + shift) {
            next.resize(prev.size() + shift, 0);
        }
        for (size_t i = 0; i < prev.size(); ++i) {
            next[i + shift] ^= gf.Mul(factor, prev[i]);
        }
        // The locator must become longer here. For a first discrepancy at k = 0, errors goes from
        // 0 to 0 + 1 − 0 = 1, and the locator from before the change is kept for later steps.
        if (2 * errors <= k) {
            prev = lambda;
            errors = k + 1 - errors;
            prevDiscrepancy = d;
            shift = 1;
        } else {
            ++shift;
        }
        lambda = std::move(next);
    }
    lambda.resize(errors + 1, 0);
    // More errors than half the error words cannot be located: with n = 5, two can be corrected
    // and three cannot.
    if (2 * errors > n) {
        return false;
    }
    // Chien search: position p from the end of the block is in error when Λ(α^−p) = 0.
    const int32_t length = static_cast<int32_t>(block.size());
    std::vector<int32_t> positions;
    for (int32_t p = 0; p < length; ++p) {
        if (Evaluate(lambda, gf.Pow(-p)) == 0) {
            positions.push_back(p);
        }
    }
    // A true locator of this degree has one root per error inside the block. Fewer roots mean
    // damage beyond repair.
    if (static_cast<int32_t>(positions.size()) != errors) {
        return false;
    }
    // Forney, for generator roots α^1 … α^n: e = Ω(X⁻¹) / Λ′(X⁻¹), Ω = S·Λ mod x^n.
    std::vector<uint8_t> omega(n, 0);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j <= errors && i + j < n; ++j) {
            // Only the first n coefficients are wanted, so the inner loop stops where the product
            // would reach x^n.
            omega[i + j] ^= gf.Mul(s[i], lambda[j]);
        }
    }
    std::vector<uint8_t> derivative(std::max(errors, 1), 0);
    // In this field a term added to itself vanishes, so the derivative keeps only the odd powers:
    // x^3 gives x^2, and x^2 gives 0.
    for (int32_t i = 1; i <= errors; i += 2) {
        derivative[i - 1] = lambda[i];
    }
    for (int32_t p : positions) {
        const uint8_t xInverse = gf.Pow(-p);
        const uint8_t denominator = Evaluate(derivative, xInverse);
        if (denominator == 0) {
            return false;
        }
        // Position 0 is the last codeword of the block, hence the index from the end. Xor with the
        // error value restores the codeword.
        block[length - 1 - p] ^= gf.Div(Evaluate(omega, xInverse), denominator);
    }
    // Too much damage can still yield a plausible set of corrections, so the result counts only
    // when all syndromes are zero now.
    return Syndromes(block, n, s);
}

// Turns data codewords into UTF-8 text as a state machine that starts in ASCII mode, where latch
// codewords switch to the other modes. An empty result means that the data use an unsupported
// codeword or break a mode's rules; a valid message may itself be an empty string.
std::optional<std::string> DataMatrixReader::Message(std::span<const uint8_t> data) {
    std::string out;
    const size_t end = data.size();
    size_t pos = 0;
    Mode mode = Mode::Ascii;
    bool upper = false;  // Upper Shift pending in ASCII mode
    // Writes one character and uses up the Upper Shift that belongs to its mode. Codeword 235
    // followed by 106 gives 105 + 128 = 233, which is é.
    auto put = [&](uint32_t cp, bool& shift) {
        if (shift) {
            cp += 128;
            shift = false;
        }
        AppendCodePoint(out, cp);
    };
    // C40 and Text: the shift set and Upper Shift pending; both carry over to the next pair.
    int32_t set = 0;
    bool tripletUpper = false;
    // Handles one C40 or Text value, from 0 to 39. False is returned only for a value that the
    // third shift set of Text does not define.
    auto triplet = [&](bool text, int32_t value) {
        const int32_t current = set;
        // A shift holds for one value, so the set goes back to 0 before the value is looked at;
        // only the branch below sets it again.
        set = 0;
        switch (current) {
            case 0:
                if (value <= 2) {
                    set = value + 1;
                } else if (value == 3) {
                    put(' ', tripletUpper);
                } else if (value <= 13) {
                    // In the basic set 4 to 13 are the digits and 14 to 39 the letters: 4 is '0',
                    // 14 is 'A' in C40 and 'a' in Text.
                    put('0' + value - 4, tripletUpper);
                } else {
                    put((text ? 'a' : 'A') + value - 14, tripletUpper);
                }
                return true;
            case 1:
                // In the first shift set the value is the character code itself.
                put(static_cast<uint32_t>(value), tripletUpper);
                return true;
            case 2:
                // The punctuation between digits and letters in three runs: 0 is '!', 15 is ':',
                // 22 is '['. Value 27 is the field separator, 30 shifts the next character up by
                // 128, and the others here give no output.
                if (value <= 14) {
                    put(0x21 + value, tripletUpper);
                } else if (value <= 21) {
                    put(0x3A + value - 15, tripletUpper);
                } else if (value <= 26) {
                    put(0x5B + value - 22, tripletUpper);
                } else if (value == 27) {
                    out.push_back(static_cast<char>(kGs));
                } else if (value == 30) {
                    tripletUpper = true;
                }
                return true;
            default:
                if (!text) {
                    // C40 finds its small letters here, 1 being 'a'. Text has the capital letters
                    // in their place, and both share the signs from 27, which is '{'.
                    put(static_cast<uint32_t>(value) + 96, tripletUpper);
                } else if (value == 0) {
                    put('`', tripletUpper);
                } else if (value <= 26) {
                    put('A' + value - 1, tripletUpper);
                } else if (value <= 31) {
                    put(static_cast<uint32_t>(value) + 96, tripletUpper);
                } else {
                    return false;
                }
                return true;
        }
    };
    while (pos < end) {
        switch (mode) {
            case Mode::Ascii: {
                const uint8_t cw = data[pos++];
                // The codeword is the character code plus one: 66 is 'A'.
                if (cw >= 1 && cw <= 128) {
                    put(cw - 1u, upper);
                } else if (cw == 129) {
                    // The pad codeword ends the message; what follows only fills the symbol.
                    return out;
                } else if (cw >= 130 && cw <= 229) {
                    // One codeword holds two digits: 142 − 130 = 12 gives "12", and 130 gives "00"
                    // with its leading zero.
                    const int32_t v = cw - 130;
                    out.push_back(static_cast<char>('0' + v / 10));
                    out.push_back(static_cast<char>('0' + v % 10));
                } else if (cw == 230) {
                    mode = Mode::C40;
                } else if (cw == 239) {
                    mode = Mode::Text;
                } else if (cw == 238) {
                    mode = Mode::X12;
                } else if (cw == 231) {
                    mode = Mode::Base256;
                } else if (cw == 232) {
                    // The GS1 mark as the first codeword; a field separator elsewhere.
                    if (pos != 1) {
                        out.push_back(static_cast<char>(kGs));
                    }
                } else if (cw == 235) {
                    upper = true;
                } else if (cw == 240) {
                    mode = Mode::Edifact;
                } else if (cw == 241) {
                    ++pos;
                } else if (cw == 254) {
                } else {
                    // Structured Append, reader programming, macros and unused values.
                    return std::nullopt;
                }
                break;
            }
            case Mode::C40:
            case Mode::Text:
            case Mode::X12: {
                // These modes need two codewords for three values, so a single one left at the end
                // is read as ASCII.
                if (end - pos == 1) {
                    mode = Mode::Ascii;
                    break;
                }
                if (data[pos] == 254) {
                    // The unlatch codeword is tested only where a pair would start, as the second
                    // codeword of a pair may have the same value.
                    ++pos;
                    mode = Mode::Ascii;
                    break;
                }
                // Three values are packed as 1600a + 40b + c + 1. The codewords 91 and 11 make
                // 23307; less one, that splits into 14, 22 and 26, which is "AIM" in C40.
                const int32_t v = data[pos] * 256 + data[pos + 1] - 1;
                pos += 2;
                const int32_t values[3] = {v / 1600, (v / 40) % 40, v % 40};
                for (int32_t value : values) {
                    // Two zero bytes give −1 and two bytes of 255 give a first value of 40;
                    // neither is a valid triplet.
                    if (value < 0 || value > 39) {
                        return std::nullopt;
                    }
                    // X12 has no shift sets, so each value is one character and the triplet state
                    // is left alone.
                    if (mode == Mode::X12) {
                        if (value == 0) {
                            out.push_back('\r');
                        } else if (value == 1) {
                            out.push_back('*');
                        } else if (value == 2) {
                            out.push_back('>');
                        } else if (value == 3) {
                            out.push_back(' ');
                        } else if (value <= 13) {
                            out.push_back(static_cast<char>('0' + value - 4));
                        } else {
                            out.push_back(static_cast<char>('A' + value - 14));
                        }
                        continue;
                    }
                    if (!triplet(mode == Mode::Text, value)) {
                        return std::nullopt;
                    }
                }
                break;
            }
            case Mode::Edifact: {
                // Four characters take three codewords, so one or two left at the end are read as
                // ASCII.
                if (end - pos < 3) {
                    mode = Mode::Ascii;
                    break;
                }
                const uint32_t bits = (data[pos] << 16) | (data[pos + 1] << 8) | data[pos + 2];
                bool unlatched = false;
                for (int32_t k = 0; k < 4; ++k) {
                    // Takes the four 6-bit values from the top, with shifts of 18, 12, 6 and 0.
                    const uint32_t v = (bits >> (18 - 6 * k)) & 0x3F;
                    // The value 31 ends this mode. In the first place it uses up one codeword, in
                    // the second two, and in the third or fourth all three.
                    if (v == 31) {
                        // ASCII resumes at the codeword after the one holding the unlatch.
                        pos += static_cast<size_t>((6 * k + 6 + 7) / 8);
                        mode = Mode::Ascii;
                        unlatched = true;
                        break;
                    }
                    // Values from 32 stand for themselves, smaller ones lack 64: 33 is '!' and 1
                    // is 'A'.
                    out.push_back(static_cast<char>(v >= 32 ? v : v + 64));
                }
                if (!unlatched) {
                    pos += 3;
                }
                break;
            }
            case Mode::Base256: {
                // Takes the next codeword and removes the position-dependent number added to it.
                // It serves the length as well as the data, so each call must match exactly one
                // codeword.
                auto next = [&]() -> std::optional<int32_t> {
                    if (pos >= end) {
                        return std::nullopt;
                    }
                    const int32_t p = static_cast<int32_t>(pos) + 1;
                    // Positions count from 1. At position 2, 149 × 2 mod 255 is 43, so codeword 49
                    // stands for 49 − 43 − 1 = 5. The second modulo lifts negative differences:
                    // codeword 10 gives −34 and thus 222.
                    const int32_t value = ((data[pos] - ((149 * p) % 255) - 1) % 256 + 256) % 256;
                    ++pos;
                    return value;
                };
                const std::optional<int32_t> first = next();
                if (!first) {
                    return std::nullopt;
                }
                size_t length;
                // A length of 0 means that the field runs to the end of the data.
                if (*first == 0) {
                    length = end - pos;
                } else if (*first >= 250) {
                    const std::optional<int32_t> second = next();
                    if (!second) {
                        return std::nullopt;
                    }
                    // Lengths from 250 take two codewords: 250 and 50 make 250 × 1 + 50 = 300.
                    length = static_cast<size_t>(250 * (*first - 249) + *second);
                } else {
                    length = static_cast<size_t>(*first);
                }
                // Checked before the loop, so next has a value on each pass and can be
                // dereferenced there.
                if (length > end - pos) {
                    return std::nullopt;
                }
                for (size_t i = 0; i < length; ++i) {
                    // Each byte is taken as the code point of the same number, so bytes from 128
                    // become two bytes of UTF-8.
                    AppendCodePoint(out, static_cast<uint32_t>(*next()));
                }
                mode = Mode::Ascii;
                break;
            }
        }
    }
    // A message that fills the symbol has no pad codeword, so running out of data is a normal end.
    return out;
}

}  // namespace daduz
