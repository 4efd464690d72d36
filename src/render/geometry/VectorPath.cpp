#include "render/geometry/VectorPath.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/base/TextScan.h"

namespace daduz {

void VectorPath::MoveTo(float x, float y) {
    lastMove_ = PointCount();
    verbs_.push_back(PathVerb::Move);
    points_.push_back({x, y});
    open_ = true;
}

void VectorPath::InjectMoveIfNeeded() {
    if (open_) {
        return;
    }
    PointF p = lastMove_ >= 0 ? points_[lastMove_] : PointF{};
    MoveTo(p.X, p.Y);
}

void VectorPath::LineTo(float x, float y) {
    InjectMoveIfNeeded();
    verbs_.push_back(PathVerb::Line);
    points_.push_back({x, y});
}

void VectorPath::QuadTo(float x1, float y1, float x2, float y2) {
    InjectMoveIfNeeded();
    verbs_.push_back(PathVerb::Quad);
    points_.push_back({x1, y1});
    points_.push_back({x2, y2});
}

void VectorPath::CubicTo(float x1, float y1, float x2, float y2, float x3, float y3) {
    InjectMoveIfNeeded();
    verbs_.push_back(PathVerb::Cubic);
    points_.push_back({x1, y1});
    points_.push_back({x2, y2});
    points_.push_back({x3, y3});
}

void VectorPath::Close() {
    if (!verbs_.empty() && verbs_.back() != PathVerb::Close) {
        verbs_.push_back(PathVerb::Close);
    }
    open_ = false;
}

void VectorPath::AddRect(const RectF& r) {
    MoveTo(r.Left, r.Top);
    LineTo(r.Right, r.Top);
    LineTo(r.Right, r.Bottom);
    LineTo(r.Left, r.Bottom);
    Close();
}

PointF VectorPath::Point(int32_t index) const {
    if (index < 0 || index >= PointCount()) {
        throw std::out_of_range("path point index");
    }
    return points_[index];
}

std::vector<PathPoint> VectorPath::BudgetPoints() const {
    std::vector<PathPoint> out;
    out.reserve(points_.size());
    for (PointF p : points_) {
        out.push_back({p.X, p.Y});
    }
    return out;
}

// ---- SVG path data -------------------------------------------------------------------

namespace {

class SvgScanner {
  public:
    explicit SvgScanner(std::string_view text) : s_(text) {}

    void SkipSpace() {
        while (pos_ < s_.size() && IsSpace(s_[pos_])) {
            ++pos_;
        }
    }
    void SkipSeparator() {
        SkipSpace();
        if (pos_ < s_.size() && s_[pos_] == ',') {
            ++pos_;
            SkipSpace();
        }
    }
    bool AtEnd() {
        SkipSpace();
        return pos_ >= s_.size();
    }
    char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    char Take() { return s_[pos_++]; }
    bool StartsNumber() {
        SkipSpace();
        char c = Peek();
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
    }

    // A number as SVG writes it: sign, digits, fraction, exponent; read straight into a
    // float so that a float's shortest text comes back to the same float.
    bool Number(float& out) {
        SkipSpace();
        size_t start = pos_;
        if (Peek() == '+' || Peek() == '-') {
            ++pos_;
        }
        size_t digits = 0;
        while (TextScan::IsDigitByte(Peek())) {
            ++pos_;
            ++digits;
        }
        if (Peek() == '.') {
            ++pos_;
            while (TextScan::IsDigitByte(Peek())) {
                ++pos_;
                ++digits;
            }
        }
        if (digits == 0) {
            return false;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            size_t save = pos_;
            ++pos_;
            if (Peek() == '+' || Peek() == '-') {
                ++pos_;
            }
            if (!TextScan::IsDigitByte(Peek())) {
                pos_ = save;
            } else {
                while (TextScan::IsDigitByte(Peek())) {
                    ++pos_;
                }
            }
        }
        const char* first = s_.data() + start;
        if (*first == '+') {
            ++first;
        }
        const char* last = s_.data() + pos_;
        if (FastNumber(first, last, out)) {
            SkipSeparator();
            return true;
        }
        auto [ptr, ec] = std::from_chars(first, last, out);
        if (ec == std::errc::result_out_of_range) {
            // Underflow reads as zero (or a subnormal); overflow is not a coordinate.
            double d = 0;
            auto r = std::from_chars(first, last, d);
            if (r.ec != std::errc() || !(std::fabs(d) < 1.0)) {
                if (r.ec == std::errc::result_out_of_range && Exponent(first, last) < 0) {
                    d = *first == '-' ? -0.0 : 0.0;
                } else {
                    return false;
                }
            }
            out = static_cast<float>(d);
            SkipSeparator();
            return true;
        }
        if (ec != std::errc() || ptr != last) {
            return false;
        }
        SkipSeparator();
        return true;
    }

