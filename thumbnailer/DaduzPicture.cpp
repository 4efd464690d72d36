#include "thumbnailer/DaduzPicture.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>
#include <string_view>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ImageHeader.h"
#include "core/json/JsonReader.h"

namespace daduz {

namespace {

constexpr std::string_view kKey = "previewPNGBase64";
constexpr unsigned char kSignature[] = {0x89, 0x50, 0x4E, 0x47};

bool Signed(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= sizeof kSignature &&
           std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

// Strict Base64 (no white space anywhere) that decodes to bytes with the PNG signature.
std::optional<std::vector<uint8_t>> Picture(const JsonValue& value) {
    if (!value.IsString()) {
        return std::nullopt;
    }
    const std::string_view text = value.AsString();
    // The shortest text of four bytes is eight characters; the first eight tell the
    // signature, so a long text of something else is never scanned or decoded whole.
    if (text.size() < 8) {
        return std::nullopt;
    }
    const std::optional<std::vector<uint8_t>> head = Base64::Decode(text.substr(0, 8));
    if (!head || !Signed(*head)) {
        return std::nullopt;
    }
    // The decoder skips white space; here it is refused (one fast scan per character).
    for (const char space : {' ', '\t', '\r', '\n'}) {
        if (text.find(space) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    std::optional<std::vector<uint8_t>> bytes = Base64::Decode(text);
    if (!bytes || !Signed(*bytes)) {
        return std::nullopt;
    }
    return bytes;
}

uint32_t Be32(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | uint32_t{at[3]};
}

// The bytes the image data inflates to: one filter byte and the packed samples of each row,
// of each of Adam7's seven passes when interlaced. 0 for a header no decoder takes.
uint64_t RawSize(std::span<const uint8_t> png) {
    constexpr size_t kHeaderEnd = 8 + 8 + 13;
    if (png.size() < kHeaderEnd || std::memcmp(png.data() + 12, "IHDR", 4) != 0)
        return 0;
    const uint64_t width = Be32(png.data() + 16);
    const uint64_t height = Be32(png.data() + 20);
    const int depth = png[24];
    const int color = png[25];
    const int interlace = png[28];
    int channels = 0;
    switch (color) {
        case 0: case 3: channels = 1; break;
        case 2: channels = 3; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return 0;
    }
    const uint64_t bits = uint64_t(channels) * uint64_t(depth);
    const auto rows = [bits](uint64_t w, uint64_t h) { return w == 0 || h == 0 ? 0 : h * (1 + (w * bits + 7) / 8); };
    if (interlace == 0)
        return rows(width, height);
    if (interlace != 1)
        return 0;
    constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                   {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    uint64_t total = 0;
    for (const auto& pass : kPasses) {
        const uint64_t w = width > uint64_t(pass[0]) ? (width - pass[0] + pass[2] - 1) / pass[2] : 0;
        const uint64_t h = height > uint64_t(pass[1]) ? (height - pass[1] + pass[3] - 1) / pass[3] : 0;
        total += rows(w, h);
    }
    return total;
}

// Whether the PNG's chunks run whole from the signature to IEND and their image data
// inflates to every row the header declares. A file cut short anywhere, or whose data
// stops early, fails here: the progressive decoder would otherwise take it as a picture
// whose missing rows are grey.
bool Whole(std::span<const uint8_t> png) {
    constexpr size_t kSignatureSize = 8;
    if (png.size() < kSignatureSize)
        return false;
    const uint64_t expected = RawSize(png);
    if (expected == 0)
        return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    const std::unique_ptr<z_stream, int (*)(z_stream*)> owned(&stream, inflateEnd);
    // Only counted: the rows themselves are the decoder's.
    std::vector<uint8_t> sink(1 << 16);
    uint64_t inflated = 0;
    bool ended = false;
    size_t at = kSignatureSize;
    bool data = false;
    while (png.size() - at >= 12) {
        const uint32_t length = Be32(png.data() + at);
        if (length > 0x7FFFFFFFu || png.size() - at - 12 < length)
            return false;
        const std::string_view type(reinterpret_cast<const char*>(png.data() + at + 4), 4);
        if (type == "IDAT") {
            data = true;
            stream.next_in = const_cast<uint8_t*>(png.data() + at + 8);
            stream.avail_in = length;
            while (!ended && stream.avail_in > 0 && inflated < expected) {
                stream.next_out = sink.data();
                stream.avail_out = static_cast<uInt>(sink.size());
                const int status = inflate(&stream, Z_NO_FLUSH);
                inflated += sink.size() - stream.avail_out;
                if (status == Z_STREAM_END)
                    ended = true;
                else if (status != Z_OK)
                    return false;
            }
        }
        if (type == "IEND")
            return data && inflated >= expected;
        at += size_t{12} + length;
    }
    return false;
}

}  // namespace

std::optional<DaduzPicture::Contents> DaduzPicture::Read(const std::filesystem::path& file) {
    std::optional<std::string> bytes;
    try {
        bytes = FileBytes::ReadAtMost(file, kLimit);
    } catch (const IoError&) {
        return std::nullopt;
    }
    if (!bytes) {
        return std::nullopt;
    }
    return FromBytes(std::move(*bytes));
}

std::optional<DaduzPicture::Contents> DaduzPicture::FromBytes(std::string bytes) {
    if (bytes.size() > kLimit) {
        return std::nullopt;
    }
    // Only what the search can reach is kept of the tree, and of its texts only the
    // pictures; the rest is checked and dropped, so a wide, deep or text-heavy file costs
    // little more than its bytes.
    JsonReader::Options options;
    options.maxDepth = JsonReader::kDeepestLimit;
    options.keepDepth = kDepth;
    options.keepItems = kItems;
    options.keepString = [](std::string_view member) { return member == kKey; };
    JsonValue root;
    try {
        root = JsonReader::Parse(bytes, options);
    } catch (const JsonFormatError&) {
        return std::nullopt;
    }
    std::string().swap(bytes);
    if (!root.IsObject()) {
        return std::nullopt;
    }
    return Contents{Find(root, 0), SizeMM(root)};
}

std::optional<std::vector<uint8_t>> DaduzPicture::Png(const std::filesystem::path& file) {
    std::optional<Contents> contents = Read(file);
    return contents ? std::move(contents->Png) : std::nullopt;
}

std::optional<DaduzPicture::MM> DaduzPicture::SizeMM(const std::filesystem::path& file) {
    const std::optional<Contents> contents = Read(file);
    return contents ? contents->SizeMM : std::nullopt;
}

std::optional<std::vector<uint8_t>> DaduzPicture::Find(const JsonValue& value, int depth) {
    if (depth > kDepth) {
        return std::nullopt;
    }
    if (value.IsObject()) {
        if (const JsonValue* own = value.Find(kKey)) {
            if (std::optional<std::vector<uint8_t>> png = Picture(*own)) {
                return png;
            }
        }
        std::vector<const JsonMember*> members;
        members.reserve(value.Size());
        for (const JsonMember& member : value.Members()) {
            if (member.second.IsObject() || member.second.IsArray()) {
                members.push_back(&member);
            }
        }
        // UTF-8 compared byte by byte is code-point order.
        std::stable_sort(members.begin(), members.end(),
                         [](const JsonMember* a, const JsonMember* b) { return *a->first < *b->first; });
        for (const JsonMember* member : members) {
            if (std::optional<std::vector<uint8_t>> png = Find(member->second, depth + 1)) {
                return png;
            }
        }
    } else if (value.IsArray()) {
        const size_t count = std::min(value.Size(), kItems);
        for (size_t i = 0; i < count; ++i) {
            if (std::optional<std::vector<uint8_t>> png = Find(value[i], depth + 1)) {
                return png;
            }
        }
    }
    return std::nullopt;
}

std::optional<DaduzPicture::MM> DaduzPicture::SizeMM(const JsonValue& root) {
    const JsonValue* label = root.IsObject() ? root.Find("daduz") : nullptr;
    if (!label || !label->IsObject()) {
        return std::nullopt;
    }
    const JsonValue* width = label->Find("widthMM");
    const JsonValue* height = label->Find("heightMM");
    if (!width || !height || !width->IsNumber() || !height->IsNumber()) {
        return std::nullopt;
    }
    const std::optional<double> w = width->ToDouble();
    const std::optional<double> h = height->ToDouble();
    if (!w || !h || !(*w > 0) || !(*h > 0)) {
        return std::nullopt;
    }
    return MM{*w, *h};
}

std::optional<DaduzPicture::Pixels> DaduzPicture::Decodable(std::span<const uint8_t> png) {
    const std::optional<ImageHeader> header = ImageHeader::Read(png);
    if (!header || header->Kind != ImageKind::Png || header->Width > kSideCap ||
        header->Height > kSideCap || header->Width * header->Height > kPixelCap ||
        !Whole(png)) {
        return std::nullopt;
    }
    return Pixels{static_cast<int32_t>(header->Width), static_cast<int32_t>(header->Height)};
}

}  // namespace daduz
