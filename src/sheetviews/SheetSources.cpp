/*
 * Keeps a composition's imported sources in line with the open workspace tabs, and gives a
 * data-bound label its table rows. Sync first clears the links of closed tabs, then takes each
 * open tab and finds its source by link, by id or by file, adding or refreshing it as needed. The
 * composition's link map, from tab Id to source id, is the state that carries over between passes,
 * and its hidden keys and ids hold back what was removed. The table half is separate: both ways of
 * making rows pass the same checks in SheetSourceTable::Of, and a row's label is filled in only
 * when asked for.
 */
#include "sheetviews/SheetSources.h"

#include <set>
#include <utility>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "data/TableData.h"
#include "data/TableJoin.h"
#include "datapanel/GtinColumns.h"
#include "sheets/Composition.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

// Absent and null count as the empty path.
std::string PathText(const JsonValue& source) {
    const JsonValue* p = source.Find("sourceFilePath");
    return p != nullptr && p->IsString() ? p->AsString() : std::string();
}

std::string IdOf(const JsonValue& source) {
    const JsonValue* id = source.Find("id");
    return id != nullptr && id->IsString() ? id->AsString() : std::string();
}

std::string DocumentId(const JsonValue& document) {
    const JsonValue* id = document.IsObject() ? document.Find("id") : nullptr;
    return id != nullptr && id->IsString() ? id->AsString() : std::string();
}

std::string Title(const JsonValue& document) {
    const JsonValue* t = document.IsObject() ? document.Find("title") : nullptr;
    return t != nullptr && t->IsString() ? t->AsString() : std::string();
}

// The result points into the composition's own tree, so it is for use before the next edit. Null
// means that no imported source has this id.
const JsonValue* SourceById(const Composition& composition, const std::string& id) {
    const JsonValue* imported = composition.Tree().Find("imported");
    if (imported == nullptr || !imported->IsArray()) {
        return nullptr;
    }
    for (const JsonValue& s : imported->Items()) {
        if (s.IsObject() && IdOf(s) == id) {
            return &s;
        }
    }
    return nullptr;
}

std::set<std::string> HiddenIds(const Composition& composition) {
    std::set<std::string> hidden;
    const JsonValue* list = composition.Tree().Find("hiddenSourceIDs");
    if (list != nullptr && list->IsArray()) {
        for (const JsonValue& v : list->Items()) {
            if (v.IsString()) {
                hidden.insert(v.AsString());
            }
        }
    }
    return hidden;
}

// Holds its own label document and a share of the table, so the rows do not depend on the source
// they were made from. Each call of Document joins one row anew and stores nothing.
class TableRows final : public SourceRows {
  public:
    TableRows(JsonValue document, std::shared_ptr<const TableData> table)
        : document_(std::move(document)), table_(std::move(table)) {}
    int32_t Count() const override { return static_cast<int32_t>(table_->Rows().size()); }
    JsonValue Document(int32_t row) const override {
        return TableJoin::WithRow(document_, *table_, row);
    }

  private:
    JsonValue document_;
    std::shared_ptr<const TableData> table_;
};

}  // namespace

size_t SheetSources::Resolve(const std::vector<WorkspaceSource>& tabs,
                             const WorkspaceSource& source) {
    for (size_t i = 0; i < tabs.size(); ++i) {
        const WorkspaceSource& t = tabs[i];
        if (t.Id == source.Id && t.DocumentID == source.DocumentID &&
            t.Generation == source.Generation) {
            return i;
        }
    }
    // A tab with the right Id but another document or generation does not count, so a description
    // taken before the tab's content was replaced ends here.
    throw InvalidDataError(std::string(kTabGone));
}

std::string SheetSources::Candidate(const std::vector<WorkspaceSource>& tabs, size_t index,
                                    const std::string& documentId) {
    // Only earlier tabs are searched, so the first tab showing a document keeps the document's id.
    // With tabs A and B both on document 7, A gets "7" and B gets "B". The index must be a
    // position in the list.
    for (size_t j = 0; j < index && j < tabs.size(); ++j) {
        if (tabs[j].DocumentID == documentId) {
            return tabs[index].Id;
        }
    }
    return documentId;
}

