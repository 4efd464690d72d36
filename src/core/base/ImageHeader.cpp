#include "core/base/ImageHeader.h"

#include <array>
#include <cstring>

namespace daduz {

namespace {

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// CRC-32 of ISO/IEC 15948 (PNG) Annex D.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[n] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c = kCrcTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

bool ValidPngDepth(uint8_t colorType, uint8_t depth) {
    switch (colorType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Walks the chunks up to the first IDAT, as a PNG decoder does before it reports the
// image information: critical chunks must be intact, damaged ancillary ones are skipped.
std::optional<ImageHeader> ReadPng(std::span<const uint8_t> b) {
    ImageHeader h;
    h.Kind = ImageKind::Png;
    size_t pos = 8;
    bool haveHeader = false;
    bool havePalette = false;
    bool haveAnimation = false;
    bool haveExif = false;
    while (true) {
        if (b.size() - pos < 8) {
            return std::nullopt;
        }
        const uint32_t length = Be32(&b[pos]);
        const uint8_t* type = &b[pos + 4];
        if (length > 0x7FFFFFFFu) {
            return std::nullopt;
        }
        for (int i = 0; i < 4; ++i) {
            if (!IsLetter(type[i])) {
                return std::nullopt;
            }
        }
        const bool critical = (type[0] & 0x20) == 0;
        auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (!haveHeader && !is("IHDR")) {
            return std::nullopt;
        }
        if (is("IDAT")) {
            // The image information is complete once the first IDAT begins.
            if (h.ColorType == 3 && !havePalette) {
                return std::nullopt;
            }
            return h;
        }
        if (b.size() - pos - 8 < uint64_t{length} + 4) {
            return std::nullopt;
        }
        const uint8_t* data = &b[pos + 8];
        const bool crcOk = Crc32(type, length + 4) == Be32(data + length);
        if (critical && !crcOk) {
            return std::nullopt;
        }
        if (is("IHDR")) {
            if (haveHeader || length != 13) {
                return std::nullopt;
            }
            h.Width = Be32(data);
            h.Height = Be32(data + 4);
            h.BitDepth = data[8];
            h.ColorType = data[9];
            h.Interlace = data[12];
            if (h.Width == 0 || h.Height == 0 || h.Width > 0x7FFFFFFF || h.Height > 0x7FFFFFFF ||
                !ValidPngDepth(h.ColorType, h.BitDepth) || data[10] != 0 || data[11] != 0 ||
                h.Interlace > 1) {
                return std::nullopt;
            }
            haveHeader = true;
        } else if (is("PLTE")) {
            // A broken palette matters only where the pixels index it; extra entries
            // beyond the bit depth are ignored by decoders.
            const bool broken = havePalette || length == 0 || length % 3 != 0 || length > 768;
            if (broken && h.ColorType == 3) {
                return std::nullopt;
            }
            havePalette = true;
        } else if (critical) {
            // IEND before any image data, or a critical chunk no decoder knows.
            return std::nullopt;
        } else if (crcOk && is("acTL") && !haveAnimation && length == 8) {
            // Animated PNG (APNG 1.0): a frame count of 0 is invalid and leaves a still.
            const uint32_t frames = Be32(data);
            if (frames > 0) {
                h.Frames = frames;
            }
            haveAnimation = true;
        } else if (crcOk && is("eXIf") && !haveExif) {
            h.Orientation = ImageHeader::ExifOrientation({data, length});
            haveExif = true;
        }
        pos += 12 + size_t{length};
    }
}

bool IsSupportedFrame(uint8_t marker) {
    // Baseline, extended, progressive, and their arithmetic-coded forms; lossless and
    // hierarchical processes are not decoded.
    return marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA;
}

bool IsFrameMarker(uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xCC;
}

// Reads the markers up to the first SOS (ITU-T T.81 annex B), as a JPEG decoder does
// for its header.
std::optional<ImageHeader> ReadJpeg(std::span<const uint8_t> b) {
    ImageHeader h;
    h.Kind = ImageKind::Jpeg;
    if (b.size() < 2 || b[0] != 0xFF || b[1] != 0xD8) {
        return std::nullopt;
    }
    size_t pos = 2;
    bool haveFrame = false;
    bool haveExif = false;
    while (true) {
        // Stray bytes before a marker are skipped, as are fill bytes (0xFF repeated).
        while (pos < b.size() && b[pos] != 0xFF) {
            ++pos;
        }
        while (pos < b.size() && b[pos] == 0xFF) {
            ++pos;
        }
        if (pos >= b.size()) {
            return std::nullopt;
        }
        const uint8_t marker = b[pos++];
        if (marker == 0x00) {
            continue;  // a stuffed zero, not a marker
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            continue;  // TEM and RSTn stand alone
        }
        if (marker == 0xD8 || marker == 0xD9) {
            return std::nullopt;  // a second SOI, or EOI with no image (tables only)
        }
        const bool known = IsFrameMarker(marker) || marker == 0xC4 || marker == 0xCC ||
                           (marker >= 0xDA && marker <= 0xDD) ||
                           (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!known) {
            return std::nullopt;
        }
        if (b.size() - pos < 2) {
            return std::nullopt;
        }
        const size_t length = Be16(&b[pos]);
        if (length < 2 || b.size() - pos < length) {
            return std::nullopt;
        }
        const uint8_t* seg = &b[pos + 2];
        const size_t segLength = length - 2;
        if (IsFrameMarker(marker)) {
            if (!IsSupportedFrame(marker) || haveFrame || segLength < 6) {
                return std::nullopt;
            }
            const uint8_t precision = seg[0];
            h.Height = Be16(seg + 1);
            h.Width = Be16(seg + 3);
            h.Components = seg[5];
            h.Progressive = marker == 0xC2 || marker == 0xCA;
            if (precision != 8 || h.Width == 0 || h.Height == 0 ||
                segLength != 6 + size_t{h.Components} * 3) {
                return std::nullopt;
            }
            if (h.Components != 1 && h.Components != 3 && h.Components != 4) {
                return std::nullopt;
            }
            for (int i = 0; i < h.Components; ++i) {
                const uint8_t sampling = seg[6 + 3 * i + 1];
                const int hs = sampling >> 4;
                const int vs = sampling & 0x0F;
                if (hs < 1 || hs > 4 || vs < 1 || vs > 4) {
                    return std::nullopt;
                }
            }
            haveFrame = true;
        } else if (marker == 0xDA) {
            if (!haveFrame || segLength < 1) {
                return std::nullopt;
            }
            const uint8_t n = seg[0];
            if (n < 1 || n > 4 || segLength != 4 + size_t{n} * 2) {
                return std::nullopt;
            }
            return h;
        } else if (marker == 0xE1 && !haveExif && segLength >= 6 &&
                   std::memcmp(seg, "Exif\0\0", 6) == 0) {
            h.Orientation = ImageHeader::ExifOrientation({seg + 6, segLength - 6});
            haveExif = true;
        }
        pos += length;
    }
}

}  // namespace

int32_t ImageHeader::ExifOrientation(std::span<const uint8_t> t) {
    // TIFF 6.0 §2: byte order, 42, offset of IFD0; each entry is tag, type, count, value.
    if (t.size() < 8) {
        return 1;
    }
    bool little;
    if (t[0] == 'I' && t[1] == 'I') {
        little = true;
    } else if (t[0] == 'M' && t[1] == 'M') {
        little = false;
    } else {
        return 1;
    }
    auto u16 = [&](size_t at) -> uint32_t {
        return little ? uint32_t(t[at] | t[at + 1] << 8) : uint32_t(t[at] << 8 | t[at + 1]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
    };
    if (u16(2) != 42) {
        return 1;
    }
    const uint64_t ifd = u32(4);
    if (ifd > t.size() || t.size() - ifd < 2) {
        return 1;
    }
    const uint32_t entries = u16(ifd);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t e = ifd + 2 + uint64_t{i} * 12;
        if (e + 12 > t.size()) {
            return 1;
        }
        if (u16(e) == 0x0112) {
            // SHORT, count 1: the value sits in the first two bytes of the value field.
            if (u16(e + 2) != 3 || u32(e + 4) != 1) {
                return 1;
            }
            const uint32_t v = u16(e + 8);
            return v >= 1 && v <= 8 ? static_cast<int32_t>(v) : 1;
        }
    }
    return 1;
}

std::optional<ImageHeader> ImageHeader::Read(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) {
        return ReadPng(bytes);
    }
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return ReadJpeg(bytes);
    }
    return std::nullopt;
}

}  // namespace daduz
