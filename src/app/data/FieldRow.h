#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/qt/controls/HoverRow.h"

namespace daduz {

class ControlContext;
class TokenText;

// One field of the data panel (a column, the marking code, a variable): a grip, its name
// with a dot when the label uses it and one when the data has notes about it, and the
// value it takes from the previewed row. Pressed and moved at least 5 pixels it is
// dragged; let go over the label it is dropped there; a press without a move is a click.
// Dragging keeps the pointer on the row (Qt's implicit grab), so the drop point is the
// pointer's place on screen when the button comes up. The grab is lost when another
// window or a popup takes the input, the program loses the activation or the row goes
// from the screen: the drag then ends there, dropping nothing.
class FieldRow final : public HoverRow {
    Q_OBJECT

  public:
    struct Actions {
        // While dragging: whether the point (global) would take the field.
        std::function<bool(QPoint global)> over;
        // Let go at the point with the value the row shows.
        std::function<void(QPoint global, const std::string& value)> drop;
        std::function<void()> click;
        // A right press (any press of a field the table lacks).
        std::function<void()> menu;
        std::function<void()> doubleClick;
        std::function<void()> ended;  // the drag ended, dropped or not
        // Delete or Backspace without a modifier (a variable's row).
        std::function<void()> remove;
        // A text is being typed on the canvas: the keys are its, the row takes none.
        std::function<bool()> typing;
    };
    struct Look {
        std::string Caption;
        // None for a field the table lacks: "нет в источнике" in the error colour.
        std::optional<std::string> Value;
        int64_t Uses = 0;
        // The note dot: an error, a warning, or none.
        std::optional<bool> Note;
        bool Selected = false;
        // The widest the name may be (130 for data rows, 120 for variable rows).
        int NameWidth = 130;
        // A variable's row: the stopwatch mark after the grip.
        bool Variable = false;
    };

    FieldRow(ControlContext& context, std::string name, const Look& look, Actions actions,
             QWidget* parent = nullptr);

    const std::string& Name() const { return name_; }
    // Another row's value in the same place (a step of the preview row).
    void SetValue(const std::string& value);
    const std::string& Value() const { return value_; }
    bool Missing() const { return missing_; }
    bool Dragging() const { return pressed_ && moved_; }
    TokenText* NameText() const { return nameText_; }
    TokenText* ValueText() const { return valueText_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void End();
    bool Typing() const { return actions_.typing && actions_.typing(); }
    // The value at most half the row, the name at most its area less the dots.
    void FitFieldColumns();

    std::string name_;
    std::string value_;
    Actions actions_;
    bool missing_;
    int nameWidth_;
    bool pressed_ = false;
    bool moved_ = false;
    QPoint start_;
    QWidget* nameArea_ = nullptr;
    TokenText* nameText_ = nullptr;
    TokenText* valueText_ = nullptr;
    int dotsWidth_ = 0;
    QMetaObject::Connection focusWatch_;
};

}  // namespace daduz