void SheetSources::Refresh(Composition& composition, const std::string& id,
                           const JsonValue& document, const std::optional<std::string>& filePath) {
    // All fields change inside one Edit. The source is updated in place under its old id, so links
    // to it still hold.
    composition.Edit([&](JsonValue& tree, std::vector<std::string>&) {
        for (JsonValue& s : SheetTree::Imported(tree).Items()) {
            if (!s.IsObject() || IdOf(s) != id) {
                continue;
            }
            s.Set("document", document);
            s.Set("name", JsonValue::String(Title(document)));
            s.Set("sourceFilePath",
                  filePath ? JsonValue::String(*filePath) : JsonValue::Null());
            // Without a "daduz" object there is no new size to read, and the source keeps the one
            // it had.
            const JsonValue* daduz = document.IsObject() ? document.Find("daduz") : nullptr;
            if (daduz != nullptr && daduz->IsObject()) {
                s.Set("sourceWidthMM", JsonValue::Number(ValueRules::N(*daduz, "widthMM")));
                s.Set("sourceHeightMM", JsonValue::Number(ValueRules::N(*daduz, "heightMM")));
            }
            return;
        }
    });
}

// The steps depend on their order. Links of closed tabs go first, so that a source they held is
// free to be taken over by a tab in the second half. Tabs are then handled in tab order, which
// Candidate relies on when two of them show one document.
void SheetSources::Sync(Composition& composition, const IWorkspaceSources& workspace) {
    const std::vector<WorkspaceSource> tabs = workspace.Sources();
    std::set<std::string> open;
    for (const WorkspaceSource& s : tabs) {
        open.insert(s.Id);
    }

    // Closed tabs: their links go, and their sources unless placed or still linked.
    std::vector<std::pair<std::string, std::string>> stale;
    // Collected first and erased afterwards, because erasing from the map inside this loop would
    // invalidate the loop's own iterator.
    for (const auto& [key, id] : composition.WorkspaceLinks()) {
        if (!open.contains(key)) {
            stale.emplace_back(key, id);
        }
    }
    if (!stale.empty()) {
        for (const auto& [key, id] : stale) {
            composition.WorkspaceLinks().erase(key);
            composition.HiddenWorkspaceKeys().erase(key);
        }
        // Runs after all stale links are erased. If tabs A and B share a source and both have
        // closed, no link is left and the source goes on the list; if only A has closed, B's link
        // keeps it off.
        std::vector<std::string> drop;
        for (const auto& [key, id] : stale) {
            bool linked = false;
            for (const auto& [k, other] : composition.WorkspaceLinks()) {
                linked = linked || other == id;
            }
            if (!linked) {
                drop.push_back(id);
            }
        }
        if (!drop.empty()) {
            composition.DropUnplacedSources(drop);
        }
    }

    const std::set<std::string> hidden = HiddenIds(composition);
    for (size_t i = 0; i < tabs.size(); ++i) {
        const WorkspaceSource& s = tabs[i];
        if (composition.HiddenWorkspaceKeys().contains(s.Id)) {
            continue;
        }
        const JsonValue document = workspace.Document(s);
        const std::string docId = DocumentId(document);
        std::string linked;
        if (auto it = composition.WorkspaceLinks().find(s.Id);
            it != composition.WorkspaceLinks().end()) {
            linked = it->second;
        } else {
            const std::string candidate = Candidate(tabs, i, docId);
            // Both ids are tested because a second tab on a document has its own Id as candidate.
            // Testing that alone would bring a removed document back through the other tab.
            if (hidden.contains(candidate) || hidden.contains(docId)) {
                continue;
            }
            const JsonValue* found = SourceById(composition, candidate);
            if (found == nullptr && s.FilePath) {
                // A source of the same file left from earlier in this run is taken over.
                const JsonValue* imported = composition.Tree().Find("imported");
                if (imported != nullptr && imported->IsArray()) {
                    for (const JsonValue& src : imported->Items()) {
                        if (!src.IsObject()) {
                            continue;
                        }
                        const JsonValue* doc = src.Find("document");
                        // The document id and the path must both agree. A copy of the file
                        // elsewhere has another path and does not match.
                        if (doc == nullptr || DocumentId(*doc) != docId ||
                            PathText(src) != *s.FilePath) {
                            continue;
                        }
                        // A source already linked to another tab is passed over, so two tabs never
                        // come to share one through this search.
                        bool taken = false;
                        for (const auto& [k, other] : composition.WorkspaceLinks()) {
                            taken = taken || other == IdOf(src);
                        }
                        if (!taken) {
                            found = &src;
                            break;
                        }
                    }
                }
            }
            if (found == nullptr) {
                // The new source is made from the current document, so the comparison and refresh
                // below are not needed.
                composition.AddSource(document, Title(document), s.FilePath, "native", s.Id,
                                      candidate);
                continue;
            }
            linked = IdOf(*found);
            composition.WorkspaceLinks()[s.Id] = linked;
        }
        const JsonValue* current = SourceById(composition, linked);
        // A link can name a source that is no longer in the tree, or one that is hidden. Neither
        // is refreshed.
        if (current == nullptr || hidden.contains(linked)) {
            continue;
        }
        const JsonValue* doc = current->Find("document");
        // The title is not compared separately: it is read from the document, so equal documents
        // have equal titles.
        if (doc != nullptr && JsonValue::DeepEquals(*doc, document) && s.FilePath &&
            PathText(*current) == *s.FilePath) {
            continue;
        }
        Refresh(composition, linked, document, s.FilePath);
    }
}

