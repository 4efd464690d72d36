/*
 * Splits a notices text into sections with a single pass over its lines. Parse collects fenced
 * texts until the next heading or the end of input, and only then does endSection turn them into a
 * section. Read fetches the bytes within the size limit and passes Parse the bare file name for
 * its messages.
 */
#include "authoring/NoticeFile.h"

#include <optional>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

// Compared with the whole line, so a longer or indented row of tildes is ordinary text.
constexpr std::string_view kFence = "~~~~~~~~";
constexpr std::string_view kDot = " · ";

}  // namespace

std::vector<NoticeSection> NoticeFile::Parse(std::string_view text, std::string_view fileName) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (!Utf8::IsValid(text))
        throw InvalidDataError("Файл лицензий не в кодировке UTF-8: " + std::string(fileName));
    std::vector<NoticeSection> sections;
    std::optional<std::string> heading;
    std::vector<std::string> texts;
    std::optional<std::vector<std::string_view>> block;
    const auto endSection = [&] {
        if (!heading)
            return;
        // A skipped section still reaches the clear below, so its texts do not leak into the next
        // one.
        if (heading->find(" · Windows · ") == std::string::npos) {
            NoticeSection section;
            const size_t dot = heading->find(kDot);
            section.Name = heading->substr(0, dot);
            // Only the first separator splits: "Foo · MIT · static" gives Name "Foo" and Kind "MIT
            // · static". Without a separator the whole heading is the name and Kind stays empty.
            if (dot != std::string::npos)
                section.Kind = heading->substr(dot + kDot.size());
            section.Texts = std::move(texts);
            sections.push_back(std::move(section));
        }
        texts.clear();
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Tested before the block branch, or a block could never close. Inside a block, a line
        // starting with "### " is therefore text, not a heading.
        if (line == kFence) {
            if (block) {
                std::string joined;
                // Lines are joined with "\n" and no trailing one, so CRLF input comes out with LF.
                for (size_t n = 0; n < block->size(); ++n)
                    joined.append(n ? "\n" : "").append((*block)[n]);
                texts.push_back(std::move(joined));
                block.reset();
            } else {
                block.emplace();
            }
            continue;
        }
        if (block) {
            block->emplace_back(line);
            continue;
        }
        if (line.substr(0, 4) == "### ") {
            endSection();
            heading = std::string(line.substr(4));
        }
    }
    if (block)
        throw InvalidDataError("Unclosed notice text in " + std::string(fileName));
    // No heading follows the last section, so it is closed here.
    endSection();
    return sections;
}

std::vector<NoticeSection> NoticeFile::Read(const std::string& path) {
    Paths::NoLinks(path);
    const std::optional<std::string> bytes = Paths::ReadBounded(
        path, kLimit,
        [] {
            return std::make_exception_ptr(InvalidDataError("Файл лицензий больше 1 МиБ."));
        },
        [] { return std::make_exception_ptr(InvalidDataError("Файл лицензий изменился при чтении.")); },
        [] { return std::make_exception_ptr(InvalidDataError("На месте файла лицензий папка.")); },
        false);
    const size_t slash = path.rfind('/');
    return Parse(*bytes, slash == std::string::npos ? path : path.substr(slash + 1));
}

}  // namespace daduz
