/*
 * Builds the built-in label templates, sorts and filters template records by section, category,
 * size, kind and name, keeps the categories in a file, and prepares the record a label is saved
 * as. A record is a JSON object whose `document` holds the label, with the size and layout in the
 * document's `daduz` object. ReadyTemplates works on the records handed to it and returns new
 * values: Groups and SizeKey produce the size sections that Belongs recognises and Shown filters
 * by. ReadyCategories opens its file on first use and reads the list again before each change.
 * When a label is saved, Checked uses Find to decide what the dialog asks, and Record builds the
 * result, keeping the replaced template's id.
 */
#include "templates/ReadyTemplates.h"

#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cfenv>
#include <cmath>
#include <regex>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/storage/SafeFiles.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/CountWords.h"
#include "core/culture/RussianCulture.h"
#include "core/document/DocumentText.h"
#include "core/json/ValueRules.h"
#include "core/storage/PrivateValueFile.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaper.h"
#include "templates/TemplateSections.h"

namespace daduz {

namespace {

// Position and size are in millimetres, Pt in points. T fills the struct by position, so a new
// member order must be repeated there: the doubles would change places without a compile error.
struct BuiltinText {
    std::string Text;
    bool Bold = false;
    bool Centre = false;
    double X, Y, W, H, Pt;
};

// Kind goes to StageEditor::NewElement as it stands. Value may name a field in braces, as the
// texts do.
struct BuiltinCode {
    std::string Kind;
    std::string Value;
    double X, Y, W, H;
};

// One element of a built-in in its place: a text or a barcode.
struct Placed {
    // T sets only Text and B only Code. MakeElement tests Text and otherwise dereferences Code, so
    // a Placed with neither must not be made.
    std::optional<BuiltinText> Text;
    std::optional<BuiltinCode> Code;
};

// One row of the table below; BuildBuiltins turns it into a template record with a document of its
// own.
struct Builtin {
    const char* Id;
    const char* Name;
    const char* Note;
    double Width, Height;
    // Each name becomes a column variable and must be a key of the sample goods row at the same
    // index, or Value throws. The marking code is not listed here: Marking adds its variable.
    std::vector<std::string> Fields;
    bool Marking;
    std::vector<Placed> Elements;
};

Placed T(std::string text, double x, double y, double w, double h, double pt, bool bold = false,
       bool centre = false) {
    return Placed{BuiltinText{std::move(text), bold, centre, x, y, w, h, pt}, std::nullopt};
}

Placed B(std::string kind, std::string value, double x, double y, double w, double h) {
    return Placed{std::nullopt, BuiltinCode{std::move(kind), std::move(value), x, y, w, h}};
}

Placed Code128(double x, double y, double w, double h) {
    return B("code128", "{Штрихкод}", x, y, w, h);
}

Placed Marking(double x, double y, double w, double h) {
    return B("gs1DataMatrix", "{Код Честного знака}", x, y, w, h);
}

// The order matters, because BuildBuiltins pairs each entry with the goods row of the same index.
// A field used in braces must also stand in the entry's Fields, and Marking is true exactly where
// a Marking element is placed. The ids are fixed: a favourites set that holds an old id would no
// longer match a changed one. Frames are laid out by hand; in the first entry the barcode starts
// at 4.5 and is 49 wide, which leaves 4.5 mm free on the right of 58.
const std::vector<Builtin>& Builtins() {
    static const std::vector<Builtin> builtins = {
        {"6c1f3a52-0e4b-4f55-9b1a-1a0c5e900001", "Товар · штрихкод сверху", "WB, Ozon, Я.Маркет",
         58, 40, {"Название", "Артикул", "Штрихкод", "Цвет", "Размер", "Бренд", "Продавец"}, false,
         {Code128(4.5, 2, 49, 12.5), T("{Название}", 2.5, 15, 53, 6.6, 9, true),
          T("Артикул: {Артикул}", 2.5, 21.8, 53, 3.5, 7),
          T("Цвет: {Цвет} · Размер: {Размер}", 2.5, 25.3, 53, 3.5, 7),
          T("Бренд: {Бренд}", 2.5, 28.8, 53, 3.5, 7),
          T("Продавец: {Продавец}", 2.5, 32.3, 53, 3.5, 7)}},
        {"6c1f3a52-0e4b-4f55-9b1a-1a0c5e900002", "Товар и «Честный знак»", "код маркировки справа",
         58, 40, {"Название", "Артикул", "Штрихкод", "Цвет", "Размер", "Страна", "Продавец"}, true,
         {Code128(4, 2, 50, 12.5), T("{Название}", 2.5, 15, 35, 6.6, 8.5, true),
          T("Артикул: {Артикул}", 2.5, 21.8, 35, 3.2, 7), T("Цвет: {Цвет}", 2.5, 25, 35, 3.2, 7),
          T("Размер: {Размер}", 2.5, 28.2, 35, 3.2, 7), T("Страна: {Страна}", 2.5, 31.4, 35, 3.2, 7),
          T("Продавец: {Продавец}", 2.5, 34.6, 35, 3.2, 7), Marking(39.5, 18.5, 16, 16)}},
        {"6c1f3a52-0e4b-4f55-9b1a-1a0c5e900003", "Только штрихкод", "штрихкод и артикул", 58, 40,
         {"Артикул", "Штрихкод"}, false,
         {Code128(4.5, 5.5, 49, 25), T("{Артикул}", 2.5, 31, 53, 4, 9, false, true)}},
        {"6c1f3a52-0e4b-4f55-9b1a-1a0c5e900004", "Товар · крупный", "все поля крупно", 58, 60,
         {"Название", "Артикул", "Штрихкод", "Цвет", "Размер", "Бренд", "Состав", "Страна", "Продавец"},
         false,
         {Code128(4.5, 3, 49, 19), T("{Название}", 2.5, 23, 53, 5.5, 11, true),
          T("Артикул: {Артикул}", 2.5, 29, 53, 4.2, 8.5),
          T("Цвет: {Цвет} · Размер: {Размер}", 2.5, 33.2, 53, 4.2, 8.5),
          T("Бренд: {Бренд}", 2.5, 37.4, 53, 4.2, 8.5), T("Состав: {Состав}", 2.5, 41.6, 53, 4.2, 8.5),
          T("Страна: {Страна}", 2.5, 45.8, 53, 4.2, 8.5),
          T("Продавец: {Продавец}", 2.5, 50, 53, 4.2, 8.5)}},
        {"6c1f3a52-0e4b-4f55-9b1a-1a0c5e900005", "Товар и «Честный знак»", "вертикальная", 75, 120,
         {"Название", "Артикул", "Штрихкод", "Цвет", "Размер", "Состав", "Страна", "Продавец"}, true,
         {T("{Название}", 4.5, 4.5, 66, 8, 16, true), T("Артикул: {Артикул}", 4.5, 13.5, 66, 6.5, 12),
          T("Цвет: {Цвет}", 4.5, 20, 66, 6.5, 12), T("Размер: {Размер}", 4.5, 26.5, 66, 6.5, 12),
          T("Состав: {Состав}", 4.5, 33, 66, 6.5, 12), T("Страна: {Страна}", 4.5, 39.5, 66, 6.5, 12),
          T("Продавец: {Продавец}", 4.5, 46, 66, 6.5, 12), Marking(23.5, 57, 28, 28),
          Code128(4.5, 88, 66, 24)}},
        {"6c1f3a52-0e4b-4f55-9b1a-1a0c5e900006", "Товар и «Честный знак»",
         "мелкий товар, код маркировки справа", 43, 25,
         {"Название", "Артикул", "Штрихкод", "Цвет", "Размер"}, true,
         {Code128(1.5, 1.5, 40, 8.5), T("{Название}", 1.5, 10.5, 25.5, 6.4, 6.5, true),
          T("Артикул: {Артикул}", 1.5, 17.2, 25.5, 2.9, 6),
          T("Цвет: {Цвет} · Размер: {Размер}", 1.5, 20.2, 25.5, 2.9, 6),
          Marking(28.5, 10.5, 13, 13)}},
        {"6c1f3a52-0e4b-4f55-9b1a-1a0c5e900007", "Только штрихкод",
         "мелкий товар, штрихкод и артикул", 43, 25, {"Артикул", "Штрихкод"}, false,
         {Code128(1.5, 1.5, 40, 17), T("{Артикул}", 1.5, 19, 40, 3.5, 8, false, true)}},
        {"6c1f3a52-0e4b-4f55-9b1a-1a0c5e900008", "Ценник", "название, цена, артикул, штрихкод", 58,
         30, {"Название", "Цена", "Артикул", "Штрихкод"}, false,
         {T("{Название}", 2, 1.5, 54, 6.4, 8, true), T("{Цена} ₽", 2, 8.2, 54, 8.6, 22, true),
          T("Артикул: {Артикул}", 2, 17.3, 54, 3, 6.5), Code128(9, 20.8, 40, 7.7)}},
    };
    return builtins;
}

JsonValue Millimetres(double value) {
    return JsonValue::Number(value);
}

// Starts from the editor's own new element, so properties not set here keep the editor's defaults,
// and then overwrites the frame, the content and the name with those of the table.
JsonValue MakeElement(const StageEditor& engine, const Placed& placed) {
    if (placed.Text) {
        const BuiltinText& t = *placed.Text;
        JsonValue e = engine.NewElement("text");
        e.Remove("frameAuto");
        e.Set("text", JsonValue::String(t.Text));
        e.Set("xMM", Millimetres(t.X));
        e.Set("yMM", Millimetres(t.Y));
        e.Set("widthMM", Millimetres(t.W));
        e.Set("heightMM", Millimetres(t.H));
        e.Set("fontSizePt", JsonValue::Number(t.Pt));
        e.Set("bold", JsonValue::Bool(t.Bold));
        e.Set("horizontalAlignment", JsonValue::String(t.Centre ? "center" : "left"));
        // The frame is fixed while the goods' values differ in length, so the text is marked to
        // shrink.
        e.Set("shrinkToFit", JsonValue::Bool(true));
        e.Set("name", JsonValue::String(ReadyTemplates::TextName(t.Text)));
        return e;
    }
    const BuiltinCode& c = *placed.Code;
    JsonValue e = engine.NewElement(c.Kind);
    e.Set("barcodeValue", JsonValue::String(c.Value));
    e.Set("xMM", Millimetres(c.X));
    e.Set("yMM", Millimetres(c.Y));
    e.Set("widthMM", Millimetres(c.W));
    e.Set("heightMM", Millimetres(c.H));
    // Any kind but code128 is named as a marking code, so a further barcode kind in the table
    // needs a case here.
    e.Set("name", JsonValue::String(c.Kind == "code128" ? "Штрихкод" : "Код маркировки"));
    return e;
}

// A missing field throws instead of giving an empty sample, so a gap in the sample goods shows up
// while the built-ins are built. The reference points into `goods` and lasts only as long as it
// does.
const std::string& Value(const ReadyTemplates::Goods& goods, const std::string& field) {
    const auto found = goods.find(field);
    if (found == goods.end())
        throw std::invalid_argument("sample goods without " + field);
    return found->second;
}

// Case folding by ICU, for comparing and searching only. It can change the length of a text ("ß"
// becomes "ss"), so a position found in the result does not fit the original.
std::string Folded(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase()
        .toUTF8String(out);
    return out;
}

std::string Invariant(double value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    return text == "-0" ? "0" : text;
}

// Rounds to hundredths with ties to even, whatever rounding mode the thread is in: 38.125 becomes
// 3812.5, then 3812, then 38.12.
double TwoDecimals(double value) {
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value * 100) / 100;
    // The rounding mode applies to the whole thread, so the caller's mode is put back.
    std::fesetround(mode);
    return rounded;
}

}  // namespace

