#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "barcode/BarcodeRecord.h"
#include "render/scene/GlyphRecord.h"
#include "render/scene/ScenePath.h"

#include "render/scene/RecordText.h"

namespace daduz {

// Style of one text element in a scene digest.
struct TextStyleRow {
    std::string Id;
    double Size = 0;     // font size in points
    std::string Family;  // "" when the element names none
    std::string Face;    // "" when the element names none

    bool operator==(const TextStyleRow& o) const {
        return Id == o.Id && SameNumber(Size, o.Size) && Family == o.Family && Face == o.Face;
    }
    std::string DebugText() const {
        return RecordText("TextStyleRow")
            .Field("Id", Id)
            .Field("Size", Size)
            .Field("Family", Family)
            .Field("Face", Face)
            .Done();
    }
};

// One placed picture in a scene digest: its asset's content hash instead of its pixels,
// and no clip outline or mirror flag.
struct ImageRow {
    std::string ElementId;
    std::string Hash;
    float X = 0, Y = 0, W = 0, H = 0, Angle = 0;
    bool Hidden = false;

    bool operator==(const ImageRow& o) const {
        return ElementId == o.ElementId && Hash == o.Hash && SameNumber(X, o.X) &&
               SameNumber(Y, o.Y) && SameNumber(W, o.W) && SameNumber(H, o.H) &&
               SameNumber(Angle, o.Angle) && Hidden == o.Hidden;
    }
    std::string DebugText() const {
        return RecordText("ImageRow")
            .Field("ElementId", ElementId)
            .Field("Hash", Hash)
            .Field("X", X)
            .Field("Y", Y)
            .Field("W", W)
            .Field("H", H)
            .Field("Angle", Angle)
            .Field("Hidden", Hidden)
            .Done();
    }
};

// A list field in a debugging text: its row type and length, nothing when absent.
template <class T>
std::string ListText(const char* rowType, const std::shared_ptr<const std::vector<T>>& list) {
    return list ? std::string(rowType) + "[" + std::to_string(list->size()) + "]" : std::string();
}

// Everything a built scene draws, as its digest hashes it. A null list is written null;
// scene construction always gives every list.
struct SceneBody {
    double wp = 0, hp = 0;  // page size in points
    std::optional<std::string> clipSvg;
    std::shared_ptr<const std::vector<TextStyleRow>> TextStyles;
    std::shared_ptr<const std::vector<ScenePath>> Paths;
    std::shared_ptr<const std::vector<GlyphRecord>> Glyphs;
    std::shared_ptr<const std::vector<BarcodeRecord>> Codes;
    std::shared_ptr<const std::vector<ImageRow>> Images;
    std::shared_ptr<const std::vector<std::string>> Order;

    // Lists compare by identity.
    bool operator==(const SceneBody& o) const {
        return SameNumber(wp, o.wp) && SameNumber(hp, o.hp) && clipSvg == o.clipSvg &&
               TextStyles == o.TextStyles && Paths == o.Paths && Glyphs == o.Glyphs &&
               Codes == o.Codes && Images == o.Images && Order == o.Order;
    }
    // The scene digest: SHA-256 (lower-case hex) of the canonical text.
    std::string Digest() const;
    std::string DebugText() const {
        return RecordText("SceneBody")
            .Field("wp", wp)
            .Field("hp", hp)
            .Field("clipSvg", clipSvg)
            .Field("TextStyles", ListText("TextStyleRow", TextStyles))
            .Field("Paths", ListText("ScenePath", Paths))
            .Field("Glyphs", ListText("GlyphRecord", Glyphs))
            .Field("Codes", ListText("BarcodeRecord", Codes))
            .Field("Images", ListText("ImageRow", Images))
            .Field("Order", ListText("String", Order))
            .Done();
    }
};

// A scene placed on a sheet, identified by the scene's digest and its placement.
struct A4PageBody {
    std::string sourceScene;
    int32_t widthMM = 0, heightMM = 0, xMM = 0, yMM = 0, scale = 1;

    bool operator==(const A4PageBody&) const = default;
    std::string Digest() const;
    std::string DebugText() const {
        return RecordText("A4PageBody")
            .Field("sourceScene", sourceScene)
            .Field("widthMM", widthMM)
            .Field("heightMM", heightMM)
            .Field("xMM", xMM)
            .Field("yMM", yMM)
            .Field("scale", scale)
            .Done();
    }
    // The body of a scene drawn full size on A4, 10 mm from the top-left corner.
    static A4PageBody OnA4(std::string sceneDigest) {
        return {std::move(sceneDigest), 210, 297, 10, 10, 1};
    }
};

}  // namespace daduz
