#pragma once

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "authoring/EditorArrangement.h"
#include "authoring/EditorLayoutFile.h"
#include "authoring/ToolbarOrder.h"
#include "core/base/Task.h"

class QWidget;

namespace daduz {

class DensityManager;
class PraloShell;
class QtTimers;
class UButton;
class UPanel;

// The editor screen's arrangement on the main window: side panels docked, as drawers over
// the canvas or hidden as the window narrows, the resize handles, the tool column, the
// toolbar's overflow and button captions, and "editor-layout.json" that keeps all of it.
// A child of the main window; interface thread only.
class EditorAdaptive final : public QObject {
  public:
    static constexpr const char* kOverflowId = "editor.toolbar.overflow";
    static constexpr const char* kMoreId = "editor.toolbar.more";

    // Made on the first call and kept by the window.
    static EditorAdaptive& Of(PraloShell& shell);
    static EditorAdaptive* Find(const PraloShell& shell);
    ~EditorAdaptive() override;

    void LoadLayout();
    void SetupAdaptive();
    void SaveLayout();
    void ArrangeEditor();
    void ArrangeToolbar();
    void TogglePanel(bool left);
    // A resize handle was dragged to `width`.
    void Wanted(bool left, double width);
    // Closes an open drawer; typed values in the inspector are applied or dropped first,
    // as the user answers ("drawer-input"), and cancelling keeps the drawer open.
    void CloseDrawer();
    Task<void> CloseDrawerFlow();
    // A density change waits while the inspector holds typed values or a canvas gesture
    // runs; before one is applied the canvas gesture is abandoned.
    bool Busy() const;
    void CancelInputModes();
    void ShowOverflow();
    void HideOverflow();
    void ApplyButtonCaptions();
    Task<void> CustomizeToolbar();
    Task<void> RunDensity();
    // The right panel's sections in their order, and putting a stored order back (a list
    // that is not exactly the current set changes nothing).
    std::vector<std::string> OrderKeys(bool left) const;
    void RestoreOrder(const JsonValue* node, bool left);
    // The left panel's blocks (the data block, the variables block, the layers) in their
    // order, and putting a stored order back on the same terms.
    std::vector<std::string> LeftBlockOrder() const;
    void RestoreLeftBlocks(const JsonValue* node);
    // "Сбросить расположение": widths, panels, orders, folding and density as at first start.
    void ResetArrangement();

    const ArrangeState& State() const { return state_; }
    const Arrangement& Last() const { return last_; }
    const EditorLayoutStore& Layout() const { return *store_; }
    DensityManager& Density() const { return *density_; }
    bool Compact() const;
    QWidget* OverflowPanel() const { return overflow_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit EditorAdaptive(PraloShell& shell);
    void Place(bool left, const PanelPlace& place);
    void SetToolColumn(const Arrangement& arrangement);
    void PinFirstTool();
    // The alignment buttons one under another, or two to a row with captions.
    void ArrangeAlignGroup(bool captions, int spacing);
    void MarkToggles();
    std::vector<UButton*> ToolbarButtons() const;
    std::vector<ToolbarEntry> ToolbarNow() const;
    void RestoreToolbar(const JsonValue* stored);
    void ReorderToolbar(const std::vector<QWidget*>& children);
    EditorArrangement::Window WindowNow() const;

    PraloShell& shell_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<QtTimers> timers_;
    std::unique_ptr<class AdaptiveMessages> messages_;
    std::unique_ptr<DensityManager> density_;
    std::unique_ptr<EditorLayoutStore> store_;
    ArrangeState state_;
    Arrangement last_;
    bool ready_ = false;
    // The user's choice for each toolbar button (the overflow hides buttons apart from it).
    std::map<std::string, bool> wanted_;
    QPointer<UButton> leftReturn_;
    QPointer<UButton> rightReturn_;
    QPointer<UButton> more_;
    // The first tool, out of the scrolling tool column.
    QPointer<UButton> pinned_;
    std::vector<QPointer<UButton>> alignButtons_;
    std::vector<QPointer<QWidget>> alignRows_;
    std::optional<std::pair<bool, int>> alignShape_;
    QPointer<QWidget> overflow_;
    // A resize handle's drag: which side, where the press was, the width then.
    struct Drag {
        bool Left = true;
        double StartX = 0;
        double StartWidth = 0;
    };
    std::optional<Drag> drag_;
    bool asking_ = false;
};

}  // namespace daduz
