/*
 * Checks that SfntAssembly builds a font file from separately supplied tables, and which inputs it
 * refuses. MadeUp plays the font: it reports tags and lengths, makes table bytes by a formula and
 * counts the loads, so a test can tell whether a refusal came before any bytes were requested. The
 * built file is read back with Read32 and Read16, and its offsets, padding and checksums are
 * compared with values worked out here.
 */
#include "SfntAssembly.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace labelpexton {
namespace {

// Reads exactly four characters, so shorter tags must be padded with spaces, as in "CFF ".
constexpr uint32_t T(const char* s) {
    return SfntAssembly::Tag(s[0], s[1], s[2], s[3]);
}

// Big-endian, as the font format stores its numbers. The casts come before the shifts because a
// byte is promoted to signed int, where a high byte shifted by 24 would not fit. There is no
// bounds check.
uint32_t Read32(const std::vector<uint8_t>& f, size_t at) {
    return (uint32_t(f[at]) << 24) | (uint32_t(f[at + 1]) << 16) | (uint32_t(f[at + 2]) << 8) |
           f[at + 3];
}
uint32_t Read16(const std::vector<uint8_t>& f, size_t at) {
    return (uint32_t(f[at]) << 8) | f[at + 1];
}

// Tables as a font would report them; a length without bytes stands for a table that is
// only listed (its bytes are made on demand, never for refused fonts).
class MadeUp final : public SfntAssembly::Source {
  public:
    struct Table {
        uint32_t Tag;
        uint64_t Length;
        bool Readable = true;
    };
    explicit MadeUp(std::vector<Table> tables) : tables_(std::move(tables)) {}

    uint32_t Count() override { return static_cast<uint32_t>(tables_.size()); }
    std::optional<SfntAssembly::TableInfo> Info(uint32_t i) override {
        return SfntAssembly::TableInfo{tables_[i].Tag, tables_[i].Length};
    }
    // Counts each call, failed ones too, so a count of 0 proves that no table was asked for. The
    // length must equal the reported one.
    bool Load(uint32_t tag, uint8_t* out, uint64_t length) override {
        ++loads;
        for (const Table& t : tables_) {
            if (t.Tag == tag) {
                if (!t.Readable || t.Length != length) {
                    return false;
                }
                for (uint64_t i = 0; i < length; ++i) {
                    // Byte i is one byte of the tag, lowest first, plus i, cut to 8 bits. "head"
                    // (0x68656164) starts 0x64, 0x62, 0x67, 0x6B. Tables thus differ from each
                    // other, and the adjustment field in head does not start out as zero.
                    out[i] = static_cast<uint8_t>((tag >> ((i % 4) * 8)) + i);
                }
                return true;
            }
        }
        return false;
    }
    int loads = 0;

  private:
    std::vector<Table> tables_;
};

// Assembly refuses a font without a head table, so cases that test something else start from this
// one.
std::vector<MadeUp::Table> WithHead(std::vector<MadeUp::Table> rest) {
    rest.insert(rest.begin(), {T("head"), 54});
    return rest;
}

TEST(SfntAssemblyTest, OffsetTableForOneFiveAndSixteenTables) {
    struct Case {
        size_t tables;
        uint32_t searchRange, entrySelector, rangeShift;
    };
    // With n tables, searchRange is 16 times the largest power of two not above n, entrySelector
    // is that power's exponent, and rangeShift is 16n - searchRange. For 5 tables: 16 * 4 = 64,
    // exponent 2, 80 - 64 = 16.
    const Case cases[] = {{1, 16, 0, 0}, {5, 64, 2, 16}, {16, 256, 4, 0}, {17, 256, 4, 16}};
    for (const Case& c : cases) {
        std::vector<MadeUp::Table> tables;
        // Starts at 1 because WithHead adds the remaining table.
        for (size_t i = 1; i < c.tables; ++i) {
            tables.push_back({T("aaa0") + static_cast<uint32_t>(i), 7});
        }
        MadeUp source(WithHead(tables));
        const auto file = SfntAssembly::Assemble(source);
        ASSERT_TRUE(file) << c.tables;
        EXPECT_EQ(Read32(*file, 0), 0x00010000u);
        EXPECT_EQ(Read16(*file, 4), c.tables);
        EXPECT_EQ(Read16(*file, 6), c.searchRange) << c.tables;
        EXPECT_EQ(Read16(*file, 8), c.entrySelector) << c.tables;
        EXPECT_EQ(Read16(*file, 10), c.rangeShift) << c.tables;
    }
}

TEST(SfntAssemblyTest, TablesAreSortedAlignedAndSummed) {
    MadeUp source(
        {{T("post"), 32}, {T("CFF "), 13}, {T("head"), 54}, {T("DSIG"), 8}, {T("OS/2"), 3}});
    const auto file = SfntAssembly::Assemble(source);
    ASSERT_TRUE(file);
    const std::vector<uint8_t>& f = *file;
    EXPECT_EQ(Read32(f, 0), 0x4F54544Fu);  // a CFF table makes it "OTTO"
    ASSERT_EQ(Read16(f, 4), 4u);           // DSIG left out
    EXPECT_EQ(f.size() % 4, 0u);
    const uint32_t order[] = {T("CFF "), T("OS/2"), T("head"), T("post")};
    const uint64_t lengths[] = {13, 3, 54, 32};
    // Data starts after the 12-byte header and four 16-byte records, at 76. Each length is rounded
    // up to a multiple of 4 for the next offset, giving 76, 92, 96 and 152, and a file size of
    // 184. The records keep the unrounded lengths.
    uint64_t expectOffset = 12 + 16 * 4;
    for (size_t i = 0; i < 4; ++i) {
        const size_t r = 12 + 16 * i;
        EXPECT_EQ(Read32(f, r), order[i]);
        const uint32_t offset = Read32(f, r + 8), length = Read32(f, r + 12);
        EXPECT_EQ(offset, expectOffset);
        EXPECT_EQ(length, lengths[i]);
        std::vector<uint8_t> table(f.begin() + offset, f.begin() + offset + length);
        if (order[i] == T("head")) {
            // Bytes 8 to 11 of head hold the adjustment for the whole file, which is filled in
            // after the table sums. Only the copy is cleared, so the file can still be summed
            // below.
            std::memset(table.data() + 8, 0, 4);  // summed with a zero adjustment
        }
        EXPECT_EQ(Read32(f, r + 4), SfntAssembly::Checksum(table.data(), table.size()));
        // Padding is zeros.
        for (uint64_t p = offset + length; p < offset + ((length + 3) & ~3u); ++p) {
            EXPECT_EQ(f[p], 0);
        }
        expectOffset += (length + 3) & ~3u;
    }
    EXPECT_EQ(f.size(), expectOffset);
    // The adjustment in head is what brings the sum of the entire file to this fixed value.
    EXPECT_EQ(SfntAssembly::Checksum(f.data(), f.size()), 0xB1B0AFBAu);
}

TEST(SfntAssemblyTest, ChecksumsPadTheLastWord) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    // The odd fifth byte counts as the high byte of a word filled up with zeros.
    EXPECT_EQ(SfntAssembly::Checksum(bytes, 5), 0x01020304u + 0x05000000u);
    EXPECT_EQ(SfntAssembly::Checksum(bytes, 0), 0u);
    const uint8_t high[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 2};
    EXPECT_EQ(SfntAssembly::Checksum(high, 8), 1u);  // modulo 2^32
}

