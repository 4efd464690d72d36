/*
 * Carries an encoded barcode as plain values from the encoder to the code that lays it out. A
 * record joins the inputs of one encoding with its resulting figures and a shared, read-only list
 * of rectangles, so copying a record copies strings and numbers but not the geometry. It has no
 * setters, so a changed barcode means a new record. Both types declare equality and hashing
 * together, which lets them serve as keys in hashed containers.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace daduz {

// One dark rectangle of an encoded symbol in engine units (one module = 2 units), origin
// at the symbol's top-left, y downwards.
struct VectorRect {
    float X = 0;
    float Y = 0;
    float W = 0;
    float H = 0;

    bool operator==(const VectorRect& other) const;
    std::string DebugText() const;
};

using VectorRectList = std::shared_ptr<const std::vector<VectorRect>>;

// One encoded barcode exactly as the engine produced it for one element. The rectangle
// list compares by identity: copies of a record share it, two encodings never do.
class BarcodeRecord {
  public:
    BarcodeRecord(std::string kind, std::string payload, int32_t symbology, int32_t inputMode,
                  int32_t option1, int32_t option2, int32_t option3, int32_t outputOptions,
                  int32_t status, int32_t rows, int32_t modules, float engineWidth,
                  float engineHeight, double moduleMM, VectorRectList rects,
                  std::string caption = "", double symbolHeight = 0);

    const std::string& Kind() const { return kind_; }
    const std::string& Payload() const { return payload_; }
    int32_t Symbology() const { return symbology_; }
    int32_t InputMode() const { return inputMode_; }
    int32_t Option1() const { return option1_; }
    int32_t Option2() const { return option2_; }
    int32_t Option3() const { return option3_; }
    int32_t OutputOptions() const { return outputOptions_; }
    int32_t Status() const { return status_; }
    int32_t Rows() const { return rows_; }
    int32_t Modules() const { return modules_; }
    float EngineWidth() const { return engineWidth_; }
    float EngineHeight() const { return engineHeight_; }
    double ModuleMM() const { return moduleMM_; }
    // Dereferences the shared pointer, so the record must have been built with a non-null list.
    // The reference stays valid while some holder keeps the list alive; take RectList() instead
    // when the rectangles must outlive the record.
    const std::vector<VectorRect>& Rects() const { return *rects_; }
    const VectorRectList& RectList() const { return rects_; }
    const std::string& Caption() const { return caption_; }
    double SymbolHeight() const { return symbolHeight_; }

    bool operator==(const BarcodeRecord& other) const;
    size_t Hash() const;
    std::string DebugText() const;

  private:
    std::string kind_;
    std::string payload_;
    int32_t symbology_;
    int32_t inputMode_;
    int32_t option1_;
    int32_t option2_;
    int32_t option3_;
    int32_t outputOptions_;
    int32_t status_;
    int32_t rows_;
    int32_t modules_;
    float engineWidth_;
    float engineHeight_;
    double moduleMM_;
    VectorRectList rects_;
    std::string caption_;
    double symbolHeight_;
};

}  // namespace daduz

template <>
struct std::hash<daduz::VectorRect> {
    size_t operator()(const daduz::VectorRect& r) const;
};
template <>
struct std::hash<daduz::BarcodeRecord> {
    // Forwards to the record's own hash, which must give equal values for records that compare
    // equal, or lookups in hashed containers miss them.
    size_t operator()(const daduz::BarcodeRecord& r) const { return r.Hash(); }
};
