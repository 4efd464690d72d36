// Small bitmaps for the DataMatrix reader: the first two bytes give the width and height
// (1 to 64 each), the rest the pixels, one bit each. With a seed symbol as the base, the
// mutations keep most of a real symbol (finder, timing, codewords) and break the rest, so
// the error correction and the encodation modes see damaged data. The reader may find
// nothing, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codes/DataMatrixReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const int32_t width = data[0] % 64 + 1;
    const int32_t height = data[1] % 64 + 1;
    std::vector<uint8_t> dark(static_cast<size_t>(width) * height, 0);
    for (size_t i = 0; i < dark.size() && 2 + i / 8 < size; ++i) {
        dark[i] = (data[2 + i / 8] >> (i % 8)) & 1;
    }
    const auto texts = daduz::DataMatrixReader::Read(dark, width, height);
    if (texts.size() > dark.size()) {
        __builtin_trap();
    }
    // The codeword stages straight from the bytes as well.
    std::vector<uint8_t> words(data + 2, data + size);
    (void)daduz::DataMatrixReader::Message(words);
    if (words.size() > 10 && words.size() < 256) {
        daduz::DataMatrixReader::CorrectBlock(words, static_cast<int32_t>(words.size() / 3));
    }
    return 0;
}
