#include "data/FieldDrop.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "data/TableData.h"

namespace daduz {
namespace {

JsonValue Label(const std::string& elements, const std::string& variables = "[]") {
    return StrictJson::ParseComposition(R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},
        "elements":)" + elements + R"(,"variables":)" + variables + "}");
}

JsonValue NewText() {
    return StrictJson::ParseComposition(
        R"({"id":"new-text","kind":"text","text":"Текст","widthMM":30,"heightMM":8,"xMM":0,"yMM":0})");
}

FieldDrop::Request Drop(const std::string& name, std::optional<std::string> element,
                        double x = 10, double y = 10) {
    FieldDrop::Request request;
    request.name = name;
    request.value = "B-77";
    request.target = {std::move(element), x, y};
    request.newText = NewText();
    return request;
}

const JsonValue& ElementAt(const JsonValue& document, size_t index) {
    return document.Find("elements")->Items().at(index);
}

std::string Slot(const JsonValue& document, size_t index, const char* key) {
    return ElementAt(document, index).Find(key)->AsString();
}

TEST(FieldDropTest, TheTextAfterADropKeepsWhatSurroundsTheValue) {
    const std::vector<std::string> tokens = {"{Цена}", "{Артикул}"};
    struct Case {
        const char* text;
        const char* after;
        bool several;
    } cases[] = {
        {"Артикул: 123", "Артикул: {Вес}", false},
        {"Артикул:123", "Артикул: {Вес}", false},
        {"Артикул:\t 123\nЦвет: синий", "Артикул:\t {Вес}\nЦвет: синий", false},
        {"просто текст", "{Вес}", false},
        {"{Цена} ₽, всего {Цена}", "{Вес} ₽, всего {Вес}", false},
        {"{Цена} / {Артикул}", "{Цена} / {Артикул}", true},
    };
    for (const Case& c : cases) {
        const FieldDrop::TextChange change = FieldDrop::TextAfterDrop(c.text, tokens, "{Вес}");
        EXPECT_EQ(change.text, c.after) << c.text;
        EXPECT_EQ(change.several, c.several) << c.text;
    }
}

TEST(FieldDropTest, NamesMadeFromColumnsAreValidAndUnique) {
    const JsonValue label = Label("[]", R"([{"id":"1","name":"Счётчик","kind":"counter"},
        {"id":"2","name":"Счётчик 2","kind":"counter"}])");
    EXPECT_EQ(FieldDrop::UniqueName(label, "Счётчик"), "Счётчик 3");
    EXPECT_EQ(FieldDrop::UniqueName(label, "Цена"), "Цена");
    EXPECT_EQ(FieldDrop::NameForColumn("  {Цена}\t"), "Цена");
    EXPECT_EQ(FieldDrop::NameForColumn("{}"), "Столбец");
    const std::string longName = FieldDrop::NameForColumn(std::string(60, 'x') + "ё");
    EXPECT_EQ(longName, std::string(37, 'x'));
    // Astral characters count twice: the name never ends in half of one.
    const std::string emoji = FieldDrop::NameForColumn(std::string(36, 'a') + "\xF0\x9F\x98\x80z");
    EXPECT_EQ(emoji, std::string(36, 'a'));
    EXPECT_TRUE(DocumentFields::ValidName(FieldDrop::UniqueName(label, longName)));
}

TEST(FieldDropTest, AColumnDroppedOnThePaperMakesATextAndAFieldInsideTheLabel) {
    JsonValue label = Label("[]");
    // Near the right edge: the text ends at the label's edge.
    const FieldDrop::Outcome outcome = FieldDrop::Apply(label, Drop("Артикул", std::nullopt, 57, 39));
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.message, "Добавлен текст из столбца «Артикул». Отменить — Ctrl+Z.");
    EXPECT_EQ(outcome.select, "new-text");
    EXPECT_EQ(Slot(label, 0, "text"), "{Артикул}");
    EXPECT_EQ(*ElementAt(label, 0).Find("xMM")->ToDouble(), 28);
    EXPECT_EQ(*ElementAt(label, 0).Find("yMM")->ToDouble(), 32);
    const JsonValue& field = label.Find("variables")->Items().at(0);
    EXPECT_EQ(field.Find("kind")->AsString(), "column");
    EXPECT_EQ(field.Find("column")->AsString(), "Артикул");
    EXPECT_EQ(field.Find("sample")->AsString(), "B-77");
    EXPECT_NO_THROW(DocumentFields::Validate(label));

    // The same column again: a second text for the same field, no new variable.
    ASSERT_TRUE(FieldDrop::Apply(label, Drop("Артикул", std::nullopt)).changed);
    EXPECT_EQ(label.Find("variables")->Size(), 1u);
    EXPECT_EQ(label.Find("elements")->Size(), 2u);
}

