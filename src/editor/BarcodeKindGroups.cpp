/*
 * Sorts the barcode kinds of the document model into titled groups and looks up a short usage hint
 * for a kind. The groups are built on the first request: four fixed lists are filtered against the
 * model, then a last group takes the remaining kinds. Hints come from a separate table that the
 * grouping never consults, so a new kind gets a group by itself but a hint only when a row is
 * added.
 */
#include "editor/BarcodeKindGroups.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/document/DocumentValues.h"

namespace daduz {

namespace {

// Keeps the given order and drops names the model does not recognise, so a list below cannot offer
// a kind that documents reject.
std::vector<std::string_view> Known(std::initializer_list<std::string_view> kinds) {
    std::vector<std::string_view> out;
    for (std::string_view k : kinds) {
        if (DocumentValues::IsBarcodeKind(k)) {
            out.push_back(k);
        }
    }
    return out;
}

std::vector<BarcodeKindGroup> Build() {
    std::vector<BarcodeKindGroup> groups = {
        {"Товарные", Known({"ean13", "ean8", "upca", "upce", "isbn", "issn"})},
        {"Логистика и маркировка", Known({"gs1128", "sscc18", "gtin14", "gs1DataMatrix", "dbarOmni",
                                          "dbarLimited", "dbarExpanded"})},
        {"Двумерные", Known({"qr", "qrMicro", "dataMatrix", "pdf417", "aztec"})},
        {"Общие линейные", Known({"code128", "code128A", "code128B", "code128C", "code39", "code93",
                                  "interleaved2of5"})},
    };
    // Looks only at the four groups above; the last one is still being filled and is checked
    // separately in the loop.
    const auto placed = [&](std::string_view kind) {
        return std::any_of(groups.begin(), groups.end(), [&](const BarcodeKindGroup& g) {
            return std::find(g.Kinds.begin(), g.Kinds.end(), kind) != g.Kinds.end();
        });
    };
    BarcodeKindGroup more{"Дополнительные", Known({"codabar", "msi", "pharmacode", "pzn8"})};
    for (std::string_view kind : DocumentValues::BarcodeKinds) {
        // The second test keeps the kinds named just above from being added twice. "opc" is in
        // none of the lists, so if the model has it, it lands here, after those named and in the
        // model's order.
        if (!placed(kind) &&
            std::find(more.Kinds.begin(), more.Kinds.end(), kind) == more.Kinds.end()) {
            more.Kinds.push_back(kind);
        }
    }
    groups.push_back(std::move(more));
    return groups;
}

// The size must match the rows: more rows do not compile, and fewer leave pairs with an empty kind
// at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 37> kHints = {{
    {"qr", "ссылки, тексты, контакты"},
    {"msi", "склады, полки"},
    {"opc", "оптика, США"},
    {"ean8", "маленькие упаковки"},
    {"pzn8", "лекарства в Германии"},
    {"fimA", "почта США, метка на конверте"},
    {"fimB", "почта США, метка на конверте"},
    {"fimC", "почта США, метка на конверте"},
    {"upca", "товары в США и Канаде"},
    {"upce", "маленькие упаковки, США"},
    {"isbn", "книги"},
    {"issn", "журналы и газеты"},
    {"aztec", "билеты, посадочные талоны"},
    {"ean13", "товары в магазинах"},
    {"gs1128", "коробки, паллеты, сроки, партии"},
    {"planet", "почта США"},
    {"postnet", "почта США"},
    {"intelligentMail", "почта США"},
    {"sscc18", "номер паллеты или короба"},
    {"code39", "промышленность, старое оборудование"},
    {"code93", "склад, плотнее Code 39"},
    {"pdf417", "документы, удостоверения"},
    {"gtin14", "транспортная упаковка"},
    {"codabar", "библиотеки, лаборатории"},
    {"code128", "склад, внутренние номера"},
    {"qrMicro", "очень маленькие наклейки"},
    {"code128A", "заглавные буквы и служебные знаки"},
    {"code128B", "буквы и цифры"},
    {"code128C", "только цифры, плотнее"},
    {"dbarOmni", "мелкие и весовые товары"},
    {"japanPost", "почта Японии"},
    {"dataMatrix", "мелкие детали, производство"},
    {"pharmacode", "аптечная упаковка"},
    {"dbarLimited", "очень мелкие товары, медицина"},
    {"dbarExpanded", "вес, срок годности, партия"},
    {"gs1DataMatrix", "маркировка товаров"},
    {"interleaved2of5", "только цифры, коробки"},
}};

}  // namespace

// The returned reference stays valid until static destruction, and concurrent first calls still
// run Build once.
const std::vector<BarcodeKindGroup>& BarcodeKindGroups::Groups() {
    static const std::vector<BarcodeKindGroup> groups = Build();
    return groups;
}

// A linear scan with exact, case-sensitive comparison, so the order of the rows does not matter.
std::string_view BarcodeKindGroups::Hint(std::string_view kind) {
    for (const auto& [k, hint] : kHints) {
        if (k == kind) {
            return hint;
        }
    }
    return {};
}

}  // namespace daduz
