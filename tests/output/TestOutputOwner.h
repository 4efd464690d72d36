#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/base/Errors.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataWindowState.h"
#include "datapanel/RowNavigator.h"
#include "editor/DocumentSession.h"
#include "output/IOutputOwner.h"
#include "output/OutputData.h"
#include "render/text/TextShaperPool.h"
#include "ui/model/windows/UiContext.h"

namespace daduz::testing {

// The main window as the export flows see it, over the test's data root: the open label,
// its version and selection, the real stores, data state and writer; the format choice and
// the save panel answer what the test set, and may act while they are "open".
class TestOwner final : public IOutputOwner {
  public:
    TestOwner(UiContext& context, UiWindow& window, const std::string& profile, TextShaper& shaper)
        : context_(context),
          window_(window),
          session_(shaper),
          state_(profile),
          rows_(),
          data_(state_, sources_, rows_) {}

    const JsonValue* OpenLabel() override { return label ? &*label : nullptr; }
    std::string ChangeKey() override {
        if (onChangeKey)
            onChangeKey();
        return label ? std::to_string(version) : "";
    }
    std::optional<std::string> SelectedId() override { return selected; }
    JsonValue PrepareSaveDraft() override {
        if (!label)
            throw PraloError("NO_DOCUMENT", "");
        return *label;
    }
    std::optional<std::string> DocumentFile() override { return file; }
    std::optional<std::string> DocumentsFolder() override { return documents; }
    OutputScene::Builder SceneBuilder() override { return session_.OffThread(); }
    std::shared_ptr<TextShaperPool> Shapers() override { return shapers_; }
    OutputPreflight::Settings Preflight() override { return settings; }
    UiContext& Context() override { return context_; }
    UiWindow& PrintOwner() override { return window_; }
    Task<std::optional<ExportChoice::Result>> ChooseFormat(UiWindow&, std::string title,
                                                           ExportChoice offered) override {
        chooserTitle = title;
        offeredFormats = offered.Formats();
        ++choices;
        if (onChoose)
            onChoose();
        co_return choice;
    }
    Task<std::optional<std::string>> SavePanel(UiWindow&, std::string title,
                                               std::optional<std::string> folder, std::string name,
                                               std::string extension) override {
        panelTitle = title;
        panelFolder = folder;
        suggested = name;
        suggestedExtension = extension;
        ++panels;
        if (onSave)
            onSave();
        co_return target;
    }
    Task<std::optional<std::string>> FolderPanel(UiWindow&, std::string title) override {
        panelTitle = title;
        ++panels;
        co_return folder;
    }
    // The form answers with `form` changed by `typed`, after its check passed; a check that
    // throws leaves the form's answer none and keeps the text in `formProblem`.
    Task<std::optional<JsonValue>> EditValues(UiWindow&, std::string id, std::string title,
                                              JsonValue values, FormFields fields,
                                              std::function<void(const JsonValue&)> check) override {
        formId = id;
        formTitle = title;
        formFields = fields;
        if (!typed) co_return std::nullopt;
        for (const auto& [key, value] : *typed) values.Set(key, JsonValue::String(value));
        try {
            check(values);
        } catch (const std::exception& e) {
            formProblem = e.what();
            co_return std::nullopt;
        }
        co_return values;
    }
    void SetStatus(const std::string& text) override { status = text; }
    IOutputData& Data() override { return pooled_ ? *pooled_ : data_; }
    // Table reads of the flows' waiting road run on the worker pool, as the program's window
    // gives them, not within the call.
    void ReadTablesOnPool() {
        pooled_.emplace(state_, sources_, rows_, WindowOutputData::TableReader{},
                        [this](const JsonValue& record, const JsonValue& document) {
                            return Background([this, record, document] { return data_.ReadTable(record, document); });
                        });
    }
    // As the program's data panel keeps its reads: a table read once is handed again to the
    // reads that cannot wait, for each data set (a change of its file is not seen). For
    // benchmarks of what follows a read the window has made.
    void KeepTableReads() {
        pooled_.emplace(
            state_, sources_, rows_,
            [this](const JsonValue& record, const JsonValue& document) -> std::optional<TableData> {
                const JsonValue* id = record.Find("id");
                const std::string key = id && id->IsString() ? id->AsString() : std::string();
                auto found = kept_.find(key);
                if (found == kept_.end())
                    found = kept_.emplace(key, data_.ReadTable(record, document)).first;
                return found->second;
            },
            [this](const JsonValue& record, const JsonValue& document) {
                return Background([this, record, document] { return data_.ReadTable(record, document); });
            });
    }
    OutputPreflight::Accepted* QueueWarnings() override { return nullptr; }
    OutputTables::Accepted* AcceptedTables() override { return nullptr; }
    void RefreshCounterView() override { ++counterViews; }
    void ShowHonestCodes(UiWindow&) override { ++codeWindows; }

    DataWindowState& State() { return state_; }
    DaduzSourcesFile& SourcesFile() { return sources_; }
    PreviewRowMap& Rows() { return rows_; }

    std::optional<JsonValue> label;
    int version = 1;
    std::optional<std::string> selected;
    std::optional<std::string> file;
    std::optional<std::string> documents;
    OutputPreflight::Settings settings;
    std::optional<ExportChoice::Result> choice = ExportChoice::Result{"pdf", 300};
    std::optional<std::string> target;
    std::optional<std::string> folder;
    std::optional<std::vector<std::pair<std::string, std::string>>> typed;
    std::string formId, formTitle, formProblem;
    FormFields formFields;
    std::function<void()> onChoose;
    std::function<void()> onSave;
    std::function<void()> onChangeKey;

    std::string chooserTitle;
    ExportChoice::Entries offeredFormats;
    int choices = 0;
    std::string panelTitle;
    std::optional<std::string> panelFolder;
    std::string suggested;
    std::string suggestedExtension;
    int panels = 0;
    std::string status = "не тронута";
    int counterViews = 0;
    int codeWindows = 0;

  private:
    UiContext& context_;
    UiWindow& window_;
    DocumentSession session_;
    std::shared_ptr<TextShaperPool> shapers_ = std::make_shared<TextShaperPool>();
    DataWindowState state_;
    DaduzSourcesFile sources_;
    PreviewRowMap rows_;
    WindowOutputData data_;
    std::optional<WindowOutputData> pooled_;
    std::map<std::string, std::optional<TableData>> kept_;
};

}  // namespace daduz::testing
