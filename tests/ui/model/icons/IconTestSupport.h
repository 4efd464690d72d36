#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/ProcessLaunch.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"
#include "ui/model/icons/VectorIconDrawing.h"

namespace daduz::testing {

namespace fs = std::filesystem;

// A root-element wrapper for the compiler's fixtures.
inline std::string Svg(const std::string& body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">" + body + "</svg>";
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The message of what the call throws; "" when it returns.
inline std::string MessageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Runs a program directly (no shell) and returns its exit status, -1 when it did not exit.
inline int Run(const std::string& program, const std::vector<std::string>& args) {
    const pid_t pid = ProcessLaunch::Start(program, args, false);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A fresh folder under /tmp, removed with the object.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "daduz-icons-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

  private:
    fs::path path_;
};

// Paints a drawing as the toolkit layer would: one transform, then each outline filled
// with its colour at its opacity.
inline void PaintDrawing(Canvas& canvas, const VectorIconDrawing& drawing,
                         const Affine& page = {}) {
    canvas.Save();
    const auto& m = drawing.Transform;
    canvas.SetMatrix(
        page * Affine{float(m.A), float(m.B), float(m.C), float(m.D), float(m.E), float(m.F)});
    for (const auto& fill : drawing.Fills) {
        Paint paint;
        const double alpha = double(fill.Color >> 24) * fill.Opacity;
        paint.Color = uint32_t(alpha + 0.5) << 24 | (fill.Color & 0x00FFFFFF);
        canvas.DrawPath(*fill.Outline, paint);
    }
    canvas.Restore();
}

// The alpha of a premultiplied BGRA pixel.
inline uint8_t AlphaAt(const Bitmap& b, int32_t x, int32_t y) {
    return b.Pixels()[size_t(y) * b.Stride() + size_t(x) * 4 + 3];
}

}  // namespace daduz::testing
