#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "authoring/LayerRows.h"

class QVBoxLayout;

namespace daduz {

class EditorEngineBase;
class UButton;
class UiBuilder;

// The layers block: one row per element, topmost first, with its eye and lock. A click
// selects like a file list; dragging a row reorders the stacking order. A row stays with its
// element: a new order moves the rows, an element added or removed adds or removes its row
// alone, and a changed name, eye or lock redraws its row. Rows are built all again only for
// a list that shares no element with the one shown.
class LayerList final : public QObject {
  public:
    struct Services {
        std::function<std::string()> Workspace;  // the current tab's id
        // Runs a user action (applies pending inspector input first, shows failures).
        std::function<void(const std::function<void()>&)> Run;
        // Settles pending inspector input before a drag; false stops it.
        std::function<bool()> ApplyPending;
    };

    LayerList(UiBuilder& builder, EditorEngineBase& engine, Services services, QWidget* parent = nullptr);
    ~LayerList() override;

    QWidget* Root() const { return root_; }
    // The rebuild check and the selected marks.
    void Refresh();
    int Rebuilds() const { return rebuilds_; }
    const std::vector<LayerRow>& Rows() const { return rows_; }
    UButton* RowButton(size_t index) const;
    UButton* Visibility(size_t index) const;
    UButton* Lock(size_t index) const;
    bool Dragging() const { return drag_.Dragging; }
    void CancelDrag();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Row {
        UButton* Button = nullptr;
        UButton* Visibility = nullptr;
        UButton* Lock = nullptr;
        Qt::KeyboardModifiers Modifiers;
    };
    struct Drag {
        QPointer<UButton> Row;
        std::string Element;
        std::string Workspace;
        QPointF Press;
        bool Dragging = false;
    };
    void Rebuild(std::vector<LayerRow> rows);
    void AddRows();  // the widgets of rows_
    QWidget* NewBlock(bool hidden = false);  // an empty block at the list's end
    // The row widgets of `r`, not yet in the list.
    Row MakeRow(const LayerRow& r, uint64_t generation);
    // The rows of the elements still there moved into the new order, the others made or
    // deleted; false (nothing changed) when no row can be kept.
    bool Reconcile(std::vector<LayerRow>& rows);
    void Update(std::vector<LayerRow> rows);
    void Show(size_t index, const LayerRow& row);
    void Click(const std::string& element);
    bool Prepare(const std::string& element);
    void Release(QPointF at);
    void Later(uint64_t generation, std::function<void()> action);
    bool Filter(QObject* watched, QEvent* event);

    UiBuilder& builder_;
    EditorEngineBase& engine_;
    Services services_;
    QWidget* root_ = nullptr;
    QWidget* rowsHost_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<LayerRow> rows_;
    std::vector<Row> widgets_;
    std::vector<QWidget*> blocks_;  // the blocks of rows, in the order shown
    std::string signature_;
    uint64_t generation_ = 0;  // counts the builds of the rows
    bool built_ = false;
    int rebuilds_ = 0;
    int dispatching_ = 0;
    LayerSelection selection_;
    Drag drag_;
};

}  // namespace daduz
