#pragma once

// The records and budget interface the text engine produces and charges. They mirror the
// scene records and operation budgets of the render library and are replaced by them once
// those are part of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Json.h"
#include "core/OperationAccounting.h"
#include "render/Typeface.h"

namespace daduz {

struct TextGlyph {
    std::string FontHash;
    uint32_t Glyph = 0;
    uint32_t Cluster = 0;
    float X = 0, Y = 0;
    float AdvanceX = 0, AdvanceY = 0;
    float OffsetX = 0, OffsetY = 0;
    std::string Script;
    std::string Language;
    std::string Features = "HarfBuzz default features; no overrides";
    int32_t FaceIndex = 0;
    bool operator==(const TextGlyph&) const = default;
};

struct TextPath {
    std::string ElementId;
    std::string Kind;
    std::string Svg;
    float StrokeWidth = 0;
    std::optional<std::string> Color;
    bool EvenOdd = false;
    bool operator==(const TextPath&) const = default;
};

struct TextInk {
    double X = 0, Y = 0, W = 0, H = 0;
    bool operator==(const TextInk&) const = default;
};

// Charges for text work: reservations in bytes and paths by point count.
class TextBudget {
public:
    virtual ~TextBudget() = default;
    virtual void Reserve(int64_t units) = 0;
    // Range-checks every point, then charges the path by its point count.
    virtual void Path(const GlyphOutline& path) = 0;
    virtual void ReplayPath(int32_t points) = 0;
};

// The plain budget of one operation over its own accounting.
class AccountingTextBudget : public TextBudget {
public:
    void Reserve(int64_t units) override;
    void Path(const GlyphOutline& path) override;
    void ReplayPath(int32_t points) override;
    const OperationAccounting& Accounting() const { return accounting_; }

private:
    OperationAccounting accounting_;
};

// RENDER_NUMBER_RANGE unless the value is finite as a 32-bit float.
float SingleOrFail(double value);
// A boolean element property; the default when missing, null or not a boolean.
bool ElementFlag(const JsonValue* element, std::string_view key, bool fallback);

}  // namespace daduz