    bool Flag(bool& out) {
        SkipSpace();
        char c = Peek();
        if (c != '0' && c != '1') {
            return false;
        }
        ++pos_;
        out = c == '1';
        SkipSeparator();
        return true;
    }

  private:
    // Plain decimals of at most seven digits in all and at most ten after the point (what
    // page coordinates mostly are): the digits and the power of ten are both exact floats,
    // so one division rounds correctly, as from_chars would.
    static bool FastNumber(const char* first, const char* last, float& out) {
        bool negative = false;
        if (first < last && *first == '-') {
            negative = true;
            ++first;
        }
        uint32_t mantissa = 0;
        int digits = 0, decimals = 0;
        bool point = false;
        for (const char* p = first; p < last; ++p) {
            if (*p == '.') {
                if (point) {
                    return false;
                }
                point = true;
                continue;
            }
            if (*p < '0' || *p > '9') {
                return false;  // an exponent: the general reader takes it
            }
            if (mantissa != 0 || *p != '0') {
                ++digits;
            }
            if (point) {
                ++decimals;
            }
            mantissa = mantissa * 10 + static_cast<uint32_t>(*p - '0');
            if (digits > 7 || decimals > 10) {
                return false;
            }
        }
        static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                          1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
        const float v = static_cast<float>(mantissa) / kTens[decimals];
        out = negative ? -v : v;
        return true;
    }

    // SVG's own white space (space, tab, line feed, carriage return, form feed): narrower
    // than TextScan's, which also takes the vertical tab, U+0085 and U+00A0.
    static bool IsSpace(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }
    static int Exponent(const char* first, const char* last) {
        for (const char* p = first; p < last; ++p) {
            if (*p == 'e' || *p == 'E') {
                return p + 1 < last && p[1] == '-' ? -1 : 1;
            }
        }
        return 0;
    }

    std::string_view s_;
    size_t pos_ = 0;
};

// SVG elliptical arc as cubic pieces of at most a quarter turn (SVG 1.1 F.6.5 / F.6.6).
void ArcTo(VectorPath& path, double x1, double y1, double rx, double ry, double phiDeg, bool large,
           bool sweep, double x2, double y2) {
    if (x1 == x2 && y1 == y2) {
        return;
    }
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
        path.LineTo(static_cast<float>(x2), static_cast<float>(y2));
        return;
    }
    const double phi = phiDeg * M_PI / 180.0;
    const double cphi = std::cos(phi), sphi = std::sin(phi);
    const double dx = (x1 - x2) / 2, dy = (y1 - y2) / 2;
    const double x1p = cphi * dx + sphi * dy;
    const double y1p = -sphi * dx + cphi * dy;
    double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    if (large == sweep) {
        coef = -coef;
    }
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cphi * cxp - sphi * cyp + (x1 + x2) / 2;
    const double cy = sphi * cxp + cphi * cyp + (y1 + y2) / 2;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    if (!sweep && dt > 0) {
        dt -= 2 * M_PI;
    } else if (sweep && dt < 0) {
        dt += 2 * M_PI;
    }
    const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(dt) / (M_PI / 2) - 1e-9)));
    const double step = dt / n;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t, double& px, double& py, double& tx, double& ty) {
        const double ct = std::cos(t), st = std::sin(t);
        px = cx + rx * ct * cphi - ry * st * sphi;
        py = cy + rx * ct * sphi + ry * st * cphi;
        tx = -rx * st * cphi - ry * ct * sphi;
        ty = -rx * st * sphi + ry * ct * cphi;
    };
    double t = t1;
    for (int i = 0; i < n; ++i) {
        double ax, ay, atx, aty, bx, by, btx, bty;
        point(t, ax, ay, atx, aty);
        point(t + step, bx, by, btx, bty);
        if (i == n - 1) {
            bx = x2;
            by = y2;
        }
        path.CubicTo(static_cast<float>(ax + k * atx), static_cast<float>(ay + k * aty),
                     static_cast<float>(bx - k * btx), static_cast<float>(by - k * bty),
                     static_cast<float>(bx), static_cast<float>(by));
        t += step;
    }
}