TEST(FieldDropTest, ADropOnAnElementChangesOnlyItsSlot) {
    const std::string elements = R"([
        {"id":"t","kind":"text","name":"Подпись","text":"Цена: {Цена}"},
        {"id":"r","kind":"rectangle","name":"Рамка"},
        {"id":"k","kind":"text","name":"Замок","text":"x","locked":true},
        {"id":"m","kind":"text","name":"Много","text":"{Цена} {Вес}"},
        {"id":"b","kind":"code128","name":"Код","barcodeValue":"123"}])";
    const std::string variables = R"([{"id":"1","name":"Цена","kind":"column","column":"Цена","sample":"1"},
        {"id":"2","name":"Вес","kind":"column","column":"Вес","sample":"1"}])";
    struct Case {
        const char* element;
        const char* message;
        bool changed;
    } cases[] = {
        {"t", "«Подпись» теперь берёт «Артикул» вместо «Цена». Отменить — Ctrl+Z.", true},
        {"r", "Поле ставится только на текст или штрихкод.", false},
        {"k", "«Замок» заблокирован. Снимите блокировку в «Слоях»", false},
        {"m", "В «Много» несколько полей. Двойной щелчок по тексту — вставьте поле в нужное место.", false},
        {"b", "«Код» теперь берёт «Артикул». Отменить — Ctrl+Z.", true},
    };
    for (const Case& c : cases) {
        JsonValue label = Label(elements, variables);
        const JsonValue before = label;
        const FieldDrop::Outcome outcome = FieldDrop::Apply(label, Drop("Артикул", c.element));
        EXPECT_EQ(outcome.message, c.message) << c.element;
        EXPECT_EQ(outcome.changed, c.changed) << c.element;
        if (!c.changed) {
            EXPECT_EQ(JsonWriter::Compact(label), JsonWriter::Compact(before)) << c.element;
            continue;
        }
        // Only the target's slot and the new field differ.
        for (size_t i = 0; i < 5; ++i)
            if (ElementAt(label, i).Find("id")->AsString() != c.element)
                EXPECT_EQ(JsonWriter::Compact(ElementAt(label, i)),
                          JsonWriter::Compact(ElementAt(before, i)));
        EXPECT_EQ(label.Find("variables")->Size(), 3u);
    }
    JsonValue label = Label(elements, variables);
    FieldDrop::Apply(label, Drop("Артикул", "t"));
    EXPECT_EQ(Slot(label, 0, "text"), "Цена: {Артикул}");
    EXPECT_THROW(FieldDrop::Apply(label, Drop("Артикул", "gone")), PraloError);
}

TEST(FieldDropTest, ABarcodeTakesAColumnOnlyWhenOneOfItsCellsEncodes) {
    JsonValue label = Label(R"([{"id":"b","kind":"ean13","name":"EAN","barcodeValue":"1"}])");
    const TableData table = TableData::Make({"Артикул", "EAN"},
                                            {{"B-77", "x"}, {"B-78", "4600000000017"}}, {1, 2});
    FieldDrop::Request request = Drop("Артикул", "b");
    request.table = &table;
    request.barcodes.encode = [](const JsonValue& element) {
        const std::string value = element.Find("barcodeValue")->AsString();
        if (value.size() != 13 || value.find_first_not_of("0123456789") != std::string::npos)
            throw InvalidDataError("нужно 13 цифр");
    };
    request.barcodes.title = [](std::string_view) { return std::string("EAN-13"); };
    const JsonValue before = label;
    FieldDrop::Outcome outcome = FieldDrop::Apply(label, request);
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(outcome.message,
              "Столбец «Артикул» не подходит для «EAN-13» (строка 1: нужно 13 цифр).");
    EXPECT_EQ(JsonWriter::Compact(label), JsonWriter::Compact(before));

    request.name = "EAN";
    outcome = FieldDrop::Apply(label, request);
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(Slot(label, 0, "barcodeValue"), "{EAN}");
    // The sample is a value the barcode can show.
    EXPECT_EQ(label.Find("variables")->Items().at(0).Find("sample")->AsString(), "4600000000017");
}

