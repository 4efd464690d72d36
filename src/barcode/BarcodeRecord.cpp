/*
 * Implements the record of one encoded barcode and the rectangles it is drawn with: construction,
 * comparison, hashing and debug text. The constructor refuses a missing rectangle list, and the
 * debug text relies on that when it asks for the list's size. Hashing takes the list by address
 * instead of walking its rectangles, which keeps the cost independent of the symbol's size.
 */
#include "barcode/BarcodeRecord.h"

#include <stdexcept>

#include "barcode/RecordFields.h"

namespace daduz {

bool VectorRect::operator==(const VectorRect& o) const {
    return RecordFields::Same(X, o.X) && RecordFields::Same(Y, o.Y) && RecordFields::Same(W, o.W) &&
           RecordFields::Same(H, o.H);
}

std::string VectorRect::DebugText() const {
    return RecordFields::Text("VectorRect")
        .Field("X", X)
        .Field("Y", Y)
        .Field("W", W)
        .Field("H", H)
        .Done();
}

// Takes the strings and the list by value and moves them in, so a caller passing temporaries pays
// for no copy. Many neighbouring parameters are int32_t, so swapped arguments would compile
// silently.
BarcodeRecord::BarcodeRecord(std::string kind, std::string payload, int32_t symbology,
                             int32_t inputMode, int32_t option1, int32_t option2, int32_t option3,
                             int32_t outputOptions, int32_t status, int32_t rows, int32_t modules,
                             float engineWidth, float engineHeight, double moduleMM,
                             VectorRectList rects, std::string caption, double symbolHeight)
    : kind_(std::move(kind)),
      payload_(std::move(payload)),
      symbology_(symbology),
      inputMode_(inputMode),
      option1_(option1),
      option2_(option2),
      option3_(option3),
      outputOptions_(outputOptions),
      status_(status),
      rows_(rows),
      modules_(modules),
      engineWidth_(engineWidth),
      engineHeight_(engineHeight),
      moduleMM_(moduleMM),
      rects_(std::move(rects)),
      caption_(std::move(caption)),
      symbolHeight_(symbolHeight) {
    // Tests the member, not the parameter, because the parameter has already been moved from. An
    // empty list passes; only a null one throws.
    if (!rects_) {
        throw std::invalid_argument("rects");
    }
}

// Strings and integers compare directly, while the floating-point fields go through Same, as in
// the rectangle comparison.
bool BarcodeRecord::operator==(const BarcodeRecord& o) const {
    return kind_ == o.kind_ && payload_ == o.payload_ && symbology_ == o.symbology_ &&
           inputMode_ == o.inputMode_ && option1_ == o.option1_ && option2_ == o.option2_ &&
           option3_ == o.option3_ && outputOptions_ == o.outputOptions_ && status_ == o.status_ &&
           rows_ == o.rows_ && modules_ == o.modules_ &&
           RecordFields::Same(engineWidth_, o.engineWidth_) &&
           RecordFields::Same(engineHeight_, o.engineHeight_) &&
           RecordFields::Same(moduleMM_, o.moduleMM_) && rects_ == o.rects_ &&
           caption_ == o.caption_ && RecordFields::Same(symbolHeight_, o.symbolHeight_);
}

// Covers the same fields as operator==, and the two must change together. The list is mixed in
// separately by its address, so two records with identical rectangles in separate lists will
// normally hash differently.
size_t BarcodeRecord::Hash() const {
    return RecordFields::Combine(kind_, payload_, symbology_, inputMode_, option1_, option2_,
                                 option3_, outputOptions_, status_, rows_, modules_, engineWidth_,
                                 engineHeight_, moduleMM_, caption_, symbolHeight_) ^
           std::hash<const void*>{}(rects_.get());
}

// Prints the number of rectangles instead of their coordinates, for example "[30 rectangles]", but
// passes the payload and caption on in full.
std::string BarcodeRecord::DebugText() const {
    return RecordFields::Text("BarcodeRecord")
        .Field("Kind", kind_)
        .Field("Payload", payload_)
        .Field("Symbology", symbology_)
        .Field("InputMode", inputMode_)
        .Field("Option1", option1_)
        .Field("Option2", option2_)
        .Field("Option3", option3_)
        .Field("OutputOptions", outputOptions_)
        .Field("Status", status_)
        .Field("Rows", rows_)
        .Field("Modules", modules_)
        .Field("EngineWidth", engineWidth_)
        .Field("EngineHeight", engineHeight_)
        .Field("ModuleMM", moduleMM_)
        .Field("Rects", "[" + std::to_string(rects_->size()) + " rectangles]")
        .Field("Caption", caption_)
        .Field("SymbolHeight", symbolHeight_)
        .Done();
}

}  // namespace daduz

// Hashes single rectangles by their four values, in contrast to the record's hash, which does not
// call this.
size_t std::hash<daduz::VectorRect>::operator()(const daduz::VectorRect& r) const {
    return daduz::RecordFields::Combine(r.X, r.Y, r.W, r.H);
}