// The longest text std::to_chars writes for a float ("-1.17549435e-38").
constexpr size_t kMaxNumberChars = 16;

// Writes the last `digits` decimal digits of `m` ending just before `end`; returns what is
// left of m.
uint32_t PutDigits(char* end, uint32_t m, int digits) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (digits >= 2) {
        end -= 2;
        std::memcpy(end, kPairs + (m % 100) * 2, 2);
        m /= 100;
        digits -= 2;
    }
    if (digits == 1) {
        *--end = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    return m;
}

int DigitCount(uint32_t m) {
    return 1 + (m >= 10) + (m >= 100) + (m >= 1000) + (m >= 10000) + (m >= 100000) +
           (m >= 1000000) + (m >= 10000000) + (m >= 100000000) + (m >= 1000000000);
}

constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};
constexpr uint32_t kIntTens[] = {1,      10,      100,      1000,      10000,
                                 100000, 1000000, 10000000, 100000000, 1000000000};

// Floats from 2^-10 up to 2^24 (page coordinates) by their exponent field, less 117: the
// fewest decimals K at which the rounding interval around every such float (at least
// three quarters of the float spacing wide) is wider than 1, so it holds an integer.
constexpr auto kIntervalDecimals = [] {
    std::array<int8_t, 34> k{};
    for (int field = 117; field < 151; ++field) {
        double spacing = 1;  // 2^(field - 150)
        for (int i = field; i < 150; ++i) {
            spacing /= 2;
        }
        int decimals = 0;
        while (0.75 * spacing * kTens[decimals] <= 1) {
            ++decimals;
        }
        k[field - 117] = static_cast<int8_t>(decimals);
    }
    return k;
}();

