/*
 * Builds a font file in memory from tables that a Source hands over. Assemble first collects,
 * checks and sorts the tags and sizes, then allocates the file, loads each table into its place
 * and writes its record. The checksum of the whole file comes last, since it covers everything
 * before it.
 */
#include "SfntAssembly.h"

#include <algorithm>

namespace labelpexton {

namespace {

constexpr uint32_t kHead = SfntAssembly::Tag('h', 'e', 'a', 'd');
constexpr uint32_t kDsig = SfntAssembly::Tag('D', 'S', 'I', 'G');
constexpr uint32_t kCff = SfntAssembly::Tag('C', 'F', 'F', ' ');
constexpr uint32_t kCff2 = SfntAssembly::Tag('C', 'F', 'F', '2');

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
uint64_t Padded(uint64_t length) {
    return (length + 3) & ~uint64_t{3};
}

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

uint32_t SfntAssembly::Checksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
        sum += (uint32_t(data[i]) << 24) | (uint32_t(data[i + 1]) << 16) |
               (uint32_t(data[i + 2]) << 8) | uint32_t(data[i + 3]);
    }
    if (i < length) {
        // A tail of 1 to 3 bytes is copied out so that nothing past data is read: 01 02 counts as
        // 0x01020000.
        uint8_t last[4] = {0, 0, 0, 0};
        std::copy(data + i, data + length, last);
        sum += (uint32_t(last[0]) << 24) | (uint32_t(last[1]) << 16) | (uint32_t(last[2]) << 8) |
               uint32_t(last[3]);
    }
    return sum;
}

std::optional<std::vector<uint8_t>> SfntAssembly::Assemble(Source& source) {
    const uint32_t k = source.Count();
    if (k < 1 || k > kMaxTables) {
        return std::nullopt;
    }
    // First every size, from the table directory alone: nothing is allocated for a font
    // whose tables would not fit.
    uint64_t running = 12 + 16 * uint64_t{k};
    std::vector<TableInfo> kept;
    kept.reserve(k);
    for (uint32_t i = 0; i < k; ++i) {
        const std::optional<TableInfo> info = source.Info(i);
        if (!info) {
            return std::nullopt;
        }
        if (info->Tag == kDsig) {
            continue;
        }
        if (info->Length > kMaxTableBytes) {
            return std::nullopt;
        }
        // Length is capped above, so the padding cannot overflow. The running total also counts
        // the record of a dropped DSIG, so it may end above the real size, never below.
        running += Padded(info->Length);
        if (running > kMaxFileBytes) {
            return std::nullopt;
        }
        // Bytes 8 to 11 of this table are written later, so a shorter one would be overrun.
        if (info->Tag == kHead && info->Length < 12) {
            return std::nullopt;
        }
        kept.push_back(*info);
    }
    std::sort(kept.begin(), kept.end(),
              [](const TableInfo& a, const TableInfo& b) { return a.Tag < b.Tag; });
    bool head = false, cff = false;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0 && kept[i].Tag == kept[i - 1].Tag) {
            return std::nullopt;
        }
        head = head || kept[i].Tag == kHead;
        cff = cff || kept[i].Tag == kCff || kept[i].Tag == kCff2;
    }
    if (!head) {
        return std::nullopt;
    }

    const auto n = static_cast<uint32_t>(kept.size());
    uint64_t total = 12 + 16 * uint64_t{n};
    for (const TableInfo& t : kept) {
        total += Padded(t.Length);
    }
    // The zeros serve as the padding between tables.
    std::vector<uint8_t> file(total, 0);
    // p ends as the largest power of two not above n, and log2 as its exponent: 10 tables give p =
    // 8 and log2 = 3, so the fields below hold 128, 3 and 32.
    uint32_t p = 1, log2 = 0;
    while (p * 2 <= n) {
        p *= 2;
        ++log2;
    }
    Put32(&file[0], cff ? 0x4F54544Fu : 0x00010000u);
    Put16(&file[4], n);
    Put16(&file[6], 16 * p);
    Put16(&file[8], log2);
    Put16(&file[10], 16 * n - 16 * p);

    uint64_t offset = 12 + 16 * uint64_t{n};
    uint64_t headOffset = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const TableInfo& t = kept[i];
        uint8_t* table = file.data() + offset;
        if (t.Length > 0 && !source.Load(t.Tag, table, t.Length)) {
            return std::nullopt;
        }
        if (t.Tag == kHead) {
            // The adjustment is summed as zeros; it is set once the whole file is known.
            Put32(table + 8, 0);
            headOffset = offset;
        }
        uint8_t* record = file.data() + 12 + 16 * uint64_t{i};
        Put32(record, t.Tag);
        Put32(record + 4, Checksum(table, t.Length));
        // The offset fits 32 bits, as the file is at most 32 MiB.
        Put32(record + 8, static_cast<uint32_t>(offset));
        Put32(record + 12, static_cast<uint32_t>(t.Length));
        offset += Padded(t.Length);
    }
    // Every record must be in place and the field itself still zero: storing the difference then
    // brings the file's sum to the constant.
    Put32(file.data() + headOffset + 8, 0xB1B0AFBAu - Checksum(file.data(), file.size()));
    return file;
}

}  // namespace labelpexton
