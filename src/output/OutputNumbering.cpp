/*
 * Builds the numbering of an output run and gets the user's consent before its numbers are used.
 * NewNumbering sets up FieldNumbering over the stores and, without an active pool, gives it a
 * filter that runs SelectedMarkKeys for a label and product. ConfirmNumbers then works on that
 * numbering: it tries the pool for missing codes, ends in ShowMarkShortage if some are still
 * missing, and otherwise asks or passes.
 */
#include "output/OutputNumbering.h"

#include "codes/FieldCounterStore.h"
#include "codes/HonestCodeStore.h"
#include "core/storage/Paths.h"
#include "output/OutputJson.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"

namespace daduz {

using output::TextOf;

std::optional<FieldNumbering::KeySet> OutputNumbering::SelectedMarkKeys(
    const Choices& choices, const HonestCodeStore& store, const JsonValue& document,
    const std::string& gtin) {
    const auto found = choices.find(TextOf(document, "id"));
    const std::optional<DaduzChoice> choice = found == choices.end() ? std::nullopt : found->second;
    if (!choice)
        return std::nullopt;
    // Files outweigh codes: an entry naming both is filtered by its files, and one naming neither
    // goes on too, leaving the pick to DaduzFiles.
    const bool noFiles = !choice->Files || choice->Files->empty();
    if (noFiles && choice->Codes && !choice->Codes->empty())
        return std::nullopt;
    const std::vector<HonestFile> all = store.AllFiles();
    std::vector<DaduzCodeFile> files;
    for (const HonestFile& file : all) {
        // Only the file's id and its products go into the description; the keys are fetched below
        // by matching the id in `all`, so both steps see one reading of the store.
        DaduzCodeFile entry{file.Id, {}};
        for (const auto& [product, keys] : file.Keys)
            entry.Gtins.insert(product);
        files.push_back(std::move(entry));
    }
    // The union over the picked files: two files with 2 and 3 different keys for this product give
    // 5. When no picked file has the product the set stays empty, which is not the same as
    // nullopt: nullopt lifts the filter.
    FieldNumbering::KeySet keys;
    for (const DaduzCodeFile& file : DaduzSourcesFile::DaduzFiles(choice, document, files)) {
        for (const HonestFile& stored : all) {
            if (stored.Id != file.Id)
                continue;
            if (const auto product = stored.Keys.find(gtin); product != stored.Keys.end())
                keys.insert(product->second.begin(), product->second.end());
        }
    }
    return keys;
}

std::unique_ptr<FieldNumbering> OutputNumbering::NewNumbering(bool poolActive, Choices choices) {
    auto numbering = std::make_unique<FieldNumbering>(
        FieldCounterStore(Paths::At(FieldCounterStore::kRelativePath)),
        HonestCodeStore(Paths::At(HonestCodeStore::kRelativePath)));
    if (!poolActive) {
        // The filter is called after this function has returned, so it owns what it reads. Shared
        // pointers let copies of it use one map and one store.
        auto shared = std::make_shared<const Choices>(std::move(choices));
        auto store =
            std::make_shared<const HonestCodeStore>(Paths::At(HonestCodeStore::kRelativePath));
        numbering->SetSelection([shared, store](const JsonValue& templ, const std::string& gtin) {
            return SelectedMarkKeys(*shared, *store, templ, gtin);
        });
    }
    return numbering;
}

bool OutputNumbering::PoolActive(const HonestCodeStore& store) {
    // The service is tested first, so without one the store is not asked.
    return HonestPoolService::Default() != nullptr && store.Pooled();
}

Task<bool> OutputNumbering::ConfirmNumbers(FlowContext flow, UiContext& context, UiWindow& owner,
                                           FieldNumbering& numbering, bool exporting,
                                           bool poolActive, ShowCodes showCodes) {
    if (!numbering.Shortage().empty() && poolActive) {
        Task<void> covering = numbering.CoverFromPool(nullptr, flow.Stop());
        co_await std::move(covering);
    }
    // Asked again, because the covering above may have filled the shortage wholly, partly or not
    // at all.
    if (!numbering.Shortage().empty()) {
        std::string text = numbering.Summary() + "\n" + numbering.ShortageProduct();
        Task<void> shown =
            ShowMarkShortage(flow, context, owner, std::move(text), std::move(showCodes));
        co_await std::move(shown);
        // False even if the user chose to load codes: this output does not resume by itself.
        co_return false;
    }
    // Stands after the shortage check, so a run with marking codes still stops when codes are
    // missing.
    if (numbering.ExportsMarks())
        co_return true;
    std::string text =
        std::string(exporting ? kExportQuestion : kPrintQuestion) + numbering.Summary();
    Task<bool> asking =
        Dialogs::Confirm(flow, context, owner, kCountersId, std::move(text),
                         exporting ? "Экспортировать" : "Напечатать", false, std::nullopt);
    co_return co_await std::move(asking);
}

Task<void> OutputNumbering::ShowMarkShortage(FlowContext flow, UiContext& context, UiWindow& owner,
                                             std::string text, ShowCodes showCodes) {
    Task<bool> asking = Dialogs::Confirm(flow, context, owner, kShortageId, std::move(text),
                                         kLoadCodes, false, std::string("Печать"));
    // With an empty showCodes either answer merely ends the flow.
    const bool load = co_await std::move(asking);
    // Over the window the question stood over: a window presented over the owner (the print
    // window over the main one) would refuse one opened under it.
    if (load && showCodes)
        showCodes(AdditionalWindows::Topmost(context, owner));
}

}  // namespace daduz
