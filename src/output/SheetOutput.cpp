/*
 * Labels are assigned to sheet cells here, scaled to fit, numbered where they lie, and given file
 * names and picture previews. LayOut drives a sheet job: Place computes page and cell for each
 * label first, then a single Composition edit creates that many sheets and fills them, taking the
 * scale from ContentScale. NumberSheets works on sheets that already carry placements and relies
 * on CellOrder for a numeric order of their cells. The target functions validate names and paths
 * before anything is written, and FillPictures does the recursive work of WithDaduzPictures. No
 * state is kept between calls; results go back by value or into the composition, sheets and
 * numbering passed in.
 */
#include "output/SheetOutput.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/storage/Paths.h"
#include "sheets/CompositionSchema.h"

namespace daduz {

// Labels sharing a position are stacked as further copies of the whole plan, so the result depends
// on the order of positions. A skipped label keeps its index: Label is always the index into
// positions, not a count of placed items.
SheetPlacements SheetOutput::Place(const SheetPlan& plan, const std::vector<int32_t>& positions) {
    // The plan maps cell → label; one inverse pass keeps large jobs linear.
    std::unordered_map<int32_t, int64_t> slots;
    slots.reserve(plan.Placements.size());
    // emplace keeps the first cell met for a label, so a label listed under several cells is
    // placed by that one alone.
    for (const auto& [cell, label] : plan.Placements) slots.emplace(label, cell);
    // At least 1, because the page and cell below are found by dividing by it.
    const int64_t perPage = std::max<int64_t>(plan.CellsPerSheet, 1);
    const int64_t planPages = plan.Pages();

    // Layer r of a position is how many earlier labels share it.
    std::unordered_map<int32_t, int64_t> layers;
    SheetPlacements result;
    for (size_t k = 0; k < positions.size(); ++k) {
        const int32_t p = positions[k];
        const auto slot = slots.find(p);
        // Skipped before the layer is counted, so a position without a usable cell opens no extra
        // pages.
        if (slot == slots.end() || slot->second < 0) continue;
        const int64_t s = slot->second;
        const int64_t r = layers[p]++;
        SheetPlacement placed;
        // With 4 cells per sheet and a plan of 2 pages, cell 5 gives page 5 / 4 = 1 and cell 5 % 4
        // = 1. The second label of that position has r = 1 and lands on page 1 + 1 * 2 = 3, same
        // cell, which raises Pages to 4.
        placed.Page = s / perPage + r * planPages;
        placed.Cell = static_cast<int32_t>(s % perPage);
        placed.Label = static_cast<int32_t>(k);
        placed.Position = p;
        result.Pages = std::max(result.Pages, placed.Page + 1);
        result.Items.push_back(placed);
    }
    return result;
}

double SheetOutput::ContentScale(int32_t turns, double width, double height, double cellWidth,
                                 double cellHeight) {
    for (double v : {width, height, cellWidth, cellHeight}) {
        // Zero, negative, infinite and NaN sizes all stop here, ahead of the divisions below.
        if (!std::isfinite(v) || !(v > 0)) throw InvalidDataError("Неверный размер этикетки");
    }
    // An odd number of quarter turns swaps the sides. Comparing with 0 rather than 1 also covers
    // negative turns, as -1 % 2 is -1.
    const bool turned = turns % 2 != 0;
    const double w = turned ? height : width;
    const double h = turned ? width : height;
    // A 60 x 40 label unturned in a 50 x 70 cell gives min(0.83, 1.75, 1.0) = 0.83. Turned once it
    // is 40 x 60, the ratios are 1.25 and 1.17, and the limit of 1.0 keeps its size.
    return std::min({cellWidth / w, cellHeight / h, 1.0});
}

// The cell number is paired with its original key text, so sorting is numeric while callers can
// still look the placement up by key. As plain text, "10" would come before "2".
std::vector<std::string> SheetOutput::CellOrder(const JsonValue& placements) {
    if (!placements.IsObject()) throw InvalidDataError("Неверная ячейка размещения");
    std::vector<std::pair<int32_t, std::string>> cells;
    cells.reserve(placements.Size());
    for (const auto& [key, placement] : placements.Members()) {
        const std::optional<int32_t> cell = CompositionSchema::CellKey(*key);
        if (!cell || *cell < 0) throw InvalidDataError("Неверная ячейка размещения");
        cells.emplace_back(*cell, *key);
    }
    std::sort(cells.begin(), cells.end());
    std::vector<std::string> keys;
    keys.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        // Sorting has put equal cells side by side, so comparing neighbours finds every repeated
        // cell.
        if (i > 0 && cells[i].first == cells[i - 1].first) {
            throw InvalidDataError("Неверная ячейка размещения");
        }
        keys.push_back(std::move(cells[i].second));
    }
    return keys;
}

