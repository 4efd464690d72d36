#pragma once

#include <cstdint>
#include <functional>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "core/storage/Paths.h"
#include "output/PrintGroups.h"
#include "output/PrintWindowJob.h"
#include "print/runs/PrintTarget.h"
#include "render/scene/Scene.h"

namespace daduz {

using PrintGroupList = std::vector<std::vector<int32_t>>;
// Prints the job, or writes its PDF to the destination; true when done.
using DeliverAction = std::function<Task<bool>(PrintWindowJob job, std::optional<PrintTarget> target,
                                               PrintGroupList groups,
                                               std::optional<Paths::Selection> pdf)>;
// PNG bytes of a preview picture.
using PreviewPicture = std::vector<uint8_t>;

// What the print window prints: the labels (or sheets) and the callbacks that draw,
// fetch and deliver them.
struct PrintWindowInput {
    std::shared_ptr<const JsonValue> Doc;
    std::vector<int32_t> DaduzRows;  // the table row of each label, -1 without a table
    std::set<int32_t> SelectedRows;
    std::function<std::string(int32_t row)> RowName;
    std::function<std::optional<PreviewPicture>(int32_t row, int32_t position)> Preview;
    DeliverAction Deliver;
    bool Express = false;
    std::function<std::optional<Scene>(int32_t row, int32_t position)> SceneOf;
    std::function<std::optional<JsonValue>(int32_t row)> Row;
    std::function<void(const std::vector<int32_t>&)> Arrange;
};

// What the window reads and sets of the main window.
struct PrintWindowHost {
    std::string PrintMedia = "roll";  // "roll" or "a4"
    std::optional<std::string> TooMany;
    std::vector<JsonValue> SheetTemplates;
    std::string SheetTemplateId;
    std::string Turn = "auto";
    // The standard label sizes, in catalogue order.
    std::vector<DaduzSize> Catalogue;
};

// One list entry: value and text.
struct PickItem {
    std::string Value;
    std::string Text;
    bool operator==(const PickItem&) const = default;
};

// The texts and enabling the window shows.
struct PrintWindowView {
    std::string Caption;
    std::string SecondLine;
    bool Previous = false;
    bool Next = false;
    std::string Mark;       // "●" with a target
    std::string MarkToken;  // "ErrorText", "OkText", "TextMuted"
    std::string MarkTip;
    std::optional<std::string> Problem;
    std::optional<std::string> MediaWarning;
    std::string Summary;
    std::string SummaryTarget;
    std::string AllPages;
    bool RangeEnabled = false;
    std::string PrinterSection;
    std::string LayoutSection;
    std::string PaperSection;
    bool OrderEnabled = true;
    bool PaperEnabled = false;
    bool Go = false;
};

// The print window without a toolkit: its job, target, presets and printer check, and the
// texts and enabling of every control.
class PrintWindowModel {
  public:
    static constexpr const char* kChoosePrinter = "Выберите принтер.";
    static constexpr const char* kNoAnswer = "Принтер не отвечает. Проверьте, что он включён и подключён.";
    static constexpr const char* kNoSheetTemplate =
        "Нет ни одной раскладки листа. Добавьте её в «Шаблоны».";
    static constexpr const char* kNothing = "Нечего печатать";
    static constexpr const char* kPdfNotSaved = "PDF не сохранён.";

    using Prepare = std::function<std::shared_ptr<PreparedLabels>(
        const std::vector<const JsonValue*>& documents)>;

    // Chooses the first target (the document's preferred printer, the remembered one, the
    // last job's, the system default, the first) and the first job (the last print without
    // its layout in the label form, else the target's defaults).
    PrintWindowModel(PrintWindowInput input, bool sheetForm, PrintWindowHost& host,
                     std::vector<PrintTarget> targets, std::optional<PrintTarget> remembered,
                     JsonValue presets, Prepare prepare);

    const PrintWindowInput& Input() const { return input_; }
    bool SheetForm() const { return sheetForm_; }
    DaduzSize Size() const { return size_; }
    const std::vector<PrintTarget>& Targets() const { return targets_; }
    const PrintTarget* Target() const { return target_ ? &*target_ : nullptr; }
    PrintWindowJob& Job() { return job_; }
    const PrintWindowJob& Job() const { return job_; }
    PrintWindowJob Effective() const { return PrintWindowJob::ForCopy(job_, Target()); }
    JsonValue& Presets() { return presets_; }
    std::string& PresetKey() { return presetKey_; }
    bool& Remember() { return remember_; }
    bool& SaveQuality() { return saveQuality_; }
    int32_t& PreviewIndex() { return previewIndex_; }
    const std::optional<PrintTarget>& Remembered() const { return remembered_; }
    void SetRemembered(std::optional<PrintTarget> remembered) { remembered_ = std::move(remembered); }
    PrintWindowHost& Host() { return host_; }

