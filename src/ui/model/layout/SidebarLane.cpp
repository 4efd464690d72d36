/*
 * Keeps a scroll bar and the viewer it follows in step, in both directions. Viewer changes reach
 * Sync through Changed and are copied to the bar; bar changes go back through BarValueChanged as a
 * vertical offset, keeping the horizontal one. The constructor does not call Sync, so the bar gets
 * its first values from a later call.
 */
#include "ui/model/layout/SidebarLane.h"

#include <algorithm>

namespace daduz {

SidebarLane::SidebarLane(std::string id, Viewer& viewer, Bar& bar, std::string role)
    : id_(std::move(id)), viewer_(&viewer), bar_(bar), role_(std::move(role)) {
    viewer.HideVerticalBarKeepScrolling();
    viewer.DisableHorizontalScrolling();
}

void SidebarLane::Changed(const Viewer& source) {
    if (&source == viewer_)
        Sync();
}

void SidebarLane::BarValueChanged(double value) {
    if (!syncing_)
        viewer_->SetOffset(viewer_->OffsetX(), value);
}

void SidebarLane::Sync() {
    if (syncing_)
        return;
    // The setters below may report a value change at once; the flag stops BarValueChanged from
    // writing a half-updated bar back to the viewer, and Clear resets it even if a setter throws.
    syncing_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{syncing_};
    // An extent of 1000 in a viewport of 400 gives 600; content that fits gives 0, which disables
    // the bar.
    const double maximum = std::max(viewer_->ExtentHeight() - viewer_->ViewportHeight(), 0.0);
    bar_.SetMaximum(maximum);
    bar_.SetViewportSize(viewer_->ViewportHeight());
    bar_.SetValue(viewer_->OffsetY());
    bar_.SetEnabled(maximum > 0);
}

void SidebarLane::Follow(Viewer& viewer) {
    if (&viewer == viewer_)
        return;
    viewer_ = &viewer;
    viewer.HideVerticalBarKeepScrolling();
    viewer.DisableHorizontalScrolling();
    Sync();
}

}  // namespace daduz
