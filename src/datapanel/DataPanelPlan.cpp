/*
 * Turns a label and the reads gathered in Inputs into a flat list of rows for the data panel,
 * along with the table's distinct columns and the ids to mark on the canvas. Build is one pass
 * that keeps no state. It appends rows in display order: source cards, fields grouped by source,
 * used columns the table lacks, then the marking-code field. Without a label, or with neither a
 * main source nor code rows, it returns early with a short list. HonestRow gives the code row the
 * name that the highlight step at the end takes apart again.
 */
#include "datapanel/DataPanelPlan.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/TextForms.h"
#include "core/document/DocumentFields.h"
#include "data/FieldDrop.h"
#include "data/TableJoin.h"
#include "datapanel/FieldUsers.h"
#include "datapanel/GtinColumns.h"

namespace daduz {

namespace {

using Entry = DataPanelPlan::Entry;
using Kind = DataPanelPlan::Kind;

// A field value on one line: line breaks as spaces (a cell's break from Excel is CR LF),
// then what PlainLine hides as U+FFFD.
constexpr size_t kValueLimit = 1024;

std::string ShownValue(std::string value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // Only the CR of a CR LF pair is skipped, so the pair gives one space: "A\r\nB" becomes "A
        // B". A lone CR or LF becomes a space of its own, and the bound keeps a trailing CR from
        // looking past the end.
        if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
            continue;
        out += value[i] == '\n' || value[i] == '\r' ? ' ' : value[i];
    }
    return TextForms::PlainLine(out, kValueLimit);
}

Entry Group(std::string id, std::string icon, std::string text, bool choose = false) {
    Entry e;
    e.Type = Kind::Group;
    e.Id = std::move(id);
    e.Icon = std::move(icon);
    e.Title = SourceCards::Plain(text);
    e.Choose = choose;
    return e;
}

Entry Of(Kind kind) {
    Entry e;
    e.Type = kind;
    return e;
}

Entry Hint(std::string text) {
    Entry e;
    e.Type = Kind::Hint;
    e.Title = std::move(text);
    return e;
}

Entry SourceEntry(const DataPanelPlan::Source& source, bool main,
                  const std::optional<std::string>& selected) {
    Entry e;
    e.Type = Kind::Source;
    e.Id = source.Id;
    e.Icon = source.Icon;
    e.Title = source.Card.Title;
    e.Lines = source.Card.Lines;
    e.Problem = source.Problem;
    e.RefreshCaption = source.RefreshCaption;
    e.Tip = source.Path;
    e.Market = source.Market;
    e.Main = main;
    // With no selection set, no card is marked.
    e.Selected = selected && *selected == source.Id;
    return e;
}

std::string Text(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    return value && value->IsString() ? value->AsString() : std::string();
}

}  // namespace

std::string DataPanelPlan::HonestRow(const std::string& gtin) {
    return std::string(FieldDrop::kHonestPrefix) + gtin;
}