// std::to_chars(v) for magnitudes from 2^-10 up to 2^24, where page coordinates lie;
// false elsewhere. At K decimals (above) s = |v| × 10^K, the interval of decimals that
// read back as v scaled alike, and the distances from s to the multiples of 10^j around
// it are all exact doubles, because a float's 24-bit significand times 5^K stays within
// 53 bits. The shortest text is the multiple of the largest 10^j in the interval; of the
// two around s the nearer, an exact tie the even one; written fixed or scientific,
// whichever is shorter, fixed on a tie: to_chars' own rules, checked against it for
// every float of the range.
bool WritePageNumber(float v, char*& out) {
    const float a = std::fabs(v);
    if (!(a >= 0x1p-10f && a < 0x1p24f)) {
        return false;
    }
    uint32_t bits;
    std::memcpy(&bits, &a, sizeof bits);
    const uint32_t fraction = bits & 0x7FFFFFu;
    const int field = static_cast<int>(bits >> 23);
    // The float spacing 2^(field - 150), made from its bits.
    const uint64_t spacingBits = static_cast<uint64_t>(field - 150 + 1023) << 52;
    double spacing;
    std::memcpy(&spacing, &spacingBits, sizeof spacing);
    const int K = kIntervalDecimals[field - 117];
    const double s = a * kTens[K];
    // Just above a power of two the next float down is half as near as the next one up.
    const double reachBelow = (fraction == 0 ? spacing / 4 : spacing / 2) * kTens[K];
    const double reachAbove = spacing / 2 * kTens[K];
    // A decimal exactly halfway between two floats reads back as the even one.
    const bool even = (fraction & 1) == 0;
    // s stays below 2^24 × 13.4 here, so the integers around it are 32-bit.
    const auto whole = static_cast<uint32_t>(s);  // s >= 0: truncation is the floor
    uint32_t quotient = whole;                    // whole / 10^j
    double step = 1;                              // 10^j
    uint32_t digits = 0;
    int j = 0;
    for (; j <= 9; ++j, quotient /= 10, step *= 10) {
        const double lower = static_cast<double>(quotient) * step;
        const double dLower = s - lower;
        const double dUpper = lower + step - s;
        const bool lowerFits = dLower < reachBelow || (dLower == reachBelow && even);
        const bool upperFits = dUpper < reachAbove || (dUpper == reachAbove && even);
        if (!lowerFits && !upperFits) {
            break;
        }
        bool takeLower = lowerFits;
        if (lowerFits && upperFits) {
            takeLower = dLower < dUpper || (dLower == dUpper && quotient % 2 == 0);
        }
        digits = takeLower ? quotient : quotient + 1;
    }
    if (j == 0) {
        return false;
    }
    --j;  // the last power of ten that had a multiple in the interval
    // The text is digits × 10^-k with k = K - j decimals (none when k <= 0).
    const int n = DigitCount(digits);
    const int k = K - j;
    const int e = n - 1 - k;  // power of ten of the leading digit
    const int fixedLength = k <= 0 ? n - k : (n > k ? n + 1 : k + 2);
    const int scientificLength = n + (n > 1 ? 1 : 0) + 4;
    char* p = out;
    if (v < 0) {
        *p++ = '-';
    }
    if (fixedLength <= scientificLength) {
        if (k <= 0) {
            // A whole number below 2^24: exactly the float's value.
            PutDigits(p + fixedLength, digits * kIntTens[-k], fixedLength);
        } else if (n > k) {
            p[n - k] = '.';
            PutDigits(p + n - k, PutDigits(p + n + 1, digits, k), n - k);
        } else {
            p[0] = '0';
            p[1] = '.';
            std::memset(p + 2, '0', static_cast<size_t>(k - n));
            PutDigits(p + 2 + k, digits, n);
        }
        p += fixedLength;
    } else {
        PutDigits(p + n + 1, digits, n);
        p[0] = p[1];
        if (n > 1) {
            p[1] = '.';
        }
        p += n > 1 ? n + 1 : 1;
        *p++ = 'e';
        *p++ = e < 0 ? '-' : '+';
        const int magnitude = e < 0 ? -e : e;
        *p++ = static_cast<char>('0' + magnitude / 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    }
    out = p;
    return true;
}

// The shortest text that reads back to `v` (std::to_chars' form), at `out`, which has room
// for kMaxNumberChars; returns the end.
char* WriteNumber(char* out, float v) {
    if (!std::isfinite(v)) {
        throw std::invalid_argument("path point is not finite");
    }
    if (WritePageNumber(v, out)) {
        return out;
    }
    return std::to_chars(out, out + kMaxNumberChars, v).ptr;
}

}  // namespace

