/*
 * Keeps the hidden column names of each data set in one JSON document and works out from them what
 * a label and the table view show. Hidden and SetHidden go through Load first, which leaves a
 * document in memory whatever became of the file, so the steps after it use the document
 * unchecked. A change goes to memory, then to disk, then to the cache reset. The static helpers
 * share no state and work only from the table and names passed in.
 */
#include "data/HiddenColumns.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/culture/R.h"
#include "core/culture/RussianCulture.h"
#include "core/storage/SafeFiles.h"
#include "data/TableText.h"

namespace daduz {

const char HiddenColumns::kUnknownVersion[] = "Неизвестная версия файла со столбцами таблиц";
const char HiddenColumns::kNotSaved[] = "Выбор столбцов не сохранён: ";
const char HiddenColumns::kLastColumn[] = "Хотя бы один столбец должен остаться в полях";

namespace {

// Must keep the shape Validate demands: Hidden and SetHidden follow the "hidden" member without a
// null check.
JsonValue Empty() {
    JsonValue document = JsonValue::MakeObject();
    document.Set("version", JsonValue::Integer(1));
    document.Set("hidden", JsonValue::MakeObject());
    return document;
}

}  // namespace

HiddenColumns::HiddenColumns(std::string profileFolder, Message showDataMessage,
                             std::function<void()> resetCaches)
    : path_(SafeFiles::Join(profileFolder, "table-columns.json")),
      showDataMessage_(std::move(showDataMessage)),
      resetCaches_(std::move(resetCaches)) {}

void HiddenColumns::Validate(const JsonValue& document) {
    // Throws, so the lines after a failed check are not reached and may use the pointer just
    // tested.
    const auto fail = [] { throw InvalidDataError(kUnknownVersion); };
    for (const JsonMember& member : document.Members())
        if (*member.first != "version" && *member.first != "hidden")
            fail();
    const JsonValue* version = document.Find("version");
    if (!version || !version->IsNumber() || version->ToInt64() != 1)
        fail();
    const JsonValue* hidden = document.Find("hidden");
    if (!hidden || !hidden->IsObject())
        fail();
    for (const JsonMember& entry : hidden->Members()) {
        if (!entry.second.IsArray())
            fail();
        for (const JsonValue& name : entry.second.Items())
            if (!name.IsString())
                fail();
    }
}

void HiddenColumns::Load() {
    if (document_)
        return;
    try {
        file_ = std::make_unique<PrivateValueFile>(path_, kLimit, &HiddenColumns::Validate);
        if (!file_->LoadError())
            document_ = file_->Current();
    } catch (const std::exception&) {
        file_.reset();
    }
    // Reached after a load error or an exception alike. From here on document_ is set, so later
    // calls do not try the read again.
    if (!document_)
        document_ = Empty();
}

std::vector<std::string> HiddenColumns::Hidden(std::string_view id) {
    Load();
    std::vector<std::string> names;
    const JsonValue* list = document_->Find("hidden")->Find(id);
    if (list && list->IsArray())
        for (const JsonValue& name : list->Items())
            if (name.IsString())
                names.push_back(name.AsString());
    return names;
}

void HiddenColumns::SetHidden(const std::string& id, const std::vector<std::string>& names) {
    Load();
    // Repeated names are dropped and the first order stays: A, B, A is stored as A, B.
    std::unordered_set<std::string> seen;
    JsonValue list = JsonValue::MakeArray();
    for (const std::string& name : names)
        if (seen.insert(name).second)
            list.Push(JsonValue::String(name));
    JsonValue& hidden = *document_->Find("hidden");
    // A data set with nothing hidden has no entry at all, rather than an empty array.
    if (list.Size())
        hidden.Set(id, std::move(list));
    else
        hidden.Remove(id);
    try {
        // Load drops file_ when opening it threw, so a save tries to open it once more.
        if (!file_)
            file_ = std::make_unique<PrivateValueFile>(path_, kLimit, &HiddenColumns::Validate);
        file_->Save(*document_);
    } catch (const std::exception& e) {
        if (showDataMessage_)
            showDataMessage_(kNotSaved + R::Error(&e));
    }
    // Runs after a failed save too, because the document in memory has already changed.
    if (resetCaches_)
        resetCaches_();
}

std::vector<std::string> HiddenColumns::VisibleColumns(const JsonValue& record,
                                                       const TableData& table) {
    const JsonValue* id = record.Find("id");
    return Visible(Hidden(id && id->IsString() ? id->AsString() : std::string()), table);
}

std::vector<std::string> HiddenColumns::Visible(const std::vector<std::string>& hiddenList,
                                                const TableData& table) {
    if (hiddenList.empty())
        return table.Columns();
    const std::unordered_set<std::string> hidden(hiddenList.begin(), hiddenList.end());
    std::unordered_set<std::string> seen;
    std::vector<std::string> visible;
    // Columns A, B, B, C with C hidden give A, B. The hidden test comes first, so only names that
    // stay enter `seen`.
    for (const std::string& column : table.Columns())
        if (!hidden.contains(column) && seen.insert(column).second)
            visible.push_back(column);
    return visible.empty() ? table.Columns() : visible;
}

std::string HiddenColumns::StatusText(const TableData& table, const std::set<std::string>& hidden) {
    const size_t columns = table.Columns().size();
    // Counts the table's own columns, not the size of the set, which may name columns this table
    // lacks. With 12 columns and 4 hidden names, 3 of them present, the text says 9 из 12.
    const size_t hiddenCount = static_cast<size_t>(std::count_if(
        table.Columns().begin(), table.Columns().end(),
        [&](const std::string& c) { return hidden.contains(c); }));
    const auto grouped = [](size_t n) { return RussianCulture::Grouped(static_cast<int64_t>(n)); };
    return "Строк: " + grouped(table.Rows().size()) + " · в полях этикетки столбцов: " +
           grouped(columns - hiddenCount) + " из " + grouped(columns);
}

std::vector<double> HiddenColumns::Widths(const TableData& table) {
    std::vector<double> widths;
    const auto& rows = table.Rows();
    const size_t sample = std::min<size_t>(rows.size(), 200);
    for (size_t c = 0; c < table.Columns().size(); ++c) {
        size_t longest = 0;
        // A row may be shorter than the header; its missing cells do not count.
        for (size_t r = 0; r < sample; ++r)
            if (c < rows[r].size())
                longest = std::max(longest, TableText::Units(rows[r][c]));
        // A 10-character name gives 155 and a 20-character cell 224, so the width is 224. A
        // 40-character cell gives 388, cut to 320; a 4-character name without rows gives 104,
        // raised to 110.
        const double width =
            std::max(static_cast<double>(TableText::Units(table.Columns()[c])) * 8.5 + 70,
                     static_cast<double>(longest) * 8.2 + 60);
        widths.push_back(std::clamp(width, 110.0, 320.0));
    }
    return widths;
}

std::optional<std::set<std::string>> HiddenColumns::Toggle(const TableData& table,
                                                           std::set<std::string> hidden,
                                                           const std::string& column,
                                                           const Message& showMessage) {
    // Showing a column again needs no check, since it can only add to what is shown.
    if (hidden.erase(column))
        return hidden;
    const size_t shown = static_cast<size_t>(std::count_if(
        table.Columns().begin(), table.Columns().end(),
        [&](const std::string& c) { return !hidden.contains(c); }));
    // With 3 columns and 2 hidden, one is shown, and hiding it would leave none.
    if (shown < 2) {
        if (showMessage)
            showMessage(kLastColumn);
        return std::nullopt;
    }
    hidden.insert(column);
    return hidden;
}

}  // namespace daduz
