/*
 * Turns a picked file into what the sheet needs: its kind and MIME type from the extension, its
 * size in millimetres, and for a picture a ready label document. The parts keep no state and can
 * be called in any order. PictureDocument ties them together: it reads the pixel size from the
 * image header, lets PictureMM choose and check the physical size, then builds a label of that
 * size with one image element covering it.
 */
#include "sheetviews/SheetSourceFiles.h"

#include <cmath>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/ImageHeader.h"
#include "core/culture/R.h"
#include "editor/ElementOperations.h"

namespace daduz {

namespace {

// The dot is looked for after the last slash only, so "a.b/file" has no extension. The result
// keeps its dot, and only ASCII letters are lowered: "X.PDF" gives ".pdf".
std::string LowerExtension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    std::string ext(dot == std::string_view::npos ? std::string_view() : name.substr(dot));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return ext;
}

}  // namespace

SheetSourceFiles::Type SheetSourceFiles::Of(std::string_view path) {
    const std::string ext = LowerExtension(path);
    if (ext == ".qx" || ext == ".lblx" || ext == ".labelpexton") {
        return {Kind::Label, "", "native"};
    }
    if (ext == ".pdf") {
        return {Kind::Pdf, "", "pdf"};
    }
    // Every other extension, or none, counts as a picture, and as JPEG unless it is ".png". The
    // bytes are not looked at here.
    return {Kind::Picture, ext == ".png" ? "image/png" : "image/jpeg", "raster"};
}

double SheetSourceFiles::PixelsToMM(double pixels) {
    return pixels * 25.4 / 96.0;
}

std::pair<double, double> SheetSourceFiles::PageMM(double widthPt, double heightPt,
                                                   int32_t rotation) {
    // The divisor is 72 / 25.4, the points in a millimetre: 595.28 pt gives about 210 mm.
    const double w = widthPt / 2.834645669291339, h = heightPt / 2.834645669291339;
    // The remainder of a negative number is negative in C++, so 360 is added before the second
    // one: -90 becomes 270, and the sides are swapped.
    const int32_t turn = ((rotation % 360) + 360) % 360;
    return turn % 180 == 90 ? std::pair{h, w} : std::pair{w, h};
}

std::pair<double, double> SheetSourceFiles::PictureMM(int32_t pixelWidth, int32_t pixelHeight,
                                                      std::optional<double> width,
                                                      std::optional<double> height) {
    const double w = width ? *width : PixelsToMM(pixelWidth);
    const double h = height ? *height : PixelsToMM(pixelHeight);
    // NaN fails both comparisons and is refused with the rest.
    if (!(w > 0 && w <= 1000 && h > 0 && h <= 1000)) {
        throw InvalidDataError(std::string(kSize));
    }
    return {w, h};
}

std::string SheetSourceFiles::Line(std::string_view name, std::string_view message) {
    return std::string(name) + ": " + std::string(message);
}

std::string SheetSourceFiles::PageName(std::string_view name, int32_t page) {
    return std::string(name) + " · " + std::to_string(page);
}

std::string SheetSourceFiles::PageLine(std::string_view name, int32_t page,
                                       std::string_view message) {
    return Line(PageName(name, page), message);
}

JsonValue SheetSourceFiles::PictureDocument(const std::vector<uint8_t>& bytes,
                                            const std::string& mime, std::optional<double> width,
                                            std::optional<double> height) {
    const std::optional<ImageHeader> header = ImageHeader::Read(bytes);
    // The upper limits keep the casts to int32_t below from changing the value.
    if (!header || header->Width > INT32_MAX || header->Height > INT32_MAX) {
        throw InvalidDataError("Не удалось прочитать изображение");
    }
    // The size is settled before anything is built, so a refused size leaves no half-made
    // document.
    const auto [w, h] = PictureMM(static_cast<int32_t>(header->Width),
                                  static_cast<int32_t>(header->Height), width, height);
    JsonValue document = ElementOperations::Blank(w, h);
    JsonValue element = ElementOperations::NewElement(
        document, "image", [](std::string_view key) { return R::Get(key); });
    element.Set("imageBase64", JsonValue::String(Base64::Encode(bytes)));
    element.Set("imageMime", JsonValue::String(mime));
    element.Set("xMM", JsonValue::Number(0));
    element.Set("yMM", JsonValue::Number(0));
    element.Set("widthMM", JsonValue::Number(w));
    element.Set("heightMM", JsonValue::Number(h));
    JsonValue* elements = document.Find("elements");
    if (elements == nullptr || !elements->IsArray()) {
        document.Set("elements", JsonValue::MakeArray());
        // Looked up again because the array to push into exists only after Set.
        elements = document.Find("elements");
    }
    elements->Push(std::move(element));
    return document;
}

}  // namespace daduz
