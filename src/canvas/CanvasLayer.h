#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/LayerRect.h"
#include "render/raster/Bitmap.h"
#include "render/scene/Scene.h"

namespace daduz {

// What the label layer shows: the scene and the view it is seen through.
struct LayerState {
    const Scene* Label = nullptr;  // none: nothing is drawn, not even the backdrop
    double Zoom = 1;               // the view's zoom
    double DeviceScale = 1;        // device pixels per canvas pixel
    double OriginX = 0, OriginY = 0;  // the paper origin, canvas pixels
    double OffsetX = 0, OffsetY = 0;  // the canvas point at the viewport's top-left corner
    int32_t Width = 0, Height = 0;    // the viewport in device pixels
    bool Dark = false;                // the dark theme draws no shadow
    bool Grid = false;                // the grid is shown and its part visible
    double GridMM = 0;
    uint32_t GridColor = 0xFF1E90FF;  // 0xAARRGGBB
    std::string InlineId;             // the element edited inline is not drawn
};

// The label layer of the paper canvas: transparent backdrop, white paper, the label's
// background, the elements' overhang outside the paper, the shadow, the paper again, the
// background again, the grid, and the elements and pictures cut at the label's outline,
// drawn by cairo through the print drawing into a viewport-sized premultiplied bitmap.
//
// Between updates it keeps the bitmap, the tiles under it and each drawn part's device
// bounds (ink grown by the stroke's mitre and a pixel of antialiasing). A new scene mends
// only the pixels under the old and new bounds of the parts not matched, in order, by an
// equal part, drawing there only the parts that reach them; a tile so mended keeps its
// backdrop and the parts below its lowest change, so a part dragged over many is drawn over
// that alone. Tiles are fixed to the paper, so each pixel is always drawn the same way and
// the result is byte for byte what a full pass gives. A scroll moves the pixels by the whole
// device pixels it scrolled and copies in what it uncovers (the paper sits on whole device
// pixels for that). Any other change of the view redraws everything.
class CanvasLayer {
  public:
    // Told once for each part it cannot draw (bounds not finite or past the raster caps,
    // outline text that is not path data), with a Russian message.
    using Reporter = std::function<void(const std::string& message)>;

    explicit CanvasLayer(Reporter reporter = nullptr);
    ~CanvasLayer();
    CanvasLayer(const CanvasLayer&) = delete;
    CanvasLayer& operator=(const CanvasLayer&) = delete;

    // Brings the bitmap to the state. Never throws for bad scene content.
    void Update(const LayerState& state);
    // Forgets the kept drawing: the next update redraws everything.
    void Reset();

    // Null before the first update with a scene and a positive size.
    const Bitmap* Pixels() const;
    // Device pixels the last update drew (whole tiles), and updates that drew everything.
    int64_t RedrawnPixels() const { return redrawn_; }
    int64_t FullRedraws() const { return fullRedraws_; }
    // Where the tiles drawn by the last update lie in the layer (what the widget repaints).
    const std::vector<LayerRect>& LastDamage() const { return damage_; }
    // Goes up with every update that changed a pixel of the bitmap; `DamageOnly` says the
    // last one changed nothing outside LastDamage() (no new bitmap, no scroll), so what is
    // composed over the layer may be mended there alone.
    int64_t Version() const { return version_; }
    bool DamageOnly() const { return damageOnly_; }

    // The layer of the state drawn from nothing (the reference the cache must equal).
    static Bitmap Draw(const LayerState& state);

  private:
    struct Kept;  // the scene's parts, their bounds and the cairo canvas, in CanvasLayer.cpp

    Reporter reporter_;
    std::unique_ptr<Kept> kept_;
    int64_t redrawn_ = 0;
    int64_t fullRedraws_ = 0;
    std::vector<LayerRect> damage_;
    int64_t version_ = 0;
    bool damageOnly_ = false;
};

}  // namespace daduz