TEST(FieldDropTest, VariablesAndRefusedColumns) {
    JsonValue label = Label(R"([{"id":"t","kind":"text","name":"Подпись","text":"№ {Счётчик}"}])",
                            R"([{"id":"c1","name":"Счётчик","kind":"counter","start":1,"step":1,"digits":4}])");
    // A placeholder row makes its variable in the same edit.
    FieldDrop::Outcome outcome =
        FieldDrop::Apply(label, Drop(std::string(FieldDrop::kVariablePrefix) + "new:printDate",
                                     std::nullopt));
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.message, "Добавлен текст «Дата печати». Отменить — Ctrl+Z.");
    EXPECT_EQ(label.Find("variables")->Items().at(1).Find("format")->AsString(), "dd.MM.yyyy");
    outcome = FieldDrop::Apply(label, Drop(std::string(FieldDrop::kVariablePrefix) + "c1", "t"));
    EXPECT_FALSE(outcome.changed);  // it shows the counter already

    EXPECT_THROW(FieldDrop::Apply(label, Drop(std::string(257, 'a'), std::nullopt)), InvalidDataError);
    EXPECT_THROW(FieldDrop::Apply(label, Drop("a\x01" "b", std::nullopt)), InvalidDataError);

    std::string many = "[";
    for (int i = 0; i < 64; ++i)
        many += std::string(i ? "," : "") + R"({"id":"v)" + std::to_string(i) + R"(","name":"П)" +
                std::to_string(i) + R"(","kind":"counter"})";
    JsonValue full = Label("[]", many + "]");
    try {
        FieldDrop::Apply(full, Drop("Артикул", std::nullopt));
        ADD_FAILURE() << "a 65th field was made";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(),
                     "На этикетке уже 64 поля. Удалите ненужное поле, чтобы добавить новое.");
    }
    EXPECT_EQ(full.Find("elements")->Size(), 0u);
}

TEST(FieldDropTest, BarcodeDropsAreCheckedBeforeAnythingChanges) {
    const auto digitsOnly = [](const JsonValue& element) {
        const std::string value = element.Find("barcodeValue")->AsString();
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
            throw InvalidDataError("только цифры");
    };
    const std::string variables =
        R"([{"id":"c1","name":"Номер","kind":"counter","start":1,"step":1,"digits":4},
            {"id":"d1","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"},
            {"id":"a","name":"А","kind":"column","column":"А","sample":""},
            {"id":"b","name":"Б","kind":"column","column":"Б","sample":""}])";
    const std::string elements =
        R"([{"id":"e","kind":"ean13","name":"EAN","barcodeValue":"1"},
            {"id":"two","kind":"code128","name":"Два","barcodeValue":"{А}-{Б}"}])";
    // 2,000 cells that all fail, then one that would pass: only the first 2,000 count.
    std::vector<TableData::Row> rows;
    TableData::Numbers sourceRows;
    for (int i = 0; i < 2000; ++i) {
        rows.push_back({std::string(10000, 'x')});
        sourceRows.push_back(i + 2);
    }
    rows.push_back({"123"});
    sourceRows.push_back(2002);
    const TableData table = TableData::Make({"Код"}, rows, sourceRows);
    struct Case {
        std::string name;
        const char* element;
        const char* message;
    } cases[] = {
        {"Код", "e", "Столбец «Код» не подходит для «EAN-13» (строка 1: только цифры)."},
        {"Нет такого", "e", "Столбец «Нет такого» не подходит для «EAN-13»."},
        {"Код", "two", "В «Два» несколько полей. Измените их в «Свойствах»"},
        {std::string(FieldDrop::kVariablePrefix) + "d1", "e",
         "«EAN» не подходит для «EAN-13»: только цифры"},
    };
    for (const Case& c : cases) {
        JsonValue label = Label(elements, variables);
        const std::string before = JsonWriter::Compact(label);
        FieldDrop::Request request = Drop(c.name, c.element);
        request.table = &table;
        request.barcodes.encode = digitsOnly;
        request.barcodes.title = [](std::string_view) { return std::string("EAN-13"); };
        request.variableValue = [](const JsonValue& v) {
            return v.Find("kind")->AsString() == "counter" ? std::string("0001") : std::string("28.12.2026");
        };
        const FieldDrop::Outcome outcome = FieldDrop::Apply(label, request);
        EXPECT_FALSE(outcome.changed) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_EQ(JsonWriter::Compact(label), before) << c.name;
    }
    // While the table is still being read nothing is known of its cells: the column goes in.
    {
        JsonValue label = Label(elements, variables);
        FieldDrop::Request request = Drop("Код", "e");
        request.table = nullptr;
        request.barcodes.encode = digitsOnly;
        request.barcodes.title = [](std::string_view) { return std::string("EAN-13"); };
        const FieldDrop::Outcome outcome = FieldDrop::Apply(label, request);
        EXPECT_TRUE(outcome.changed) << outcome.message;
        EXPECT_EQ(outcome.message.find("не подходит"), std::string::npos) << outcome.message;
    }
    // The counter's number is all digits: it goes in.
    JsonValue label = Label(elements, variables);
    FieldDrop::Request request = Drop(std::string(FieldDrop::kVariablePrefix) + "c1", "e");
    request.barcodes.encode = digitsOnly;
    request.variableValue = [](const JsonValue&) { return std::string("0001"); };
    const FieldDrop::Outcome outcome = FieldDrop::Apply(label, request);
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.message, "«EAN» теперь показывает «Номер». Отменить — Ctrl+Z.");
    EXPECT_EQ(Slot(label, 0, "barcodeValue"), "{Номер}");
}

