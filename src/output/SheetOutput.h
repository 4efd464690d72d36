#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codes/FieldNumbering.h"
#include "core/json/Json.h"
#include "output/PrintGroups.h"
#include "sheets/Composition.h"

namespace daduz {

// One label of a sheet job in its cell: sheet page and cell, both 0-based.
struct SheetPlacement {
    int64_t Page = 0;
    int32_t Cell = 0;
    int32_t Label = 0;     // index into the job's label list
    int32_t Position = 0;  // the label's position in the sheet plan
    bool operator==(const SheetPlacement&) const = default;
};

struct SheetPlacements {
    std::vector<SheetPlacement> Items;
    int64_t Pages = 0;  // largest page + 1; 0 when nothing was placed
};

// The layout decisions of printing labels on the cells of a sheet template, and the
// numbering of labels already placed on sheets.
class SheetOutput {
  public:
    // Labels in order onto the plan's cells. A label whose position has no cell is left
    // out; the k-th label of one position goes onto the k-th full copy of the plan's pages.
    static SheetPlacements Place(const SheetPlan& plan, const std::vector<int32_t>& positions);

    // The label's scale in its cell after `turns` quarter turns: it fits, and is never
    // enlarged. InvalidDataError for sizes that are not positive finite numbers.
    static double ContentScale(int32_t turns, double width, double height, double cellWidth,
                               double cellHeight);

    // A sheet's "placements" keys in cell order. Keys are decimal integers 0 … 2³¹−1
    // written without sign or leading zeros; anything else is refused with InvalidDataError
    // so that an outside sheet cannot reorder or duplicate cells.
    static std::vector<std::string> CellOrder(const JsonValue& placements);

    // Numbers every placed label in sheet order, then cell order, writing the numbered
    // document back into its placement and telling the numbering where it lies.
    static void NumberSheets(std::vector<JsonValue>& sheets, FieldNumbering& numbering);

    // What a sheet job lays out: the labels in order, each one's plan position, and the
    // sheet template (merged into the sheet's template object) with its cell size.
    struct Job {
        std::vector<JsonValue> Labels;
        std::vector<int32_t> Positions;
        const SheetPlan* Plan = nullptr;
        const JsonValue* Template = nullptr;
        bool Landscape = false;
        std::string Turn;  // the job's "yes", "no" or automatic turn choice
        double CellWidth = 1, CellHeight = 1;
    };
    // Builds the job's composition: the template's geometry, one source per label, and in
    // one validated edit as many sheets as the placements need, each label turned and
    // scaled into its cell. `numbering` (the prepared labels', or none) learns where label
    // k + 1 lies. A label that would have to shrink fails with InvalidDataError and the
    // reduction message; validation failures pass on.
    static SheetPlacements LayOut(Composition& composition, const Job& job,
                                  FieldNumbering* numbering);

    // Labels per captured sheet, for turning a send's sheet count into labels
    // (NumberedPrint::SheetLabels).
    static std::vector<int32_t> PlacementCounts(const std::vector<JsonValue>& sheets);

    // "Лист 3.png" for sheet index 2 ("jpg" for "jpeg"): built from the sheet's number
    // alone, so nothing a sheet file holds reaches the file name.
    static std::string PictureName(int64_t sheetIndex, std::string_view format);
    // A picked file to be written, validated: links in the folders above it are resolved,
    // a link at the name itself is refused with LOCAL_FILE_REQUIRED (writing would replace
    // whatever it points to, outside the chosen folder).
    static std::string WriteTarget(std::string_view picked);
    // The sheets' pictures in `folder`, each validated for writing as WriteTarget.
    static std::vector<std::string> PictureTargets(const std::string& folder,
                                                   const std::vector<int32_t>& sheetIndices,
                                                   std::string_view format);
    // "Неверный план растрового экспорта" unless every sheet has its target and the format
    // is "png" or "jpeg".
    static void CheckRasterPlan(size_t sheets, size_t targets, std::string_view format);
    // The names of the first 8 targets that exist, for the replace question.
    static std::vector<std::string> Conflicts(const std::vector<std::string>& targets);

    // The composition file's bytes with every empty "previewPNGBase64" beside a "document"
    // object filled with `picture` of that document (Base64 PNG, none: left empty), down to
    // depth 8 from the root; one picture per distinct document text. Bytes that are not a
    // JSON object, or whose walk fails, come back unchanged.
    using LabelPicture = std::function<std::optional<std::string>(const JsonValue& document)>;
    static std::string WithDaduzPictures(std::string_view bytes, const LabelPicture& picture);

    // The message for a label that would have to be shrunk into its cell.
    static std::string ReductionMessage(std::string_view field);
};

}  // namespace daduz