// Joins the id with a digest of the document, so an edited document gets a new key while a change
// to the record's other members does not. A record without a document uses the digest of null.
std::string ReadyThumbnailKey(const JsonValue& record) {
    const JsonValue* document = record.Find("document");
    return ReadyTemplates::Id(record) + "|" +
           ValueRules::Digest(document ? *document : JsonValue::Null());
}

// Names a text element after the fields it shows: "Цвет: {Цвет} · Размер: {Размер}" gives "Цвет ·
// Размер". A text without a filled pair of braces is its own name.
std::string ReadyTemplates::TextName(std::string_view text) {
    // Matching bytes is enough for UTF-8 here, since a brace byte never occurs inside a multi-byte
    // character.
    static const std::regex braces("\\{([^}]+)\\}");
    const std::string whole(text);
    std::string name;
    for (auto it = std::sregex_iterator(whole.begin(), whole.end(), braces);
         it != std::sregex_iterator(); ++it) {
        if (!name.empty())
            name += " · ";
        name += (*it)[1].str();
    }
    return name.empty() ? whole : name;
}

// Makes one record per table entry, in table order, reusing a single editor. The variables get new
// ids on each call, so two builds do not yield equal documents.
std::vector<JsonValue> ReadyTemplates::BuildBuiltins(const std::vector<Goods>& goods) {
    const std::vector<Builtin>& builtins = Builtins();
    if (goods.size() < builtins.size())
        throw std::invalid_argument("eight sample goods needed");
    TextShaper shaper;
    StageEditor engine(shaper);
    engine.New(58, 40);
    std::vector<JsonValue> records;
    for (const Builtin& builtin : builtins) {
        std::vector<JsonValue> elements;
        // The elements are made before New below replaces the label, so the editor still holds the
        // previous entry's label, or the 58 × 40 one at first. MakeElement therefore sets the
        // whole frame itself.
        for (const Placed& placed : builtin.Elements)
            elements.push_back(MakeElement(engine, placed));
        // `records` grows by one per entry, so its size is the index of the current one.
        const Goods& row = goods[records.size()];
        engine.New(builtin.Width, builtin.Height);
        JsonValue variables = JsonValue::MakeArray();
        for (const std::string& field : builtin.Fields) {
            JsonValue v = JsonValue::MakeObject();
            v.Set("id", JsonValue::String(Guid::New().Hyphenated()));
            v.Set("name", JsonValue::String(field));
            v.Set("kind", JsonValue::String("column"));
            // The variable and the data column share one name, which is also the name used in
            // braces by the elements.
            v.Set("column", JsonValue::String(field));
            v.Set("sample", JsonValue::String(Value(row, field)));
            variables.Push(std::move(v));
        }
        if (builtin.Marking) {
            JsonValue v = JsonValue::MakeObject();
            v.Set("id", JsonValue::String(Guid::New().Hyphenated()));
            v.Set("name", JsonValue::String(kMarkingVariable));
            v.Set("kind", JsonValue::String("honestSign"));
            // A GTIN in a marking code has 14 digits, so a 13-digit barcode is filled up with a
            // leading zero: 4600000000000 becomes 04600000000000.
            v.Set("gtin", JsonValue::String("0" + Value(row, "Штрихкод")));
            variables.Push(std::move(v));
        }
        const std::string title = builtin.Name;
        engine.Edit([&](JsonValue& tree) {
            tree.Set("title", JsonValue::String(title));
            tree.Set("variables", variables);
            JsonValue* list = tree.Find("elements");
            if (!list || !list->IsArray()) {
                // Find is repeated after Set because the earlier pointer was null or pointed to a
                // value that has just been replaced.
                tree.Set("elements", JsonValue::MakeArray());
                list = tree.Find("elements");
            }
            for (const JsonValue& e : elements)
                list->Push(e);
        });
        JsonValue record = JsonValue::MakeObject();
        record.Set("id", JsonValue::String(builtin.Id));
        record.Set("name", JsonValue::String(builtin.Name));
        record.Set("section", JsonValue::String("ready"));
        record.Set("note", JsonValue::String(builtin.Note));
        record.Set("document", engine.DocumentBase().Current().value_or(JsonValue::MakeObject()));
        records.push_back(std::move(record));
    }
    return records;
}

