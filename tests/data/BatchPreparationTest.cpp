/*
 * Tests the making of one label document per chosen table row from a template, with the
 * quantities, names and failure texts that go with it. A shared fixture supplies a small table, a
 * valid request and callbacks that record what the batch did; each test changes one part and runs
 * the asynchronous batch to its end. Bindings, context and quantities are checked on the way, and
 * failures are compared by their full text. The later tests cover progress steps, cancellation,
 * the size cap, handing items over one at a time, and agreement between serial and pooled runs.
 */
#include "data/BatchPreparation.h"

#include <gtest/gtest.h>


#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "data/DataTestSupport.h"

namespace daduz {
namespace {

using test::FailureOf;

// t1 and b1 start empty and need a binding or an explicit skip. t2 fills itself through the
// variable v1, so it needs none, and the rectangle r1 has nothing to bind.
const char* kTemplate = R"({"id":"tpl","title":"Шаблон","elements":[
    {"id":"t1","kind":"text","name":"Надпись","text":""},
    {"id":"b1","kind":"code128","name":"Код","barcodeValue":""},
    {"id":"t2","kind":"text","name":"Цена поля","text":"Цена: {Цена}"},
    {"id":"r1","kind":"rectangle","name":"Рамка"}],
    "variables":[{"id":"v1","name":"Цена","kind":"column","column":"Цена"}]})";

// The callbacks capture this, so a fixture must stay in place for as long as a run uses them.
struct Fixture {
    // The last list holds source row numbers: index 1 is reported as row 7. The second row has
    // braces and an empty quantity, and the third has a path-like text with a control character.
    TableData table = TableData::Make(
        {"Товар", "Код", "Цена", "Кол-во"},
        {{"Платье", "A-1", "100", "2"}, {"{x}", "{x}", "200", ""}, {"../x\x01", "B", "300", "3"}},
        {2, 7, 9});
    int ids = 0;
    std::vector<std::pair<int32_t, int32_t>> progress;
    std::vector<std::string> encoded;

    // The rows are zero-based indices into the table, not source row numbers; they may repeat and
    // come in any order.
    BatchRequest Request(std::vector<int32_t> rows) const {
        BatchRequest r;
        r.Table = table;
        r.Template = StrictJson::ParseDocument(kTemplate);
        r.Title = "Товары.csv";
        r.Bindings = {{"t1", "Товар"}, {"b1", "Код"}};
        r.QuantityMode = "fixed";
        r.FixedQuantity = "1";
        r.Rows = std::move(rows);
        r.Tag = "redesign";
        r.Mark = 42;
        return r;
    }
    // The defaults accept everything. The recorded barcode values and the id counter show
    // afterwards how far a run got. Neither pause nor take is set.
    BatchCallbacks Callbacks() {
        BatchCallbacks c;
        c.sameContext = [] { return true; };
        c.encodeBarcode = [this](JsonValue& element) {
            encoded.push_back(element.Find("barcodeValue")->AsString());
        };
        c.validateDocument = [](const JsonValue&) {};
        c.barcodeErrors = [](const JsonValue&) { return std::vector<std::string>{}; };
        c.nextId = [this] { return "doc-" + std::to_string(++ids); };
        c.modifiedAt = [] { return "2026-01-02T03:04:05Z"; };
        c.progress = [this](int32_t done, int32_t rows) { progress.emplace_back(done, rows); };
        return c;
    }
    // Drives the task to completion on a queue of its own, so tests can treat the batch as a plain
    // call and a failure arrives as an exception.
    BatchResult Run(BatchRequest request, BatchCallbacks callbacks, std::stop_token stop = {}) {
        WorkQueue queue;
        return RunToEnd(
            queue, BatchPreparation::PrepareAsync(std::move(request), stop, std::move(callbacks)));
    }
    std::string Failure(BatchRequest request, BatchCallbacks callbacks) {
        return FailureOf([&] { Run(std::move(request), std::move(callbacks)); });
    }
};

// The element is a position in the template's list: 0 is t1, 1 is b1 and 2 is t2. The slot must
// exist, since the result of Find is dereferenced unchecked.
std::string Slot(const JsonValue& document, size_t element, std::string_view slot) {
    return (*document.Find("elements"))[element].Find(slot)->AsString();
}