std::optional<VectorPath> VectorPath::FromSvg(std::string_view text, bool evenOdd) {
    VectorPath path;
    path.evenOdd_ = evenOdd;
    SvgScanner sc(text);
    char command = '\0';
    float cx = 0, cy = 0;  // current point
    float sx = 0, sy = 0;  // start of the current sub-path
    float lastCtrlX = 0, lastCtrlY = 0;
    char lastKind = '\0';  // 'C' or 'Q' when the previous segment had a control point
    bool first = true;
    while (!sc.AtEnd()) {
        char c = sc.Peek();
        if (std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) != std::string_view::npos) {
            command = sc.Take();
        } else if (sc.StartsNumber() && command != '\0' && command != 'Z' && command != 'z') {
            // An implicit repeat; after a move the repeats are lines.
            if (command == 'M') {
                command = 'L';
            } else if (command == 'm') {
                command = 'l';
            }
        } else {
            return std::nullopt;
        }
        if (first && command != 'M' && command != 'm') {
            return std::nullopt;
        }
        first = false;
        const bool rel = command >= 'a' && command <= 'z';
        const float ox = rel ? cx : 0, oy = rel ? cy : 0;
        // Absolute values are taken as written, so a signed zero survives.
        auto X = [&](float v) { return rel ? ox + v : v; };
        auto Y = [&](float v) { return rel ? oy + v : v; };
        float v[7];
        auto numbers = [&](int n) {
            for (int i = 0; i < n; ++i) {
                if (!sc.Number(v[i])) {
                    return false;
                }
            }
            return true;
        };
        char kind = '\0';
        switch (command) {
            case 'M':
            case 'm':
                if (!numbers(2))
                    return std::nullopt;
                cx = X(v[0]);
                cy = Y(v[1]);
                path.MoveTo(cx, cy);
                sx = cx;
                sy = cy;
                break;
            case 'L':
            case 'l':
                if (!numbers(2))
                    return std::nullopt;
                cx = X(v[0]);
                cy = Y(v[1]);
                path.LineTo(cx, cy);
                break;
            case 'H':
            case 'h':
                if (!numbers(1))
                    return std::nullopt;
                cx = X(v[0]);
                path.LineTo(cx, cy);
                break;
            case 'V':
            case 'v':
                if (!numbers(1))
                    return std::nullopt;
                cy = Y(v[0]);
                path.LineTo(cx, cy);
                break;
            case 'C':
            case 'c':
                if (!numbers(6))
                    return std::nullopt;
                path.CubicTo(X(v[0]), Y(v[1]), X(v[2]), Y(v[3]), X(v[4]), Y(v[5]));
                lastCtrlX = X(v[2]);
                lastCtrlY = Y(v[3]);
                cx = X(v[4]);
                cy = Y(v[5]);
                kind = 'C';
                break;
            case 'S':
            case 's': {
                if (!numbers(4))
                    return std::nullopt;
                float c1x = cx, c1y = cy;
                if (lastKind == 'C') {
                    c1x = 2 * cx - lastCtrlX;
                    c1y = 2 * cy - lastCtrlY;
                }
                path.CubicTo(c1x, c1y, X(v[0]), Y(v[1]), X(v[2]), Y(v[3]));
                lastCtrlX = X(v[0]);
                lastCtrlY = Y(v[1]);
                cx = X(v[2]);
                cy = Y(v[3]);
                kind = 'C';
                break;
            }
            case 'Q':
            case 'q':
                if (!numbers(4))
                    return std::nullopt;
                path.QuadTo(X(v[0]), Y(v[1]), X(v[2]), Y(v[3]));
                lastCtrlX = X(v[0]);
                lastCtrlY = Y(v[1]);
                cx = X(v[2]);
                cy = Y(v[3]);
                kind = 'Q';
                break;
            case 'T':
            case 't': {
                if (!numbers(2))
                    return std::nullopt;
                float qx = cx, qy = cy;
                if (lastKind == 'Q') {
                    qx = 2 * cx - lastCtrlX;
                    qy = 2 * cy - lastCtrlY;
                }
                path.QuadTo(qx, qy, X(v[0]), Y(v[1]));
                lastCtrlX = qx;
                lastCtrlY = qy;
                cx = X(v[0]);
                cy = Y(v[1]);
                kind = 'Q';
                break;
            }
            case 'A':
            case 'a': {
                bool large = false, sweep = false;
                if (!sc.Number(v[0]) || !sc.Number(v[1]) || !sc.Number(v[2]) || !sc.Flag(large) ||
                    !sc.Flag(sweep) || !sc.Number(v[3]) || !sc.Number(v[4])) {
                    return std::nullopt;
                }
                const float ex = X(v[3]), ey = Y(v[4]);
                if (!path.open_) {
                    path.InjectMoveIfNeeded();
                }
                ArcTo(path, cx, cy, v[0], v[1], v[2], large, sweep, ex, ey);
                cx = ex;
                cy = ey;
                break;
            }
            case 'Z':
            case 'z':
                path.Close();
                cx = sx;
                cy = sy;
                sc.SkipSeparator();
                break;
        }
        lastKind = kind;
    }
    return path;
}