// Walks the store rows backwards, so the row stored last comes first, and leaves out rows of any
// kind but "document".
std::vector<JsonValue> ReadyTemplates::Mine(const std::vector<JsonValue>& storeRows) {
    std::vector<JsonValue> mine;
    for (auto it = storeRows.rbegin(); it != storeRows.rend(); ++it) {
        const JsonValue* kind = it->Find("kind");
        if (kind && kind->IsString() && kind->AsString() == "document")
            mine.push_back(*it);
    }
    return mine;
}

// Throws InvalidDataError when the record has no label object. Groups catches this and skips the
// record, so one bad record does not stop the whole list.
ReadyTemplates::Size ReadyTemplates::TemplateSize(const JsonValue& record) {
    const JsonValue* document = record.Find("document");
    if (!document || !document->IsObject())
        throw InvalidDataError("В шаблоне нет документа этикетки");
    const JsonValue* label = document->Find("daduz");
    if (!label || !label->IsObject())
        throw InvalidDataError("В шаблоне нет документа этикетки");
    return {ValueRules::N(*label, "widthMM"), ValueRules::N(*label, "heightMM")};
}

// The larger side comes first, so both orientations share a key: 40 × 58.004 and 58 × 40 both give
// "size:58x40". Rounding to hundredths also hides tiny differences left by unit conversion.
std::string ReadyTemplates::SizeKey(double width, double height) {
    const double large = TwoDecimals(std::max(width, height));
    const double small = TwoDecimals(std::min(width, height));
    return "size:" + Invariant(large) + "x" + Invariant(small);
}

