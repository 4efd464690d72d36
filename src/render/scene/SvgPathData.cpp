/*
 * Stores path data in one of two forms, and written_ tells which: when it is set, text_ plays no
 * part. Copies point to the same Written, so its once_flag serves them all.
 */
#include "render/scene/SvgPathData.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <ostream>
#include <stdexcept>

namespace daduz {

struct SvgPathData::Written {
    // Text() reaches this through a pointer to const, hence the mutable flag and text; the outline
    // stays as built.
    VectorPath outline;
    mutable std::once_flag once;
    mutable std::string text;
};

SvgPathData::SvgPathData(VectorPath outline) {
    for (const PointF& p : outline.Points()) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
            // The text would fail here; a lazy one must not fail later instead.
            throw std::invalid_argument("path point is not finite");
        }
    }
    auto written = std::make_shared<Written>();
    written->outline = std::move(outline);
    written_ = std::move(written);
}

const std::string& SvgPathData::Text() const {
    if (!written_) {
        return text_;
    }
    const Written* w = written_.get();
    // Threads that arrive during the first write wait here until the text is complete.
    std::call_once(w->once, [w] { w->text = w->outline.ToSvg(); });
    return w->text;
}

bool SvgPathData::empty() const {
    return written_ ? written_->outline.IsEmpty() : text_.empty();
}

const VectorPath* SvgPathData::Outline() const {
    return written_ ? &written_->outline : nullptr;
}

bool SvgPathData::operator==(const SvgPathData& o) const {
    if (written_ && o.written_) {
        if (written_ == o.written_) {
            return true;
        }
        const VectorPath& a = written_->outline;
        const VectorPath& b = o.written_->outline;
        // Points are compared as bytes because 0.0 and -0.0 are equal numbers with different bits.
        // The empty check keeps a null data() out of memcmp.
        return a.Verbs() == b.Verbs() && a.Points().size() == b.Points().size() &&
               (a.Points().empty() || std::memcmp(a.Points().data(), b.Points().data(),
                                                  a.Points().size() * sizeof(PointF)) == 0);
    }
    return Text() == o.Text();
}

std::ostream& operator<<(std::ostream& out, const SvgPathData& data) {
    return out << data.Text();
}

}  // namespace daduz