// Works in two passes: the first validates and stores the cell order of each sheet, the second
// takes numbers and writes documents back. The stored keys stay valid because the second pass
// replaces documents only and adds or removes no cell.
void SheetOutput::NumberSheets(std::vector<JsonValue>& sheets, FieldNumbering& numbering) {
    // Every sheet is checked before the first take, so a refused sheet takes no numbers.
    std::vector<std::vector<std::string>> orders;
    orders.reserve(sheets.size());
    for (JsonValue& sheet : sheets) {
        const JsonValue* placements = sheet.IsObject() ? sheet.Find("placements") : nullptr;
        if (placements == nullptr) throw InvalidDataError("Неверная ячейка размещения");
        orders.push_back(CellOrder(*placements));
        for (const std::string& key : orders.back()) {
            const JsonValue& placement = *placements->Find(key);
            const JsonValue* document = placement.IsObject() ? placement.Find("document") : nullptr;
            if (document == nullptr || !document->IsObject()) {
                throw InvalidDataError("Неверная ячейка размещения");
            }
        }
    }
    int64_t label = 0;
    for (size_t s = 0; s < sheets.size(); ++s) {
        JsonValue& sheet = sheets[s];
        for (const std::string& key : orders[s]) {
            // The chain of Find calls is dereferenced unchecked; the first pass has proved that
            // each of these members exists.
            JsonValue& document = *sheet.Find("placements")->Find(key)->Find("document");
            if (numbering.Needed(document)) {
                document = numbering.Apply(document, numbering.Take(document));
            }
            // Labels that need no number are counted too, and the count runs on from sheet to
            // sheet, so the first label is 1 and the numbering sees every placed label.
            ++label;
            numbering.RememberPlacement(label, sheet, key);
        }
    }
}

// The order matters: geometry first, then the sources, then the edit that places them. Labels,
// Positions and the published sources must stay parallel, since one index from Place is used for
// all three.
SheetPlacements SheetOutput::LayOut(Composition& composition, const Job& job,
                                    FieldNumbering* numbering) {
    if (job.Plan == nullptr || job.Template == nullptr || job.Labels.size() != job.Positions.size()) {
        throw InvalidDataError("Выберите принтер и раскладку листа.");
    }
    composition.ChangeGeometry(job.Template, std::nullopt, false);
    if (job.Landscape) composition.ChangeGeometry(job.Template, true, false);
    std::vector<Composition::Published> published;
    published.reserve(job.Labels.size());
    for (const JsonValue& label : job.Labels) {
        const JsonValue* title = label.IsObject() ? label.Find("title") : nullptr;
        published.push_back({label, title != nullptr && title->IsString() ? title->AsString() : "",
                             1});
    }
    composition.PublishSources(published);
    const std::vector<JsonValue> sources = composition.Sources();
    // The edit below indexes sources by label, so a differing count has to stop the job here.
    if (sources.size() != job.Labels.size()) throw InvalidDataError("Данные изменились. Повторите действие");

    SheetPlacements placed = Place(*job.Plan, job.Positions);
    try {
        composition.Edit([&](JsonValue& tree, std::vector<std::string>& pageIds) {
            JsonValue::Array& sheets = tree.Find("sheets")->Items();
            // Sheets and page ids are cut to one each and later grow together, so entry n of both
            // means the same sheet. When nothing was placed, this single empty sheet remains.
            sheets.resize(1);
            pageIds.resize(1);
            // Emptied before the loop below copies this sheet, so that each added sheet starts
            // without placements or blocked cells.
            sheets[0].Set("placements", JsonValue::MakeObject());
            sheets[0].Set("blockedIndices", JsonValue::MakeArray());
            while (int64_t(sheets.size()) < placed.Pages) {
                sheets.push_back(sheets[0]);
                pageIds.push_back(Guid::New().Hyphenated());
            }
            for (const SheetPlacement& at : placed.Items) {
                JsonValue& sheet = sheets[size_t(at.Page)];
                const JsonValue& label = job.Labels[size_t(at.Label)];
                JsonValue placement =
                    Composition::Placement(sources[size_t(at.Label)], sheet, at.Cell, false);
                const DaduzSize size = PrintGroups::LabelSize(label);
                // The turn is settled first because the scale depends on it; both rotation fields
                // then receive this same value.
                const int32_t turns = PrintGroups::SheetTurns(job.Turn, size.Width, size.Height,
                                                              job.CellWidth, job.CellHeight);
                placement.Set("manualRotationQuarterTurns", JsonValue::Integer(turns));
                placement.Set("resolvedRotationQuarterTurns", JsonValue::Integer(turns));
                placement.Set("contentScale",
                              JsonValue::Number(ContentScale(turns, size.Width, size.Height,
                                                             job.CellWidth, job.CellHeight)));
                const std::string cell = std::to_string(at.Cell);
                sheet.Find("placements")->Set(cell, std::move(placement));
                // Uses the label's place in the job plus one, so a label that Place left out
                // leaves a gap here, unlike the running count in NumberSheets.
                if (numbering != nullptr) numbering->RememberPlacement(at.Label + 1, sheet, cell);
            }
        });
    } catch (const PraloError& e) {
        // Only this code is turned into a message about the layout; other errors go on unchanged.
        if (e.Code() != "REDUCTION_REQUIRED") throw;
        throw InvalidDataError(ReductionMessage(e.Field()));
    }
    return placed;
}