// The sizes come in millimetres, and a unit other than "cm" or "in" leaves them so. For "in" they
// are divided by 25.4, which turns 50.8 into 2.
std::string ReadyTemplates::SizeInUnits(std::string_view unit, double width, double height) {
    double divisor = 1;
    std::string word = "мм";
    if (unit == "cm") {
        divisor = 10;
        word = "см";
    } else if (unit == "in") {
        divisor = 25.4;
        word = "in";
    }
    return RussianCulture::Number(width / divisor, 2, true) + " × " +
           RussianCulture::Number(height / divisor, 2, true) + " " + word;
}

const std::array<ReadyTemplates::Section, 4>& ReadyTemplates::FixedSections() {
    static const std::array<Section, 4> sections{
        {{"all", "Все"}, {"favorites", "Избранное"}, {"ready", "Готовые"}, {"mine", "Мои шаблоны"}}};
    return sections;
}

bool ReadyTemplates::IsFixed(std::string_view key) {
    for (const Section& s : FixedSections())
        if (s.Key == key)
            return true;
    return false;
}

std::string ReadyTemplates::Id(const JsonValue& record) {
    return TemplateSections::Id(record);
}

std::string ReadyTemplates::Name(const JsonValue& record) {
    const JsonValue* name = record.Find("name");
    return name && name->IsString() ? name->AsString() : std::string();
}

