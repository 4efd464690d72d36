// The two lists of a composition: the sources that labels are placed from (added, published
// for a print run, dropped when nothing uses them, removed and remembered as hidden) and the
// sheets (added, duplicated, deleted, merged in from other compositions).
#include "sheets/Composition.h"

#include <algorithm>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetTree.h"

namespace daduz {

namespace {

const std::string& IdOf(const JsonValue& object) {
    return ValueRules::S(object, "id");
}

// Builds a new entry for the source list. The document must have passed CheckLabel first, because
// the label part is dereferenced here without a test. The kind follows from the category: "pdf"
// and "raster" have their own names, and any other category, such as the "native" that
// PublishSources passes, gives "Этикетка".
JsonValue Source(const JsonValue& document, const std::string& id, const std::string& name,
                 const std::string& category) {
    const JsonValue& label = *document.Find("daduz");
    JsonValue source = JsonValue::MakeObject();
    source.Set("id", JsonValue::String(id));
    source.Set("name", JsonValue::String(name));
    source.Set("kind", JsonValue::String(category == "pdf"      ? "PDF"
                                         : category == "raster" ? "Изображение"
                                                                : "Этикетка"));
    source.Set("document", document);
    source.Set("previewPNGBase64", JsonValue::String(""));
    source.Set("sourceCategory", JsonValue::String(category));
    source.Set("sourceWidthMM", JsonValue::Number(ValueRules::N(label, "widthMM")));
    source.Set("sourceHeightMM", JsonValue::Number(ValueRules::N(label, "heightMM")));
    return source;
}

// The document's label part, checked before anything reads its size.
void CheckLabel(const JsonValue& document) {
    // Find is called just on an object, so a document of another type ends in the same
    // INVALID_OBJECT error as one without a label part.
    const JsonValue* label = document.IsObject() ? document.Find("daduz") : nullptr;
    if (label == nullptr || !label->IsObject()) {
        throw PraloError("INVALID_OBJECT", "daduz");
    }
}

// The strings of a hidden list, and the ones to add, without repeats; GUIDs that differ only
// in the case of their digits are one id, as the format's check counts them, and the first
// form met is kept.
std::vector<std::string> Union(const JsonValue* existing, const std::vector<std::string>& more) {
    // Entries of the existing list that are not strings are skipped, not refused.
    std::vector<std::string> all;
    if (existing != nullptr && existing->IsArray()) {
        for (const JsonValue& id : existing->Items()) {
            if (id.IsString()) {
                all.push_back(id.AsString());
            }
        }
    }
    // The stored ids go in front of the added ones, so when both spell the same GUID differently,
    // the stored spelling is the one kept.
    all.insert(all.end(), more.begin(), more.end());
    std::vector<std::string> out;
    std::set<std::string> texts;
    std::set<Guid::Bytes> values;
    for (std::string& id : all) {
        const std::optional<Guid> guid = Guid::ParseHyphenated(id);
        // An id must be new both as text and as a GUID value. Text that does not parse as a
        // hyphenated GUID has no value to compare, so it is held against the other texts alone.
        if (texts.insert(id).second && (!guid || values.insert(guid->Value()).second)) {
            out.push_back(std::move(id));
        }
    }
    // Sorting makes the stored order independent of the order in which the ids were hidden.
    std::sort(out.begin(), out.end());
    return out;
}

JsonValue Strings(const std::vector<std::string>& texts) {
    JsonValue list = JsonValue::MakeArray();
    for (const std::string& t : texts) {
        list.Push(JsonValue::String(t));
    }
    return list;
}

// "selectedSourceID" moved off removed sources: to the first that remains, or null.
void Reselect(JsonValue& tree, const std::set<std::string>& removed) {
    // Must run after the sources have been erased, since the replacement is picked from what is
    // left. A tree without a selection, or with one that names a surviving source, stays as it is.
    if (ValueRules::Present(tree, "selectedSourceID") &&
        removed.contains(ValueRules::S(tree, "selectedSourceID"))) {
        const JsonValue::Array& left = SheetTree::Imported(tree).Items();
        tree.Set("selectedSourceID",
                 left.empty() ? JsonValue::Null() : JsonValue::String(IdOf(left[0])));
    }
}

}  // namespace

// Checks the document, makes one edit of the tree, then updates the fields kept outside it, so a
// refused document changes nothing. The source takes the caller's id when one is given. It ends up
// selected, the sole marked one and with a quantity of 1.
std::string Composition::AddSource(const JsonValue& document, const std::string& name,
                                   const std::optional<std::string>& path,
                                   const std::string& category,
                                   const std::optional<std::string>& workspaceKey,
                                   const std::optional<std::string>& id) {
    validator_(document);
    // Whatever the supplied validator accepts, Source needs the label part to be an object, so
    // this is tested separately.
    CheckLabel(document);
    const std::string newId = id.value_or(SheetTree::NewId());
    JsonValue source = Source(document, newId, name, category);
    source.Set("sourceFilePath", path ? JsonValue::String(*path) : JsonValue::Null());
    const JsonValue* own = document.Find("id");
    const std::string documentId = own != nullptr && own->IsString() ? own->AsString() : "";
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue::Array& imported = SheetTree::Imported(tree).Items();
        // An added source goes to the front of the list, while PublishSources appends to the end.
        imported.insert(imported.begin(), source);
        if (JsonValue* hidden = tree.Find("hiddenSourceIDs");
            hidden != nullptr && hidden->IsArray()) {
            // Adding a source brings it back from hiding. The document's own id is looked for as
            // well as the new one, because RemoveSources can hide extra ids that were never ids of
            // listed sources.
            std::erase_if(hidden->Items(), [&](const JsonValue& h) {
                return h.IsString() && (h.AsString() == newId ||
                                        (!documentId.empty() && h.AsString() == documentId));
            });
        }
    });
    // These fields change after Edit has returned, so an exception from it leaves them matching
    // the old tree.
    selectedSource_ = newId;
    marked_ = {newId};
    quantities_[newId] = 1;
    if (workspaceKey) {
        links_[*workspaceKey] = newId;
        // Undoes what RemoveSources did to this key when the source linked to it was removed.
        hiddenKeys_.erase(*workspaceKey);
    }
    RaiseChanged();
    return newId;
}

