#include "templates/WizardPrinters.h"

#include <algorithm>

namespace daduz {

WizardPrinter WizardPrinters::Describe(const Queue& queue) {
    const bool label = queue.ModelKind == "label" || (queue.ModelKind != "label" && queue.HasDaduzProfile);
    WizardPrinter p;
    p.Id = queue.Id;
    p.Name = queue.Name;
    p.IsDefault = queue.IsDefault;
    p.Dpi = queue.Dpi;
    p.Media = label ? "roll" : "sheet";
    if (!queue.ModelKind.empty())
        p.MaxWidthMm = queue.ModelMaxWidthMm;
    else
        p.MaxWidthMm = label ? 108 : 210;
    if (label)
        p.Detail = "Принтер этикеток · этикетки";
    else if (queue.ModelKind == "office")
        p.Detail = "Обычный принтер · листы";
    else
        p.Detail = "Принтер";
    return p;
}

void WizardPrinters::Order(std::vector<WizardPrinter>& printers,
                           const std::optional<std::string>& labelPrinter) {
    std::stable_sort(printers.begin(), printers.end(),
                     [](const WizardPrinter& a, const WizardPrinter& b) {
                         return a.Media == "roll" && b.Media != "roll";
                     });
    if (!labelPrinter || printers.size() < 2)
        return;
    auto found = std::find_if(printers.begin() + 1, printers.end(),
                              [&](const WizardPrinter& p) { return p.Id == *labelPrinter; });
    if (found != printers.end())
        std::rotate(printers.begin(), found, found + 1);
}

WizardPrinter WizardPrinters::NoPrinter() {
    WizardPrinter p;
    p.Name = kNoPrinter;
    p.Detail = "Все размеры";
    p.MaxWidthMm = std::numeric_limits<double>::max();
    return p;
}

}  // namespace daduz
