#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace labelpexton {

// One OpenType file assembled table by table from a face's tables (OpenType 1.9, "Font
// file": the offset table, sorted table records, 4-byte aligned tables, the head table's
// checkSumAdjustment making the whole file sum to 0xB1B0AFBA).
class SfntAssembly {
  public:
    static constexpr uint32_t kMaxTables = 512;
    static constexpr uint64_t kMaxTableBytes = 16'777'216;
    static constexpr uint64_t kMaxFileBytes = 33'554'432;

    struct TableInfo {
        uint32_t Tag = 0;
        uint64_t Length = 0;
    };
    // The tables of one face as the font reports them.
    class Source {
      public:
        virtual ~Source() = default;
        virtual uint32_t Count() = 0;
        // The tag and length of table `index` (from 0); none when it cannot be told.
        virtual std::optional<TableInfo> Info(uint32_t index) = 0;
        // Copies exactly `length` bytes of the table into `out`; false when it cannot.
        virtual bool Load(uint32_t tag, uint8_t* out, uint64_t length) = 0;
    };

    // The file, or none for: no tables or more than 512, a table past 16 MiB, a file past
    // 32 MiB, a head table shorter than 12 bytes or none at all, two tables of one tag, a
    // table that cannot be read. Every size is checked before any table is copied. The
    // digital signature ("DSIG") is left out: it would no longer match.
    static std::optional<std::vector<uint8_t>> Assemble(Source& source);

    // The sum of the big-endian 32-bit words, the last one padded with zeros.
    static uint32_t Checksum(const uint8_t* data, size_t length);

    static constexpr uint32_t Tag(char a, char b, char c, char d) {
        return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
               (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
    }
};

}  // namespace labelpexton