std::string VectorPath::ToSvg() const {
    // Written into scratch room for the longest numbers, then copied out at its exact
    // length: no growing on the way, and scenes keep no slack in their texts. Each thread
    // keeps room for ordinary outlines; a huge one gets room of its own for the call.
    constexpr size_t kKeptRoom = 1 << 16;
    thread_local std::vector<char> kept;
    std::vector<char> once;
    const size_t room = points_.size() * 2 * (kMaxNumberChars + 1) + verbs_.size();
    std::vector<char>& scratch = room <= kKeptRoom ? kept : once;
    if (scratch.size() < room) {
        scratch.resize(room);
    }
    char* p = scratch.data();
    size_t pi = 0;
    auto put = [&](char cmd, int n) {
        *p++ = cmd;
        for (int i = 0; i < n; ++i) {
            if (i > 0) {
                *p++ = ' ';
            }
            p = WriteNumber(p, points_[pi].X);
            *p++ = ' ';
            p = WriteNumber(p, points_[pi].Y);
            ++pi;
        }
    };
    for (PathVerb verb : verbs_) {
        switch (verb) {
            case PathVerb::Move:
                put('M', 1);
                break;
            case PathVerb::Line:
                put('L', 1);
                break;
            case PathVerb::Quad:
                put('Q', 2);
                break;
            case PathVerb::Cubic:
                put('C', 3);
                break;
            case PathVerb::Close:
                *p++ = 'Z';
                break;
        }
    }
    return std::string(scratch.data(), p);
}

// ---- geometry ------------------------------------------------------------------------

VectorPath VectorPath::Transformed(const Affine& m) const {
    VectorPath out = *this;
    for (PointF& p : out.points_) {
        p = m.Map(p);
    }
    return out;
}

namespace {

// Pieces for a curve from Wang's bound, 1..1000. The bound is clamped before the cast: far-off
// control points (or an infinite span) make it larger than an int holds, which would be undefined.
int FlattenPieces(double bound) {
    const double n = std::ceil(bound);
    return n >= 1000 ? 1000 : n >= 1 ? static_cast<int>(n) : 1;
}

// Parameters in (0, 1) where a quadratic or cubic Bézier coordinate has a turning point.
int QuadExtrema(float a, float b, float c, double* t) {
    const double den = double(a) - 2.0 * b + c;
    if (den == 0) {
        return 0;
    }
    const double r = (double(a) - b) / den;
    if (r > 0 && r < 1) {
        t[0] = r;
        return 1;
    }
    return 0;
}

int CubicExtrema(float p0, float p1, float p2, float p3, double* t) {
    // Derivative / 3: a t² + b t + c.
    const double a = -double(p0) + 3.0 * p1 - 3.0 * p2 + p3;
    const double b = 2.0 * (double(p0) - 2.0 * p1 + p2);
    const double c = double(p1) - p0;
    int n = 0;
    auto keep = [&](double r) {
        if (r > 0 && r < 1) {
            t[n++] = r;
        }
    };
    if (std::fabs(a) < 1e-12) {
        if (b != 0) {
            keep(-c / b);
        }
        return n;
    }
    const double disc = b * b - 4 * a * c;
    if (disc < 0) {
        return 0;
    }
    const double sq = std::sqrt(disc);
    keep((-b + sq) / (2 * a));
    keep((-b - sq) / (2 * a));
    return n;
}

double QuadAt(double a, double b, double c, double t) {
    const double u = 1 - t;
    return u * u * a + 2 * u * t * b + t * t * c;
}

double CubicAt(double a, double b, double c, double d, double t) {
    const double u = 1 - t;
    return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
}

}  // namespace

