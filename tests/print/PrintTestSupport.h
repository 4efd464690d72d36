#pragma once
// Profiles, small rasters and job parsers shared by the print tests. The parsers read the
// job bytes the way a printer would, without using the encoder's code.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "print/jobs/DaduzPrinterProfile.h"

namespace daduz::test {

// The profile of the worked example: 58 × 40 mm, 203 dpi, gap 2 mm, density 8, speed 4,
// turned.
inline DaduzPrinterProfile Example(PrinterLanguage language = PrinterLanguage::Tspl) {
    DaduzPrinterProfile p;
    p.Id = "Daduz 58x40";
    p.Revision = 1;
    p.Language = language;
    p.Dpi = 203;
    p.DaduzWidthMm = 58;
    p.DaduzHeightMm = 40;
    p.Media = MediaSensing::Gap;
    p.GapMm = 2;
    p.GapOffsetMm = 0;
    p.Density = 8;
    p.SpeedIps = 4;
    p.Direction = 1;
    return p;
}

// "CODE: field" of what `f` throws, or "no error".
template <class F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const PraloError& e) {
        return e.what();
    }
    return "no error";
}

inline std::string Text(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A 1-bit picture: one byte a pixel here, 1 = black.
struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Black;
    bool At(int x, int y) const { return Black[size_t(y) * Width + x] != 0; }
};

inline Picture FromRows(const uint8_t* rows, int bytesPerRow, int height, bool oneIsBlack) {
    Picture p{bytesPerRow * 8, height, {}};
    p.Black.resize(size_t(p.Width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < p.Width; ++x) {
            const bool bit = (rows[size_t(y) * bytesPerRow + x / 8] >> (7 - x % 8)) & 1;
            p.Black[size_t(y) * p.Width + x] = bit == oneIsBlack;
        }
    }
    return p;
}

inline size_t After(const std::string& text, const std::string& what, size_t from = 0) {
    const size_t at = text.find(what, from);
    if (at == std::string::npos) {
        throw std::runtime_error("no " + what + " in the job");
    }
    return at + what.size();
}

inline int Number(const std::string& text, size_t& at) {
    size_t used = 0;
    const int value = std::stoi(text.substr(at), &used);
    at += used;
    if (at < text.size() && text[at] == ',') {
        ++at;
    }
    return value;
}

// The picture of a TSPL job's BITMAP command (mode 0), polarity as the printer is set.
// Every label picture of a TSPL stream (its BITMAP commands), in order.
inline std::vector<Picture> TsplPictures(const std::string& stream) {
    std::vector<Picture> pictures;
    size_t at = 0;
    while ((at = stream.find("\r\nBITMAP ", at)) != std::string::npos) {
        at += 9;
        Number(stream, at);
        Number(stream, at);
        const int bytesPerRow = Number(stream, at);
        const int height = Number(stream, at);
        Number(stream, at);
        pictures.push_back(FromRows(reinterpret_cast<const uint8_t*>(stream.data()) + at,
                                    bytesPerRow, height, false));
        at += size_t(bytesPerRow) * height;
    }
    return pictures;
}

inline Picture ParseTspl(const std::vector<uint8_t>& job, bool oneIsBlack) {
    const std::string text = Text(job);
    size_t at = After(text, "\r\nBITMAP ");
    Number(text, at);  // x
    Number(text, at);  // y
    const int bytesPerRow = Number(text, at);
    const int height = Number(text, at);
    if (Number(text, at) != 0) {
        throw std::runtime_error("BITMAP mode is not OVERWRITE");
    }
    if (text.size() < at + size_t(bytesPerRow) * height + 2 ||
        text.compare(at + size_t(bytesPerRow) * height, 2, "\r\n") != 0) {
        throw std::runtime_error("BITMAP data does not end in CR LF");
    }
    return FromRows(job.data() + at, bytesPerRow, height, oneIsBlack);
}

inline int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    throw std::runtime_error("not an upper-case hexadecimal digit in ^GFA data");
}