// Drops those of the given sources that no placement on any sheet refers to. Unlike RemoveSources
// it records nothing as hidden, neither in the tree nor in hiddenKeys_.
void Composition::DropUnplacedSources(const std::vector<std::string>& ids) {
    std::unordered_set<std::string> used;
    for (const JsonValue& sheet : SheetTree::Sheets(*tree_)) {
        for (const auto& [key, p] : SheetTree::Placements(sheet).Members()) {
            used.insert(ValueRules::S(p, "sourceDocumentID"));
        }
    }
    std::set<std::string> drop;
    for (const std::string& id : ids) {
        if (!used.contains(id)) {
            drop.insert(id);
        }
    }
    const std::vector<const JsonValue*> sources = CurrentSources();
    // When none of the ids left to drop names a current source, the call ends before Edit, with no
    // change raised.
    if (std::none_of(sources.begin(), sources.end(),
                     [&](const JsonValue* s) { return drop.contains(IdOf(*s)); })) {
        return;
    }
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        std::erase_if(SheetTree::Imported(tree).Items(),
                      [&](const JsonValue& s) { return s.IsObject() && drop.contains(IdOf(s)); });
        Reselect(tree, drop);
    });
    for (const std::string& id : drop) {
        quantities_.erase(id);
        marked_.erase(id);
    }
    // The composition's own selection is separate from the tree's "selectedSourceID", which
    // Reselect has moved, so it needs the same step. The list is fetched again because `sources`
    // points at elements from before the edit.
    if (selectedSource_ && drop.contains(*selectedSource_)) {
        const std::vector<const JsonValue*> left = CurrentSources();
        selectedSource_ = left.empty() ? std::nullopt : std::optional(IdOf(*left[0]));
    }
    RaiseChanged();
}

// Takes sources off the list and remembers them as hidden in the same edit. Ids in `extra` are
// hidden but not removed: a source with such an id stays listed unless `ids` names it too. With an
// empty `ids` nothing happens, even if `extra` has entries.
void Composition::RemoveSources(const std::vector<std::string>& ids,
                                const std::optional<std::vector<std::string>>& extra) {
    const std::set<std::string> removed(ids.begin(), ids.end());
    if (removed.empty()) {
        return;
    }
    std::vector<std::string> hide(removed.begin(), removed.end());
    if (extra) {
        hide.insert(hide.end(), extra->begin(), extra->end());
    }
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        std::erase_if(SheetTree::Imported(tree).Items(), [&](const JsonValue& s) {
            return s.IsObject() && removed.contains(IdOf(s));
        });
        tree.Set("hiddenSourceIDs", Strings(Union(tree.Find("hiddenSourceIDs"), hide)));
        Reselect(tree, removed);
    });
    // Workspace keys linked to a removed source are hidden too. The link itself stays, until
    // AddSource with the same key points it at a new source.
    for (const auto& [key, id] : links_) {
        if (removed.contains(id)) {
            hiddenKeys_.insert(key);
        }
    }
    for (const std::string& id : removed) {
        quantities_.erase(id);
        marked_.erase(id);
    }
    if (selectedSource_ && removed.contains(*selectedSource_)) {
        const std::vector<const JsonValue*> left = CurrentSources();
        selectedSource_ = left.empty() ? std::nullopt : std::optional(IdOf(*left[0]));
    }
    RaiseChanged();
}