TEST(BatchPreparationTest, QuantityTexts) {
    // Leading zeros are accepted and do not change the value: "007" is 7.
    const std::pair<const char*, int32_t> accepted[] = {{"999999", 999'999}, {"007", 7}, {"1", 1}};
    for (const auto& [text, value] : accepted)
        EXPECT_EQ(BatchProfileRules::Quantity(text, false), value) << text;
    // The flag lets an empty text through as 0; without it the same text is refused below.
    EXPECT_EQ(BatchProfileRules::Quantity("", true), 0);
    // Signs, spaces, fractions, exponents and digits outside ASCII are refused, and so is a number
    // too long for the integer type, which must not wrap into the range.
    for (const char* text : {"0", "1000000", "-1", " 5", "5 ", "", "+5", "5e0", "٥", "５",
                             "99999999999999999999", "5.0"})
        EXPECT_EQ(FailureOf([&] { BatchProfileRules::Quantity(text, false); }),
                  "Количество должно быть целым числом 1–999999")
            << text;
}

TEST(BatchPreparationTest, QuantityOfARowNamesItsRowAndColumn) {
    Fixture f;
    BatchRequest request = f.Request({1});
    request.QuantityMode = "column";
    request.QuantityColumn = "Кол-во";
    request.ColumnQuantities = {{0, "2"}};
    EXPECT_EQ(BatchRules::Quantity(request, 0), 2);
    // Index 1 has no entry in ColumnQuantities. In column mode that is an error, not a default,
    // and the message gives source row 7 with the column's name.
    EXPECT_EQ(
        FailureOf([&] { BatchRules::Quantity(request, 1); }),
        "Строка 7, столбец «Кол-во», количество: Количество должно быть целым числом 1–999999");
    request.QuantityMode = "row";
    // In row mode a missing entry is no error, unlike in column mode above: the row counts as 1.
    EXPECT_EQ(BatchRules::Quantity(request, 1), 1);
    request.RowQuantities = {{1, "0"}};
    EXPECT_EQ(FailureOf([&] { BatchRules::Quantity(request, 1); }),
              "Строка 7, количество: Количество должно быть целым числом 1–999999");
    // The bad "0" for row 1 is still set, so this also shows that a missing table is reported
    // ahead of a bad quantity.
    request.Table.reset();
    EXPECT_EQ(FailureOf([&] { BatchRules::Quantity(request, 1); }), "Выберите набор данных");
}

TEST(BatchPreparationTest, DocumentsCarryTheirCellsAndTheTableIsUnchanged) {
    Fixture f;
    const auto rowsBefore = f.table.SharedRowList();
    // Row 0 is asked for twice and its quantity of 3 counts both times, while rows 1 and 2 have no
    // entry and count 1 each: 3 + 1 + 1 + 3 = 8.
    BatchRequest request = f.Request({0, 1, 2, 0});
    request.QuantityMode = "row";
    request.RowQuantities = {{0, "3"}};
    const BatchResult result = f.Run(request, f.Callbacks());
    ASSERT_EQ(result.Items.size(), 4u);
    EXPECT_EQ(result.Tag, "redesign");
    EXPECT_EQ(result.Mark, 42u);
    EXPECT_EQ(result.TotalQuantity, 3 + 1 + 1 + 3);

    const JsonValue& first = result.Items[0].Document;
    // The 2 is the source row number of index 0, not a position in the batch.
    EXPECT_EQ(result.Items[0].Name, "Товары.csv · 2");
    EXPECT_EQ(first.Find("title")->AsString(), "Товары.csv — 2");
    EXPECT_EQ(first.Find("id")->AsString(), "doc-1");
    EXPECT_EQ(first.Find("modifiedAt")->AsString(), "2026-01-02T03:04:05Z");
    EXPECT_EQ(Slot(first, 0, "text"), "Платье");
    EXPECT_EQ(Slot(first, 1, "barcodeValue"), "A-1");
    EXPECT_EQ(Slot(first, 2, "text"), "Цена: 100");

    // Braces from the table are stored as the markers, after the barcode was checked.
    const JsonValue& braces = result.Items[1].Document;
    // Each brace turns into a three-byte marker, so a cell holding {x} cannot be taken for a
    // placeholder such as the template's own {Цена}.
    EXPECT_EQ(Slot(braces, 0, "text"), "\xEF\xB7\x90x\xEF\xB7\x91");
    EXPECT_EQ(Slot(braces, 1, "barcodeValue"), "\xEF\xB7\x90x\xEF\xB7\x91");
    // The encoder runs once per row here, so entry 1 belongs to the second document. It saw the
    // plain braces, before they were replaced.
    EXPECT_EQ(f.encoded[1], "{x}");

    // Cell texts stay content: names and titles come from the source and row number.
    EXPECT_EQ(result.Items[2].Name, "Товары.csv · 9");
    EXPECT_EQ(Slot(result.Items[2].Document, 0, "text"), "../x\x01");
    // Repeated rows keep their order, each a document of its own.
    EXPECT_EQ(result.Items[3].Name, "Товары.csv · 2");
    EXPECT_EQ(result.Items[3].Document.Find("id")->AsString(), "doc-4");

    EXPECT_EQ(f.table.SharedRowList(), rowsBefore);
    // Four rows are fewer than the 32 that make up one progress step.
    EXPECT_TRUE(f.progress.empty());
}

TEST(BatchPreparationTest, RefusalsOfBindingsAndRows) {
    struct Case {
        std::map<std::string, std::string> bindings;
        std::string message;
    } cases[] = {
        {{{"t1", "Товар"}, {"gone", "Товар"}, {"b1", "Код"}},
         "Шаблон больше не содержит связанный объект. Удалите устаревшее соответствие перед "
         "подготовкой."},
        {{{"r1", "Товар"}, {"t1", "Товар"}, {"b1", "Код"}},
         "Шаблон больше не содержит связанный объект. Удалите устаревшее соответствие перед "
         "подготовкой."},
        {{{"b1", "Код"}}, "Строка 2: Не задано соответствие: Надпись"},
        {{{"t1", "undecided"}, {"b1", "Код"}}, "Строка 2: Не задано соответствие: Надпись"},
        {{{"t1", "Нет такого"}, {"b1", "skip"}}, "Строка 2: Столбец отсутствует: Нет такого"},
    };
    // A new fixture for each case starts the id counter at 0, so the check on ids shows that the
    // refusal came before any document was given an id. A column marked undecided is treated like
    // a missing binding.
    for (const Case& c : cases) {
        Fixture f;
        BatchRequest request = f.Request({0, 1});
        request.Bindings = c.bindings;
        EXPECT_EQ(f.Failure(request, f.Callbacks()), c.message);
        EXPECT_EQ(f.ids, 0);
    }

    Fixture f;
    BatchRequest request = f.Request({0});
    // An explicit skip keeps the template's own value, here the empty text, where a missing
    // binding would be refused.
    request.Bindings = {{"t1", "skip"}, {"b1", "skip"}};
    const BatchResult kept = f.Run(request, f.Callbacks());
    EXPECT_EQ(Slot(kept.Items[0].Document, 0, "text"), "");

    // An exception thrown by the encoder comes out with the row put in front, so the user can find
    // the cell.
    BatchCallbacks failing = f.Callbacks();
    failing.encodeBarcode = [](JsonValue&) {
        throw PraloError("BAD_VALUE", "Символ не кодируется");
    };
    EXPECT_EQ(f.Failure(f.Request({0}), failing), "Строка 2: Символ не кодируется");
    BatchCallbacks problems = f.Callbacks();
    problems.barcodeErrors = [](const JsonValue&) {
        return std::vector<std::string>{"мал", "узок"};
    };
    request = f.Request({0});
    // The returned text replaces the usual "Строка 2" prefix, and the two barcode problems are
    // joined with "; ".
    request.RowDaduz = [](int32_t) { return std::optional<std::string>("Платье"); };
    EXPECT_EQ(f.Failure(request, problems), "Платье: мал; узок");
    BatchCallbacks moved = f.Callbacks();
    // A changed context ends the whole batch, so its message carries no row prefix.
    moved.sameContext = [] { return false; };
    EXPECT_EQ(f.Failure(f.Request({0}), moved),
              "Параметры подготовки изменились; прежние источники сохранены");

    // A template without elements is valid as long as no binding points into it, and it still
    // gives one document per row.
    BatchRequest empty = f.Request({0});
    empty.Template = StrictJson::ParseDocument(R"({"id":"tpl"})");
    empty.Bindings.clear();
    const BatchResult bare = f.Run(empty, f.Callbacks());
    EXPECT_EQ(bare.Items.size(), 1u);
}

TEST(BatchPreparationTest, MissingCallbacksAreNamed) {
    Fixture f;
    // Each case removes one required piece, and its name is the exact text expected in the
    // exception.
    const std::pair<const char*, std::function<void(BatchRequest&, BatchCallbacks&)>> cases[] = {
        {"request.Table", [](BatchRequest& r, BatchCallbacks&) { r.Table.reset(); }},
        {"sameContext", [](BatchRequest&, BatchCallbacks& c) { c.sameContext = nullptr; }},
        {"encodeBarcode", [](BatchRequest&, BatchCallbacks& c) { c.encodeBarcode = nullptr; }},
        {"validateDocument",
         [](BatchRequest&, BatchCallbacks& c) { c.validateDocument = nullptr; }},
        {"barcodeErrors", [](BatchRequest&, BatchCallbacks& c) { c.barcodeErrors = nullptr; }},
        {"nextId", [](BatchRequest&, BatchCallbacks& c) { c.nextId = nullptr; }},
        {"modifiedAt", [](BatchRequest&, BatchCallbacks& c) { c.modifiedAt = nullptr; }},
        {"progress", [](BatchRequest&, BatchCallbacks& c) { c.progress = nullptr; }},
    };
    for (const auto& [name, change] : cases) {
        BatchRequest request = f.Request({0});
        BatchCallbacks callbacks = f.Callbacks();
        change(request, callbacks);
        // The task is never run here: the exception has to come from the call itself, so that a
        // missing callback shows up at once and not in the middle of a batch.
        try {
            (void)BatchPreparation::PrepareAsync(request, {}, callbacks);
            ADD_FAILURE() << name;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), name);
        }
    }
    // Unlike the callbacks above, pause is optional.
    BatchCallbacks callbacks = f.Callbacks();
    callbacks.pause = nullptr;
    EXPECT_EQ(f.Run(f.Request({0}), callbacks).Items.size(), 1u);
}