TEST(FieldDropTest, VariableRowsOnThePaper) {
    JsonValue label = Label("[]", R"([{"id":"c1","name":"Номер","kind":"counter","start":1,"step":1,"digits":4}])");
    // Near the right and bottom edges the text ends at the label's edges.
    const FieldDrop::Outcome outcome =
        FieldDrop::Apply(label, Drop(std::string(FieldDrop::kVariablePrefix) + "c1", std::nullopt, 57.999, 39.5));
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.message, "Добавлен текст «Номер». Отменить — Ctrl+Z.");
    EXPECT_EQ(Slot(label, 0, "name"), "Номер");
    EXPECT_EQ(*ElementAt(label, 0).Find("xMM")->ToDouble(), 28);
    EXPECT_EQ(*ElementAt(label, 0).Find("yMM")->ToDouble(), 32);
    EXPECT_EQ(label.Find("variables")->Size(), 1u);
    // Rounded to hundredths of a millimetre.
    FieldDrop::Apply(label, Drop(std::string(FieldDrop::kVariablePrefix) + "c1", std::nullopt, 12.3456, 7.891));
    EXPECT_EQ(*ElementAt(label, 1).Find("xMM")->ToDouble(), 10.35);
    EXPECT_EQ(*ElementAt(label, 1).Find("yMM")->ToDouble(), 5.89);

    std::string many = "[";
    for (int i = 0; i < 64; ++i)
        many += std::string(i ? "," : "") + R"({"id":"v)" + std::to_string(i) + R"(","name":"П)" +
                std::to_string(i) + R"(","kind":"printTime","format":"HH:mm"})";
    JsonValue full = Label("[]", many + "]");
    EXPECT_THROW(FieldDrop::Apply(full, Drop(std::string(FieldDrop::kVariablePrefix) + "new:counter",
                                             std::nullopt)),
                 InvalidDataError);
    EXPECT_EQ(full.Find("elements")->Size(), 0u);
    // An existing variable still goes on.
    EXPECT_TRUE(FieldDrop::Apply(full, Drop(std::string(FieldDrop::kVariablePrefix) + "v3", std::nullopt)).changed);

    // A dropped value of 100,000 characters keeps its first 1,024 as the sample.
    JsonValue big = Label("[]");
    FieldDrop::Request request = Drop("Описание", std::nullopt);
    request.value = std::string(100000, 'z');
    FieldDrop::Apply(big, request);
    EXPECT_EQ(big.Find("variables")->Items().at(0).Find("sample")->AsString(), std::string(1024, 'z'));
}

}  // namespace
}  // namespace daduz
