#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/model/appearance/UiDescriptor.h"

namespace daduz {

// The rules of the program's scroll areas: their element ids and names, the bar size, which
// bars a viewer adapts, and the ruler caps of the canvas workspace.
class ScrollRules {
  public:
    static constexpr const char* kName = "Прокручиваемая область";
    static constexpr const char* kFamily = "panel";
    static constexpr const char* kRole = "scrollHost";
    static constexpr const char* kTrackName = "Дорожка прокрутки";
    static constexpr const char* kTrackRole = "scrollTrack";
    static constexpr const char* kRulerCapName = "Продолжение линейки";
    static constexpr const char* kRulerCapRole = "rulerExtension";
    // Only the canvas workspace carries a piece of the rulers at the start of its bars.
    static constexpr const char* kWorkspace = "editor.workspace.scroll";
    static constexpr double kBarThickness = 14;
    static constexpr double kRulerCapLength = 30;

    // The viewer's own description: a borderless panel.
    static UiDescriptor Describe(std::string_view viewerId);

    static std::string_view OrientationName(bool vertical) {
        return vertical ? "vertical" : "horizontal";
    }
    static std::string TrackId(std::string_view viewerId, bool vertical);
    static std::string ThumbId(std::string_view viewerId, bool vertical);
    static std::string RulerCapId(std::string_view viewerId, bool vertical);

    // A bar is adapted by the nearest viewer that encloses it, once: its tag then holds
    // that viewer's id.
    static bool Adapts(const std::optional<std::string>& barTag, std::string_view viewerId,
                       bool nearestViewerIsThis);
    static bool HasRulerCaps(std::string_view viewerId) { return viewerId == kWorkspace; }
    // After each layout pass: the caps show while the content is the label canvas and the
    // canvas shows its rulers.
    static bool RulerCapVisible(bool contentIsCanvas, bool canvasShowsRulers) {
        return contentIsCanvas && canvasShowsRulers;
    }
};

}  // namespace daduz