TEST(BatchPreparationTest, ProgressPauseAndCancellation) {
    Fixture f;
    std::vector<int32_t> rows(64, 0);
    BatchCallbacks callbacks = f.Callbacks();
    std::vector<int32_t> paused;
    // The pause is awaited with the number of rows done, at the same steps as the progress
    // reports: after 32 and after 64.
    callbacks.pause = [&paused](int32_t count) -> Task<void> {
        paused.push_back(count);
        co_return;
    };
    EXPECT_EQ(f.Run(f.Request(rows), callbacks).Items.size(), 64u);
    EXPECT_EQ(f.progress, (std::vector<std::pair<int32_t, int32_t>>{{32, 64}, {64, 64}}));
    EXPECT_EQ(paused, (std::vector<int32_t>{32, 64}));

    f.progress.clear();
    // With 31 rows the first step is never reached and no closing report follows, so progress
    // cannot serve as the sign that a batch has ended.
    EXPECT_EQ(f.Run(f.Request(std::vector<int32_t>(31, 1)), f.Callbacks()).Items.size(), 31u);
    EXPECT_TRUE(f.progress.empty());

    std::stop_source stop;
    int asked = 0;
    BatchCallbacks cancelling = f.Callbacks();
    // The stop is requested while the third row's context is being checked, yet the answer is
    // still true. That row is finished and gets its id; the stop is noticed before a fourth check,
    // which leaves 3 checks and 3 ids out of 5 rows.
    cancelling.sameContext = [&] {
        if (++asked == 3)
            stop.request_stop();
        return true;
    };
    // The two runs above have already used 64 + 31 = 95 ids.
    f.ids = 0;
    EXPECT_THROW(f.Run(f.Request({0, 1, 2, 0, 1}), cancelling, stop.get_token()),
                 OperationCancelled);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(f.ids, 3);
}