std::string ReadyTemplates::ShownName(const JsonValue& record) {
    return TextForms::PlainLine(Name(record), kShownName);
}

// Records made by ReadySave carry no section, so a missing one means the user's own templates.
// BuildBuiltins writes "ready".
std::string ReadyTemplates::SectionOf(const JsonValue& record) {
    const JsonValue* section = record.Find("section");
    return section && section->IsString() ? section->AsString() : std::string("mine");
}

bool ReadyTemplates::InCategory(const JsonValue& record, std::string_view categoryId) {
    return TemplateSections::InCategory(record, categoryId);
}

// One section key can be "all", a fixed section, a category id or a size key, and the tests run in
// that spirit: the cheap comparisons first, the size only for keys that begin with "size:".
bool ReadyTemplates::Belongs(const JsonValue& record, std::string_view section,
                             const std::set<std::string>& favorites) {
    if (section == "all" || SectionOf(record) == section || InCategory(record, section))
        return true;
    if (section.starts_with("size:")) {
        // A record whose size cannot be read belongs to no size section; the exception must not
        // end the filtering of the others.
        try {
            return SizeKey(record) == section;
        } catch (const std::exception&) {
            return false;
        }
    }
    return section == "favorites" && favorites.contains(Id(record));
}

size_t ReadyTemplates::Count(const std::vector<JsonValue>& all, std::string_view section,
                             const std::set<std::string>& favorites) {
    if (section == "all")
        return all.size();
    size_t n = 0;
    for (const JsonValue& record : all) {
        if (section == "favorites")
            n += favorites.contains(Id(record)) ? 1 : 0;
        else if (IsFixed(section))
            n += SectionOf(record) == section ? 1 : 0;
        else
            n += InCategory(record, section) ? 1 : 0;
    }
    return n;
}

// Counts the records per size key, both orientations together. Width and Height are those of the
// first record met with the key, so the group keeps that record's orientation and unrounded
// values.
std::vector<ReadyTemplates::Group> ReadyTemplates::Groups(const std::vector<JsonValue>& all) {
    std::vector<Group> groups;
    for (const JsonValue& record : all) {
        Size size;
        try {
            size = TemplateSize(record);
        } catch (const std::exception&) {
            continue;
        }
        const std::string key = SizeKey(size.Width, size.Height);
        auto found = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.Key == key; });
        if (found != groups.end())
            ++found->Count;
        else
            groups.push_back({key, 1, size.Width, size.Height});
    }
    // The most used sizes come first, and equal counts go by area: with three templates each, 43 ×
    // 25 (1075) precedes 58 × 40 (2320). The stable sort leaves full ties in the order they were
    // met.
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        if (a.Count != b.Count)
            return a.Count > b.Count;
        return a.Width * a.Height < b.Width * b.Height;
    });
    return groups;
}

// A category may have been deleted, or the last template of a size removed, since the section was
// chosen. Such a key falls back to "all", so the list does not stay on a section that is gone.
std::string ReadyTemplates::KeptSection(const std::string& section,
                                        const std::vector<JsonValue>& categories,
                                        const std::vector<Group>& groups) {
    if (IsFixed(section))
        return section;
    for (const JsonValue& category : categories)
        if (Id(category) == section)
            return section;
    for (const Group& group : groups)
        if (group.Key == section)
            return section;
    return "all";
}

// Both sides are folded, so case does not matter, and an empty search matches any name.
bool ReadyTemplates::NameHolds(std::string_view name, std::string_view search) {
    if (search.empty())
        return true;
    return Folded(name).find(Folded(search)) != std::string::npos;
}