// Adds a batch of label documents as sources, each with its print quantity. All items are checked
// before the edit, so one bad document or a quantity outside 1 to 999,999 refuses the whole batch.
// Selection and marks do not move.
void Composition::PublishSources(const std::vector<Published>& items) {
    for (const Published& item : items) {
        validator_(item.Document);
        CheckLabel(item.Document);
        if (item.Quantity < 1 || item.Quantity > 999'999) {
            throw InvalidDataError("Неверное количество");
        }
    }
    // The ids are made ahead of the edit because they are used twice: in the new sources and
    // afterwards as the keys of their quantities.
    std::vector<std::string> ids;
    for (size_t i = 0; i < items.size(); ++i) {
        ids.push_back(SheetTree::NewId());
    }
    Edit([&](JsonValue& tree, std::vector<std::string>&) {
        JsonValue::Array& imported = SheetTree::Imported(tree).Items();
        for (size_t i = 0; i < items.size(); ++i) {
            imported.push_back(Source(items[i].Document, ids[i], items[i].Name, "native"));
        }
    });
    for (size_t i = 0; i < items.size(); ++i) {
        quantities_[ids[i]] = items[i].Quantity;
    }
    RaiseChanged();
}

void Composition::AddPage() {
    // Made before the edit, which changes the very list that the current sheet belongs to.
    const JsonValue sheet = SheetTree::Blank(CurrentSheet());
    Edit([&](JsonValue& tree, std::vector<std::string>& ids) {
        JsonValue::Array& sheets = SheetTree::Sheets(tree);
        // With 511 sheets the new one becomes the 512th; with 512 the edit throws before the list
        // is touched.
        if (sheets.size() >= size_t(CompositionSchema::kMaxSheets)) {
            throw InvalidDataError("Более 512 листов");
        }
        sheets.push_back(sheet);
        // `ids` runs parallel to the sheets, one id at the same index, so whatever inserts or
        // erases a sheet must do the same here.
        ids.push_back(SheetTree::NewId());
    });
    Activate(static_cast<int32_t>(pageIds_.size()) - 1);
}

// Puts the copies as one block behind the last page of the scope. With pages 1 and 3 of five,
// `last` is 3, the copies land at 4 and 5, the old page 4 moves to 6, and page 3 + 2 = 5, the last
// copy, becomes active.
void Composition::DuplicatePages() {
    const std::vector<int32_t> scope = Scope(true);
    const int32_t last = *std::max_element(scope.begin(), scope.end());
    Edit([&](JsonValue& tree, std::vector<std::string>& ids) {
        JsonValue::Array& sheets = SheetTree::Sheets(tree);
        size_t at = static_cast<size_t>(last) + 1;
        for (const int32_t i : scope) {
            // Insertions happen behind `last`, so the indices in the scope keep naming the same
            // sheets. The copy is taken by value because inserting may move the elements.
            JsonValue copy = sheets[static_cast<size_t>(i)];
            for (auto& [key, p] : SheetTree::Placements(copy).Members()) {
                // Without fresh ids the copy's placements would share theirs with the original
                // sheet.
                p.Set("id", JsonValue::String(SheetTree::NewId()));
            }
            sheets.insert(sheets.begin() + static_cast<ptrdiff_t>(at), std::move(copy));
            ids.insert(ids.begin() + static_cast<ptrdiff_t>(at), SheetTree::NewId());
            ++at;
        }
    });
    selectedPages_.clear();
    Activate(last + static_cast<int32_t>(scope.size()));
}

void Composition::DeletePages() {
    std::vector<int32_t> scope = Scope(true);
    // Highest index first: erasing page 3 before page 1 leaves index 1 valid, while the other way
    // round page 3 would have become page 2.
    std::sort(scope.rbegin(), scope.rend());
    // Prepared before the edit, since the current sheet may be among those erased.
    const JsonValue blank = SheetTree::Blank(CurrentSheet());
    Edit([&](JsonValue& tree, std::vector<std::string>& ids) {
        JsonValue::Array& sheets = SheetTree::Sheets(tree);
        for (const int32_t i : scope) {
            sheets.erase(sheets.begin() + i);
            ids.erase(ids.begin() + i);
        }
        // A composition keeps at least one sheet, so deleting them all leaves this blank one with
        // a new id.
        if (sheets.empty()) {
            sheets.push_back(blank);
            ids.push_back(SheetTree::NewId());
        }
    });
    selectedPages_.clear();
    selectedCells_.clear();
}