TEST(BatchPreparationTest, TheSizeCapCountsCompactJson) {
    Fixture f;
    BatchRequest probe = f.Request({0});
    probe.Bindings = {{"t1", "Товар"}, {"b1", "skip"}};
    const std::string big(1 << 20, 'a');
    // This table has no Код column, which is why b1 is skipped. The one large cell makes up nearly
    // all of a document's size.
    probe.Table = TableData::Make({"Товар", "Цена"}, {{big, "1"}}, {2});
    const size_t one = JsonWriter::Compact(f.Run(probe, f.Callbacks()).Items[0].Document).size();
    // These two checks place the cap between 63 and 64 such documents, which the runs below depend
    // on. If the cap changes, they fail first and point to the cell size.
    ASSERT_GT(one * 64, BatchPreparation::kMaxBytes);
    ASSERT_LE(one * 63, BatchPreparation::kMaxBytes);

    probe.Rows = std::vector<int32_t>(64, 0);
    EXPECT_EQ(f.Failure(probe, f.Callbacks()), "Слишком много данных. Выберите меньше строк");
    probe.Rows.pop_back();
    EXPECT_EQ(f.Run(probe, f.Callbacks()).Items.size(), 63u);

    // Items taken as they come are not held, so the cap does not bound them.
    probe.Rows = std::vector<int32_t>(64, 0);
    BatchCallbacks taking = f.Callbacks();
    size_t taken = 0;
    // Items handed to take are moved out one by one and the result keeps none, but the total
    // quantity still counts them all.
    taking.take = [&](BatchItem&& item) { taken += item.Document.IsObject() ? 1 : 0; };
    const BatchResult result = f.Run(probe, taking);
    EXPECT_EQ(taken, 64u);
    EXPECT_TRUE(result.Items.empty());
    EXPECT_EQ(result.TotalQuantity, 64);
}