// The picture of a ZPL job's ^GFA field: hexadecimal rows, line ends between them ignored.
inline Picture ParseZpl(const std::vector<uint8_t>& job) {
    const std::string text = Text(job);
    size_t at = After(text, "^GFA,");
    const int total = Number(text, at);
    const int field = Number(text, at);
    const int bytesPerRow = Number(text, at);
    if (total != field || total % bytesPerRow != 0) {
        throw std::runtime_error("inconsistent ^GFA sizes");
    }
    std::vector<uint8_t> bytes;
    while (int(bytes.size()) < total) {
        if (text.at(at) == '\r' || text.at(at) == '\n') {
            ++at;
            continue;
        }
        bytes.push_back(uint8_t(HexValue(text.at(at)) << 4 | HexValue(text.at(at + 1))));
        at += 2;
    }
    if (text.compare(at, 3, "^FS") != 0) {
        throw std::runtime_error("^GFA data is not followed by ^FS");
    }
    return FromRows(bytes.data(), bytesPerRow, total / bytesPerRow, true);
}

// Netpbm's raw bitmap form: 1 = black, rows padded to whole bytes.
inline std::string Pbm(const Picture& p) {
    std::string out = "P4\n" + std::to_string(p.Width) + " " + std::to_string(p.Height) + "\n";
    const int row = (p.Width + 7) / 8;
    for (int y = 0; y < p.Height; ++y) {
        for (int b = 0; b < row; ++b) {
            uint8_t byte = 0;
            for (int i = 0; i < 8; ++i) {
                const int x = b * 8 + i;
                if (x < p.Width && p.At(x, y)) {
                    byte |= uint8_t(0x80 >> i);
                }
            }
            out += char(byte);
        }
    }
    return out;
}

// A PBM read back into grey levels (black 0, white 255) with a white quiet zone around it.
inline std::vector<uint8_t> GreyOfPbm(const std::string& pbm, int margin, int& width, int& height) {
    if (pbm.compare(0, 2, "P4") != 0) {
        throw std::runtime_error("not a raw PBM");
    }
    size_t at = 2;
    const auto field = [&] {
        at = pbm.find_first_not_of(" \t\r\n", at);
        size_t used = 0;
        const int value = std::stoi(pbm.substr(at, 12), &used);
        at += used;
        return value;
    };
    width = field();
    height = field();
    ++at;  // one blank ends the header
    const int row = (width + 7) / 8;
    const int w = width + 2 * margin;
    const int h = height + 2 * margin;
    std::vector<uint8_t> grey(size_t(w) * h, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t byte = uint8_t(pbm.at(at + size_t(y) * row + x / 8));
            if ((byte >> (7 - x % 8)) & 1) {
                grey[size_t(y + margin) * w + x + margin] = 0;
            }
        }
    }
    width = w;
    height = h;
    return grey;
}

// Every symbol of `format` zxing-cpp finds in a part of a grey picture, as text.
inline std::vector<std::string> Decode(const std::vector<uint8_t>& grey, int stride, int x, int y,
                                       int width, int height, ZXing::BarcodeFormat format) {
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    hints.setIsPure(false);
    const ZXing::ImageView view(grey.data() + size_t(y) * stride + x, width, height,
                                ZXing::ImageFormat::Lum, stride);
    std::vector<std::string> texts;
    for (const auto& result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid()) {
            texts.push_back(result.text());
        }
    }
    return texts;
}

// Every label of a TSPL job (its set-up, then one CLS each) decoded on its own: the text of
// its one symbol of `format`, "?" where there is none or more than one.
inline std::vector<std::string> TsplLabelTexts(const std::string& job, ZXing::BarcodeFormat format) {
    std::vector<std::string> texts;
    const size_t head = job.find("CLS");
    for (size_t at = head; at != std::string::npos;) {
        const size_t next = job.find("CLS", at + 3);
        const std::string one = job.substr(0, head) + job.substr(at, next - at);
        const std::vector<uint8_t> bytes(one.begin(), one.end());
        int w = 0, h = 0;
        const std::vector<uint8_t> grey = GreyOfPbm(Pbm(ParseTspl(bytes, false)), 8, w, h);
        const std::vector<std::string> found = Decode(grey, w, 0, 0, w, h, format);
        texts.push_back(found.size() == 1 ? found[0] : "?");
        at = next;
    }
    return texts;
}

}  // namespace daduz::test
