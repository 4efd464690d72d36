#include "print/sheets/SheetOutputPolicy.h"

#include <functional>
#include <stdexcept>

#include "core/base/OperationAccounting.h"
#include "core/json/JsonLength.h"

namespace daduz {

namespace {

const JsonValue::Array& Sheets(const JsonValue& tree) {
    return tree.Find("sheets")->Items();
}

}  // namespace

std::vector<int32_t> SheetOutputPolicy::Indices(const Composition& composition, bool allSheets) {
    if (!allSheets) {
        return composition.Scope(true);
    }
    std::vector<int32_t> all(composition.PageIds().size());
    for (size_t i = 0; i < all.size(); ++i) {
        all[i] = static_cast<int32_t>(i);
    }
    return all;
}

bool SheetOutputPolicy::HasPrintableContent(const Composition& composition, bool allSheets) {
    // Read in place: the buttons ask on every refresh, and a copy takes every source along.
    const JsonValue& tree = composition.Tree();
    const JsonValue::Array& sheets = Sheets(tree);
    for (const int32_t i : Indices(composition, allSheets)) {
        if (i < 0 || static_cast<size_t>(i) >= sheets.size() || !sheets[size_t(i)].IsObject()) {
            continue;
        }
        const JsonValue* placements = sheets[size_t(i)].Find("placements");
        if (placements != nullptr && placements->IsObject() && placements->Size() > 0) {
            return true;
        }
    }
    return false;
}

std::vector<JsonValue> SheetOutputPolicy::CaptureSheets(const Composition& composition,
                                                        const std::vector<int32_t>& indices) {
    return CaptureSheets(composition.Tree(), indices);
}

Task<std::vector<JsonValue>> SheetOutputPolicy::CaptureOnPool(const Composition& composition,
                                                              std::vector<int32_t> indices) {
    // The composition is read only here, before the wait.
    std::function<std::vector<JsonValue>()> capture = [tree = composition.SharedTree(), indices = std::move(indices)] {
        return CaptureSheets(*tree, indices);
    };
    Task<std::vector<JsonValue>> capturing = Background(std::move(capture));
    co_return co_await std::move(capturing);
}

std::vector<JsonValue> SheetOutputPolicy::CaptureSheets(const JsonValue& tree, const std::vector<int32_t>& indices) {
    OperationAccounting account;
    account.Reserve(67'108'864);
    // Only the chosen sheets are copied, never the whole tree.
    const JsonValue::Array& sheets = Sheets(tree);
    std::vector<JsonValue> copies;
    for (const int32_t i : indices) {
        if (i < 0 || static_cast<size_t>(i) >= sheets.size()) {
            throw std::out_of_range("no such sheet");
        }
        const JsonValue& sheet = sheets[size_t(i)];
        // Measured, not written out: the length of the compact text is all that is charged.
        account.Reserve(4 * static_cast<int64_t>(JsonLength::Compact(sheet)));
        copies.push_back(sheet);
    }
    return copies;
}

}  // namespace daduz
