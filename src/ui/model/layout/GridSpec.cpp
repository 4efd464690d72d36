#include "ui/model/layout/GridSpec.h"

#include <fmt/format.h>

#include <charconv>

#include "core/base/Utf8.h"

namespace daduz {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A plain decimal: digits, optionally "." and more digits. Returns the characters read.
size_t ReadNumber(std::string_view item, double& value) {
    size_t end = 0;
    while (end < item.size() && IsDigit(item[end]))
        ++end;
    if (end == 0)
        return 0;
    if (end < item.size() && item[end] == '.') {
        size_t fraction = end + 1;
        while (fraction < item.size() && IsDigit(item[fraction]))
            ++fraction;
        if (fraction == end + 1)
            return 0;
        end = fraction;
    }
    std::from_chars(item.data(), item.data() + end, value);
    return end;
}

std::string Number(double value) {
    return fmt::format("{}", value);
}

}  // namespace

GridSpecError::GridSpecError(std::string text, size_t position, const std::string& reason)
    : std::invalid_argument(
          fmt::format("grid text \"{}\": {} at position {}", text, reason, position)),
      text_(std::move(text)),
      position_(position) {}

GridSpec GridSpec::Parse(std::string_view text) {
    const auto fail = [&](size_t byte, const char* reason) -> GridSpecError {
        return GridSpecError(std::string(text), Utf8::Utf16Length(text.substr(0, byte)), reason);
    };
    std::vector<GridTrack> tracks;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        const size_t stop = comma == std::string_view::npos ? text.size() : comma;
        size_t first = start;
        size_t last = stop;
        while (first < last && IsSpace(text[first]))
            ++first;
        while (last > first && IsSpace(text[last - 1]))
            --last;
        const std::string_view item = text.substr(first, last - first);
        if (item.empty())
            throw fail(start, "empty track");

        GridTrack track;
        if (item == "Auto") {
            track.Kind = GridTrack::Unit::Auto;
        } else if (item == "*") {
            track.Kind = GridTrack::Unit::Star;
            track.Value = 1;
        } else {
            double value = 0;
            const size_t read = ReadNumber(item, value);
            if (read == 0)
                throw fail(first, "expected a number, \"*\" or \"Auto\"");
            if (value > kLargest)
                throw fail(first, "size past 1000000");
            const std::string_view rest = item.substr(read);
            track.Value = value;
            if (rest == "*") {
                track.Kind = GridTrack::Unit::Star;
            } else if (rest == "!") {
                track.Fixed = true;
            } else if (!rest.empty()) {
                const bool marked = rest[0] == '*' || rest[0] == '!';
                throw fail(first + read + (marked ? 1 : 0), "expected \"N\", \"N*\" or \"N!\"");
            }
        }
        tracks.push_back(track);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return GridSpec(std::move(tracks));
}

std::string GridSpec::Text() const {
    std::string out;
    for (const GridTrack& t : tracks_) {
        if (!out.empty())
            out += ',';
        switch (t.Kind) {
            case GridTrack::Unit::Auto:
                out += "Auto";
                break;
            case GridTrack::Unit::Star:
                out += t.Value == 1 ? "*" : Number(t.Value) + "*";
                break;
            case GridTrack::Unit::Pixel:
                out += Number(t.Value) + (t.Fixed ? "!" : "");
                break;
        }
    }
    return out;
}

}  // namespace daduz
