#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/commands/ValuePicker.h"
#include "core/base/Task.h"
#include "core/json/Json.h"

namespace daduz {

// What the version history needs of the window and its current tab.
class IHistoryHost {
  public:
    virtual ~IHistoryHost() = default;
    virtual std::string ProfileFolder() const = 0;
    // None without a current tab.
    virtual std::optional<std::string> WorkspaceId() const = 0;
    virtual std::optional<JsonValue> CurrentTree() const = 0;
    virtual std::optional<std::string> DocumentPath() const = 0;
    // A fingerprint of the editing state: a change while the list was open shows in it.
    virtual std::string SaveContext() const = 0;
    // The document with the uncommitted inline and inspector edits applied.
    virtual JsonValue SaveDraft() = 0;
    virtual Task<std::optional<std::string>> Pick(std::vector<ChoiceOption> options,
                                                  ChoiceEmpty empty) = 0;
    virtual Task<bool> ConfirmRestore() = 0;
    // One undoable edit that makes the document equal to `value`; then the inline editor
    // is dropped and the inspector refilled.
    virtual void ReplaceDocument(const JsonValue& value) = 0;
    // Builds the scene of a document and lets it go: a version that cannot be drawn fails.
    virtual void ProveDrawable(const JsonValue& document) = 0;
    virtual void Status(const std::string& text) = 0;
};

// The saved versions of the current label: added on every save (at most 128 kept, equal
// content once), listed newest first and brought back as one undoable edit.
class VersionHistory {
  public:
    static constexpr const char* kTitle = "История версий";

    // Adds the given tree, else the current one; a label whose id is no identifier has
    // no history.
    static void Save(IHistoryHost& host, const std::optional<JsonValue>& tree);
    // Where a version of a label goes, taken on the window's thread.
    struct Place {
        std::string Profile;
        std::string Id;  // passes the identifier rule
        std::string Workspace;
        std::optional<std::string> Source;
    };
    // The place of the current label's versions; none without a tab or for a label whose
    // id is no identifier.
    static std::optional<Place> PlaceOf(const IHistoryHost& host, const JsonValue& current);
    // Adds the tree at the place; touches no window state, so it may run on the pool.
    // Answers the store's maintenance warning.
    static std::optional<std::string> Append(const Place& place, const JsonValue& tree);
    // The "history" command.
    static Task<void> Restore(IHistoryHost& host);
    // Makes `target` a copy of `source`, key by key in the source's order.
    static void ReplaceValue(JsonValue& target, const JsonValue& source);
};

}  // namespace daduz
