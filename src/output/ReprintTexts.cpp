#include "output/ReprintTexts.h"

#include "print/runs/DaduzPrinterRoute.h"

#include "codes/HonestCodeRules.h"
#include "core/base/TextForms.h"
#include "core/culture/CountWords.h"
#include "core/culture/RussianCulture.h"
#include "output/ReprintSearch.h"

namespace daduz {

std::string ReprintTexts::Short(const DateTimeOffset& at) {
    return RussianCulture::Format(ReprintSearch::Local(at), "dd.MM' в 'HH:mm");
}

std::string_view ReprintTexts::LabelsWord(int64_t n) {
    return CountWords::Word(n, "этикетка", "этикетки", "этикеток");
}

std::string ReprintTexts::Plain(std::string_view text) { return TextForms::PlainLine(text, kLongest); }

std::string ReprintTexts::MoreNote() {
    return "Показаны первые " + RussianCulture::Grouped(kShownLabels) +
           " этикеток. Найдите этикетку поиском по коду.";
}

std::vector<std::string> ReprintTexts::ColumnTitles(bool pooled) {
    std::vector<std::string> titles = {"", "№", "Товар", "Код (21)", "Время"};
    if (pooled) titles.emplace_back("Компьютер");
    return titles;
}

std::string ReprintTexts::Summary(size_t chosen, int32_t count) {
    return "Выбрано " + std::to_string(chosen) + " из " + std::to_string(count);
}

std::string ReprintTexts::Serials(const std::vector<std::string>& codes) {
    std::string out;
    for (size_t i = 0; i < codes.size(); ++i) {
        if (i) out += ", ";
        auto parsed = HonestCodeRules::Parse(codes[i], true);
        if (parsed.Value) out += parsed.Value->Serial;
    }
    return out;
}

std::vector<std::string> ReprintTexts::CodesOf(const ReprintDaduz& label) {
    std::vector<std::string> codes;
    for (const auto& [field, code] : label.Codes) codes.push_back(code);
    return codes;
}

std::string ReprintTexts::Noted(const ReprintJob& job, const std::vector<ReprintDaduz>& labels) {
    std::string positions;
    std::vector<std::string> codes;
    for (const ReprintDaduz& label : labels) {
        if (!positions.empty()) positions += ", ";
        positions += std::to_string(label.Position);
        for (std::string& code : CodesOf(label)) codes.push_back(std::move(code));
    }
    return "Повторная печать: задание «" + job.Title + "» от " + Short(job.At) + ", позиции " +
           positions + "; (21) " + Serials(codes);
}

std::string ReprintTexts::OtherSize(std::string_view printer, double width, double height, double printerWidth,
                                   double printerHeight) {
    const auto mm = [](double w, double h) {
        return DaduzPrinterRoute::Millimetres(w) + " × " + DaduzPrinterRoute::Millimetres(h) + " мм";
    };
    return "Этикетка " + mm(width, height) + " не подходит принтеру «" + Plain(printer) + "»: в нём этикетки " +
           mm(printerWidth, printerHeight) +
           ".\nВыберите другой принтер или поменяйте рулон и укажите его размер в окне «Принтеры».";
}

std::string ReprintTexts::Unavailable(std::string_view printer) {
    return "Принтер «" + Plain(printer) +
           "» недоступен\nПроверьте, что принтер включён и подключён, или выберите другой "
           "принтер.";
}

}  // namespace daduz
