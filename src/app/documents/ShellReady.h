#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/templates/ReadyTemplatesWindow.h"
#include "app/window/PraloShell.h"
#include "templates/ReadyTemplates.h"

namespace daduz {

class ShellDocuments;
class TextShaperPool;

// The main window's ready templates: the built-ins made once, the categories file, the
// thumbnail cache with the pictures made ahead in idle time, the window "Готовые шаблоны"
// ("choose-format") with the chosen template opened as a new unsaved tab, and saving the
// open label as an own ready template ("template-save"). Interface thread only.
class ShellReady final : public QObject, public IShellOutput, public IReadyTemplatesOwner {
  public:
    static constexpr int kAheadDelayMs = 5000;

    // After the documents' install: the part joins the window's commands.
    static void Install(PraloShell::Extensions& extensions);
    static ShellReady* Of(PraloShell& shell);

    ShellReady(PraloShell& shell, ShellDocuments& documents);
    ~ShellReady() override;

    // IShellOutput
    bool Handles(const std::string& commandId) const override;
    bool Can(const std::string& commandId) const override;
    Task<void> Run(std::string commandId) override;

    // IReadyTemplatesOwner
    UiBuilder& ReadyBuilder() override;
    TemplateLibrary& Templates() override;
    ReadyCategories& Categories() override;
    const std::vector<JsonValue>& ReadyBuiltins() override;
    std::string MeasurementUnits() const override;
    QSize MainSize() const override;
    bool LabelOpen() const override;
    std::optional<QImage> Thumbnail(const JsonValue& record,
                                    std::function<void(QImage)> arrived) override;
    Task<std::optional<std::string>> PickSetting(
        UiWindow& owner, std::string title,
        std::vector<std::pair<std::string, std::string>> choices) override;
    Task<std::optional<std::string>> SaveAsReadyTemplate(
        UiWindow& owner, std::optional<std::string> preferred) override;

    // The own ready templates, newest first, then the built-ins.
    std::vector<JsonValue> AllReady();
    Task<void> ShowReadyTemplates();
    // The picture of a template made here and now (cached); none when it cannot be made.
    std::optional<QImage> ReadyThumbnail(const JsonValue& record);
    // The one-shot timer of the pictures made ahead, started once.
    void MakeReadyThumbnailsAhead();
    bool Cached(const JsonValue& record) const;
    ReadyTemplatesWindow* Window() const { return window_.data(); }
    // Told when the window has been made, before it shows (checks follow it).
    std::function<void(ReadyTemplatesWindow&)> WindowMade;

  private:
    struct Flows;
    void Ahead();
    void AheadStep();
    void Arrived(const std::string& id, const std::string& key, std::optional<QImage> image);

    PraloShell& shell_;
    ShellDocuments& documents_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<TextShaperPool> shapers_;
    std::optional<std::vector<JsonValue>> builtins_;
    std::unique_ptr<ReadyCategories> categories_;
    ReadyThumbnailCache<QImage> cache_;
    std::map<std::string, std::vector<std::function<void(QImage)>>> waiting_;
    std::deque<JsonValue> queue_;
    bool aheadStarted_ = false;
    QPointer<ReadyTemplatesWindow> window_;
};

}  // namespace daduz
