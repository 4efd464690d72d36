#pragma once

#include <QImage>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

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

// A label on white paper: the run of at least `run` white pixels that most rows share (a
// light title or menu bar elsewhere on the screen is shorter-lived), and the rows holding it.
inline Paper FindWhitePaper(const QImage& screen, int run = 200) {
    const QImage image = screen.convertToFormat(QImage::Format_RGB32);
    std::map<std::pair<int, int>, int> runs;
    std::vector<std::vector<std::pair<int, int>>> rows(static_cast<size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        int start = -1;
        for (int x = 0; x <= image.width(); ++x) {
            const QRgb c = x < image.width() ? image.pixel(x, y) : 0;
            const bool white = x < image.width() && qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245;
            if (white && start < 0)
                start = x;
            if (!white && start >= 0) {
                if (x - start >= run) {
                    ++runs[{start, x - 1}];
                    rows[static_cast<size_t>(y)].push_back({start, x - 1});
                }
                start = -1;
            }
        }
    }
    Paper p;
    if (runs.empty())
        return p;
    const auto most = std::max_element(runs.begin(), runs.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    p.Left = most->first.first;
    p.Right = most->first.second;
    for (int y = 0; y < image.height(); ++y)
        for (const auto& [left, right] : rows[static_cast<size_t>(y)])
            if (left == p.Left && right == p.Right) {
                p.Top = p.Top < 0 ? y : p.Top;
                p.Bottom = y;
            }
    return p;
}

}  // namespace daduz::testing
