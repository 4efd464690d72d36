#pragma once

#include <string>
#include <string_view>

namespace daduz {

// A side panel's content beside a scroll bar of its own: the followed viewer hides its
// vertical bar, and the lane's bar shows and drives the viewer's vertical position.
class SidebarLane {
  public:
    // The scroll viewer the lane follows, as the lane uses it.
    class Viewer {
      public:
        virtual ~Viewer() = default;
        virtual double ExtentHeight() const = 0;
        virtual double ViewportHeight() const = 0;
        virtual double OffsetX() const = 0;
        virtual double OffsetY() const = 0;
        virtual void SetOffset(double x, double y) = 0;
        // Vertical scrolling stays possible without the viewer's own bar; no horizontal one.
        virtual void HideVerticalBarKeepScrolling() = 0;
        virtual void DisableHorizontalScrolling() = 0;
    };
    // The lane's own vertical bar.
    class Bar {
      public:
        virtual ~Bar() = default;
        virtual void SetMaximum(double maximum) = 0;
        virtual void SetViewportSize(double size) = 0;
        virtual void SetValue(double value) = 0;
        virtual void SetEnabled(bool enabled) = 0;
    };

    // The columns: the content takes the rest, a 1-pixel divider, the 14-pixel bar.
    static constexpr const char* kColumns = "*,1,14";
    static constexpr const char* kPanelName = "Полоса прокрутки";
    static constexpr const char* kTrackName = "Дорожка боковой панели";
    static constexpr int kDividerZIndex = 30;

    static std::string DividerId(std::string_view id) { return std::string(id) + ".lane.divider"; }
    static std::string PanelId(std::string_view id) { return std::string(id) + ".lane"; }
    static std::string TrackId(std::string_view id) { return std::string(id) + ".lane.track"; }
    static std::string ThumbId(std::string_view id) { return std::string(id) + ".lane.thumb"; }

    SidebarLane(std::string id, Viewer& viewer, Bar& bar, std::string role);

    const std::string& Id() const { return id_; }
    const std::string& Role() const { return role_; }
    Viewer& Followed() const { return *viewer_; }

    // The viewer's scroll changed (offset, extent or viewport); events of a viewer no longer
    // followed are ignored.
    void Changed(const Viewer& source);
    // The bar's value changed: written to the viewer unless Sync is writing the bar.
    void BarValueChanged(double value);
    void Sync();
    void Follow(Viewer& viewer);

  private:
    std::string id_;
    Viewer* viewer_;
    Bar& bar_;
    std::string role_;
    bool syncing_ = false;
};

}  // namespace daduz
