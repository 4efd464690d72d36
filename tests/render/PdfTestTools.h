#pragma once

// Helpers shared by the PDF tests: private folders, running the outside tools that check
// our output, and PDFs made by cairo's own PDF surface.

#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pdftest {

namespace fs = std::filesystem;

// A folder of its own for one test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "daduz-pdf-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs a shell command line (arguments quoted by the caller).
inline Outcome Shell(const std::string& command) {
    Outcome outcome;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return outcome;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        outcome.output.append(buffer, n);
    }
    int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

inline std::string Quote(const fs::path& path) {
    std::string quoted = "'";
    for (char c : path.string()) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct CairoPage {
    double width;
    double height;
    // Draws the page in cairo's coordinates (points, origin top-left); none leaves it blank.
    std::function<void(cairo_t*)> draw;
};

// A PDF written by cairo's PDF surface, one page per entry.
inline void WriteCairoPdf(const fs::path& path, const std::vector<CairoPage>& pages) {
    cairo_surface_t* surface =
        cairo_pdf_surface_create(path.c_str(), pages.front().width, pages.front().height);
    cairo_t* cr = cairo_create(surface);
    for (const CairoPage& page : pages) {
        cairo_pdf_surface_set_size(surface, page.width, page.height);
        if (page.draw) {
            page.draw(cr);
        }
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(cairo_status_to_string(status));
    }
}

// A filled black rectangle, in cairo's page coordinates.
inline std::function<void(cairo_t*)> Box(double x, double y, double w, double h) {
    return [=](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    };
}

// Noise that no compressor can shrink, drawn over the whole page.
inline std::function<void(cairo_t*)> Noise(int pixels, double w, double h) {
    return [=](cairo_t* cr) {
        cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pixels, pixels);
        std::mt19937 random(7);
        unsigned char* data = cairo_image_surface_get_data(image);
        int stride = cairo_image_surface_get_stride(image);
        for (int y = 0; y < pixels; ++y) {
            for (int x = 0; x < stride; ++x) {
                data[y * stride + x] = static_cast<unsigned char>(random());
            }
        }
        cairo_surface_mark_dirty(image);
        cairo_save(cr);
        cairo_scale(cr, w / pixels, h / pixels);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(image);
    };
}

// A binary PGM (P5) as pdftoppm -gray writes it.
struct Gray {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    int At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Gray ReadPgm(const fs::path& path) {
    std::string bytes = ReadFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    Gray gray;
    in >> magic >> gray.width >> gray.height >> maxval;
    in.get();
    if (magic != "P5" || maxval != 255) {
        throw std::runtime_error("not an 8-bit PGM: " + path.string());
    }
    gray.pixels.resize(static_cast<size_t>(gray.width) * gray.height);
    in.read(reinterpret_cast<char*>(gray.pixels.data()),
            static_cast<std::streamsize>(gray.pixels.size()));
    return gray;
}

// A PDF grown to exactly `total` bytes by a comment line before its cross-reference table,
// with startxref moved to match, so the file stays well-formed. `total` must leave room for
// the comment and keep startxref's digit count at `digits`.
inline std::string PaddedBeforeXref(const std::string& pdf, size_t total, size_t digits = 8) {
    size_t mark = pdf.rfind("startxref\n");
    std::string number = pdf.substr(mark + 10, pdf.find('\n', mark + 10) - mark - 10);
    size_t xref = std::stoul(number);
    size_t comment = total - pdf.size() - (digits - number.size());
    std::string tail = pdf.substr(xref);
    tail.replace(tail.rfind("startxref\n" + number), 10 + number.size(),
                 "startxref\n" + std::to_string(xref + comment));
    return pdf.substr(0, xref) + "%" + std::string(comment - 2, 'x') + "\n" + tail;
}

// A PNG read back with libpng as straight 8-bit RGBA.
struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels;
    const unsigned char* At(int x, int y) const {
        return &pixels[(static_cast<size_t>(y) * width + x) * 4];
    }
};

inline Rgba ReadPng(const void* data, size_t size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        throw std::runtime_error(std::string("not a PNG: ") + image.message);
    }
    image.format = PNG_FORMAT_RGBA;
    Rgba rgba;
    rgba.width = static_cast<int>(image.width);
    rgba.height = static_cast<int>(image.height);
    rgba.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.pixels.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("bad PNG: ") + image.message);
    }
    return rgba;
}

inline Rgba ReadPngFile(const fs::path& path) {
    std::string bytes = ReadFile(path);
    return ReadPng(bytes.data(), bytes.size());
}

}  // namespace pdftest
