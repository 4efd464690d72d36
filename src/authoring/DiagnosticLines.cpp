/*
 * Turns check results and printer data, all passed in by the caller, into the text of a diagnostic
 * message. Nothing is kept between calls. Printer cleans the name with PrinterName before judging
 * it, while SystemPrinter and QueueDisplay only convert text and leave marks and wording to
 * others.
 */
#include "authoring/DiagnosticLines.h"

#include "core/base/Utf8.h"

namespace daduz {

std::string DiagnosticLines::Check(std::string_view title, bool passed,
                                   const std::optional<std::string>& error) {
    std::string line = (passed && !error) ? "✓ " : "✗ ";
    line += title;
    if (error)
        line += " — " + *error;
    return line;
}

std::string DiagnosticLines::PrinterName(std::string_view raw) {
    while (!raw.empty() && raw.front() == '\0')
        raw.remove_prefix(1);
    while (!raw.empty() && raw.back() == '\0')
        raw.remove_suffix(1);
    std::string out;
    size_t count = 0;
    size_t pos = 0;
    // The limit counts decoded characters, not bytes. A byte that can't be decoded becomes U+FFFD
    // and moves on by one, so the loop can't stall.
    while (pos < raw.size() && count < kNameLimit) {
        char32_t c;
        size_t n = Utf8::Decode(raw, pos, c);
        if (n == 0) {
            c = 0xFFFD;
            n = 1;
        }
        Utf8::Append(out, c);
        pos += n;
        ++count;
    }
    return out;
}

std::string DiagnosticLines::SystemPrinter(size_t needed, std::string_view bytes) {
    if (needed < 2 || needed > kSystemNameLimit || bytes.size() != needed)
        return {};
    // The text ends at the first NUL; without one, find gives npos and substr keeps everything.
    const size_t zero = bytes.find('\0');
    const std::string_view text = bytes.substr(0, zero);
    if (!Utf8::IsValid(text))
        return {};
    return std::string(text);
}

std::string DiagnosticLines::QueueDisplay(std::string_view queue) {
    std::string out(queue);
    for (char& c : out)
        if (c == '_')
            c = ' ';
    return out;
}

std::string DiagnosticLines::Printer(std::string_view name,
                                     const std::optional<std::string>& unreachable,
                                     const std::optional<std::string>& error) {
    // The error comes first, so a failed step isn't reported as "no printer chosen" when the name
    // is empty.
    if (error)
        return "✗ Выбранный принтер — " + *error;
    const std::string shown = PrinterName(name);
    if (shown.find_first_not_of(" \t\r\n") == std::string::npos)
        return "⚠ Принтер не выбран";
    if (unreachable)
        return "⚠ " + *unreachable;
    return "✓ Выбранный принтер: " + shown;
}

}  // namespace daduz
