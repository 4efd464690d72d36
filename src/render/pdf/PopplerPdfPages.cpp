#include "render/pdf/PopplerPdfPages.h"

#include <cairo.h>
#include <fcntl.h>
#include <poppler/glib/poppler.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/base/Errors.h"
#include "render/raster/ImageEncoder.h"

namespace daduz {
namespace {

const char* const kTooLarge = "Файл слишком большой";
const char* const kNotPdf = "Файл не является PDF.";
const char* const kNoPath = "Недоступен путь PDF.";
const char* const kUnreadable = "Не удалось прочитать PDF.";
const char* const kEncrypted = "Зашифрованный PDF не поддерживается.";
const char* const kPageCount = "PDF должен содержать от 1 до 256 страниц.";
const char* const kNoPage = "Страница PDF недоступна.";
const char* const kBadBox = "Некорректный размер страницы PDF.";
const char* const kTooManyPixels =
    "Для изображения страницы PDF требуется больше 16 МиБ. Уменьшите размер страницы или "
    "разрешение исходного изображения и повторите импорт.";
const char* const kNoContext = "Не удалось создать изображение страницы.";
const char* const kRasterRefused = "Не удалось прочитать изображение страницы.";

[[noreturn]] void Refuse(const char* message) {
    throw InvalidDataError(message);
}

// poppler reports every oddity of a damaged file on stderr; users see our messages instead.
void QuietPoppler() {
    static std::once_flag once;
    std::call_once(
        once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

bool Signed(std::span<const uint8_t> bytes) {
    return bytes.size() >= 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0;
}

// The whole file, after the cheap checks: its size, then its first five bytes. A file that
// grows while it is read past the cap is refused as too large.
std::vector<uint8_t> ReadSelected(const Paths::Selection& selection) {
    selection.Revalidate(false);
    if (selection.Path.empty() || selection.Path.front() != '/' ||
        selection.Path.find('\0') != std::string::npos) {
        Refuse(kNoPath);
    }
    // No link at the last step either, and no waiting on a FIFO put in the file's place:
    // only a regular file is read.
    int fd = ::open(selection.Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        Refuse(kUnreadable);
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        Refuse(kUnreadable);
    }
    if (info.st_size > PopplerPdfPages::kMaxFileBytes) {
        Refuse(kTooLarge);
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    uint8_t chunk[65536];
    for (;;) {
        size_t want = bytes.size() < 5 ? 5 - bytes.size() : sizeof chunk;
        ssize_t n = ::read(fd, chunk, want);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Refuse(kUnreadable);
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
        if (bytes.size() == 5 && !Signed(bytes)) {
            Refuse(kNotPdf);
        }
        if (bytes.size() > static_cast<size_t>(PopplerPdfPages::kMaxFileBytes)) {
            Refuse(kTooLarge);
        }
    }
    return bytes;
}

using Document = std::unique_ptr<poppler::document>;

Document Open(std::span<const uint8_t> bytes) {
    if (bytes.size() > static_cast<size_t>(PopplerPdfPages::kMaxFileBytes)) {
        Refuse(kTooLarge);
    }
    if (!Signed(bytes)) {
        Refuse(kNotPdf);
    }
    QuietPoppler();
    // poppler reads the caller's bytes in place; they outlive the document.
    Document document(poppler::document::load_from_raw_data(
        reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    if (!document) {
        Refuse(kUnreadable);
    }
    // A file with an empty user password opens without one; it is refused all the same.
    if (document->is_locked() || document->is_encrypted()) {
        Refuse(kEncrypted);
    }
    return document;
}

bool Acceptable(double value) {
    return std::isfinite(value) && std::fabs(value) <= PopplerPdfPages::kMaxBoxMagnitude;
}

int32_t Degrees(poppler::page::orientation_enum orientation) {
    switch (orientation) {
        case poppler::page::landscape:
            return 90;
        case poppler::page::upside_down:
            return 180;
        case poppler::page::seascape:
            return 270;
        default:
            return 0;
    }
}

PopplerPdfPages::PageInfo Describe(const Document& document, int page) {
    int count = document->pages();
    if (count < 1 || count > PopplerPdfPages::kMaxPages || page < 1 || page > count) {
        Refuse(kPageCount);
    }
    std::unique_ptr<poppler::page> p(document->create_page(page - 1));
    if (!p) {
        Refuse(kNoPage);
    }
    poppler::rectf box = p->page_rect(poppler::media_box);
    if (!Acceptable(box.x()) || !Acceptable(box.y()) || !Acceptable(box.width()) ||
        !Acceptable(box.height()) || !(box.width() > 0) || !(box.height() > 0)) {
        Refuse(kBadBox);
    }
    return {count, page, box.x(), box.y(), box.width(), box.height(), Degrees(p->orientation())};
}

template <typename T, void (*Free)(T*)>
struct Releaser {
    void operator()(T* p) const {
        if (p) {
            Free(p);
        }
    }
};
void UnrefDocument(PopplerDocument* d) {
    g_object_unref(d);
}
void UnrefPage(PopplerPage* p) {
    g_object_unref(p);
}
using GlibDocument = std::unique_ptr<PopplerDocument, Releaser<PopplerDocument, UnrefDocument>>;
using GlibPage = std::unique_ptr<PopplerPage, Releaser<PopplerPage, UnrefPage>>;
using Surface = std::unique_ptr<cairo_surface_t, Releaser<cairo_surface_t, cairo_surface_destroy>>;
using Context = std::unique_ptr<cairo_t, Releaser<cairo_t, cairo_destroy>>;
using Bytes = std::unique_ptr<GBytes, Releaser<GBytes, g_bytes_unref>>;

// Draws the page into the cleared ARGB32 pixels. poppler draws the page with its rotation
// applied, the crop box's upright top-left corner at the origin, one unit a point; the
// translation moves that to where the crop box lies within the upright media box, so the
// picture shows the media box as the page description gives it. poppler clips to the crop
// box, so what lies outside it stays transparent, as viewers show the page.
void Draw(std::span<const uint8_t> bytes, const PopplerPdfPages::PageInfo& info, double scale,
          cairo_surface_t* surface) {
    Context cr(cairo_create(surface));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        Refuse(kNoContext);
    }
    Bytes data(g_bytes_new_static(bytes.data(), bytes.size()));
    GError* error = nullptr;
    GlibDocument document(poppler_document_new_from_bytes(data.get(), nullptr, &error));
    if (error) {
        g_error_free(error);
    }
    if (!document) {
        Refuse(kUnreadable);
    }
    GlibPage page(poppler_document_get_page(document.get(), info.Page - 1));
    if (!page) {
        Refuse(kNoPage);
    }
    PopplerRectangle crop{};
    poppler_page_get_crop_box(page.get(), &crop);
    const double mx1 = info.X;
    const double my1 = info.Y;
    const double mx2 = info.X + info.WidthPt;
    const double my2 = info.Y + info.HeightPt;
    double dx = 0;
    double dy = 0;
    switch (info.Rotation) {
        case 90:
            dx = crop.y1 - my1;
            dy = crop.x1 - mx1;
            break;
        case 180:
            dx = mx2 - crop.x2;
            dy = crop.y1 - my1;
            break;
        case 270:
            dx = my2 - crop.y2;
            dy = mx2 - crop.x2;
            break;
        default:
            dx = crop.x1 - mx1;
            dy = my2 - crop.y2;
            break;
    }
    cairo_scale(cr.get(), scale, scale);
    cairo_translate(cr.get(), dx, dy);
    poppler_page_render(page.get(), cr.get());
    cairo_surface_flush(surface);
}

// Row filter "up" at zlib level 3: about as fast as no filtering, and a third smaller on
// drawn pages, which keeps more pages under the PNG cap. A PNG longer than the cap stops
// the encoder.
const ImageEncoder::PngSettings kPageSettings{3, true, PopplerPdfPages::kMaxPngBytes};

std::shared_ptr<const std::vector<uint8_t>> EncodePng(const uint32_t* pixels, int32_t width,
                                                      int32_t height) {
    const ImageView view{reinterpret_cast<const uint8_t*>(pixels), width, height, width * 4};
    std::optional<std::vector<uint8_t>> png;
    try {
        png = ImageEncoder::Png(view, false, kPageSettings);
    } catch (const std::runtime_error&) {
        Refuse(kRasterRefused);
    }
    if (!png) {
        Refuse(kTooLarge);
    }
    return std::make_shared<const std::vector<uint8_t>>(std::move(*png));
}

EncodedPng EncodeKeeping(std::unique_ptr<uint32_t[]> pixels, int32_t width, int32_t height) {
    std::optional<EncodedPng> png;
    try {
        png = ImageEncoder::PngWithDecode(std::move(pixels), width, height, kPageSettings);
    } catch (const std::runtime_error&) {
        Refuse(kRasterRefused);
    }
    if (!png) {
        Refuse(kTooLarge);
    }
    return std::move(*png);
}

PopplerPdfPages::PageImage RenderPage(std::span<const uint8_t> bytes, int page, int longest,
                                      bool keepPicture) {
    if (longest < 1 || longest > PopplerPdfPages::kMaxLongest) {
        throw std::out_of_range("longest");
    }
    PopplerPdfPages::PageInfo info = Describe(Open(bytes), page);

    auto [width, height] = PopplerPdfPages::PixelSize(info, longest);
    const int64_t rowBytes = int64_t{width} * 4;
    if (rowBytes * height > PopplerPdfPages::kMaxPixelBytes) {
        Refuse(kTooManyPixels);
    }
    // Cleared pixels: what the page does not paint stays fully transparent.
    auto pixels = std::make_unique<uint32_t[]>(static_cast<size_t>(width) * height);
    {
        Surface surface(cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(pixels.get()), CAIRO_FORMAT_ARGB32, width, height,
            static_cast<int>(rowBytes)));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
            Refuse(kNoContext);
        }
        Draw(bytes, info, longest / std::max(info.WidthPt, info.HeightPt), surface.get());
    }
    if (!keepPicture) {
        return {EncodePng(pixels.get(), width, height), width, height, info, std::nullopt};
    }
    EncodedPng picture = EncodeKeeping(std::move(pixels), width, height);
    std::shared_ptr<const std::vector<uint8_t>> png = picture.File();
    return {std::move(png), width, height, info, std::move(picture)};
}

}  // namespace

bool PopplerPdfPages::PageInfo::operator==(const PageInfo& other) const {
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    return Count == other.Count && Page == other.Page && same(X, other.X) && same(Y, other.Y) &&
           same(WidthPt, other.WidthPt) && same(HeightPt, other.HeightPt) &&
           Rotation == other.Rotation;
}

std::pair<int32_t, int32_t> PopplerPdfPages::PixelSize(const PageInfo& page, int longest) {
    double width = page.WidthPt;
    double height = page.HeightPt;
    if (std::abs(page.Rotation) % 180 == 90) {
        std::swap(width, height);
    }
    const double scale = longest / std::max(width, height);
    // nearbyint rounds halves to even in the default rounding mode.
    auto side = [scale](double points) {
        return static_cast<int32_t>(std::max(1.0, std::nearbyint(points * scale)));
    };
    return {side(width), side(height)};
}

PopplerPdfPages::PageInfo PopplerPdfPages::InspectBytes(std::span<const uint8_t> bytes, int page) {
    return Describe(Open(bytes), page);
}

PopplerPdfPages::PageImage PopplerPdfPages::RenderBytes(std::span<const uint8_t> bytes, int page,
                                                        int longest) {
    return RenderPage(bytes, page, longest, false);
}

PopplerPdfPages::PageImage PopplerPdfPages::RenderPicture(std::span<const uint8_t> bytes, int page,
                                                          int longest) {
    return RenderPage(bytes, page, longest, true);
}

PopplerPdfPages::PageInfo PopplerPdfPages::Inspect(const Paths::Selection& selection, int page) {
    std::vector<uint8_t> bytes = ReadSelected(selection);
    return InspectBytes(bytes, page);
}

PopplerPdfPages::PageImage PopplerPdfPages::Render(const Paths::Selection& selection, int page,
                                                   int longest) {
    if (longest < 1 || longest > kMaxLongest) {
        throw std::out_of_range("longest");
    }
    std::vector<uint8_t> bytes = ReadSelected(selection);
    PageImage image = RenderBytes(bytes, page, longest);
    selection.Revalidate(false);
    return image;
}

}  // namespace daduz
