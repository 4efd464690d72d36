/*
 * Keeps a short list of colours in memory and in a JSON file. Add and Remove build a changed list
 * and pass it to Save, which writes the file, then replaces the list in memory, then calls the
 * handlers. Validate is handed to the file object as its check and runs Decode on every entry, the
 * same function the constructor uses to fill the list.
 */
#include "ui/model/appearance/MyColorStore.h"

#include <cmath>

#include "core/base/Errors.h"

namespace daduz {

namespace {

[[noreturn]] void Refuse() {
    throw InvalidDataError("Файл «Мои цвета» повреждён.");
}

// Four decimals: 0.50196 becomes 5019.6, then 5020, then 0.502.
double Rounded(double value) {
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return std::nearbyint(value * 10'000.0) / 10'000.0;
}

}  // namespace

MyColorStore::MyColorStore(std::string path)
    : file_(std::move(path), kLimit, [](const JsonValue& tree) { Validate(tree); }) {
    // The list stays empty after a failed load, and the problem text tells the caller why.
    if (file_.LoadError()) {
        readProblem_ = kReadProblem;
        return;
    }
    const std::optional<JsonValue> tree = file_.Current();
    if (!tree)
        return;
    if (const JsonValue* colors = tree->Find("colors"); colors && colors->IsArray()) {
        for (const JsonValue& entry : colors->Items())
            colors_.push_back(Decode(entry));
    }
}

bool MyColorStore::Same(const Color& a, const Color& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The negated comparison makes NaN differ from everything. 0.500 and 0.501 match, while
        // 0.500 and 0.502 do not.
        if (!(std::fabs(a[i] - b[i]) < 0.00196078431372549))
            return false;
    }
    return true;
}

bool MyColorStore::Contains(const Color& color) const {
    for (const Color& saved : colors_) {
        if (Same(saved, color))
            return true;
    }
    return false;
}

void MyColorStore::Add(const Color& color) {
    // A duplicate or a full list returns silently, without writing or calling the handlers.
    if (Contains(color) || colors_.size() >= kMaxColors)
        return;
    std::vector<Color> next = colors_;
    next.push_back(color);
    Save(next);
}

void MyColorStore::Remove(const Color& color) {
    std::vector<Color> next;
    for (const Color& saved : colors_) {
        if (!Same(saved, color))
            next.push_back(saved);
    }
    // Nothing matched: the file is not rewritten and nobody is told.
    if (next.size() == colors_.size())
        return;
    Save(next);
}

void MyColorStore::Save(const std::vector<Color>& colors) {
    JsonValue::Array entries;
    for (const Color& color : colors) {
        JsonValue::Array values;
        for (double value : color)
            values.push_back(std::isfinite(value) ? JsonValue::Number(Rounded(value))
                                                  : JsonValue::Null());
        entries.push_back(JsonValue::MakeArray(std::move(values)));
    }
    JsonValue tree = JsonValue::MakeObject();
    tree.Set("version", JsonValue::Integer(1));
    tree.Set("colors", JsonValue::MakeArray(std::move(entries)));
    file_.Save(tree);
    // Reached only if the write did not throw. The list in memory keeps the unrounded values.
    colors_ = colors;
    for (const auto& handler : changed_)
        handler();
}

void MyColorStore::Validate(const JsonValue& tree) {
    // Exactly two members, both required below, so a file with an extra member is refused.
    if (!tree.IsObject() || tree.Size() != 2)
        Refuse();
    const JsonValue* version = tree.Find("version");
    const JsonValue* colors = tree.Find("colors");
    if (!version || !version->IsNumber() || version->ToInt64() != 1 || !colors ||
        !colors->IsArray() || colors->Size() > kMaxColors)
        Refuse();
    for (const JsonValue& entry : colors->Items())
        (void)Decode(entry);
}

MyColorStore::Color MyColorStore::Decode(const JsonValue& entry) {
    if (!entry.IsArray() || entry.Size() != 4)
        Refuse();
    Color color;
    for (const JsonValue& value : entry.Items()) {
        const std::optional<double> number = value.IsNumber() ? value.ToDouble() : std::nullopt;
        // Written as a negated range so that NaN is refused along with missing and out-of-range
        // numbers.
        if (!number || !(*number >= 0 && *number <= 1))
            Refuse();
        color.push_back(*number);
    }
    return color;
}

}  // namespace daduz
