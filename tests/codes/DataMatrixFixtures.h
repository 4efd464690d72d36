#pragma once

// DataMatrix fixtures drawn in the test: symbols by zint and dmtxwrite (the command-line
// producers), module matrices from zint's dump drawn by cairo at any scale and angle, and
// the two independent readers (zxing-cpp's ZXingReader, libdmtx's dmtxread) as oracles.

#include <cairo.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace daduz::testing {

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void Spit(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Runs a shell command line built by the test (fixed options, paths in the test's own
// folder); its standard output, none when it exits non-zero.
inline std::optional<std::string> Shell(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("popen failed");
    }
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return out;
}

// A private folder for one fixture set.
class FixtureFolder {
  public:
    FixtureFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "daduz-dm-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
    }
    ~FixtureFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    FixtureFolder(const FixtureFolder&) = delete;
    FixtureFolder& operator=(const FixtureFolder&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return root_ / name; }

  private:
    std::filesystem::path root_;
};

// zint's DataMatrix (-b 71) of `data` (read from a file, so any bytes go) as a PNG file;
// `options` are zint's own. Throws when zint refuses.
inline std::string ZintPng(const FixtureFolder& folder, const std::string& name,
                           const std::string& data, const std::string& options) {
    const auto input = folder / (name + ".txt");
    const auto output = folder / (name + ".png");
    Spit(input, data);
    if (!Shell("zint -b 71 " + options + " -i '" + input.string() + "' -o '" + output.string() +
               "'")) {
        throw std::runtime_error("zint refused " + name + " " + options);
    }
    return output.string();
}

// dmtxwrite's symbol of `data`; `options` are dmtxwrite's own (-e, -s, -d, -m).
inline std::string DmtxPng(const FixtureFolder& folder, const std::string& name,
                           const std::string& data, const std::string& options) {
    const auto input = folder / (name + ".txt");
    const auto output = folder / (name + ".png");
    Spit(input, data);
    if (!Shell("dmtxwrite " + options + " -o '" + output.string() + "' '" + input.string() +
               "'")) {
        throw std::runtime_error("dmtxwrite refused " + name + " " + options);
    }
    return output.string();
}

// The module matrix (rows of true = dark) of zint's symbol, from its hexadecimal dump.
inline std::vector<std::vector<bool>> ZintModules(const FixtureFolder& folder,
                                                  const std::string& data,
                                                  const std::string& options) {
    const auto input = folder / "dump.txt";
    Spit(input, data);
    const std::optional<std::string> dump =
        Shell("zint -b 71 " + options + " --dump -i '" + input.string() + "'");
    if (!dump) {
        throw std::runtime_error("zint refused the dump " + options);
    }
    std::vector<std::vector<bool>> rows;
    std::istringstream lines(*dump);
    std::string line;
    size_t width = 0;
    while (std::getline(lines, line)) {
        std::vector<bool> row;
        for (char c : line) {
            if (c == ' ') {
                continue;
            }
            const int v = std::stoi(std::string(1, c), nullptr, 16);
            for (int b = 3; b >= 0; --b) {
                row.push_back(((v >> b) & 1) != 0);
            }
        }
        if (!row.empty()) {
            rows.push_back(row);
        }
    }
    // The dump pads each row to whole hex digits; the true width is the widest dark
    // module of the bottom row (the solid finder edge).
    for (size_t i = 0; i < rows.back().size(); ++i) {
        if (rows.back()[i]) {
            width = i + 1;
        }
    }
    for (auto& row : rows) {
        row.resize(width);
    }
    return rows;
}

// The matrix turned by `quarters` clockwise quarter turns.
inline std::vector<std::vector<bool>> TurnModules(std::vector<std::vector<bool>> m,
                                                  int quarters) {
    for (int q = 0; q < quarters; ++q) {
        const size_t rows = m.size();
        const size_t cols = m[0].size();
        std::vector<std::vector<bool>> turned(cols, std::vector<bool>(rows));
        for (size_t i = 0; i < cols; ++i) {
            for (size_t j = 0; j < rows; ++j) {
                turned[i][j] = m[rows - 1 - j][i];
            }
        }
        m = std::move(turned);
    }
    return m;
}