    const PrintTarget* Find(const std::string& queue) const;
    std::optional<DaduzPrinterProfile> Profile(const PrintTarget* target) const;
    PrintWindowJob Defaults(const PrintTarget* target) const;
    void Adopt(PrintWindowJob job, const PrintTarget* target);
    void ChoosePrinter(const std::string& queue);
    // "default", "last" or "preset:" + name; the others are the window's dialogs.
    void ChoosePreset(const std::string& key);
    // A list value other than "own" becomes the job's media.
    void ChooseMedia(const std::string& key);
    // The typed own size; false when it is no valid size (the media stays).
    bool ChooseOwnMedia(const std::string& typed);

    std::optional<std::string> PrintBlockFor(const PrintTarget* target) const;
    std::optional<std::string> Problem() const;
    bool MediaWarning() const;
    std::string MediaWarningText() const;
    PrintGroupList Groups() const;

    // The printer check: a ticket for the chosen target; an answer counts only while the
    // ticket is the last one and the target is still the one it was asked for.
    struct Ticket {
        uint64_t Serial = 0;
        std::optional<PrintTarget> Target;
    };
    Ticket BeginCheck();
    bool Answer(const Ticket& ticket, bool ready);
    bool CheckFinished() const { return checkFinished_; }
    bool PrinterReady() const { return printerReady_; }

    // Refresh: a new arrangement is told and its preparation offered (TakePreparation);
    // the view's texts and enabling. No label document is made here: a long table's rows
    // would hold the interface thread for seconds.
    PrintWindowView Update();
    // Forget the arrangement: the next Update prepares fresh labels.
    void Forget();
    // Hands the job to the input's delivery (a PDF to `pdf`, else the printer). The labels
    // prepared for it are spent however it ends: refused because another print took the
    // counter's numbers meanwhile, a retry must take them as the counter stands then.
    Task<bool> Deliver(std::optional<Paths::Selection> pdf);
    // The labels of the current arrangement made and numbered off the interface thread:
    // `Run` is safe on a worker and gives none once a later arrangement made it stale.
    struct Preparation {
        uint64_t Serial = 0;
        std::function<std::shared_ptr<PreparedLabels>()> Run;
    };
    // The preparation the last Update asked for, once; none when there is nothing new.
    std::optional<Preparation> TakePreparation();
    // Takes a preparation's labels for the job when they are of the current arrangement;
    // false (and nothing changes) for a stale one.
    bool AdoptPrepared(uint64_t serial, std::shared_ptr<PreparedLabels> prepared);
    const std::optional<std::vector<int32_t>>& Arrangement() const { return arrangement_; }
    // How pictures are drawn: a prepared label alone, its scene, and a page composed of
    // scenes (the window's main-window services).
    struct Drawing {
        std::function<std::optional<PreviewPicture>(const JsonValue& label)> Render;
        std::function<std::optional<Scene>(const JsonValue& label)> SceneOf;
        std::function<std::optional<PreviewPicture>(std::vector<Scene>& scenes,
                                                    const PrintSheetOptions& options)>
            LaidOut;
    };
    // The picture of the shown label or page when its key changed since the last call
    // (`changed`); none also when nothing could be drawn.
    std::optional<PreviewPicture> Picture(bool& changed, const Drawing& drawing);
    const std::optional<std::string>& PreviewKey() const { return previewKey_; }

    // The lists of the options column.
    std::vector<PickItem> PrinterItems(const std::function<std::string(const PrintTarget&)>& name) const;
    std::vector<PickItem> PresetItems() const;
    std::vector<PickItem> MediaItems() const;

    // The target handed to the run: the turn setting and, on a label printer, the job's
    // speed and density.
    std::optional<PrintTarget> JobTarget() const;
    // The remembered printer as the check box says, stored through `store` (key, queue).
    void StoreMemory(const std::function<void(const std::string&, const std::optional<std::string>&)>& store);
    bool RememberedIsChosen() const;

  private:
    PrintWindowInput input_;
    bool sheetForm_;
    PrintWindowHost& host_;
    DaduzSize size_;
    std::vector<PrintTarget> targets_;
    std::optional<PrintTarget> remembered_;
    std::optional<PrintTarget> target_;
    PrintWindowJob job_;
    std::string openingMedia_;
    JsonValue presets_;
    std::string presetKey_ = "last";
    bool remember_ = false;
    bool saveQuality_ = false;
    bool checkFinished_ = false;
    bool printerReady_ = false;
    uint64_t checkSerial_ = 0;
    std::optional<std::vector<int32_t>> arrangement_;
    std::optional<std::string> previewKey_;
    std::string wantedKey_;
    int32_t previewIndex_ = 0;
    Prepare prepare_;
    uint64_t preparationSerial_ = 0;
    std::optional<Preparation> pending_;
    // Set when the preparation under way was overtaken: it stops making documents.
    std::shared_ptr<std::atomic<bool>> stale_;
    // Each table row's place among the distinct rows, in the order they first come.
    std::optional<std::unordered_map<int32_t, int32_t>> distinct_;
    // The page the shown label lies on, for a laid-out preview.
    std::vector<int32_t> page_;
    int32_t first_ = 0;
    bool laidOut_ = false;
};

}  // namespace daduz
