#include "app/support/ErrorReportTexts.h"

#include "app/support/SupportText.h"
#include "core/base/FileBytes.h"

namespace daduz {

std::string ErrorReportTexts::FaultText(int32_t count, bool saved) {
    if (count < 2) {
        return saved ? "Произошла ошибка. Работу можно продолжить. Несохранённые изменения "
                       "записаны в резервную копию."
                     : "Не удалось создать резервную копию. Сохраните документы и перезапустите "
                       "программу.";
    }
    const std::string head = "Повторяющиеся ошибки: " + std::to_string(count) + ". ";
    return head + (saved ? "Несохранённые изменения записаны в резервную копию. Перезапустите "
                           "программу перед печатью."
                         : "Не удалось создать резервную копию. Сохраните документы и "
                           "перезапустите программу.");
}

std::string ErrorReportTexts::PrettyName(std::string_view osRelease) {
    constexpr std::string_view kKey = "PRETTY_NAME=";
    size_t start = 0;
    while (start < osRelease.size()) {
        size_t end = osRelease.find('\n', start);
        if (end == std::string_view::npos) {
            end = osRelease.size();
        }
        std::string_view line = osRelease.substr(start, end - start);
        start = end + 1;
        if (!line.starts_with(kKey)) {
            continue;
        }
        line.remove_prefix(kKey.size());
        std::string value;
        const char quote = !line.empty() && (line.front() == '"' || line.front() == '\'') ? line.front() : 0;
        for (size_t i = quote ? 1 : 0; i < line.size(); ++i) {
            if (line[i] == quote) {
                break;
            }
            if (line[i] == '\\' && quote == '"' && i + 1 < line.size()) {
                ++i;
            }
            value += line[i];
        }
        if (!SupportText::Blank(value)) {
            return SupportText::Trim(value);
        }
    }
    return "Linux";
}

std::string ErrorReportTexts::SystemName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        try {
            return PrettyName(FileBytes::ReadAll(path, 65'536));
        } catch (const std::exception&) {
        }
    }
    return "Linux";
}

std::string ErrorReportTexts::Outgoing(std::string_view report, std::string_view comment) {
    if (SupportText::Blank(comment)) {
        return std::string(report);
    }
    return SupportText::TrimEnd(report) + "\n\nКомментарий:\n" + SupportText::Trim(comment) + "\n";
}

}  // namespace daduz
