#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "data/TableData.h"

namespace daduz {

// What to prepare: one finished label document per chosen row of a table.
struct BatchRequest {
    std::optional<TableData> Table;
    // The label document the rows fill; never changed. Null for none.
    JsonValue Template;
    // The source's name: base of each document's title and each item's name.
    std::string Title;
    // Element id → column name, "skip" or "undecided".
    std::map<std::string, std::string> Bindings;
    std::map<int32_t, std::string> RowQuantities;
    std::map<int32_t, std::string> ColumnQuantities;
    // "row", "column", or anything else for FixedQuantity.
    std::string QuantityMode;
    std::string QuantityColumn;
    std::string FixedQuantity;
    // Row indices into the table's rows, in print order; repeats allowed.
    std::vector<int32_t> Rows;
    std::string Tag;
    // Names a row in messages; "Строка " and the row's number when absent or none.
    std::function<std::optional<std::string>(int32_t row)> RowDaduz;
    uint64_t Mark = 0;
};

struct BatchItem {
    JsonValue Document;
    std::string Name;
    int32_t Quantity = 1;
};

struct BatchResult {
    std::vector<BatchItem> Items;
    std::string Tag;
    int64_t TotalQuantity = 0;
    uint64_t Mark = 0;
};

// The caller's part of a preparation: checks, ids and times come from outside, so the
// table library needs no renderer.
struct BatchCallbacks {
    std::function<bool()> sameContext;
    // Called with a barcode element after its value was set; may fail.
    std::function<void(JsonValue& element)> encodeBarcode;
    std::function<void(const JsonValue& document)> validateDocument;
    std::function<std::vector<std::string>(const JsonValue& document)> barcodeErrors;
    std::function<std::string()> nextId;
    std::function<std::string()> modifiedAt;
    std::function<void(int32_t prepared, int32_t rows)> progress;
    // Optional: awaited after every 32 documents.
    std::function<Task<void>(int32_t prepared)> pause;
    // Optional: each row's item in row order, on the calling flow, in place of the result's
    // Items. The result then holds no documents, so none counts towards kMaxBytes.
    std::function<void(BatchItem&& item)> take;
    // When set, encodeBarcode, validateDocument, barcodeErrors, nextId and modifiedAt may
    // run on worker threads, several at once: the rows are then made in slices on the
    // worker pool and taken in row order on the calling flow (its checks, failures and
    // progress as without it).
    bool onPool = false;
};

class BatchProfileRules {
  public:
    static constexpr int32_t kMaxQuantity = 999'999;
    // ASCII digits only, 1 to 999,999; 0 for an empty text when that is allowed.
    static int32_t Quantity(std::string_view text, bool allowEmpty);
};

class BatchRules {
  public:
    static int32_t Quantity(const BatchRequest& request, int32_t row);
    static JsonValue Generate(const BatchRequest& request, int32_t row,
                              const std::function<void(JsonValue&)>& encodeBarcode,
                              const std::function<void(const JsonValue&)>& validateDocument,
                              const std::function<std::string()>& nextId,
                              const std::function<std::string()>& modifiedAt);
    // As above, filling `base`, a tree equal to the request's Template: a drawing thread's
    // own copy of it (JsonOwnCopy) keeps the rows it makes off the other threads' counts.
    static JsonValue Generate(const BatchRequest& request, const JsonValue& base, int32_t row,
                              const std::function<void(JsonValue&)>& encodeBarcode,
                              const std::function<void(const JsonValue&)>& validateDocument,
                              const std::function<std::string()>& nextId,
                              const std::function<std::string()>& modifiedAt);
    // The row's number in the source file.
    static int32_t SourceNumber(const BatchRequest& request, int32_t row);
    // InvalidDataError when a binding names an element the template no longer has.
    static void CheckBindings(const BatchRequest& request);
};

class BatchPreparation {
  public:
    static constexpr size_t kMaxBytes = 67'108'864;
    static constexpr size_t kProgressEvery = 32;

    // Fails at the first row that fails, with nothing returned; a missing table or
    // callback (other than pause) is std::invalid_argument naming it, raised at once.
    static Task<BatchResult> PrepareAsync(BatchRequest request, std::stop_token stop,
                                          BatchCallbacks callbacks);
};

}  // namespace daduz
