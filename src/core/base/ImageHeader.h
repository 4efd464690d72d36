#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace daduz {

enum class ImageKind : uint8_t { Png, Jpeg };

// What the header of a PNG or JPEG file says, read without decoding any pixel: the same
// verdict the pixel decoders reach before their first row. Pure code, so the document
// check needs no image library.
struct ImageHeader {
    ImageKind Kind = ImageKind::Png;
    int64_t Width = 0;
    int64_t Height = 0;
    // 1 for a still picture; an animated PNG's frame count from its animation control.
    int64_t Frames = 1;
    // The EXIF orientation (1 to 8); 1 when absent or not one of those.
    int32_t Orientation = 1;

    // PNG: IHDR bit depth, colour type and interlace method.
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0;
    uint8_t Interlace = 0;
    // JPEG: component count and whether the frame is progressive.
    uint8_t Components = 0;
    bool Progressive = false;

    // None when no decoder would open the file: a bad signature, a broken or truncated
    // header (PNG up to its first IDAT, JPEG up to its first SOS), an unsupported coding.
    static std::optional<ImageHeader> Read(std::span<const uint8_t> bytes);

    // The orientation (tag 0x0112) of a TIFF-structured EXIF block ("II"/"MM" header
    // first); 1 when the block is malformed or the tag is absent or out of range.
    static int32_t ExifOrientation(std::span<const uint8_t> tiff);
};

}  // namespace daduz
