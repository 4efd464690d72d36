/*
 * Builds the document and the text shaper that the canvas benchmarks give to a StageEditor.
 * Document() calls Shaper() first, whose first call loads the core definitions, and then makes its
 * elements from ValueRules::Policy through Element(). Positions and picture noise come from one
 * generator with a fixed seed, so runs of one build get the same layout. Ids are new on each call,
 * so a caller has to read them from the document it loaded.
 */
#pragma once

// The 200-element label the canvas benchmarks drag on: 120 texts, 40 barcodes (10 QR), 30
// shapes and 10 pictures of 256², as a real document the editor opens.
#include <random>
#include <string>
#include <vector>

#include "core/base/Base64.h"
#include "core/base/Guid.h"
#include "core/document/Program.h"
#include "core/json/ValueRules.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"
#include "render/text/TextShaper.h"

namespace daduz::bench_canvas {

// The shaper is not deleted, so the reference stays valid even while static objects are destroyed
// at exit.
inline TextShaper& Shaper() {
    static TextShaper* shaper = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        return new TextShaper();
    }();
    return *shaper;
}

inline JsonValue Element(const char* kind, double x, double y, double w, double h) {
    JsonValue e = ValueRules::Policy("element");
    e.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    e.Set("kind", JsonValue::String(kind));
    e.Set("name", JsonValue::String(kind));
    e.Set("xMM", JsonValue::Number(x));
    e.Set("yMM", JsonValue::Number(y));
    e.Set("widthMM", JsonValue::Number(w));
    e.Set("heightMM", JsonValue::Number(h));
    return e;
}

// The same make-up as a real document: 120 texts, 40 barcodes (10 QR), 30 shapes, 10
// pictures of 256²; the first text is the 20 × 10 mm one that is dragged.
inline JsonValue Document() {
    Shaper();
    std::mt19937 rng(9);
    const auto at = [&](double span) { return double(rng() % 1000) / 1000.0 * span; };
    std::vector<JsonValue> elements;
    // Its centre is (40 + 10, 70 + 5) = (50, 75), the middle of the label, where
    // BM_PointerMoveToFrame presses the mouse. It must also stay element 0, since the benchmarks
    // find it by that index.
    JsonValue dragged = Element("text", 40, 70, 20, 10);
    dragged.Set("text", JsonValue::String("Артикул 12345"));
    elements.push_back(std::move(dragged));
    for (int i = 1; i < 120; ++i) {
        JsonValue t = Element("text", at(80), at(140), 20, 5);
        t.Set("text", JsonValue::String("Строка " + std::to_string(i)));
        elements.push_back(std::move(t));
    }
    for (int i = 0; i < 40; ++i) {
        JsonValue b = i < 10 ? Element("qr", at(80), at(130), 16, 16) : Element("ean13", at(60), at(130), 37, 20);
        // The EAN-13 value carries a valid check digit: the first twelve digits, weighted 1 and 3
        // in turn, sum to 83, and 7 brings that to 90.
        b.Set("barcodeValue", JsonValue::String(i < 10 ? "Daduz Dorvane " + std::to_string(i) : "5901234123457"));
        elements.push_back(std::move(b));
    }
    for (int i = 0; i < 30; ++i) {
        elements.push_back(Element(i % 2 ? "rectangle" : "oval", at(90), at(140), 10, 6));
    }
    for (int i = 0; i < 10; ++i) {
        Bitmap bmp(256, 256, true);
        // The noise comes from the same generator as the positions, so another picture size would
        // move the pictures that follow.
        for (int64_t k = 0; k < bmp.ByteCount(); k += 4) {
            const uint32_t r = rng();
            bmp.Pixels()[k] = uint8_t(r), bmp.Pixels()[k + 1] = uint8_t(r >> 8);
            bmp.Pixels()[k + 2] = uint8_t(r >> 16), bmp.Pixels()[k + 3] = 255;
        }
        JsonValue e = Element("image", at(80), at(130), 20, 20);
        e.Set("imageBase64", JsonValue::String(Base64::Encode(ImageEncoder::Png(bmp.View(), true))));
        e.Set("imageMime", JsonValue::String("image/png"));
        elements.push_back(std::move(e));
    }
    JsonValue doc = ValueRules::Policy("document");
    JsonValue label = ValueRules::Policy("daduz");
    label.Set("widthMM", JsonValue::Number(100));
    label.Set("heightMM", JsonValue::Number(150));
    doc.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    doc.Set("daduz", std::move(label));
    doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
    return doc;
}

}  // namespace daduz::bench_canvas
