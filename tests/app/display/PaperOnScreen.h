#pragma once

#include <QImage>

#include <algorithm>

namespace daduz::testing {

// Where the 60 × 40 mm label of the canvas tests lies on a photograph of the screen.
struct Paper {
    int Left = -1, Top = -1, Right = -1, Bottom = -1;
    double PxPerMm = 0;
    bool operator==(const Paper&) const = default;
};

// The label's cream paper (the theme around it and the rulers' grey texts have no such
// tint): the run of its pixels across the screen gives the zoom.
inline Paper FindPaper(const QImage& screen) {
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    Paper p;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > 225 && qRed(c) - qBlue(c) > 8 && qGreen(c) > 220) {
                p.Left = p.Left < 0 ? x : std::min(p.Left, x);
                p.Right = std::max(p.Right, x);
                p.Top = p.Top < 0 ? y : p.Top;
                p.Bottom = y;
            }
        }
    }
    p.PxPerMm = (p.Right - p.Left + 1) / 60.0;
    return p;
}

// A label on white paper: the rows holding a run of at least `run` white pixels (no other
// part of the window is that wide and that white).
inline Paper FindWhitePaper(const QImage& screen, int run = 200) {
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    Paper p;
    for (int y = 0; y < image.height(); ++y) {
        int start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const QRgb c = x < image.width() ? image.pixel(x, y) : 0;
            const bool white = x < image.width() && qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
            if (white && start < 0)
                start = x;
            if (!white && start >= 0) {
                if (x - start >= run) {
                    p.Left = p.Left < 0 ? start : std::min(p.Left, start);
                    p.Right = std::max(p.Right, x - 1);
                    p.Top = p.Top < 0 ? y : p.Top;
                    p.Bottom = y;
                }
                start = -1;
            }
        }
    }
    return p;
}

}  // namespace daduz::testing