void Composition::Import(const std::vector<JsonValue>& trees) {
    if (trees.empty()) {
        return;  // nothing to merge: the start sheet stays
    }
    // All trees are validated before the edit, so one invalid tree refuses the whole import. The
    // code below relies on it where it dereferences parsed GUIDs and reads hidden ids without
    // testing their type.
    for (const JsonValue& tree : trees) {
        CompositionSchema::Validate(tree, validator_);
    }
    Edit([&](JsonValue& tree, std::vector<std::string>& ids) {
        JsonValue::Array& sheets = SheetTree::Sheets(tree);
        // A sole sheet with no placements and no blocked cells gives way to the imported ones:
        // three sheets merged into it make three, not four. A single blocked cell is enough to
        // keep it.
        if (sheets.size() == 1 && SheetTree::Placements(sheets[0]).Size() == 0 &&
            Blocked(sheets[0]).empty()) {
            sheets.clear();
            ids.clear();
        }
        // Holds the placement ids of the whole tree and grows with each imported sheet, so repeats
        // between two imported trees are caught as well. The first holder keeps its id and later
        // ones get a new one.
        std::unordered_set<std::string> known;
        for (const JsonValue& sheet : sheets) {
            for (const auto& [key, p] : SheetTree::Placements(sheet).Members()) {
                known.insert(IdOf(p));
            }
        }
        for (const JsonValue& incoming : trees) {
            for (JsonValue copy : SheetTree::Sheets(incoming)) {
                for (auto& [key, p] : SheetTree::Placements(copy).Members()) {
                    if (!known.insert(IdOf(p)).second) {
                        p.Set("id", JsonValue::String(SheetTree::NewId()));
                        known.insert(IdOf(p));
                    }
                }
                sheets.push_back(std::move(copy));
                ids.push_back(SheetTree::NewId());
            }
            JsonValue::Array& imported = SheetTree::Imported(tree).Items();
            if (const JsonValue* theirs = incoming.Find("imported"); theirs && theirs->IsArray()) {
                for (const JsonValue& source : theirs->Items()) {
                    // One source whatever the case of its id's digits, as the format counts
                    // repeats; otherwise the merged tree would be refused.
                    const Guid::Bytes id = Guid::ParseHyphenated(IdOf(source))->Value();
                    auto same =
                        std::find_if(imported.begin(), imported.end(), [&](const JsonValue& s) {
                            return s.IsObject() && Guid::ParseHyphenated(IdOf(s))->Value() == id;
                        });
                    // An incoming source replaces the one with the same id at its old position; if
                    // several trees carry it, the last one wins.
                    same != imported.end() ? void(*same = source) : imported.push_back(source);
                }
            }
            std::vector<std::string> theirHidden;
            if (const JsonValue* h = incoming.Find("hiddenSourceIDs"); h && h->IsArray()) {
                for (const JsonValue& id : h->Items()) {
                    theirHidden.push_back(id.AsString());
                }
            }
            // A source in the merged list must not stay hidden: if it was hidden here but an
            // imported tree brings it, its id leaves the hidden list.
            std::set<std::string> present;
            for (const JsonValue& s : imported) {
                present.insert(IdOf(s));
            }
            std::vector<std::string> hidden = Union(tree.Find("hiddenSourceIDs"), theirHidden);
            std::erase_if(hidden, [&](const std::string& id) { return present.contains(id); });
            // With nothing left to hide, the key is removed instead of being stored as an empty
            // list.
            hidden.empty() ? void(tree.Remove("hiddenSourceIDs"))
                           : void(tree.Set("hiddenSourceIDs", Strings(hidden)));
        }
    });
    const std::vector<const JsonValue*> sources = CurrentSources();
    // A selection that still names a listed source is kept; otherwise, also when there was none,
    // the first source is taken.
    const bool named =
        selectedSource_ && std::any_of(sources.begin(), sources.end(), [&](const JsonValue* s) {
            return IdOf(*s) == *selectedSource_;
        });
    if (!named) {
        selectedSource_ = sources.empty() ? std::nullopt : std::optional(IdOf(*sources[0]));
    }
    RaiseChanged();
}

}  // namespace daduz
