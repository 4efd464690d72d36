/*
 * Builds the ids and the description of scroll areas and decides which viewer adapts a bar. The
 * part ids come from Join, which puts the orientation between the viewer's id and the ending:
 * "editor.workspace.scroll" gives "editor.workspace.scroll.vertical.track".
 */
#include "ui/model/layout/ScrollRules.h"

#include "ui/model/windows/UiContext.h"

namespace daduz {

namespace {
std::string Join(std::string_view id, bool vertical, std::string_view end) {
    std::string out(id);
    out += '.';
    out += ScrollRules::OrientationName(vertical);
    out += end;
    return out;
}
}  // namespace

UiDescriptor ScrollRules::Describe(std::string_view viewerId) {
    return UiContext::Describe(viewerId, kName, kFamily, kRole, nullptr, false, true, false);
}

std::string ScrollRules::TrackId(std::string_view viewerId, bool vertical) {
    return Join(viewerId, vertical, ".track");
}

std::string ScrollRules::ThumbId(std::string_view viewerId, bool vertical) {
    return Join(viewerId, vertical, ".thumb");
}

std::string ScrollRules::RulerCapId(std::string_view viewerId, bool vertical) {
    return Join(viewerId, vertical, ".ruler-cap");
}

bool ScrollRules::Adapts(const std::optional<std::string>& barTag, std::string_view viewerId,
                     bool nearestViewerIsThis) {
    // A tag equal to this viewer's id means the bar is already done; a missing tag or another
    // viewer's id does not stop it.
    return nearestViewerIsThis && !(barTag && *barTag == viewerId);
}

}  // namespace daduz