std::vector<JsonValue> ReadyTemplates::Shown(const std::vector<JsonValue>& all,
                                             std::string_view section, std::string_view search,
                                             const std::set<std::string>& favorites) {
    // Trimmed once before the loop, so a search of spaces alone counts as empty and hides nothing.
    const std::string wanted = TextForms::TrimWhiteSpace(search);
    std::vector<JsonValue> shown;
    for (const JsonValue& record : all)
        if (Belongs(record, section, favorites) && NameHolds(Name(record), wanted))
            shown.push_back(record);
    return shown;
}

const std::array<ReadyTemplates::Section, 3>& ReadyTemplates::Kinds() {
    static const std::array<Section, 3> kinds{
        {{"all", "Все форматы"}, {"thermal", "Термоэтикетки"}, {"sheet", "Листы"}}};
    return kinds;
}

// An unknown kind gets the caption of "all", in step with OfKind, which does not filter for it.
std::string_view ReadyTemplates::KindCaption(std::string_view kind) {
    for (const Section& k : Kinds())
        if (k.Key == kind)
            return k.Label;
    return Kinds()[0].Label;
}

// Decides from the strongest sign to the weakest: the type, a sheet object, then the label's
// layout. A type of "thermal" does not settle it, because ReadySave::Record writes that type for
// any label; only the layout then tells a label made for a sheet. Whatever cannot be read counts
// as thermal.
std::string ReadyTemplates::KindOf(const JsonValue& record) {
    if (!record.IsObject())
        return "thermal";
    const JsonValue* type = record.Find("type");
    if (type && type->IsString() && type->AsString() == "sheet")
        return "sheet";
    const JsonValue* sheet = record.Find("sheet");
    if (sheet && sheet->IsObject())
        return "sheet";
    // Every label carries the layout keys; a label made from a sheet layout has several to
    // a sheet or margins and gaps on it, a roll label one with none.
    const JsonValue* document = record.Find("document");
    const JsonValue* daduz = document && document->IsObject() ? document->Find("daduz") : nullptr;
    if (!daduz || !daduz->IsObject())
        return "thermal";
    // A missing or non-numeric layout value reads as 0, which is what a roll label would have.
    const auto number = [&](const char* key) {
        const JsonValue* v = daduz->Find(key);
        return v && v->IsNumber() ? v->ToDouble().value_or(0.0) : 0.0;
    };
    // With 3 columns and 7 rows the product is 21, so it is a sheet. One by one goes on to the
    // margins and gaps, where a single value above 0 is enough.
    if (number("columns") * number("rows") > 1)
        return "sheet";
    for (const char* key : {"marginTopMM", "marginLeftMM", "marginRightMM", "marginBottomMM",
                            "horizontalGapMM", "verticalGapMM"})
        if (number(key) > 0)
            return "sheet";
    return "thermal";
}

std::vector<JsonValue> ReadyTemplates::OfKind(const std::vector<JsonValue>& all,
                                              std::string_view kind) {
    if (kind != "thermal" && kind != "sheet")
        return all;
    std::vector<JsonValue> kept;
    for (const JsonValue& record : all)
        if (KindOf(record) == kind)
            kept.push_back(record);
    return kept;
}

// The search is looked at first, so a query without results inside the favourites reports the
// query and not an empty section.
ReadyTemplates::EmptyTexts ReadyTemplates::EmptyState(std::string_view search,
                                                      std::string_view section) {
    if (!search.empty())
        return {"Шаблоны не найдены",
                "По запросу «" + std::string(search) + "» шаблонов нет. Измените запрос."};
    if (section == "favorites")
        return {"В избранном нет шаблонов", "Отметьте шаблон звёздочкой ☆, чтобы он появился здесь."};
    return {"Нет шаблонов", "Сохраните этикетку командой «Сохранить как шаблон»."};
}

// Each column takes 214 units, and the added half lets a width just short of the limit count:
// 641.5 gives 3 columns. There are at least two columns, and the cap at a million keeps the cast
// within int32_t. NaN must be kept out beforehand, as Reflow does.
int32_t ReadyTemplates::ReflowColumns(double x) {
    const double n = std::floor((x + 0.5) / 214);
    return n < 2 ? 2 : static_cast<int32_t>(std::min(n, 1e6));
}

// Gives the new card width, or none when the width is not a positive finite number or nothing
// would change.
std::optional<double> ReadyTemplates::Reflow(double x, double current) {
    if (!(x > 0) || !std::isfinite(x))
        return std::nullopt;
    // A width of 900 gives 4 columns of 225, and 14 less for each leaves 211. Rounding down keeps
    // the row from growing wider than the space.
    const double w = std::floor(x / ReflowColumns(x) - 14);
    // The computed width is whole, so a difference under half a unit means the same layout, and
    // none spares the caller a needless change.
    if (std::abs(w - current) < 0.5)
        return std::nullopt;
    return w;
}

