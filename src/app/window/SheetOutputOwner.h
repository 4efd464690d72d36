/*
 * Passes output requests on to another owner and changes one answer, the window that PrintOwner
 * names. It keeps no state beyond two references, so settings, drafts and accepted warnings remain
 * those of the base.
 */
#pragma once

#include "output/IOutputOwner.h"

namespace daduz {

// The main window's output owner with another window owning the questions: outputs started
// from the sheet layout window ask over that window, not over the main window behind it.
class SheetOutputOwner final : public IOutputOwner {
  public:
    // Neither argument is owned: the base and the window must both outlive this object and
    // whatever still uses it.
    SheetOutputOwner(IOutputOwner& base, UiWindow& over) : base_(base), over_(over) {}

    const JsonValue* OpenLabel() override { return base_.OpenLabel(); }
    std::string ChangeKey() override { return base_.ChangeKey(); }
    std::optional<std::string> SelectedId() override { return base_.SelectedId(); }
    JsonValue PrepareSaveDraft() override { return base_.PrepareSaveDraft(); }
    std::optional<std::string> DocumentFile() override { return base_.DocumentFile(); }
    std::optional<std::string> DocumentsFolder() override { return base_.DocumentsFolder(); }
    OutputScene::Builder SceneBuilder() override { return base_.SceneBuilder(); }
    std::shared_ptr<TextShaperPool> Shapers() override { return base_.Shapers(); }
    OutputPreflight::Settings Preflight() override { return base_.Preflight(); }
    UiContext& Context() override { return base_.Context(); }
    // The one answer that doesn't come from the base. Code that takes its owner window from here
    // opens its questions over over_.
    UiWindow& PrintOwner() override { return over_; }
    // The window argument is forwarded as given and over_ is not put in its place; a caller
    // wanting that window has to pass PrintOwner() itself. The same holds for the save and folder
    // panels, the value editor and ShowHonestCodes. The base's task is returned without being
    // awaited, so no coroutine frame here depends on this object.
    Task<std::optional<ExportChoice::Result>> ChooseFormat(UiWindow& owner, std::string title,
                                                           ExportChoice choice) override {
        return base_.ChooseFormat(owner, std::move(title), std::move(choice));
    }
    Task<std::optional<std::string>> SavePanel(UiWindow& owner, std::string title,
                                               std::optional<std::string> folder, std::string name,
                                               std::string extension) override {
        return base_.SavePanel(owner, std::move(title), std::move(folder), std::move(name),
                               std::move(extension));
    }
    Task<std::optional<std::string>> FolderPanel(UiWindow& owner, std::string title) override {
        return base_.FolderPanel(owner, std::move(title));
    }
    Task<std::optional<JsonValue>> EditValues(UiWindow& owner, std::string id, std::string title,
                                              JsonValue values, FormFields fields,
                                              std::function<void(const JsonValue&)> check) override {
        return base_.EditValues(owner, std::move(id), std::move(title), std::move(values),
                                std::move(fields), std::move(check));
    }
    void SetStatus(const std::string& text) override { base_.SetStatus(text); }
    IOutputData& Data() override { return base_.Data(); }
    // The pointer is the base's own and not const, as with AcceptedTables, so what is written
    // through it is written to the base's object, not to a copy kept for this window.
    OutputPreflight::Accepted* QueueWarnings() override { return base_.QueueWarnings(); }
    OutputTables::Accepted* AcceptedTables() override { return base_.AcceptedTables(); }
    void RefreshCounterView() override { base_.RefreshCounterView(); }
    void ShowHonestCodes(UiWindow& owner) override { base_.ShowHonestCodes(owner); }

  private:
    IOutputOwner& base_;
    UiWindow& over_;
};

}  // namespace daduz