// The links are read before RemoveSources is called. They give the document id behind each removed
// source that has an open tab, which the source id alone may not show: a second tab's source can
// carry the tab's Id. Sync tests both ids.
void SheetSources::Remove(Composition& composition, const IWorkspaceSources& workspace,
                          const std::vector<std::string>& ids) {
    const std::set<std::string> set(ids.begin(), ids.end());
    std::vector<std::string> extra;
    for (const WorkspaceSource& s : workspace.Sources()) {
        auto it = composition.WorkspaceLinks().find(s.Id);
        if (it != composition.WorkspaceLinks().end() && set.contains(it->second)) {
            extra.push_back(s.DocumentID);
        }
    }
    composition.RemoveSources(ids, extra);
}

const TableData* SheetSourceTable::Of(const JsonValue& source, const Reader& read) {
    if (!source.IsObject() || SheetTree::Category(source) != "native") {
        return nullptr;
    }
    const JsonValue* document = source.Find("document");
    if (document == nullptr || !document->IsObject() || !read) {
        return nullptr;
    }
    const TableData* table = read(*document);
    // Tested before the conflicts, so a label that uses none of the table's columns is not refused
    // because of a join it does not need.
    if (table == nullptr || table->Rows().empty() ||
        GtinColumns::BoundColumns(*document, *table).empty()) {
        return nullptr;
    }
    if (!table->JoinConflicts().empty()) {
        table->RequireJoinedRow(table->JoinConflicts().begin()->first);
    }
    return table;
}

std::shared_ptr<const SourceRows> SheetSourceTable::Rows(const JsonValue& source,
                                                         const Reader& read) {
    const TableData* table = Of(source, read);
    if (table == nullptr) {
        return nullptr;
    }
    // The table is copied because the reader gives a bare pointer and says nothing of how long it
    // lives. The document is known to exist here, since Of returns a table only after finding it.
    return std::make_shared<TableRows>(*source.Find("document"),
                                       std::make_shared<const TableData>(*table));
}

std::shared_ptr<const SourceRows> SheetSourceTable::SharedRows(const JsonValue& source,
                                                               const SharedReader& read) {
    std::shared_ptr<const TableData> held;
    // Of works with a bare pointer, so the shared one is kept in a local outside the callback.
    // Without it the table could be freed as soon as the callback returned.
    const TableData* table = Of(source, [&](const JsonValue& document) {
        held = read(document);
        return held.get();
    });
    if (table == nullptr) {
        return nullptr;
    }
    return std::make_shared<TableRows>(*source.Find("document"), std::move(held));
}

}  // namespace daduz