// A sheet without a placements object counts as 0 instead of failing, so entry n still belongs to
// sheet n.
std::vector<int32_t> SheetOutput::PlacementCounts(const std::vector<JsonValue>& sheets) {
    std::vector<int32_t> counts;
    counts.reserve(sheets.size());
    for (const JsonValue& sheet : sheets) {
        const JsonValue* placements = sheet.IsObject() ? sheet.Find("placements") : nullptr;
        counts.push_back(placements != nullptr && placements->IsObject()
                             ? static_cast<int32_t>(placements->Size())
                             : 0);
    }
    return counts;
}

std::string SheetOutput::PictureName(int64_t sheetIndex, std::string_view format) {
    return "Лист " + std::to_string(sheetIndex + 1) + (format == "jpeg" ? ".jpg" : ".png");
}

std::string SheetOutput::WriteTarget(std::string_view picked) {
    const std::string name(picked);
    struct stat st {};
    // lstat reports on the name itself, where stat would follow a link and describe the file
    // behind it. A name that does not exist yet goes on to the validation below.
    if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        throw PraloError("LOCAL_FILE_REQUIRED", name);
    }
    return Paths::ValidateSelected(name, true);
}

// Targets come back in the order of sheetIndices, and the first refused one ends the call by
// exception. Index 2 with "png" becomes "Лист 3.png" inside the folder.
std::vector<std::string> SheetOutput::PictureTargets(const std::string& folder,
                                                     const std::vector<int32_t>& sheetIndices,
                                                     std::string_view format) {
    std::vector<std::string> targets;
    targets.reserve(sheetIndices.size());
    for (int32_t k : sheetIndices) {
        targets.push_back(WriteTarget(folder + "/" + PictureName(k, format)));
    }
    return targets;
}

void SheetOutput::CheckRasterPlan(size_t sheets, size_t targets, std::string_view format) {
    if (sheets != targets || (format != "png" && format != "jpeg")) {
        throw InvalidDataError("Неверный план растрового экспорта");
    }
}

std::vector<std::string> SheetOutput::Conflicts(const std::vector<std::string>& targets) {
    std::vector<std::string> names;
    for (const std::string& target : targets) {
        std::error_code e;
        // symlink_status does not follow links, so a link with nothing behind it still counts as
        // an existing name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(target, e))) continue;
        names.push_back(std::filesystem::path(target).filename().string());
        if (names.size() == 8) break;
    }
    return names;
}

namespace {

constexpr int kPictureDepth = 8;

// Fills the node itself first, then descends into its members or items. The root has depth 0, so
// nodes at depth 8 are still filled and their children are not visited. A preview that already
// holds text is kept.
void FillPictures(JsonValue& node, int depth, const SheetOutput::LabelPicture& picture,
                  std::unordered_map<std::string, std::optional<std::string>>& cache) {
    if (depth > kPictureDepth) return;
    if (node.IsObject()) {
        const JsonValue* document = node.Find("document");
        const JsonValue* preview = node.Find("previewPNGBase64");
        if (document != nullptr && document->IsObject() && preview != nullptr &&
            preview->IsString() && preview->AsString().empty()) {
            const std::string key = JsonWriter::Compact(*document);
            auto found = cache.find(key);
            // An empty answer is cached as well, so a document without a picture is asked for once
            // and not again for each copy.
            if (found == cache.end()) found = cache.emplace(key, picture(*document)).first;
            if (found->second) node.Set("previewPNGBase64", JsonValue::String(*found->second));
        }
        for (auto& member : node.Members()) FillPictures(member.second, depth + 1, picture, cache);
    } else if (node.IsArray()) {
        for (JsonValue& item : node.Items()) FillPictures(item, depth + 1, picture, cache);
    }
}

}  // namespace

// Filling happens on a parsed copy, so a failure half-way drops that copy and the caller gets the
// original bytes. On success the whole tree is written anew, even when no preview was filled.
std::string SheetOutput::WithDaduzPictures(std::string_view bytes, const LabelPicture& picture) {
    try {
        JsonValue root = StrictJson::ParseComposition(bytes);
        if (!root.IsObject()) return std::string(bytes);
        std::unordered_map<std::string, std::optional<std::string>> cache;
        FillPictures(root, 0, picture, cache);
        return JsonWriter::Compact(root);
    } catch (const std::bad_alloc&) {
        // Running out of memory is passed on; the error types caught below fall through to the
        // unchanged bytes.
        throw;
    } catch (const JsonFormatError&) {
    } catch (const InvalidDataError&) {
    } catch (const PraloError&) {
    } catch (const std::logic_error&) {
    }
    return std::string(bytes);
}

std::string SheetOutput::ReductionMessage(std::string_view field) {
    return "Этикетка больше ячейки листа (" + std::string(field) +
           "). Выберите другую раскладку листа.";
}

}  // namespace daduz
