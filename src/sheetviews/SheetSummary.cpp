#include "sheetviews/SheetSummary.h"

#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <unordered_map>

#include "core/culture/RussianCulture.h"
#include "core/document/DocumentValues.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

const std::string& Text(const JsonValue& object, std::string_view key) {
    static const std::string empty;
    const JsonValue* v = object.Find(key);
    return v != nullptr && v->IsString() ? v->AsString() : empty;
}

std::string Trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// "Артикул" in any case: its Cyrillic letters compared through ICU's case folding.
bool IsArticle(std::string_view text) {
    const icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
            .foldCase();
    return folded == icu::UnicodeString::fromUTF8("Артикул").foldCase();
}

void AddOnce(std::vector<std::string>& list, std::string value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.push_back(std::move(value));
    }
}

std::string Joined(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values) {
        out += (out.empty() ? "" : "; ") + v;
    }
    return out;
}

}  // namespace

bool SheetSummary::Valid(std::string_view text) {
    if (Trim(text).empty()) {
        return false;
    }
    static const std::regex placeholder(R"(\{[^{}]*\})");
    return !std::regex_search(text.begin(), text.end(), placeholder);
}

std::string SheetSummary::FileTitle(const JsonValue& object, bool isPlacement) {
    const std::string& name = Text(object, isPlacement ? "sourceName" : "name");
    const std::string& path = Text(object, "sourceFilePath");
    if (path.empty()) {
        return name;
    }
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SheetSummary::Identity(const JsonValue& object, bool isPlacement) {
    std::vector<std::string> articles, barcodes;
    const JsonValue* doc = object.Find("document");
    if (doc != nullptr && doc->IsObject()) {
        std::vector<std::string> articleElements;
        if (const JsonValue* bindings = doc->Find("dataColumnBindings"); bindings && bindings->IsArray()) {
            for (const JsonValue& b : bindings->Items()) {
                if (b.IsObject() && IsArticle(Trim(Text(b, "columnName")))) {
                    articleElements.push_back(Text(b, "elementID"));
                }
            }
        }
        if (const JsonValue* elements = doc->Find("elements"); elements && elements->IsArray()) {
            for (const JsonValue& e : elements->Items()) {
                if (!e.IsObject()) {
                    continue;
                }
                const std::string& kind = Text(e, "kind");
                const std::string& text = Text(e, "text");
                if (kind == "text") {
                    std::optional<std::string> candidate;
                    const size_t colon = text.find(':');
                    if (colon != std::string::npos && IsArticle(Trim(std::string_view(text).substr(0, colon)))) {
                        std::string_view rest = std::string_view(text).substr(colon + 1);
                        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' ||
                                                 rest.front() == '\n' || rest.front() == '\r')) {
                            rest.remove_prefix(1);
                        }
                        candidate = std::string(rest);
                    } else if (IsArticle(Trim(Text(e, "name"))) ||
                               std::find(articleElements.begin(), articleElements.end(),
                                         Text(e, "id")) != articleElements.end()) {
                        candidate = text;
                    }
                    if (candidate && Valid(*candidate)) {
                        AddOnce(articles, *candidate);
                    }
                }
                const std::string& value = Text(e, "barcodeValue");
                if (DocumentValues::IsBarcodeKind(kind) && Valid(value)) {
                    AddOnce(barcodes, value);
                }
            }
        }
    }
    if (!articles.empty()) {
        return "Артикул: " + Joined(articles);
    }
    if (!barcodes.empty()) {
        return "Штрихкод: " + Joined(barcodes);
    }
    return FileTitle(object, isPlacement);
}

namespace {

// The texts a placement's identity is read from, by the string objects that hold them:
// copies of one label share those objects, so placements with equal fingerprints have
// equal identities and the texts are read once for all of them.
std::string Fingerprint(const JsonValue& placement) {
    std::string f;
    const auto add = [&f](const JsonValue* v) {
        const void* p = v != nullptr && v->IsString() ? v->SharedString().get() : nullptr;
        f.append(reinterpret_cast<const char*>(&p), sizeof p);
    };
    add(placement.Find("sourceName"));
    add(placement.Find("sourceFilePath"));
    const JsonValue* doc = placement.Find("document");
    if (doc == nullptr || !doc->IsObject()) {
        return f;
    }
    if (const JsonValue* bindings = doc->Find("dataColumnBindings"); bindings && bindings->IsArray()) {
        for (const JsonValue& b : bindings->Items()) {
            f += b.IsObject() ? 'b' : '-';
            if (b.IsObject()) {
                add(b.Find("columnName"));
                add(b.Find("elementID"));
            }
        }
    }
    f += '|';
    if (const JsonValue* elements = doc->Find("elements"); elements && elements->IsArray()) {
        for (const JsonValue& e : elements->Items()) {
            f += e.IsObject() ? 'e' : '-';
            if (e.IsObject()) {
                for (std::string_view key : {"kind", "text", "name", "id", "barcodeValue"}) {
                    add(e.Find(key));
                }
            }
        }
    }
    return f;
}

}  // namespace