TEST(SfntAssemblyTest, RefusalsCopyNoTable) {
    struct Case {
        const char* what;
        std::vector<MadeUp::Table> tables;
        bool loadsBeforeRefusal;
    };
    // Placeholder tags, replaced below by distinct ones so that only the number of tables can
    // cause the refusal.
    std::vector<MadeUp::Table> many(513, {0, 4});
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].Tag = T("t000") + static_cast<uint32_t>(i);
    }
    many[0].Tag = T("head");
    many[0].Length = 54;
    std::vector<MadeUp::Table> atCap(many.begin(), many.begin() + 512);
    // Seventeen 2 MiB tables and a head: 34 MiB in all.
    std::vector<MadeUp::Table> large = WithHead({});
    // Each table is well below the limit for a single one, so only the total can be refused.
    for (uint32_t i = 0; i < 17; ++i) {
        large.push_back({T("big0") + i, 2'097'152});
    }
    // The short head has 11 bytes and so ends inside the adjustment field, which needs bytes 8 to
    // 11.
    Case cases[] = {
        {"no tables", {}, false},
        {"513 tables", many, false},
        {"a table past 16 MiB", WithHead({{T("glyf"), 16'777'217}}), false},
        {"more than 32 MiB", large, false},
        {"a short head", {{T("head"), 11}}, false},
        {"no head", {{T("glyf"), 40}}, false},
        {"a repeated tag", WithHead({{T("glyf"), 4}, {T("glyf"), 8}}), false},
        {"an unreadable table", WithHead({{T("glyf"), 4, false}}), true},
    };
    for (Case& c : cases) {
        MadeUp source(c.tables);
        EXPECT_FALSE(SfntAssembly::Assemble(source)) << c.what;
        // An unreadable table looks normal until Load fails, so only that case may have loads.
        if (!c.loadsBeforeRefusal) {
            EXPECT_EQ(source.loads, 0) << c.what;
        }
    }
    // At the caps it is built: 512 tables, and a 16 MiB table.
    MadeUp fits(atCap);
    EXPECT_TRUE(SfntAssembly::Assemble(fits));
    MadeUp biggest(WithHead({{T("glyf"), 16'777'216}}));
    const auto file = SfntAssembly::Assemble(biggest);
    ASSERT_TRUE(file);
    EXPECT_EQ(SfntAssembly::Checksum(file->data(), file->size()), 0xB1B0AFBAu);
}

TEST(SfntAssemblyTest, TheDsigTableCountsTowardsTheReportedTableLimit) {
    // 512 reported tables with a signature among them: within the cap, and built with 511.
    std::vector<MadeUp::Table> tables = WithHead({{T("DSIG"), 8}});
    // With head and DSIG these make 512 reported tables. DSIG is counted against the limit but not
    // written, hence 511 in the file.
    for (uint32_t i = 0; i < 510; ++i) {
        tables.push_back({T("t000") + i, 4});
    }
    MadeUp source(tables);
    const auto file = SfntAssembly::Assemble(source);
    ASSERT_TRUE(file);
    EXPECT_EQ(Read16(*file, 4), 511u);
}

}  // namespace
}  // namespace labelpexton
