#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// How a file picked for the sheet layout window becomes sources: its kind by extension,
// the physical size of a picture or a PDF page, the limits and the lines of the failure
// list.
class SheetSourceFiles {
  public:
    enum class Kind { Label, Pdf, Picture };
    struct Type {
        Kind Of = Kind::Picture;
        std::string Mime;      // of a picture
        std::string Category;  // "native", "pdf", "raster"
    };
    static Type Of(std::string_view path);

    static constexpr int64_t kPictureBytes = 16777216;
    static constexpr int64_t kLabelBytes = 67108864;
    static constexpr int32_t kPageLongest = 2048;
    static constexpr std::string_view kTooLarge = "Файл слишком большой";
    static constexpr std::string_view kSize =
        "Физический размер источника должен быть больше 0 и не более 1000 мм";
    static constexpr std::string_view kNotAll =
        "Не все файлы импортированы.\nПричина указана рядом с именем файла. Выберите "
        "исправный файл и повторите импорт.";

    // Pixels at 96 per inch to millimetres.
    static double PixelsToMM(double pixels);
    // A PDF page's size in points to millimetres, turned when its rotation is 90 or 270.
    static std::pair<double, double> PageMM(double widthPt, double heightPt, int32_t rotation);
    // The size a picture source gets: the given size, else its pixels at 96 per inch;
    // outside (0, 1000] mm either way is refused with kSize (InvalidDataError).
    static std::pair<double, double> PictureMM(int32_t pixelWidth, int32_t pixelHeight,
                                               std::optional<double> width,
                                               std::optional<double> height);
    // "name: message" and "name · page: message".
    static std::string Line(std::string_view name, std::string_view message);
    static std::string PageLine(std::string_view name, int32_t page, std::string_view message);
    static std::string PageName(std::string_view name, int32_t page);

    // A label holding only the picture, as large as the picture's physical size: the given
    // size, else its pixels at 96 per inch. A file no decoder would open is refused from its
    // header ("Не удалось прочитать изображение"), the size as PictureMM says.
    static JsonValue PictureDocument(const std::vector<uint8_t>& bytes, const std::string& mime,
                                     std::optional<double> width, std::optional<double> height);
};

}  // namespace daduz
