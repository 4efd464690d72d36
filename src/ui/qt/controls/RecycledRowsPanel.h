#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/model/layout/RecycledRowsLayout.h"

namespace daduz {

class ControlContext;

// A list of rich rows identified by keys inside a scroll area: only the rows near the view
// exist, each row's measured height is kept by key, and Tab and Shift+Tab walk on into rows
// that are not built yet.
class RecycledRowsPanel final : public QWidget {
  public:
    using RowFactory = std::function<QWidget*(int32_t row)>;
    using RangeChanged = std::function<void(const std::vector<std::string>& keys)>;
    // Asked of a made row whose key the new keys still hold, with its new index: true keeps
    // the widget, false has it made again.
    using RowReuse = std::function<bool(int32_t row, QWidget* widget)>;

    RecycledRowsPanel(ControlContext& context, bool keepHeight, double gap, double baseRowHeight,
                      QWidget* parent = nullptr);

    // Duplicate keys are refused with InvalidDataError("Повторные строки интерфейса") and the
    // panel stays as it was. The range callback is required (std::invalid_argument).
    void Set(std::vector<std::string> keys, RowFactory factory, RangeChanged range);
    // The same with keys made once for several lists or builds.
    void Set(std::shared_ptr<const RecycledRowsLayout::KeySet> keys, RowFactory factory, RangeChanged range);
    // The same, keeping the made rows that `reuse` accepts, so a rebuild remakes only the
    // rows that changed. The rows let go are deleted at once (their ids are free for the rows
    // made again): never called from inside a row's own handler.
    void Set(std::shared_ptr<const RecycledRowsLayout::KeySet> keys, RowFactory factory, RangeChanged range,
             RowReuse reuse);
    void FocusKey(const std::string& key);
    void Reveal(int64_t row);
    bool ContainsVisiblePoint(QPointF point) const;
    void MetricsChanged(const std::vector<std::string>& ids);
    void DensityChanged(bool compact);

    const RecycledRowsLayout& Layout() const { return layout_; }
    std::pair<int64_t, int64_t> Realised() const { return {first_, end_}; }
    int LiveRows() const { return static_cast<int>(rows_.size()); }
    QWidget* RowAt(int64_t row) const;
    uint64_t Generation() const { return generation_; }
    void Update();
    void Queue();

  protected:
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

  private:
    std::pair<int64_t, int64_t> Range() const;
    void Attach();
    void Measure();
    void Arrange();
    void TabOrder();
    std::vector<QWidget*> FocusTargets(QWidget* row) const;
    void FocusToPanelIfIn(QWidget* row);

    ControlContext& context_;
    RecycledRowsLayout layout_;
    RowFactory factory_;
    RangeChanged range_;
    std::map<int64_t, QPointer<QWidget>> rows_;
    int64_t first_ = -1;
    int64_t end_ = -1;
    uint64_t generation_ = 0;
    struct FocusRequest {
        int64_t Row = 0;
        bool Last = false;
    };
    std::optional<FocusRequest> focus_;
    bool queued_ = false;
    bool updating_ = false;
    bool moved_ = false;  // kept rows changed their index: placed again at the next update
    // Set with reuse: the rows in view are made first, the margin's rows at the next update.
    bool sliced_ = false;
    bool margins_ = false;  // rows of the range are still to make: the margin's, or past the budget
    QPointer<QScrollArea> scroll_;
};

}  // namespace daduz
