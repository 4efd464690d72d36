/*
 * Answers whether an element leaves ink inside a polygon, in two stages. HasInk first tries a
 * cheap geometric rejection that works for text only, and otherwise asks the scene, which
 * VisibleScene builds from the whole document on first use. The document is held by pointer and
 * the scene is a snapshot of it: later edits show up only after Dispose has dropped the scene and
 * a new one is built.
 */
#include "render/build/BarcodeVisibleContent.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/document/AuthoringValues.h"
#include "core/json/ValueRules.h"
#include "render/build/BarcodePolicy.h"
#include "render/build/SceneBuilder.h"
#include "render/build/SceneQuality.h"
#include "render/draw/VisibleInk.h"

namespace daduz {

namespace {

// Far more than the area operation's rounding moves a cut outline past its frame.
constexpr double kFrameSlackMM = 0.1;

// Whether `element` is a text whose frame, turned about its centre, stands clear of the
// polygon's box: its glyphs and bars are cut at the frame, so no ink of it meets the box.
bool TextApart(const JsonValue& element, const std::array<BarcodePoint, 4>& polygon) {
    if (ValueRules::S(element, "kind") != "text") {
        return false;
    }
    const double x = ValueRules::N(element, "xMM"), y = ValueRules::N(element, "yMM");
    const double w = ValueRules::N(element, "widthMM"), h = ValueRules::N(element, "heightMM");
    const double angle = ValueRules::Present(element, "rotation") ? ValueRules::N(element, "rotation") : 0;
    // False means "not proven apart", so odd geometry costs a scene lookup and cannot hide ink.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(angle)) {
        return false;
    }
    const double turn = std::fmod(angle, 360.0) * std::numbers::pi / 180;
    const double c = std::cos(turn), s = std::sin(turn);
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const auto& [px, py] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
        const double dx = px - w / 2, dy = py - h / 2;
        // Turns the corner about the frame's centre. A 40 x 20 frame at (0, 0) turned by 90
        // degrees has its centre at (20, 10); its corner (0, 0) moves to (30, -10), and the box
        // becomes 10..30 by -10..30.
        const double tx = x + w / 2 + dx * c - dy * s, ty = y + h / 2 + dx * s + dy * c;
        left = std::min(left, tx);
        right = std::max(right, tx);
        top = std::min(top, ty);
        bottom = std::max(bottom, ty);
    }
    left -= kFrameSlackMM;
    top -= kFrameSlackMM;
    right += kFrameSlackMM;
    bottom += kFrameSlackMM;
    const auto [minX, minY, maxX, maxY] = BarcodeBox::Of(polygon);
    // A gap along one axis is enough. Boxes that merely touch after the widening count as apart.
    return right <= minX || left >= maxX || bottom <= minY || top >= maxY;
}

}  // namespace

BarcodeVisibleContent::BarcodeVisibleContent(const JsonValue& document, TextShaper* shaper)
    : document_(&document), shaper_(shaper) {}

const Scene& BarcodeVisibleContent::VisibleScene() {
    if (scene_) {
        return *scene_;
    }
    if (shaper_ == nullptr) {
        // Kept in a member because shaper_ points at it from now on; Dispose leaves it alive, so a
        // rebuilt scene uses it again.
        temporary_ = std::make_unique<TextShaper>();
        shaper_ = temporary_.get();
    }
    TextShaper* shaper = shaper_;
    SceneConstruction::Inputs inputs;
    inputs.Engine = &shaper->Engine();
    inputs.Budgets = SceneBuilder::NewBudget;
    inputs.CaptionBudgets = SceneBuilder::NewBudget;
    inputs.Metrics = [shaper](const JsonValue& element, const BarcodeRecord& record,
                              const CaptionGeometry& caption) {
        // The scene hands over a caption it has already measured, which keeps Metrics from
        // measuring it a second time.
        return BarcodePolicy::Metrics(element, record, shaper, &caption);
    };
    // If the build throws, scene_ stays empty and the next call tries again.
    scene_.emplace(SceneQuality::BuildVisibleScene(*document_, inputs));
    return *scene_;
}

bool BarcodeVisibleContent::HasInk(const JsonValue& other,
                                   const std::array<BarcodePoint, 4>& polygon,
                                   const std::optional<std::string>& below) {
    if (TextApart(other, polygon)) {
        return false;
    }
    return VisibleInk::HasVisibleContent(VisibleScene(), other, polygon, below);
}

void BarcodeVisibleContent::Dispose() noexcept {
    scene_.reset();
}

}  // namespace daduz