RectF VectorPath::TightBounds() const {
    if (points_.empty()) {
        return {};
    }
    float l = points_[0].X, t = points_[0].Y, r = l, b = t;
    auto add = [&](double x, double y) {
        l = std::min(l, static_cast<float>(x));
        r = std::max(r, static_cast<float>(x));
        t = std::min(t, static_cast<float>(y));
        b = std::max(b, static_cast<float>(y));
    };
    size_t pi = 0;
    PointF cur{};
    for (PathVerb verb : verbs_) {
        switch (verb) {
            case PathVerb::Move:
            case PathVerb::Line:
                cur = points_[pi++];
                add(cur.X, cur.Y);
                break;
            case PathVerb::Quad: {
                const PointF c1 = points_[pi], e = points_[pi + 1];
                pi += 2;
                double ts[2];
                for (int i = 0, n = QuadExtrema(cur.X, c1.X, e.X, ts); i < n; ++i) {
                    add(QuadAt(cur.X, c1.X, e.X, ts[i]), QuadAt(cur.Y, c1.Y, e.Y, ts[i]));
                }
                for (int i = 0, n = QuadExtrema(cur.Y, c1.Y, e.Y, ts); i < n; ++i) {
                    add(QuadAt(cur.X, c1.X, e.X, ts[i]), QuadAt(cur.Y, c1.Y, e.Y, ts[i]));
                }
                add(e.X, e.Y);
                cur = e;
                break;
            }
            case PathVerb::Cubic: {
                const PointF c1 = points_[pi], c2 = points_[pi + 1], e = points_[pi + 2];
                pi += 3;
                double ts[2];
                auto at = [&](double s) {
                    add(CubicAt(cur.X, c1.X, c2.X, e.X, s), CubicAt(cur.Y, c1.Y, c2.Y, e.Y, s));
                };
                for (int i = 0, n = CubicExtrema(cur.X, c1.X, c2.X, e.X, ts); i < n; ++i) {
                    at(ts[i]);
                }
                for (int i = 0, n = CubicExtrema(cur.Y, c1.Y, c2.Y, e.Y, ts); i < n; ++i) {
                    at(ts[i]);
                }
                add(e.X, e.Y);
                cur = e;
                break;
            }
            case PathVerb::Close:
                break;
        }
    }
    return {l, t, r, b};
}

std::optional<RectF> VectorPath::AsRect() const {
    // One contour: a move, three or four lines, then a close (or a last line back home).
    if (verbs_.size() < 4 || verbs_[0] != PathVerb::Move) {
        return std::nullopt;
    }
    size_t lines = 0;
    bool closed = false;
    for (size_t i = 1; i < verbs_.size(); ++i) {
        if (verbs_[i] == PathVerb::Line && !closed) {
            ++lines;
        } else if (verbs_[i] == PathVerb::Close && !closed) {
            closed = true;
        } else {
            return std::nullopt;
        }
    }
    std::vector<PointF> pts(points_.begin(), points_.end());
    if (pts.size() == 5 && pts[4] == pts[0]) {
        pts.pop_back();
    } else if (!closed || pts.size() != 4) {
        return std::nullopt;
    }
    if (lines < 3) {
        return std::nullopt;
    }
    // Edges alternate horizontal and vertical and come back to the start.
    const bool firstHorizontal = pts[0].Y == pts[1].Y;
    for (int i = 0; i < 4; ++i) {
        const PointF a = pts[i], b = pts[(i + 1) % 4];
        const bool horizontal = (i % 2 == 0) == firstHorizontal;
        if (horizontal ? (a.Y != b.Y || a.X == b.X) : (a.X != b.X || a.Y == b.Y)) {
            return std::nullopt;
        }
    }
    RectF r{std::min(pts[0].X, pts[2].X), std::min(pts[0].Y, pts[2].Y),
            std::max(pts[0].X, pts[2].X), std::max(pts[0].Y, pts[2].Y)};
    return r;
}

