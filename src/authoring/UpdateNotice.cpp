/*
 * Turns a snapshot of the update service into the texts, buttons and numbers that the window
 * draws, and keeps no state between calls. Fill chooses the popover's content by the state number
 * and uses Notes, Megabytes and Progress for its parts. Ring takes a fraction such as Progress
 * returns and gives the end point of the icon's arc. BlockMessage picks one line for the settings
 * by a fixed priority.
 */
#include "authoring/UpdateNotice.h"

#include <algorithm>
#include <cmath>
#include <regex>

namespace daduz {

namespace {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

// Peels markers until another character leads, so "-*text" becomes "text". A blank stops it: "- -
// a" gives " - a", which the caller trims to "- a". An emptied text ends the loop too, since it
// matches neither test.
std::string StripBullets(std::string text) {
    static const std::string bullet = "\xE2\x80\xA2";  // •
    for (;;) {
        if (!text.empty() && (text[0] == '-' || text[0] == '*'))
            text.erase(0, 1);
        else if (text.compare(0, bullet.size(), bullet) == 0)
            text.erase(0, bullet.size());
        else
            return text;
    }
}

}  // namespace

std::optional<std::string> UpdateNotice::Tooltip(int state) {
    switch (state) {
        case 1:
            return "Доступно обновление";
        case 2:
            return "Загрузка обновления";
        case 3:
            return "Обновление готово к установке";
        case 4:
        case 5:
        case 6:
        case 7:
            return "Ошибка обновления";
        default:
            return std::nullopt;
    }
}

// The early return keeps a zero or negative total out of the division; a `done` beyond the total
// gives 1 and a negative one gives 0.
double UpdateNotice::Progress(int64_t done, int64_t total) {
    if (total < 1)
        return 0;
    return std::clamp(static_cast<double>(done) / static_cast<double>(total), 0.0, 1.0);
}

// 1,572,864 bytes are one megabyte and a remainder of exactly 524,288, so they read "2 МБ", while
// 524,287 bytes read "0 МБ". Testing the remainder, instead of adding a half before the division,
// cannot overflow near the int64 limit. Negative sizes count as 0.
std::string UpdateNotice::Megabytes(int64_t bytes) {
    // Halves up, as the update service counts them.
    const int64_t mb = bytes > 0 ? bytes / 1'048'576 + (bytes % 1'048'576 >= 524'288 ? 1 : 0) : 0;
    return std::to_string(mb) + " МБ";
}

// Tags go first so that a bullet behind one is found: "<li>- Fix</li>" becomes "- Fix", then "
// Fix", then "Fix".
std::vector<std::string> UpdateNotice::Notes(const std::string& description) {
    static const std::regex tag("<[^>]+>");
    std::vector<std::string> notes;
    size_t start = 0;
    // `start` may equal the size, after a trailing line break or for an empty text; substr accepts
    // that position and yields an empty line, which is dropped.
    while (start <= description.size() && notes.size() < 8) {
        // find returns npos when no line break is left, and min turns that into the end of the
        // text.
        const size_t end = std::min(description.find('\n', start), description.size());
        std::string line = description.substr(start, end - start);
        start = end + 1;
        line = Trim(std::regex_replace(line, tag, ""));
        line = Trim(StripBullets(line));
        // Only kept lines count towards the limit of eight, so blank lines do not use it up.
        if (!line.empty())
            notes.push_back(line);
        if (end == description.size())
            break;
    }
    return notes;
}

// NaN and infinity count as no progress, and no progress gives no arc at all.
std::optional<UpdateNotice::Arc> UpdateNotice::Ring(double progress) {
    const double p = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0;
    if (p <= 0)
        return std::nullopt;
    Arc arc;
    // Minus a quarter turn puts the start at the top. The factor 0.9999 keeps the end of a full
    // ring apart from its start, as an arc between two equal points has no defined course.
    // Example: 0.25 gives an angle of about 0 and the point (26.5, 14), at the right of the circle
    // with centre 14 and radius 12.5.
    arc.Angle = 2 * M_PI * p * 0.9999 - M_PI / 2;
    arc.X = 14 + 12.5 * std::cos(arc.Angle);
    arc.Y = 14 + 12.5 * std::sin(arc.Angle);
    // Two arcs join the same pair of points on a circle; past half a turn the longer one is meant.
    arc.Large = p > 0.5;
    return arc;
}

// A state outside 1 to 7 leaves the heading empty and both buttons unset. A caller must therefore
// expect a popover without `Main`.
UpdateNotice::Popover UpdateNotice::Fill(const UpdateSnapshot& state, bool printing) {
    Popover out;
    const std::string title = state.Title.value_or("Daduz Dorvane");
    out.MinWidth = state.State == 1 ? 358 : 400;
    const Button later{"editor.update.later", "Позже", false, true};
    const Button retry{"editor.update.retry", "Повторить", true, true};
    switch (state.State) {
        case 1: {
            out.Heading = "Доступна новая версия";
            std::string sub = title + " · установлена " + state.InstalledVersion;
            // A size of zero or less is left out of the line instead of being shown as "0 МБ".
            if (state.ReleaseSize > 0)
                sub += " · " + Megabytes(state.ReleaseSize);
            out.SubLine = sub;
            out.Notes = Notes(state.Description);
            if (state.FromDiskImage)
                out.Warning =
                    "Daduz Dorvane запущена с образа диска. Для обновления перенесите программу в "
                    "папку «Программы», запустите её оттуда и повторите обновление.";
            out.Secondary = later;
            // On a disk image the button stays visible but disabled, next to the warning that
            // tells the user what to do first.
            out.Main = Button{"editor.update.now", "Обновить сейчас", true, !state.FromDiskImage};
            break;
        }
        case 2:
            out.Heading = "Загрузка обновления";
            out.SubLine = title;
            // With a total of 0 the bar stays at 0 while the text below still counts the received
            // megabytes.
            out.Progress = Progress(state.Received, state.Total);
            out.ProgressText = Megabytes(state.Received) + " из " + Megabytes(state.Total);
            out.Main = Button{"editor.update.hide", "Скрыть", false, true};
            break;
        case 3:
            out.Heading = "Обновление готово к установке";
            out.SubLine = title;
            out.Secondary = Button{"editor.update.on-exit", "Установить при выходе", false, true};
            // A running print disables only the restart; installing on exit can still be chosen.
            out.Main = Button{"editor.update.restart", "Установить и перезапустить", true,
                              !printing};
            break;
        case 4:
            out.Heading = "Не удалось загрузить обновление";
            out.Warning = state.Failure;
            out.Secondary = later;
            out.Main = retry;
            break;
        case 5:
            out.Heading = "Не удалось установить обновление";
            out.Warning = "Не удалось проверить файл обновления. Загрузите его снова.";
            out.Secondary = later;
            out.Main = Button{"editor.update.reload", "Загрузить повторно", true, true};
            break;
        case 6:
            out.Heading = "Не удалось установить обновление";
            out.Warning = "Не удалось установить обновление. Нажмите «Повторить». Если ошибка "
                          "повторится, обратитесь в поддержку.";
            out.Secondary = later;
            out.Main = retry;
            break;
        case 7:
            out.Heading = "Недостаточно места на диске";
            out.Warning = "Для установки обновления требуется " + Megabytes(state.Required) + ".";
            out.Secondary = later;
            out.Main = retry;
            break;
        default:
            break;
    }
    return out;
}

// The order of the tests is the priority: a running check hides a known offer, and an offer hides
// the result of the last check.
std::optional<std::string> UpdateNotice::BlockMessage(const UpdateSnapshot& state,
                                                      bool checking,
                                                      const std::string& lastResult) {
    // A source that is not configured matters only in state 0; in other states the tests below
    // still apply.
    if (!state.SourceConfigured && state.State == 0)
        return std::string(kUnavailable);
    if (checking)
        return std::string("Проверка обновлений");
    // Both a state and a title are needed; a state without a title falls through to the last
    // result.
    if (state.State != 0 && state.Title)
        return "Доступна версия " + *state.Title;
    if (lastResult == "latest")
        return std::string("Установлена последняя версия");
    if (lastResult == "offline")
        return "Не удалось проверить обновления. " + state.Failure;
    return std::nullopt;
}

}  // namespace daduz
