#include "output/PrintWindowModel.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "core/culture/CountWords.h"
#include "core/culture/RussianCulture.h"
#include "core/base/Errors.h"
#include "output/PreparedLabels.h"
#include "output/PrintPresets.h"
#include "print/jobs/KnownPrinterModels.h"
#include "print/runs/PrintTargetMemory.h"
#include "print/runs/PrintersView.h"

namespace daduz {

namespace {

std::string Invariant(int64_t value) {
    return std::to_string(value);
}

// "0.##" as Russian readers write it.
std::string RuShort(double value) {
    return RussianCulture::Number(value, 2, true);
}

}  // namespace

PrintWindowModel::PrintWindowModel(PrintWindowInput input, bool sheetForm, PrintWindowHost& host,
                                   std::vector<PrintTarget> targets,
                                   std::optional<PrintTarget> remembered, JsonValue presets,
                                   Prepare prepare)
    : input_(std::move(input)),
      sheetForm_(sheetForm),
      host_(host),
      size_(PrintGroups::LabelSize(*input_.Doc)),
      targets_(std::move(targets)),
      remembered_(std::move(remembered)),
      presets_(std::move(presets)),
      prepare_(std::move(prepare)) {
    const JsonValue* last = presets_.IsObject() ? presets_.Find("last") : nullptr;
    const PrintWindowJob lastJob = PrintWindowJob::Read(last);
    const PrintTarget* initial = nullptr;
    if (!sheetForm_) {
        const JsonValue* preferred = input_.Doc->Find("preferredPrinter");
        if (preferred != nullptr && preferred->IsString()) initial = Find(preferred->AsString());
    }
    if (initial == nullptr && remembered_) initial = Find(remembered_->Queue());
    if (initial == nullptr && !lastJob.Printer.empty()) initial = Find(lastJob.Printer);
    if (initial == nullptr) {
        for (const PrintTarget& t : targets_) {
            if (t.Printer.IsDefault) {
                initial = &t;
                break;
            }
        }
    }
    if (initial == nullptr && !targets_.empty()) initial = &targets_.front();
    // Sheets go to a sheet printer: a label printer (the system's default, or the last one
    // used for labels) would only open the window on why it cannot print them.
    if (sheetForm_ && initial != nullptr && initial->Direct) {
        const auto sheets = std::find_if(targets_.begin(), targets_.end(),
                                         [](const PrintTarget& t) { return t.Office; });
        const auto other = std::find_if(targets_.begin(), targets_.end(),
                                        [](const PrintTarget& t) { return !t.Direct; });
        if (sheets != targets_.end()) initial = &*sheets;
        else if (other != targets_.end()) initial = &*other;
    }
    PrintWindowJob job = last != nullptr && last->IsObject() && !sheetForm_
                             ? PrintWindowJob::WithoutLayout(lastJob)
                             : Defaults(initial);
    openingMedia_ = host_.PrintMedia;
    Adopt(std::move(job), initial);
    remember_ = RememberedIsChosen();
}

const PrintTarget* PrintWindowModel::Find(const std::string& queue) const {
    for (const PrintTarget& t : targets_) {
        if (t.Queue() == queue) return &t;
    }
    return nullptr;
}

std::optional<DaduzPrinterProfile> PrintWindowModel::Profile(const PrintTarget* target) const {
    if (target == nullptr) return std::nullopt;
    if (target->Saved) return target->Saved;
    if (!target->Direct) return std::nullopt;
    try {
        return KnownPrinterModels::DefaultProfile(target->Printer, size_.Width, size_.Height);
    } catch (const PraloError& refused) {
        // A size no label printer takes (a sheet, a label wider than the roll) has no
        // default profile; the window tells why it cannot print instead of failing to open.
        if (refused.Code() != "PRINTER_PROFILE") throw;
        return std::nullopt;
    }
}

PrintWindowJob PrintWindowModel::Defaults(const PrintTarget* target) const {
    PrintWindowJob job;
    job.Printer = target != nullptr ? target->Queue() : "";
    const std::optional<DaduzPrinterProfile> profile = Profile(target);
    job.Speed = profile ? profile->SpeedIps : 1;
    job.Density = profile ? profile->Density : 8;
    job.To = static_cast<int32_t>(input_.DaduzRows.size());
    return job;
}

void PrintWindowModel::Adopt(PrintWindowJob job, const PrintTarget* target) {
    // The target may point into the list: copy it before the job changes.
    target_ = target != nullptr ? std::optional<PrintTarget>(*target) : std::nullopt;
    if (!sheetForm_) {
        host_.PrintMedia = target_ && target_->Office ? "a4" : openingMedia_;
    }
    job.Printer = target_ ? target_->Queue() : "";
    const std::optional<DaduzPrinterProfile> profile = Profile(Target());
    const int32_t maxSpeed = target_ ? KnownPrinterModels::MaxSpeed(target_->Printer) : 12;
    if (job.Speed <= 0 || (profile && job.Speed > maxSpeed)) {
        job.Speed = profile ? profile->SpeedIps : 1;
    }
    if (static_cast<uint32_t>(job.Density) > 15u) {
        job.Density = profile ? profile->Density : 8;
    }
    const int32_t rows = static_cast<int32_t>(input_.DaduzRows.size());
    const int32_t n = std::max(rows, 1);
    if (job.To <= 0) job.To = rows;
    job.To = std::min(job.To, n);
    if (job.To <= 0) job.To = 1;
    job.From = job.From <= 0 ? 1 : std::min(job.From, job.To);
    if (job.Pages == "selected" && input_.SelectedRows.empty()) job.Pages = "all";
    job.Prepared = job_.Prepared;
    job_ = std::move(job);
}

void PrintWindowModel::ChoosePrinter(const std::string& queue) {
    PrintWindowJob copy = job_;
    copy.Speed = 0;
    copy.Density = -1;
    Adopt(std::move(copy), queue.empty() ? nullptr : Find(queue));
    remember_ = RememberedIsChosen();
    saveQuality_ = false;
}

void PrintWindowModel::ChoosePreset(const std::string& key) {
    PrintWindowJob job;
    const PrintTarget* target = Target();
    if (key == "default") {
        job = Defaults(target);
    } else if (key == "last") {
        job = PrintWindowJob::WithoutLayout(PrintWindowJob::Read(presets_.Find("last")));
    } else if (key.starts_with("preset:")) {
        const JsonValue* presets = presets_.Find("presets");
        const JsonValue* stored =
            presets != nullptr && presets->IsObject() ? presets->Find(key.substr(7)) : nullptr;
        job = PrintWindowJob::Read(stored);
    } else {
        return;
    }
    presetKey_ = key;
    if (key != "default") {
        if (const PrintTarget* named = Find(job.Printer)) target = named;
    }
    Adopt(std::move(job), target);
    remember_ = RememberedIsChosen();
}

void PrintWindowModel::ChooseMedia(const std::string& key) {
    if (key != "own") job_.Media = key;
}

bool PrintWindowModel::ChooseOwnMedia(const std::string& typed) {
    const std::optional<DaduzSize> size = PrintGroups::OwnMedia(typed);
    if (!size) return false;
    job_.Media = PrintGroups::MediaKey(size->Width, size->Height);
    return true;
}

std::optional<std::string> PrintWindowModel::PrintBlockFor(const PrintTarget* target) const {
    if (target == nullptr) return std::string(kChoosePrinter);
    const bool a4 = host_.PrintMedia == "a4";
    const std::string name = PrintersView::Plain(target->Printer.DisplayName);
    if (!a4 && target->Office) {
        return name + " печатает на листах. Выберите «Лист A4» или принтер этикеток.";
    }
    if (a4 && target->Direct) {
        return name + " печатает на рулоне. Для листа A4 выберите листовой принтер.";
    }
    if (a4 && PrintGroups::PrintSheetTemplate(host_.SheetTemplates, host_.SheetTemplateId) == nullptr) {
        return std::string(kNoSheetTemplate);
    }
    return std::nullopt;
}

std::optional<std::string> PrintWindowModel::Problem() const {
    if (!target_) return std::string(kChoosePrinter);
    if (checkFinished_ && !printerReady_) return std::string(kNoAnswer);
    return PrintBlockFor(Target());
}

bool PrintWindowModel::MediaWarning() const {
    if (host_.PrintMedia == "a4" || job_.PerSheet != 1) return false;
    const PrintSheetOptions options = PrintGroups::SheetOptions(size_, job_);
    return size_.Width - options.MediaWidthMm() > 0.5 || size_.Height - options.MediaHeightMm() > 0.5;
}

std::string PrintWindowModel::MediaWarningText() const {
    const PrintSheetOptions options = PrintGroups::SheetOptions(size_, job_);
    return "⚠ Этикетка " + PrintGroups::SizeText(size_.Width, size_.Height) + " мм больше носителя " +
           PrintGroups::SizeText(options.MediaWidthMm(), options.MediaHeightMm()) + " мм.";
}

PrintGroupList PrintWindowModel::Groups() const {
    return PrintGroups::JobSheets(input_.DaduzRows, input_.SelectedRows, Effective(),
                                  host_.PrintMedia == "a4", host_.TooMany);
}

PrintWindowModel::Ticket PrintWindowModel::BeginCheck() {
    checkFinished_ = false;
    printerReady_ = false;
    return Ticket{++checkSerial_, target_};
}

bool PrintWindowModel::Answer(const Ticket& ticket, bool ready) {
    if (ticket.Serial != checkSerial_ || !ticket.Target || !target_ || !(*ticket.Target == *target_)) {
        return false;
    }
    checkFinished_ = true;
    printerReady_ = ready;
    return true;
}

void PrintWindowModel::Forget() {
    arrangement_.reset();
    previewKey_.reset();
    job_.Prepared.reset();
}

Task<bool> PrintWindowModel::Deliver(std::optional<Paths::Selection> pdf) {
    Task<bool> delivering = input_.Deliver(Effective(), JobTarget(), Groups(), std::move(pdf));
    std::exception_ptr failure;
    bool done = false;
    try {
        done = co_await std::move(delivering);
    } catch (...) {
        failure = std::current_exception();
    }
    Forget();
    if (failure) std::rethrow_exception(failure);
    co_return done;
}

std::optional<PrintWindowModel::Preparation> PrintWindowModel::TakePreparation() {
    return std::exchange(pending_, std::nullopt);
}

bool PrintWindowModel::AdoptPrepared(uint64_t serial, std::shared_ptr<PreparedLabels> prepared) {
    if (serial != preparationSerial_ || !arrangement_ || !prepared ||
        prepared->Count() != static_cast<int32_t>(arrangement_->size())) {
        return false;
    }
    job_.Prepared = std::move(prepared);
    // The picture shown so far was drawn without the run's numbers.
    previewKey_.reset();
    return true;
}

PrintWindowView PrintWindowModel::Update() {
    PrintWindowView view;
    const PrintWindowJob effective = Effective();
    const PrintGroupList groups = Groups();
    std::vector<int32_t> candidate;
    for (const std::vector<int32_t>& group : groups) candidate.insert(candidate.end(), group.begin(), group.end());
    if (!arrangement_ || *arrangement_ != candidate) {
        if (input_.Arrange) input_.Arrange(candidate);
        // The labels of the arrangement before it are not this one's.
        job_.Prepared.reset();
        ++preparationSerial_;
        if (stale_) stale_->store(true);
        stale_.reset();
        pending_.reset();
        if (!sheetForm_ && prepare_) {
            std::vector<int32_t> rows;
            rows.reserve(candidate.size());
            for (const int32_t i : candidate) rows.push_back(input_.DaduzRows.at(size_t(i)));
            stale_ = std::make_shared<std::atomic<bool>>(false);
            pending_ = Preparation{
                preparationSerial_,
                [rows = std::move(rows), doc = input_.Doc, row = input_.Row, prepare = prepare_,
                 stale = stale_]() -> std::shared_ptr<PreparedLabels> {
                    // Each row's document made once; labels of one row share it.
                    std::deque<JsonValue> made;
                    std::unordered_map<int32_t, const JsonValue*> byRow;
                    std::vector<const JsonValue*> documents;
                    documents.reserve(rows.size());
                    for (const int32_t r : rows) {
                        if (stale->load()) return nullptr;
                        auto found = byRow.find(r);
                        if (found == byRow.end()) {
                            const JsonValue* document = doc.get();
                            if (row) {
                                if (std::optional<JsonValue> fetched = row(r)) document = &made.emplace_back(std::move(*fetched));
                            }
                            found = byRow.emplace(r, document).first;
                        }
                        documents.push_back(found->second);
                    }
                    return stale->load() ? nullptr : prepare(documents);
                }};
        }
        arrangement_ = std::move(candidate);
        previewKey_.reset();
    }
    const int32_t n = static_cast<int32_t>(arrangement_->size());
    previewIndex_ = std::clamp(previewIndex_, 0, std::max(n - 1, 0));
    view.Previous = previewIndex_ > 0;
    view.Next = previewIndex_ < n - 1;
    const PrintSheetOptions options = PrintGroups::SheetOptions(size_, effective);
    if (n > 0) {
        const int32_t row = input_.DaduzRows.at(size_t((*arrangement_)[size_t(previewIndex_)]));
        const std::string name = input_.RowName ? input_.RowName(row) : "";
        view.Caption = std::string(sheetForm_ ? "Лист " : "Этикетка ") +
                       Invariant(previewIndex_ + 1) + " из " + Invariant(n);
        if (!sheetForm_) {
            if (!distinct_) {
                distinct_.emplace();
                for (const int32_t r : input_.DaduzRows) distinct_->try_emplace(r, static_cast<int32_t>(distinct_->size()));
            }
            const int32_t place = distinct_->at(row);
            view.SecondLine = "Товар " + Invariant(place + 1) + " из " + Invariant(int64_t(distinct_->size()));
            if (!name.empty()) view.SecondLine += " · " + PrintersView::Plain(name);
        }
        laidOut_ = input_.SceneOf && host_.PrintMedia != "a4" && !sheetForm_;
        if (laidOut_) {
            int64_t sum = 0;
            size_t pageIndex = groups.size() - 1;
            for (size_t g = 0; g < groups.size(); ++g) {
                if (previewIndex_ < sum + int64_t(groups[g].size())) {
                    pageIndex = g;
                    break;
                }
                if (g + 1 < groups.size()) sum += int64_t(groups[g].size());
            }
            page_ = groups[pageIndex];
            first_ = static_cast<int32_t>(sum);
            std::string rows;
            for (const int32_t i : page_) {
                if (!rows.empty()) rows += ",";
                rows += Invariant(input_.DaduzRows.at(size_t(i)));
            }
            wantedKey_ = "sheet|" + Invariant(first_) + "|" + rows + "|" + options.ToString();
        } else {
            wantedKey_ = "daduz|" + Invariant(row) + "|" + Invariant(previewIndex_);
        }
    } else {
        view.Caption = host_.TooMany ? *host_.TooMany : kNothing;
        wantedKey_.clear();
    }
    const bool label = target_ && target_->Direct;
    if (target_) {
        view.Mark = "●";
        view.MarkToken = checkFinished_ ? (printerReady_ ? "OkText" : "ErrorText") : "TextMuted";
        view.MarkTip = checkFinished_ ? (printerReady_ ? "Принтер готов" : "Принтер не отвечает")
                                      : "Проверка принтера";
    } else {
        view.MarkToken = "TextMuted";
    }
    view.Problem = Problem();
    if (MediaWarning()) view.MediaWarning = MediaWarningText();
    view.Summary = "Тираж: " + Invariant(n) + " " +
                   std::string(sheetForm_ ? CountWords::Word(n, "лист", "листа", "листов")
                                          : CountWords::Word(n, "этикетка", "этикетки", "этикеток"));
    view.SummaryTarget = target_ ? "на " + PrintersView::Plain(target_->Printer.DisplayName)
                                 : "принтер не выбран";
    view.AllPages = "Все страницы (" + Invariant(int64_t(input_.DaduzRows.size())) + ")";
    view.RangeEnabled = job_.Pages == "range";
    if (label) {
        view.PrinterSection = "скорость " + Invariant(job_.Speed) + " · плотность " + Invariant(job_.Density);
    }
    view.LayoutSection = Invariant(job_.PerSheet) + " " +
                         std::string(CountWords::Word(job_.PerSheet, "страница", "страницы", "страниц")) +
                         " на листе";
    view.PaperSection = std::string(job_.Collate ? "Разобрать листы" : "Не разбирать") + " · " +
                        (effective.Which == "odd"    ? "Только нечётные"
                         : effective.Which == "even" ? "Только чётные"
                                                     : "Все листы");
    view.OrderEnabled = host_.PrintMedia != "a4";
    view.PaperEnabled = effective.Fit;
    view.Go = n > 0 && !view.Problem;
    return view;
}

std::optional<PreviewPicture> PrintWindowModel::Picture(bool& changed, const Drawing& drawing) {
    changed = false;
    if (!arrangement_ || arrangement_->empty() || (previewKey_ && *previewKey_ == wantedKey_)) {
        return std::nullopt;
    }
    changed = true;
    previewKey_ = wantedKey_;
    const std::shared_ptr<PreparedLabels> prepared = job_.Prepared;
    const int32_t index = previewIndex_;
    const int32_t row = input_.DaduzRows.at(size_t((*arrangement_)[size_t(index)]));
    try {
        if (laidOut_) {
            std::vector<Scene> scenes;
            for (size_t i = 0; i < page_.size(); ++i) {
                const int32_t position = first_ + static_cast<int32_t>(i);
                std::optional<Scene> scene;
                if (prepared && position < prepared->Count()) {
                    if (drawing.SceneOf) scene = drawing.SceneOf(prepared->Daduz(position));
                } else if (input_.SceneOf) {
                    scene = input_.SceneOf(input_.DaduzRows.at(size_t(page_[i])), position);
                }
                if (scene) scenes.push_back(std::move(*scene));
            }
            std::optional<PreviewPicture> picture;
            if (!scenes.empty() && drawing.LaidOut) {
                picture = drawing.LaidOut(scenes, PrintGroups::SheetOptions(size_, Effective()));
            }
            for (Scene& scene : scenes) scene.Dispose();
            return picture;
        }
        if (prepared && index < prepared->Count() && drawing.Render) {
            return drawing.Render(prepared->Daduz(index));
        }
        return input_.Preview ? input_.Preview(row, index) : std::nullopt;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::invalid_argument&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    }
    return std::nullopt;
}

std::vector<PickItem> PrintWindowModel::PrinterItems(
    const std::function<std::string(const PrintTarget&)>& name) const {
    std::vector<PickItem> items;
    if (!target_) items.push_back({"", "Выберите принтер"});
    for (const PrintTarget& t : targets_) items.push_back({t.Queue(), PrintersView::Plain(name(t))});
    return items;
}

std::vector<PickItem> PrintWindowModel::PresetItems() const {
    std::vector<PickItem> items{{"default", "Настройки по умолчанию"}, {"last", "Последние настройки"}};
    const std::vector<std::string> names = PrintPresets::Names(presets_);
    for (const std::string& name : names) items.push_back({"preset:" + name, PrintersView::Plain(name)});
    items.push_back({"save", "Сохранить текущие настройки как набор"});
    if (!names.empty()) items.push_back({"edit", "Редактировать набор настроек"});
    return items;
}

std::vector<PickItem> PrintWindowModel::MediaItems() const {
    std::vector<PickItem> items;
    items.push_back({"daduz", PrintGroups::SizeText(size_.Width, size_.Height) +
                                  (sheetForm_ ? " мм — лист" : " мм — как у этикетки")});
    std::vector<DaduzSize> seen;
    for (const DaduzSize& size : host_.Catalogue) {
        if (std::find(seen.begin(), seen.end(), size) != seen.end()) continue;
        seen.push_back(size);
        if (std::fabs(size.Width - size_.Width) <= 0.01 && std::fabs(size.Height - size_.Height) <= 0.01) continue;
        items.push_back({PrintGroups::MediaKey(size.Width, size.Height),
                         RuShort(size.Width) + " × " + RuShort(size.Height) + " мм"});
    }
    if (job_.Media != "daduz" &&
        std::none_of(items.begin(), items.end(), [&](const PickItem& i) { return i.Value == job_.Media; })) {
        if (const std::optional<DaduzSize> size = PrintGroups::MediaSize(job_.Media)) {
            items.push_back({job_.Media, PrintGroups::SizeText(size->Width, size->Height) + " мм"});
        }
    }
    items.push_back({"own", "Свой размер"});
    return items;
}

std::optional<PrintTarget> PrintWindowModel::JobTarget() const {
    if (!target_) return std::nullopt;
    PrintTarget target = *target_;
    target.Turn = host_.Turn;
    if (target.Direct) {
        target.JobQuality = std::make_pair(job_.Speed, job_.Density);
    } else {
        target.JobQuality.reset();
    }
    return target;
}

bool PrintWindowModel::RememberedIsChosen() const {
    return target_ && remembered_ && remembered_->Queue() == target_->Queue();
}

void PrintWindowModel::StoreMemory(
    const std::function<void(const std::string&, const std::optional<std::string>&)>& store) {
    if (!target_) return;
    const std::string key = PrintTargetMemory::SizeKey(size_.Width, size_.Height) +
                            (host_.PrintMedia == "a4" ? PrintTargetMemory::kSheets : "");
    store(key, remember_ ? std::optional<std::string>(target_->Queue()) : std::nullopt);
}

}  // namespace daduz