// The ids double as commands: "category." plus the category's id toggles one, "-" is a separator
// and "#categories" a heading.
std::vector<ReadyTemplates::MenuItem> ReadyTemplates::CardMenu(
    const JsonValue& record, const std::vector<JsonValue>& categories) {
    std::vector<MenuItem> items;
    // Records with a section, such as those from BuildBuiltins, get an empty menu and so can be
    // neither renamed nor deleted from it.
    if (record.Find("section"))
        return items;
    items.push_back({"rename", "Переименовать", ""});
    items.push_back({"delete", "Удалить", ""});
    if (categories.empty())
        return items;
    items.push_back({"-", "", ""});
    items.push_back({"#categories", "Категории", ""});
    for (const JsonValue& category : categories) {
        const std::string id = Id(category);
        const std::string name = Name(category);
        // Spaces stand in for the tick, so that names with and without one line up.
        items.push_back({"category." + id, (InCategory(record, id) ? "✓ " : "     ") + name, id});
    }
    return items;
}

JsonValue ReadyTemplates::Renamed(const JsonValue& record, const std::string& name) {
    return TemplateSections::Renamed(record, name);
}

JsonValue ReadyTemplates::ToggledCategory(const JsonValue& record, const std::string& categoryId) {
    return TemplateSections::ToggledCategory(record, categoryId);
}

JsonValue ReadyTemplates::WithoutCategory(const JsonValue& record, const std::string& categoryId) {
    return TemplateSections::WithoutCategory(record, categoryId);
}

std::optional<std::string> ReadyTemplates::CategoryName(const std::optional<std::string>& answer) {
    return TemplateSections::CategoryName(answer);
}

// The second sentence appears only when the category holds templates, with the noun in the form
// the number needs: 1 шаблон, 2 шаблона, 5 шаблонов.
std::string ReadyTemplates::DeleteCategoryQuestion(const std::string& name, size_t templates) {
    std::string text = "Удалить категорию «" + name + "»?";
    if (templates > 0) {
        const auto n = static_cast<int64_t>(templates);
        text += "\nВ ней " + std::to_string(n) + " " +
                std::string(CountWords::Word(n, "шаблон", "шаблона", "шаблонов")) +
                ". Шаблоны останутся в «Мои шаблоны».";
    }
    return text;
}

// ---- categories ---------------------------------------------------------------------------

ReadyCategories::ReadyCategories(std::string profileFolder)
    : path_(SafeFiles::Join(profileFolder, kFile)) {}

// Defaulted here because destroying the unique_ptr needs PrivateValueFile as a complete type.
ReadyCategories::~ReadyCategories() = default;

// Accepts only the exact shape that Mutate writes; anything else throws InvalidDataError. A new
// member in the file must therefore be allowed here as well.
void ReadyCategories::Validate(const JsonValue& root) {
    if (!root.IsObject())
        throw InvalidDataError(kBadFile);
    for (const auto& member : root.Members())
        if (*member.first != "version" && *member.first != "items")
            throw InvalidDataError(kBadFile);
    const JsonValue* version = root.Find("version");
    const JsonValue* items = root.Find("items");
    // Comparing with an optional also rejects a version that has no integer value, since none is
    // not equal to 1.
    if (!version || !version->IsNumber() || version->ToInt64() != std::optional<int64_t>(1) ||
        !items || !items->IsArray() || items->Size() > kItemsMax)
        throw InvalidDataError(kBadFile);
    for (const JsonValue& item : items->Items()) {
        if (!item.IsObject())
            throw InvalidDataError(kBadItem);
        const std::string& id = ValueRules::S(item, "id");
        const std::string name = TextForms::TrimWhiteSpace(ValueRules::S(item, "name"));
        // The limit counts UTF-16 units of the trimmed name, so a character beyond the basic plane
        // counts as two and a name of spaces fails as empty.
        const size_t length = Utf8::Utf16Length(name);
        if (!Guid::IsGuid(id) || length < 1 || length > ReadyTemplates::kCategoryNameMax)
            throw InvalidDataError(kBadItem);
    }
}

// Creates the file object on the first call and keeps it until Read drops it. The pointer stays
// owned by this class and must not be held across a Read.
PrivateValueFile* ReadyCategories::Open() {
    if (!file_)
        file_ = std::make_unique<PrivateValueFile>(path_, kBytes,
                                                   [](const JsonValue& root) { Validate(root); });
    return file_.get();
}

