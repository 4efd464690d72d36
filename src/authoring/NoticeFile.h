#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace daduz {

// One component of the third-party notices: its name, the rest of its heading and its
// licence texts in file order.
struct NoticeSection {
    std::string Name;
    std::string Kind;
    std::vector<std::string> Texts;
    bool operator==(const NoticeSection&) const = default;
};

// The notices resource: "### " headings ("name · kind"), texts between lines of exactly
// eight tildes; sections for Windows (" · Windows · ") are left out.
class NoticeFile {
  public:
    static constexpr size_t kLimit = 1024 * 1024;

    // Invalid data for text that is not UTF-8 and for an unclosed text block.
    static std::vector<NoticeSection> Parse(std::string_view text, std::string_view fileName);
    // Links refused, at most 1 MiB read.
    static std::vector<NoticeSection> Read(const std::string& path);
};

}  // namespace daduz
