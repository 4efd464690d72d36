#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "sheets/SourceRows.h"
#include "sheetviews/WorkspaceSource.h"

namespace daduz {

class Composition;
class TableData;

// What the sheets ask of the editor's workspace: its open documents in tab order, the
// active one, and a copy of the document a described source still names.
class IWorkspaceSources {
  public:
    virtual ~IWorkspaceSources() = default;
    // One per tab that holds a document, in tab order.
    virtual std::vector<WorkspaceSource> Sources() const = 0;
    virtual std::optional<WorkspaceSource> Active() const = 0;
    // A deep copy of the document of the tab `source` describes (Resolve's rule);
    // "Исходная вкладка закрыта или заменена." when there is none.
    virtual JsonValue Document(const WorkspaceSource& source) const = 0;
};

// Keeping a workspace composition's sources in step with the open documents: edited
// documents update their sources, closed tabs drop their unplaced ones, new tabs add
// theirs, and what the user removed stays removed.
class SheetSources {
  public:
    static constexpr std::string_view kTabGone = "Исходная вкладка закрыта или заменена.";

    // The index in `tabs` of the first tab with the source's Id, document id and
    // generation; kTabGone when none has all three.
    static size_t Resolve(const std::vector<WorkspaceSource>& tabs, const WorkspaceSource& source);
    // The source id a tab's document takes in a composition that has no link for it: the
    // document's id, or the tab's Id when an earlier tab shows the same document.
    static std::string Candidate(const std::vector<WorkspaceSource>& tabs, size_t index,
                                 const std::string& documentId);

    static void Sync(Composition& composition, const IWorkspaceSources& workspace);
    // Removes the sources on the user's request and hides them and the documents behind
    // them, so no later pass brings them back.
    static void Remove(Composition& composition, const IWorkspaceSources& workspace,
                       const std::vector<std::string>& ids);
    // One edit that makes source `id` show `document` (name, file path, size); nothing
    // when it already does.
    static void Refresh(Composition& composition, const std::string& id, const JsonValue& document,
                        const std::optional<std::string>& filePath);
};

// The data table behind a data-bound label source, and the label filled in per row.
class SheetSourceTable {
  public:
    // The joined table of the label's chosen data source; null when it has none or the
    // table cannot be read.
    using Reader = std::function<const TableData*(const JsonValue& document)>;
    // The same, the table held by what gives it: the rows share it instead of copying it.
    using SharedReader = std::function<std::shared_ptr<const TableData>(const JsonValue& document)>;

    // Null for a source that is not a native label, has no document object, no readable
    // table, no rows, or uses none of its columns. A table with join conflicts raises the
    // lowest conflicting row's message.
    static const TableData* Of(const JsonValue& source, const Reader& read);
    // The composition's row callback over `read`.
    static std::shared_ptr<const SourceRows> Rows(const JsonValue& source, const Reader& read);
    static std::shared_ptr<const SourceRows> SharedRows(const JsonValue& source,
                                                        const SharedReader& read);
};

}  // namespace daduz