// Does not pass on a standard exception: a file that cannot be read, or holds nothing yet, shows
// as no categories.
std::vector<JsonValue> ReadyCategories::Read() {
    try {
        PrivateValueFile* file = Open();
        if (file->LoadError())
            return {};
        const std::optional<JsonValue> current = file->Current();
        if (!current)
            return {};
        std::vector<JsonValue> items;
        if (const JsonValue* list = current->Find("items"); list && list->IsArray())
            for (const JsonValue& item : list->Items())
                if (item.IsObject())
                    items.push_back(item);
        return items;
    } catch (const std::exception&) {
        // A file object that reports neither content nor a load error is kept. Otherwise it is
        // dropped, so that the next Open starts with a fresh one.
        if (file_ && !file_->Current() && !file_->LoadError())
            return {};
        file_.reset();
        return {};
    }
}

// Reads the list, lets the action change it in place and saves it whole. Unlike in Read, an
// exception from the action or from saving reaches the caller.
void ReadyCategories::Mutate(const std::function<void(JsonValue::Array&)>& action) {
    JsonValue::Array items;
    for (JsonValue& item : Read())
        items.push_back(std::move(item));
    action(items);
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set("items", JsonValue::MakeArray(std::move(items)));
    // Open is called again because the Read above may have dropped the file object.
    Open()->Save(root);
}

// ---- saving -------------------------------------------------------------------------------

ReadySave::Match ReadySave::Find(const std::vector<JsonValue>& own, std::string_view name,
                                 const std::optional<std::string>& defaultTarget) {
    Match match;
    // Trimmed and folded, so " ценник " finds a template named "Ценник".
    const std::string wanted = Folded(TextForms::TrimWhiteSpace(name));
    for (const JsonValue& record : own)
        if (Folded(ReadyTemplates::Name(record)) == wanted)
            match.Matches.push_back(record);
    // A single match is the target at once. Among several the default target decides, but only if
    // it bears the name itself; otherwise Target stays empty and the user has to choose.
    if (match.Matches.size() == 1) {
        match.Target = match.Matches.front();
    } else if (defaultTarget) {
        for (const JsonValue& record : match.Matches)
            if (ReadyTemplates::Id(record) == *defaultTarget) {
                match.Target = record;
                break;
            }
    }
    return match;
}

// Works out what the save dialog shows for the typed name: the banner, the button's caption and
// whether the button can be pressed.
ReadySave::Check ReadySave::Checked(const std::vector<JsonValue>& own, std::string_view text,
                                    const std::optional<std::string>& defaultTarget) {
    const std::string name = TextForms::TrimWhiteSpace(text);
    const Match match = Find(own, name, defaultTarget);
    Check check;
    check.Banner = "Шаблон с таким названием уже есть. Заменить его?";
    if (!match.Matches.empty()) {
        check.BannerShown = true;
        // The id stands beside the name because several templates may share that name. Without a
        // target the banner asks for a choice instead.
        check.Banner = match.Target ? "Заменить шаблон «" + ReadyTemplates::Name(*match.Target) +
                                          " · " + ReadyTemplates::Id(*match.Target) + "»?"
                                    : std::string(kChooseNext);
    }
    check.Button = match.Matches.empty() ? "Сохранить" : "Заменить";
    // Only an empty name disables the button; a name already in use just changes its caption to
    // the replacing one.
    check.Enabled = !name.empty();
    return check;
}

// Builds the record from scratch, so of the replaced template only the id and, in one case, the
// categories carry over. `replaced` may be null, which means a new template with a new id.
JsonValue ReadySave::Record(const std::string& name, const JsonValue& snapshot,
                            const std::string& category, const JsonValue* replaced) {
    JsonValue record = JsonValue::MakeObject();
    record.Set("id", JsonValue::String(replaced ? ReadyTemplates::Id(*replaced)
                                                : Guid::New().Hyphenated()));
    record.Set("name", JsonValue::String(TextForms::TrimWhiteSpace(name)));
    // Written for every label, sheet layouts included; KindOf looks past it to the layout.
    record.Set("type", JsonValue::String("thermal"));
    record.Set("kind", JsonValue::String("document"));
    record.Set("builtin", JsonValue::Bool(false));
    record.Set("document", snapshot);
    // A chosen category becomes the only one. "mine" is no category of its own, so saving there
    // leaves a replaced template in the categories it already had and gives a new template none.
    if (category != "mine") {
        record.Set("categoryIDs", JsonValue::MakeArray({JsonValue::String(category)}));
    } else if (replaced) {
        if (const JsonValue* ids = replaced->Find("categoryIDs"); ids && ids->IsArray())
            record.Set("categoryIDs", *ids);
    }
    return record;
}

}  // namespace daduz
