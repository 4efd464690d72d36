// Hostile font files and table directories into the OpenType assembly: it may refuse,
// never crash, read past a table or allocate past its caps, and every file it gives is
// whole (records inside the file, the file summing to the head's magic).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "FreeTypeTables.h"
#include "SfntAssembly.h"

namespace {

using labelpexton::SfntAssembly;

uint32_t Read32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// A table directory as a font could claim it: a count, then records of a tag, a length and
// a shift for the length (so lengths reach 2^64); records past the input repeat the last
// one under the following tags, so a few bytes can claim thousands of tables.
class Claimed final : public SfntAssembly::Source {
  public:
    Claimed(const uint8_t* data, size_t size) {
        if (size >= 2) {
            count_ = (uint32_t(data[0]) << 8) | data[1];
            data += 2;
            size -= 2;
        }
        for (; size >= 9; data += 9, size -= 9) {
            const uint8_t shift = data[8] % 40;
            records_.push_back({Read32(data), uint64_t{Read32(data + 4)} << shift});
        }
    }
    uint32_t Count() override { return count_; }
    std::optional<SfntAssembly::TableInfo> Info(uint32_t index) override {
        if (records_.empty()) {
            return std::nullopt;
        }
        if (index < records_.size()) {
            return records_[index];
        }
        SfntAssembly::TableInfo last = records_.back();
        last.Tag += index - static_cast<uint32_t>(records_.size()) + 1;
        return last;
    }
    bool Load(uint32_t tag, uint8_t* out, uint64_t length) override {
        if (length > SfntAssembly::kMaxTableBytes) {
            __builtin_trap();  // a size the assembly should have refused
        }
        for (uint64_t i = 0; i < length; ++i) {
            out[i] = static_cast<uint8_t>(tag + i);
        }
        return (tag & 0xFF) != 0xFF;  // some tables cannot be read
    }

  private:
    uint32_t count_ = 0;
    std::vector<SfntAssembly::TableInfo> records_;
};

void CheckWhole(const std::vector<uint8_t>& file) {
    if (file.size() < 12 || file.size() > SfntAssembly::kMaxFileBytes || file.size() % 4 != 0 ||
        SfntAssembly::Checksum(file.data(), file.size()) != 0xB1B0AFBAu) {
        __builtin_trap();
    }
    const uint32_t n = (uint32_t(file[4]) << 8) | file[5];
    if (n < 1 || n > SfntAssembly::kMaxTables || 12 + 16 * uint64_t{n} > file.size()) {
        __builtin_trap();
    }
    uint32_t previous = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* record = file.data() + 12 + 16 * i;
        const uint32_t tag = Read32(record);
        const uint64_t offset = Read32(record + 8), length = Read32(record + 12);
        if ((i > 0 && tag <= previous) || offset % 4 != 0 || offset + length > file.size()) {
            __builtin_trap();
        }
        // head's sum is taken with its adjustment as zero, as the format asks.
        if (tag != SfntAssembly::Tag('h', 'e', 'a', 'd') &&
            Read32(record + 4) != SfntAssembly::Checksum(file.data() + offset, length)) {
            __builtin_trap();
        }
        previous = tag;
    }
}

}  // namespace

// The first byte chooses: even, the rest is a font file opened at face index byte / 2;
// odd, the rest is a claimed table directory.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 1'048'576) {
        return 0;
    }
    const uint8_t mode = data[0];
    std::optional<std::vector<uint8_t>> file;
    if (mode % 2 == 1) {
        Claimed source(data + 1, size - 1);
        file = SfntAssembly::Assemble(source);
    } else {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) {
            return 0;
        }
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, data + 1, static_cast<FT_Long>(size - 1), mode / 2,
                               &face) == 0) {
            if (FT_IS_SFNT(face)) {
                labelpexton::FreeTypeTables tables(face);
                file = SfntAssembly::Assemble(tables);
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }
    if (file) {
        CheckWhole(*file);
    }
    return 0;
}