DataPanelPlan::Plan DataPanelPlan::Build(const Inputs& in) {
    Plan plan;
    std::vector<Entry>& out = plan.Entries;
    if (!in.Label) {
        out.push_back(Of(Kind::Placeholder));
        return plan;
    }
    const JsonValue& label = *in.Label;
    const bool hasCodeField = DaduzCodes::HasCodeField(label);

    // A label that takes nothing from anywhere yet: the box that chooses sources and, for
    // the fields it has, a button each that opens the field.
    if (!in.Main && in.CodeRows.empty()) {
        // This path returns before Columns and Highlight are filled, so both stay empty even if
        // something is highlighted.
        out.push_back(Of(Kind::EmptySources));
        for (const JsonValue* variable : DocumentFields::List(label))
            if (DocumentFields::IsColumn(*variable) || DocumentFields::IsHonestSign(*variable)) {
                Entry e;
                e.Type = Kind::FieldButton;
                e.Id = Text(*variable, "id");
                e.Title = SourceCards::Plain(Text(*variable, "name"));
                out.push_back(std::move(e));
            }
        return plan;
    }

    if (in.Main)
        out.push_back(SourceEntry(*in.Main, true, in.SelectedSource));
    for (const Source& extra : in.Extras)
        out.push_back(SourceEntry(extra, false, in.SelectedSource));

    // The card depends on the code files, while the early return above looks at the code rows; the
    // two can differ.
    if (in.HasCodeFiles) {
        Entry codes;
        codes.Type = Kind::Codes;
        codes.Icon = "source-honest";
        codes.Title = DaduzCodes::kTitle;
        codes.Lines = in.CodeLines;
        codes.Refreshable = in.CodesRefreshable;
        codes.Selected = in.HonestSelected;
        codes.Tip = DaduzCodes::kTip;
        out.push_back(std::move(codes));
    }

    out.push_back(Of(Kind::FieldsHeader));

    // Both conditions are needed: every later use of Joined is guarded by this flag, not by a null
    // check of its own.
    const bool readable = in.Table == Read::Ready && in.Joined;
    const std::map<std::string, int64_t, std::less<>> uses = FieldUsers::UseCounts(label);
    auto usesOf = [&](const std::string& column) {
        const auto found = uses.find(column);
        return found == uses.end() ? int64_t{0} : found->second;
    };
    // An absent value means that the table lacks the column, and an empty string means an empty
    // cell. The first gets the missing-field tip and no Value, the second an empty Value and no
    // tip.
    auto field = [&](const std::string& name, std::optional<std::string> value) {
        Entry e;
        e.Type = Kind::Field;
        e.Id = name;
        e.Title = SourceCards::Plain(name);
        if (value)
            e.Value = ShownValue(std::move(*value));
        e.Uses = usesOf(name);
        if (const auto note = in.ColumnNotes.find(name); note != in.ColumnNotes.end())
            e.Note = note->second;
        e.Selected = in.HighlightedField && *in.HighlightedField == name;
        // The move above takes the string out but leaves the optional engaged, so this test still
        // tells a present column from a missing one.
        e.Tip = value ? std::nullopt : std::optional<std::string>(kMissingTip);
        return e;
    };

    // Views of the joined table's own column names, which the caller keeps alive during Build.
    // Declared outside the block below because the search for missing columns also needs it.
    std::unordered_set<std::string_view> tableColumns;
    if (in.Main) {
        out.push_back(Group(in.Main->Id, in.Main->Icon, in.Main->Card.Title, in.Main->Market));
        if (in.Table == Read::Pending) {
            out.push_back(Of(Kind::Reading));
        } else if (!readable) {
            // Reached for None and Failed, and also for Ready without a table.
            out.push_back(Hint(kUnreadableHint));
        } else {
            const TableData& table = *in.Joined;
            const bool rows = !table.Rows().empty();
            // A table without rows still lists its columns, each with an empty value; Row is not
            // used then.
            const std::map<std::string, std::string> values =
                rows ? TableJoin::RowValues(table, in.Row) : std::map<std::string, std::string>{};
            for (const std::string& column : table.Columns())
                if (tableColumns.insert(column).second)
                    plan.Columns.push_back(column);
            auto valueOf = [&](const std::string& column) {
                const auto found = values.find(column);
                return found == values.end() ? std::string() : found->second;
            };
            // An empty result means that no extra source brought the column, so it goes under the
            // main source's header. Without a JoinMap that holds for every column.
            auto owner = [&](const std::string& column) -> std::string {
                if (!in.JoinMap)
                    return {};
                const auto found = in.JoinMap->find(column);
                return found == in.JoinMap->end() ? std::string() : found->second;
            };
            for (const std::string& column : plan.Columns)
                if (owner(column).empty())
                    out.push_back(field(column, valueOf(column)));
            // An extra source gets its header even when it owns no column. The inner loop goes
            // through plan.Columns again, which keeps table order within each group.
            for (const Source& extra : in.Extras) {
                out.push_back(Group(extra.Id, extra.Icon, extra.Card.Title));
                for (const std::string& column : plan.Columns)
                    if (owner(column) == extra.Id)
                        out.push_back(field(column, valueOf(column)));
            }
        }
    }
    // While the table is being read, its columns are unknown, so nothing can be called missing
    // yet. If there is no readable table, tableColumns is empty and every column the label uses is
    // listed as missing.
    if (in.Table != Read::Pending)
        for (const std::string& used : TableJoin::ColumnsUsed(&label))
            if (!tableColumns.contains(used))
                out.push_back(field(used, std::nullopt));

    // A label with a code field gets this group even before it has code files.
    if (in.HasCodeFiles || hasCodeField) {
        out.push_back(Group(DaduzCodes::kByRow, "source-honest", DaduzCodes::kTitle));
        std::optional<std::string> tableGtin;
        // The row's GTIN is taken only from a readable table with rows and a GTIN column;
        // otherwise tableGtin stays empty and RowGtinFor has to do without it.
        if (readable && !in.Joined->Rows().empty())
            if (const int32_t column = GtinColumns::TableGtinIndex(*in.Joined); column >= 0)
                tableGtin = GtinColumns::RowGtin(*in.Joined, in.Row, column);
        // Without a GTIN the group shows its header alone.
        if (const std::optional<std::string> gtin =
                DaduzCodes::RowGtinFor(label, tableGtin, in.CodeRows)) {
            Entry e;
            e.Type = Kind::Field;
            e.Id = HonestRow(*gtin);
            e.Title = DaduzCodes::kCaption;
            e.Caption = DaduzCodes::kCaption;
            // Sample may be left unset, and calling an empty std::function throws, hence the test
            // first.
            const std::optional<std::string> sample = in.Sample ? in.Sample(*gtin) : std::nullopt;
            e.Value = sample ? ShownValue(*sample) : std::string(DaduzCodes::kNoSample);
            e.Uses = DaduzCodes::UseCount(label);
            e.Selected = in.HighlightedField && *in.HighlightedField == e.Id;
            // Set only when Value holds a code from Sample; the placeholder text is not secret.
            e.Secret = sample.has_value();
            out.push_back(std::move(e));
        }
    }

    // What the canvas marks: the users of the highlighted field, else of the highlighted
    // variable.
    const std::string honest(FieldDrop::kHonestPrefix);
    // A highlighted field wins over a highlighted variable; the variable is looked at only when no
    // field is set.
    if (in.HighlightedField) {
        const std::string& name = *in.HighlightedField;
        // A name that starts with the prefix was made by HonestRow: what follows the prefix is the
        // GTIN, and the users of its codes are marked. Any other name is looked up as a plain
        // column.
        const std::vector<std::string> ids =
            name.size() >= honest.size() && name.compare(0, honest.size(), honest) == 0
                ? DaduzCodes::ObjectsUsingCodes(label, name.substr(honest.size()))
                : FieldUsers::ObjectsUsing(label, name);
        plan.Highlight.insert(ids.begin(), ids.end());
    } else if (in.HighlightedVariable) {
        const std::vector<std::string> ids =
            FieldUsers::ObjectsUsingField(label, *in.HighlightedVariable);
        plan.Highlight.insert(ids.begin(), ids.end());
    }
    return plan;
}

}  // namespace daduz
