/*
 * Reduces a dropped text/uri-list to one decoded local path and sorts paths by extension. Usable
 * is the full check: it parses the list through Single, confirms the file exists, applies the gate
 * and runs the caller's test last, so the test sees only paths that passed everything else.
 */
#include "home/FileDrops.h"

#include <vector>

#include "home/ListedFile.h"

namespace daduz {

namespace {

// Looks only at the last path component and lowers ASCII letters: "/a.b/Photo.PNG" gives ".png",
// while "/a.b/file" and a name whose only dot comes first give nothing.
std::string Extension(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string ext(name.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

int Hex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> LocalPath(std::string_view url) {
    constexpr std::string_view kScheme = "file://";
    if (url.size() < kScheme.size())
        return std::nullopt;
    // Setting bit 0x20 lowers an ASCII letter: 'F' is 0x46 and becomes 0x66, 'f'. The size check
    // above keeps the index in range.
    for (size_t i = 0; i < 4; ++i)  // the scheme's letters in either case
        if (static_cast<char>(url[i] | 0x20) != kScheme[i])
            return std::nullopt;
    if (url.substr(4, 3) != "://")
        return std::nullopt;
    std::string_view rest = url.substr(kScheme.size());
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost")
        return std::nullopt;
    rest = rest.substr(slash);
    // A raw ? or # would start a query or fragment; in a file name they must arrive as %3F and
    // %23, which are decoded below.
    if (rest.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both hex digits must be there: "%20" gives 2 * 16 + 0 = 32, a space, while "%2" at the
        // end is refused.
        if (i + 2 >= rest.size() || Hex(rest[i + 1]) < 0 || Hex(rest[i + 2]) < 0)
            return std::nullopt;
        const char c = static_cast<char>(Hex(rest[i + 1]) * 16 + Hex(rest[i + 2]));
        // A zero byte would cut the path short in C file calls.
        if (c == '\0')
            return std::nullopt;
        path += c;
        i += 2;
    }
    return path;
}

}  // namespace

bool FileDrops::Picture(std::string_view path) {
    const std::string ext = Extension(path);
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".pdf";
}

bool FileDrops::OldTable(std::string_view path) {
    const std::string ext = Extension(path);
    return ext == ".xls" || ext == ".ods";
}

bool FileDrops::LabelFile(const std::string& path) {
    return Extension(path) == ".qx" && ListedFile::Exists(path);
}

std::optional<std::string> FileDrops::Single(std::string_view uriList) {
    std::vector<std::string_view> urls;
    while (!uriList.empty()) {
        const size_t end = uriList.find('\n');
        // Without a final newline, end is npos and the line takes all that is left.
        std::string_view line = uriList.substr(0, end);
        uriList = end == std::string_view::npos ? std::string_view{} : uriList.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        urls.push_back(line);
    }
    if (urls.size() != 1)
        return std::nullopt;
    return LocalPath(urls.front());
}

std::optional<std::string> FileDrops::Usable(std::string_view uriList, const Gate& gate,
                                             const Test& test) {
    const std::optional<std::string> path = Single(uriList);
    if (!path || path->empty() || !ListedFile::Exists(*path))
        return std::nullopt;
    if (gate.NativePanels > 0 || gate.PickerActive)
        return std::nullopt;
    if (test && !test(*path))
        return std::nullopt;
    return path;
}

}  // namespace daduz