std::vector<SheetSummary::Row> SheetSummary::Rows(std::shared_ptr<const JsonValue> held) {
    std::vector<Row> rows;
    if (!held) {
        return rows;
    }
    const JsonValue& tree = *held;
    std::map<std::string, size_t> index;
    std::unordered_map<std::string, std::string> identities;
    for (const JsonValue& sheet : SheetTree::Sheets(tree)) {
        for (const auto& [cell, placement] : SheetTree::Placements(sheet).Members()) {
            if (!placement.IsObject()) {
                continue;
            }
            auto [known, unseen] = identities.try_emplace(Fingerprint(placement));
            if (unseen) {
                known->second = Identity(placement, true);
            }
            const std::string key = Text(placement, "sourceDocumentID") + "|" + known->second + "|" +
                                    Text(placement, "sourceCategory") + "|" +
                                    Text(placement, "sourceName");
            auto [at, fresh] = index.emplace(key, rows.size());
            if (fresh) {
                rows.push_back({ValueRules::Hash(key), held, &placement, 0});
            }
            ++rows[at->second].Count;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("ru", "RU"), status));
    const auto name = [](const Row& r) {
        const std::string& s = Text(*r.Placement, "sourceName");
        return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        if (!collator || U_FAILURE(status)) {
            return Text(*a.Placement, "sourceName") < Text(*b.Placement, "sourceName");
        }
        UErrorCode s = U_ZERO_ERROR;
        return collator->compare(name(a), name(b), s) == UCOL_LESS;
    });
    return rows;
}

std::string SheetSummary::PaperName(double width, double height) {
    struct Paper {
        const char* Name;
        double Short, Long;
    };
    static constexpr Paper kPapers[] = {
        {"A3", 297, 420}, {"A4", 210, 297}, {"A5", 148, 210}, {"A6", 105, 148}};
    const double shorter = std::min(width, height), longer = std::max(width, height);
    for (const Paper& p : kPapers) {
        if (std::fabs(p.Short - shorter) < 0.6 && std::fabs(p.Long - longer) < 0.6) {
            return p.Name;
        }
    }
    return "Пользовательский лист";
}

std::string SheetSummary::PaperName(const JsonValue& sheet) {
    const auto [w, h] = SheetLayout::Page(sheet);
    return PaperName(w, h);
}

std::string SheetSummary::Millimetres(double value) {
    return RussianCulture::Number(value, 3, true);
}

SheetSummary::Texts SheetSummary::Of(const JsonValue& tree, int32_t activeIndex,
                                     const JsonValue& sheet, int64_t sources, int64_t required) {
    Texts t;
    t.Sources = std::to_string(sources);
    t.Required = "Требуется этикеток: " + std::to_string(required);
    int64_t placed = 0;
    const JsonValue::Array& sheets = SheetTree::Sheets(tree);
    for (const JsonValue& s : sheets) {
        placed += static_cast<int64_t>(SheetTree::Placements(s).Size());
    }
    t.Placed = std::to_string(placed);
    t.Position = "Лист " + std::to_string(activeIndex + 1) + " из " + std::to_string(sheets.size());
    const auto [pw, ph] = SheetLayout::Page(sheet);
    t.Format = PaperName(sheet) + " · " + Millimetres(pw) + " × " + Millimetres(ph) + " мм";
    const MmRect cell = SheetLayout::Cell(sheet, 0);
    t.Cell = "Ячейка: " + Millimetres(cell.Width) + " × " + Millimetres(cell.Height) + " мм";
    t.Grid = "Сетка " + std::to_string(SheetLayout::Columns(sheet)) + " × " +
             std::to_string(SheetLayout::Rows(sheet));
    t.Count = "Листов всего: " + std::to_string(sheets.size());
    return t;
}

}  // namespace daduz