// Made on the worker pool, a long batch is the batch made row by row: the same documents
// in row order, the same progress, and the first failing row's failure, not a later one's.
TEST(BatchPreparationTest, RowsMadeOnThePoolKeepTheirOrderAndTheFirstFailure) {
    Fixture f;
    // Rows enough for several slices of the pool's work on any machine.
    constexpr int32_t kRows = 1200;
    std::vector<std::vector<std::string>> table;
    for (int i = 0; i < kRows; ++i) table.push_back({"Товар " + std::to_string(i), "C" + std::to_string(i), "1", "1"});
    // Without source numbers a row is reported as its index plus one, so index 250 reads as row
    // 251 in the last check.
    f.table = TableData::Make({"Товар", "Код", "Цена", "Кол-во"}, table, {});
    std::vector<int32_t> rows(kRows);
    // The rows run backwards, so position 0 holds table row 1199. Results put in table order, or
    // in the order the workers finish, would not match.
    for (int32_t i = 0; i < kRows; ++i) rows[size_t(i)] = kRows - 1 - i;
    // A constant id and an encoder that records nothing keep the documents independent of the
    // order in which rows are made, so the two runs can be compared as text.
    const auto pooled = [](BatchCallbacks c) {
        c.onPool = true;
        c.encodeBarcode = [](JsonValue&) {};
        c.nextId = [] { return std::string("doc"); };
        return c;
    };
    // The reference run uses the same callbacks with just the pool switched off, so a difference
    // can come only from that.
    const BatchResult serial = f.Run(f.Request(rows), [&] {
        BatchCallbacks c = pooled(f.Callbacks());
        c.onPool = false;
        return c;
    }());
    const auto serialProgress = f.progress;
    f.progress.clear();
    const BatchResult pool = f.Run(f.Request(rows), pooled(f.Callbacks()));
    ASSERT_EQ(pool.Items.size(), size_t(kRows));
    for (size_t i = 0; i < size_t(kRows); ++i) {
        EXPECT_EQ(JsonWriter::Compact(pool.Items[i].Document), JsonWriter::Compact(serial.Items[i].Document)) << i;
        // Checks the order against the table itself, as equality with the serial run would not
        // notice a mistake both share.
        EXPECT_EQ(Slot(pool.Items[i].Document, 0, "text"), "Товар " + std::to_string(kRows - 1 - i));
    }
    EXPECT_EQ(f.progress, serialProgress);

    // Taken as they come, the same items in the same order.
    f.progress.clear();
    std::vector<BatchItem> taken;
    BatchCallbacks taking = pooled(f.Callbacks());
    taking.take = [&](BatchItem&& item) { taken.push_back(std::move(item)); };
    EXPECT_TRUE(f.Run(f.Request(rows), taking).Items.empty());
    ASSERT_EQ(taken.size(), size_t(kRows));
    for (size_t i = 0; i < size_t(kRows); ++i) {
        EXPECT_EQ(JsonWriter::Compact(taken[i].Document), JsonWriter::Compact(serial.Items[i].Document)) << i;
        EXPECT_EQ(taken[i].Name, serial.Items[i].Name) << i;
    }
    EXPECT_EQ(f.progress, serialProgress);

    // With the rows reversed, C250 stands at position 1199 - 250 = 949 and C100 at 1099. Whichever
    // a worker reaches first, the failure at 949 must be the one reported.
    BatchCallbacks failing = pooled(f.Callbacks());
    failing.barcodeErrors = [](const JsonValue& document) {
        const std::string code = Slot(document, 1, "barcodeValue");
        return code == "C250" || code == "C100" ? std::vector<std::string>{"плохой код " + code}
                                               : std::vector<std::string>{};
    };
    // Row 250 comes before row 100 in this order.
    EXPECT_EQ(f.Failure(f.Request(rows), failing), "Строка 251: плохой код C250");
}

}  // namespace
}  // namespace daduz