// The matrix drawn by cairo on white at `scale` pixels a module with a quiet zone of
// `quiet` modules, turned by `degrees` about the picture's centre (antialiased), as PNG.
inline std::string DrawModules(const std::vector<std::vector<bool>>& m, double scale,
                               double degrees, const std::string& path, int quiet = 4) {
    const int rows = static_cast<int>(m.size());
    const int cols = static_cast<int>(m[0].size());
    const double w = (cols + 2 * quiet) * scale;
    const double h = (rows + 2 * quiet) * scale;
    const double rad = degrees * M_PI / 180;
    const int side = static_cast<int>(std::ceil(std::abs(w * std::cos(rad)) +
                                                std::abs(h * std::sin(rad)))) + 2;
    const int down = static_cast<int>(std::ceil(std::abs(w * std::sin(rad)) +
                                                std::abs(h * std::cos(rad)))) + 2;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, side, down);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_translate(cr, side / 2.0, down / 2.0);
    cairo_rotate(cr, rad);
    cairo_translate(cr, -w / 2 + quiet * scale, -h / 2 + quiet * scale);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (m[r][c]) {
                cairo_rectangle(cr, c * scale, r * scale, scale, scale);
            }
        }
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

// Several matrices side by side on one white picture, `scale` pixels a module, as PNG.
inline std::string DrawRow(const std::vector<std::vector<std::vector<bool>>>& symbols,
                           int scale, const std::string& path) {
    int width = 4 * scale;
    int height = 0;
    for (const auto& m : symbols) {
        width += (static_cast<int>(m[0].size()) + 4) * scale;
        height = std::max(height, (static_cast<int>(m.size()) + 8) * scale);
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    int x0 = 4 * scale;
    for (const auto& m : symbols) {
        for (size_t r = 0; r < m.size(); ++r) {
            for (size_t c = 0; c < m[r].size(); ++c) {
                if (m[r][c]) {
                    cairo_rectangle(cr, x0 + c * scale, 4 * scale + r * scale, scale, scale);
                }
            }
        }
        x0 += (static_cast<int>(m[0].size()) + 4) * scale;
    }
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

// The module matrix as a bare dark/light bitmap at `scale` pixels a module with a quiet
// zone, for the reader itself.
struct DarkBitmap {
    std::vector<uint8_t> Dark;
    int32_t Width = 0;
    int32_t Height = 0;
};

inline DarkBitmap Bitmap(const std::vector<std::vector<bool>>& m, int scale, int quiet = 2) {
    DarkBitmap b;
    const int rows = static_cast<int>(m.size());
    const int cols = static_cast<int>(m[0].size());
    b.Width = (cols + 2 * quiet) * scale;
    b.Height = (rows + 2 * quiet) * scale;
    b.Dark.assign(static_cast<size_t>(b.Width) * b.Height, 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (!m[r][c]) {
                continue;
            }
            for (int y = 0; y < scale; ++y) {
                for (int x = 0; x < scale; ++x) {
                    b.Dark[static_cast<size_t>((r + quiet) * scale + y) * b.Width +
                           (c + quiet) * scale + x] = 1;
                }
            }
        }
    }
    return b;
}

// The texts ZXingReader finds (DataMatrix only) as the symbols' bytes.
inline std::vector<std::string> ZxingTexts(const std::string& png) {
    std::vector<std::string> texts;
    const std::optional<std::string> out = Shell("ZXingReader -format DataMatrix '" + png + "'");
    if (!out) {
        return texts;
    }
    std::istringstream lines(*out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Bytes:", 0) != 0) {
            continue;
        }
        std::istringstream hex(line.substr(6));
        std::string text;
        std::string pair;
        while (hex >> pair) {
            text.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
        }
        texts.push_back(text);
    }
    return texts;
}

// dmtxread's text of the first symbol (raw bytes); none when it reads nothing.
inline std::optional<std::string> DmtxText(const std::string& png) {
    std::optional<std::string> out = Shell("timeout 20 dmtxread -N1 '" + png + "'");
    if (!out || out->empty()) {
        return std::nullopt;
    }
    return out;
}

// Our UTF-8 text as the bytes an oracle reports: code points up to 255 as single bytes.
inline std::string Latin1(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            out.push_back(static_cast<char>(((c & 0x1F) << 6) |
                                            (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
        } else {
            out.push_back('?');
        }
    }
    return out;
}

}  // namespace daduz::testing