std::vector<VectorPath::Polyline> VectorPath::Flatten(float tolerance) const {
    const double tol = std::max(1e-4, static_cast<double>(tolerance));
    std::vector<Polyline> out;
    Polyline* cur = nullptr;
    size_t pi = 0;
    PointF last{};
    auto add = [&](PointF p, bool smooth) {
        if (!cur->Points.empty() && cur->Points.back() == p) {
            return;
        }
        cur->Points.push_back(p);
        cur->Smooth.push_back(smooth);
    };
    auto ensure = [&]() {
        if (cur == nullptr) {
            out.push_back({});
            cur = &out.back();
            add(last, false);
        }
    };
    for (PathVerb verb : verbs_) {
        switch (verb) {
            case PathVerb::Move:
                out.push_back({});
                cur = &out.back();
                last = points_[pi++];
                add(last, false);
                break;
            case PathVerb::Line:
                ensure();
                cur->HasSegment = true;
                last = points_[pi++];
                add(last, false);
                break;
            case PathVerb::Quad: {
                ensure();
                cur->HasSegment = true;
                const PointF a = last, b = points_[pi], c = points_[pi + 1];
                pi += 2;
                // Wang's bound: n = sqrt(M / (4 tol)) for degree 2.
                const double mx = double(a.X) - 2.0 * b.X + c.X, my = double(a.Y) - 2.0 * b.Y + c.Y;
                const double m = std::hypot(mx, my);
                const int n = FlattenPieces(std::sqrt(m / (4 * tol)));
                for (int i = 1; i <= n; ++i) {
                    const double t = double(i) / n;
                    add(i == n ? c
                               : PointF{static_cast<float>(QuadAt(a.X, b.X, c.X, t)),
                                        static_cast<float>(QuadAt(a.Y, b.Y, c.Y, t))},
                        i < n);
                }
                cur->Smooth.back() = false;
                last = c;
                break;
            }
            case PathVerb::Cubic: {
                ensure();
                cur->HasSegment = true;
                const PointF a = last, b = points_[pi], c = points_[pi + 1], d = points_[pi + 2];
                pi += 3;
                // Wang's bound: n = sqrt(3 M / (4 tol)) for degree 3.
                const double m1 =
                    std::hypot(double(a.X) - 2.0 * b.X + c.X, double(a.Y) - 2.0 * b.Y + c.Y);
                const double m2 =
                    std::hypot(double(b.X) - 2.0 * c.X + d.X, double(b.Y) - 2.0 * c.Y + d.Y);
                const double m = std::max(m1, m2);
                const int n = FlattenPieces(std::sqrt(3 * m / (4 * tol)));
                for (int i = 1; i <= n; ++i) {
                    const double t = double(i) / n;
                    add(i == n ? d
                               : PointF{static_cast<float>(CubicAt(a.X, b.X, c.X, d.X, t)),
                                        static_cast<float>(CubicAt(a.Y, b.Y, c.Y, d.Y, t))},
                        i < n);
                }
                cur->Smooth.back() = false;
                last = d;
                break;
            }
            case PathVerb::Close:
                if (cur != nullptr) {
                    cur->Closed = true;
                    cur->HasSegment = true;
                    last = cur->Points.front();
                    if (cur->Points.size() > 1 && cur->Points.back() == cur->Points.front()) {
                        cur->Points.pop_back();
                        cur->Smooth.pop_back();
                    }
                }
                cur = nullptr;
                break;
        }
    }
    return out;
}

}  // namespace daduz
