#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sheetviews/SheetGridGeometry.h"

class QPainter;

namespace daduz {

class Composition;
class ControlContext;
class JsonValue;
class TextShaper;
class WidgetBinding;

// The grid of the active sheet: compact in the editor's sidebar (the cell outlines, blocked
// and selected cells, the keyboard anchor and the mark of automatic rotation) or
// interactive in the sheet layout window, where the picture shows through the selected
// cells, blocked cells are hatched and every placed label carries a badge of its rotation
// mode that a press switches. The picture is made on the worker pool from a private copy of the
// sheet and shown only while the composition's revision and active page still match, so
// an edit never waits for a render. Colours come from the appearance system (family
// "sheetGrid"). Interface thread only.
class SheetGridView final : public QWidget {
  public:
    SheetGridView(ControlContext& context, std::string id, QWidget* parent = nullptr,
                  bool interactive = false);
    ~SheetGridView() override;

    // The composition shown; the grid keeps no tree of its own beyond its snapshot.
    void SetComposition(Composition* composition);
    Composition* Shown() const { return composition_; }
    // Renders again when the tree or the active sheet changed, then repaints.
    void Update();
    bool CancelGesture() { return gesture_.Cancel(); }

    // The user text of the last failed render; none after a good one.
    const std::optional<std::string>& PreviewFailure() const { return failure_; }
    // A render ended (well or not): the owner refreshes its status line.
    std::function<void()> RenderEnded;
    // A right press on a cell, after the selection followed it.
    std::function<void()> MenuRequested;
    // A left press on the rotation badge of a placed cell (interactive grid): the cell and
    // whether its label has a manual rotation.
    std::function<void(int32_t cell, bool manual)> BadgeClicked;
    bool Interactive() const { return interactive_; }
    // Whether the picture shown was made from the composition's present state.
    bool PictureCurrent() const;
    // Whether a picture is being drawn on the pool (it reports to this thread).
    bool Rendering() const;
    // Where the grid draws cell `index` (widget pixels), for checks.
    SheetGridGeometry::Rect CellBounds(int32_t index) const;
    // Where the grid draws the rotation badge of cell `index`, for checks.
    SheetGridGeometry::Rect BadgeBounds(int32_t index) const;

    // The picture of a sheet as the grid shows it: with its paper, at the resolution that
    // `shownPixels` (the page's width in device pixels) wants, within 2048 px. Any thread;
    // the shaper belongs to the caller. The failures of rendering pass on.
    static QImage Picture(const JsonValue& sheet, TextShaper& shaper, double shownPixels);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return !interactive_; }
    int heightForWidth(int width) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    struct Render;
    SheetGridGeometry Geometry() const;
    QColor Colour(std::string_view part) const;
    void StartRender();
    // The state of each cell of the shown sheet, kept per revision and sheet.
    static constexpr uint8_t kAutomatic = 1, kManual = 2, kBlocked = 4;
    struct Marks {
        const Composition* composition = nullptr;
        int64_t revision = -1;
        std::string page;
        std::vector<uint8_t> cells;
    };
    const Marks& CurrentMarks();
    Marks Unread() const;                  // the shown version's key, no cells yet
    bool Shows(const Marks& marks) const;  // they are of the version shown now
    static std::vector<uint8_t> ReadMarks(const JsonValue& sheet);
    void StartMarks();
    // A sheet of more placements has its marks read on the pool.
    static constexpr size_t kMarksOnPool = 2000;
    void DrawPicture(QPainter& p, const QRectF& paper, bool smooth);
    // Each draws only the cells that meet `shown`.
    void PaintCompact(QPainter& p, const QRectF& shown);
    void PaintInteractive(QPainter& p, const QRectF& shown);
    Marks marks_;
    Marks unmarked_;  // every cell without a mark, while the marks are read
    // Shown wider than the picture has pixels: one sharper render once the loop is idle.
    void SharpenLater();
    bool sharpening_ = false;

    ControlContext& context_;
    std::string id_;
    bool interactive_ = false;
    std::unique_ptr<WidgetBinding> binding_;
    Composition* composition_ = nullptr;
    std::shared_ptr<Render> render_;
    std::optional<std::string> failure_;
    SheetGridGesture gesture_;
};

}  // namespace daduz
