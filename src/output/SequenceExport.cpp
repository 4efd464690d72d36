#include "output/SequenceExport.h"

#include <atomic>
#include <filesystem>
#include <memory>

#include "codes/FieldNumbering.h"
#include "core/base/Errors.h"
#include "core/document/ElementKinds.h"
#include "editor/BarcodePreflight.h"
#include "export/DaduzFileExport.h"
#include "output/BarcodeSequence.h"
#include "output/IOutputOwner.h"
#include "output/OutputNumbering.h"
#include "output/OutputProgress.h"
#include "output/OutputWork.h"
#include "render/build/SceneBuilder.h"
#include "render/text/TextShaperPool.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

namespace {

// The selected element when it is a barcode.
std::optional<JsonValue> SelectedBarcode(IOutputOwner& owner, const JsonValue& document) {
    const std::optional<std::string> id = owner.SelectedId();
    const JsonValue* elements = document.Find("elements");
    if (!id || elements == nullptr || !elements->IsArray()) return std::nullopt;
    for (const JsonValue& element : elements->Items()) {
        const JsonValue* own = element.IsObject() ? element.Find("id") : nullptr;
        if (own == nullptr || !own->IsString() || own->AsString() != *id) continue;
        const JsonValue* kind = element.Find("kind");
        if (kind != nullptr && kind->IsString() && ElementKinds::IsBarcodeKind(kind->AsString())) return element;
        return std::nullopt;
    }
    return std::nullopt;
}

// The numbering the values need and the first value the barcode cannot show.
std::unique_ptr<FieldNumbering> Check(const JsonValue& barcode, const JsonValue& document,
                                      const std::vector<std::string>& values, TextShaper* shaper) {
    std::unique_ptr<FieldNumbering> numbering = OutputNumbering::NewNumbering(false, {});
    for (const std::string& value : values) {
        std::string errors;
        try {
            const JsonValue single = DaduzFileExport::BarcodeDocument(barcode, document, shaper, value);
            if (FieldNumbering::HasMarks(single)) numbering->Take(single);
            for (const BarcodeIssue& issue : BarcodePreflight::Issues(single, 300, shaper)) {
                if (issue.Level != "error") continue;
                errors += (errors.empty() ? "" : "; ") + issue.Message;
            }
        } catch (const PraloError& e) {
            // A value the barcode's kind refuses outright (letters in digits-only code sets).
            if (e.Code().rfind("BARCODE_", 0) != 0) throw;
            errors = e.Field().empty() ? e.Code() : e.Field();
        }
        if (!errors.empty()) throw InvalidDataError("Последовательность, «" + value + "»: " + errors);
    }
    return numbering;
}

OutputProgress::Look SequenceLook() {
    OutputProgress::Look look;
    look.Id = SequenceExport::kProgressId;
    look.LabelId = "sequence-progress.daduz";
    look.First = "Подготовка";
    look.Count = [](int32_t done, int32_t total) {
        return "Записано " + std::to_string(done) + "/" + std::to_string(total);
    };
    return look;
}

struct Writing {
    JsonValue Barcode, Document;
    std::vector<std::string> Values;
    std::vector<Paths::Selection> Targets;
    SceneBuilder Builder;
    std::shared_ptr<TextShaperPool> Shapers;
    bool Marked = false;
    std::shared_ptr<std::atomic<int32_t>> Written = std::make_shared<std::atomic<int32_t>>(0);
};

// The pictures on a worker, each count posted back to the interface thread.
OutputProgress::Work<std::shared_ptr<FieldNumbering>> WriteWork(std::shared_ptr<Writing> w) {
    return [w](std::stop_token cancel, OutputProgress::Report report) -> Task<std::optional<std::shared_ptr<FieldNumbering>>> {
        Executor* home = &Executor::Current();
        std::function<void(int32_t)> progress = [w, home, report](int32_t n) {
            w->Written->store(n);
            home->Post([report, n] { report(n); });
        };
        std::function<std::shared_ptr<FieldNumbering>()> work = [w, cancel, progress]() -> std::shared_ptr<FieldNumbering> {
            if (w->Marked) {
                return BarcodeSequence::WriteMarked("", w->Barcode, w->Document, w->Values, w->Targets,
                                                    w->Builder, cancel, progress);
            }
            const TextShaperPool::Lease shaper = w->Shapers->Take();
            BarcodeSequence::WritePlain(w->Barcode, w->Document, w->Values, w->Targets, w->Builder,
                                        shaper.get(), cancel, progress);
            return nullptr;
        };
        return [](std::function<std::shared_ptr<FieldNumbering>()> work)
                   -> Task<std::optional<std::shared_ptr<FieldNumbering>>> {
            Task<std::shared_ptr<FieldNumbering>> running = Background(std::move(work));
            co_return co_await std::move(running);
        }(std::move(work));
    };
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& SequenceExport::Fields() {
    static const std::vector<std::pair<std::string, std::string>> fields{
        {"prefix", "Префикс"},
        {"start", "Начальное число"},
        {"increment", "Положительный шаг"},
        {"count", "Количество 1–10000"},
        {"postfix", "Постфикс"},
        {"padding", "Дополнение нулями, разрядов"},
    };
    return fields;
}

Task<void> SequenceExport::Run(IOutputOwner& owner) {
    const JsonValue document = owner.PrepareSaveDraft();
    const std::optional<JsonValue> barcode = SelectedBarcode(owner, document);
    if (!barcode) throw InvalidDataError(kNoBarcode);
    UiWindow& window = owner.PrintOwner();
    std::optional<JsonValue> series;
    {
        Task<std::optional<JsonValue>> editing = owner.EditValues(
            window, kFormId, kTitle, BarcodeSequence::Defaults(), Fields(),
            [](const JsonValue& values) { BarcodeSequence::Values(values); });
        series = co_await std::move(editing);
    }
    if (!series) co_return;
    const std::vector<std::string> values = BarcodeSequence::Values(*series);
    std::shared_ptr<TextShaperPool> shapers = owner.Shapers();
    std::unique_ptr<FieldNumbering> numbering;
    {
        const TextShaperPool::Lease shaper = shapers->Take();
        numbering = Check(*barcode, document, values, shaper.get());
    }
    IOutputOwner* ownerPtr = &owner;
    const OutputNumbering::ShowCodes showCodes = [ownerPtr](UiWindow& w) { ownerPtr->ShowHonestCodes(w); };
    if (!numbering->Shortage().empty()) {
        Task<bool> pooling = OutputWork::PoolActiveOnPool();
        const bool pooled = co_await std::move(pooling);
        Task<bool> confirming = OutputNumbering::ConfirmNumbers(FlowContext(), owner.Context(), window,
                                                                *numbering, false, pooled, showCodes);
        if (!co_await std::move(confirming)) co_return;
    }
    const int32_t count = static_cast<int32_t>(values.size());
    std::optional<std::string> folder;
    {
        Task<std::optional<std::string>> picking =
            owner.FolderPanel(window, "Папка для " + std::to_string(count) + " PNG, 300 DPI");
        folder = co_await std::move(picking);
    }
    if (!folder) co_return;
    if (folder->empty()) throw InvalidDataError("");
    auto w = std::make_shared<Writing>();
    w->Targets = BarcodeSequence::Targets(*folder, count);
    bool exists = false;
    for (const Paths::Selection& target : w->Targets) {
        std::error_code e;
        if (std::filesystem::exists(std::filesystem::symlink_status(target.Path, e))) exists = true;
    }
    if (exists) {
        Task<bool> asking = Dialogs::Confirm(FlowContext(), owner.Context(), window, "sequence-replace",
                                             "Заменить файлы с такими же именами?", "Заменить", true,
                                             std::nullopt);
        if (!co_await std::move(asking)) co_return;
    }
    w->Barcode = *barcode;
    w->Document = document;
    w->Values = values;
    w->Shapers = shapers;
    w->Marked = BarcodeSequence::Marked(*barcode, values);
    std::optional<std::shared_ptr<FieldNumbering>> result;
    try {
        Task<std::optional<std::shared_ptr<FieldNumbering>>> running =
            OutputProgress::WithOutputProgress<std::shared_ptr<FieldNumbering>>(
                FlowContext(), owner.Context(), window, "Экспорт последовательности", count, WriteWork(w),
                [w, count]() -> std::optional<std::string> {
                    return "Отменено; записано " + std::to_string(w->Written->load()) + " из " +
                           std::to_string(count) + " файлов";
                },
                [ownerPtr](const std::string& text) { ownerPtr->SetStatus(text); }, SequenceLook());
        result = co_await std::move(running);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw InvalidDataError("Записано " + std::to_string(w->Written->load()) + " файлов, затем ошибка: " +
                               e.what());
    }
    if (result && *result) {
        Task<bool> showing = OutputNumbering::ConfirmNumbers(FlowContext(), owner.Context(), window,
                                                             **result, false, false, showCodes);
        co_await std::move(showing);
    }
}

}  // namespace daduz
