#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "render/geometry/VectorPath.h"

namespace daduz {

// The SVG path data of a scene outline. Made from text, it is that text. Made from an
// outline, it keeps the outline and writes its text (VectorPath::ToSvg) only when the text
// is first read, so drawing and printing, which want the outline, neither write nor parse
// text. Either way it reads as the same string. Copies share the outline and its text;
// reading is safe from several threads.
class SvgPathData {
  public:
    SvgPathData() = default;
    SvgPathData(std::string text)
        : text_(std::move(text)) {}                 // NOLINT(google-explicit-constructor)
    SvgPathData(const char* text) : text_(text) {}  // NOLINT(google-explicit-constructor)
    // std::invalid_argument at once for a point that is not finite, as ToSvg would throw.
    explicit SvgPathData(VectorPath outline);

    // The text; written from the outline on first read.
    const std::string& Text() const;
    operator const std::string&() const { return Text(); }  // NOLINT(google-explicit-constructor)
    operator std::string_view() const { return Text(); }    // NOLINT(google-explicit-constructor)
    size_t size() const { return Text().size(); }
    bool empty() const;

    // The outline the text is written from, with its own fill rule; null for text.
    const VectorPath* Outline() const;

    // Equal texts. Outlines with the same verbs and point bits have the same text, and
    // different ones never do (ToSvg reads back bit for bit), so outlines are compared
    // without writing their text.
    bool operator==(const SvgPathData& o) const;
    friend bool operator==(const SvgPathData& a, const std::string& b) { return a.Text() == b; }
    friend bool operator==(const SvgPathData& a, std::string_view b) { return a.Text() == b; }
    friend bool operator==(const SvgPathData& a, const char* b) { return a.Text() == b; }

  private:
    struct Written;

    std::shared_ptr<const Written> written_;  // set when made from an outline
    std::string text_;
};

std::ostream& operator<<(std::ostream& out, const SvgPathData& data);

}  // namespace daduz
