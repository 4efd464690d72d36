#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/model/layout/DataTableLayout.h"

namespace daduz {

class TableData;
class UButton;
class UiBuilder;

// A cell text of a user's table: plain text (never markup), one line cut with "…", dimmed
// and optionally struck through when the column is left out.
class PlainCell final : public QWidget {
  public:
    PlainCell(const std::string& text, double leftPadding, double rightPadding,
              QWidget* parent = nullptr);
    void SetLeftOut(bool leftOut, bool struck);
    const QString& Text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    int left_;
    int right_;
    bool leftOut_ = false;
    bool struck_ = false;
};

// A heading cell of the table windows: a check toggle and the column name; a click on any
// part of it toggles the column.
class ToggleHeadCell final : public QWidget {
  public:
    ToggleHeadCell(UiBuilder& builder, const std::string& id, const std::string& name, bool on,
                   const std::string& tip, std::function<void()> toggle,
                   QWidget* parent = nullptr);
    UButton* Toggle() const { return toggle_; }
    PlainCell* Name() const { return name_; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    UButton* toggle_;
    PlainCell* name_;
    std::function<void()> click_;
};

class DataTableViewport;
class QtDialogWindow;
class UiWindow;

class TableCells {
  public:
    // The heading of a table window: one toggle cell per realised column, keyed
    // prefix + ".head.c" + column, and the resize handles of the columns not stretched.
    struct Heading {
        std::string prefix;
        std::function<bool(int32_t column)> on;
        std::function<std::string(bool on)> tip;
        std::function<void(int32_t column)> toggle;
    };
    static QWidget* Header(UiBuilder& builder, DataTableViewport& view, const TableData& table,
                           const Heading& heading, const std::vector<DataTableColumn>& columns);

    // The size of a table window over the main window: its size less 120, kept within
    // 640 to 1040 by 520 to 720.
    static double WidthOver(const UiWindow& owner);
    static double HeightOver(const UiWindow& owner);
    // A table window's content: `body` over a divider and `footer`, in the panel
    // prefix + ".root" inside the data windows' chrome.
    static void Frame(UiBuilder& builder, QtDialogWindow& window, const std::string& prefix,
                      const std::string& title, QWidget* body, QWidget* footer);

    // One row of a table window: its cells in the realised columns, dimmed where `shown`
    // says no; empty past the end of a short row; a line under every row but the last.
    static QWidget* Row(const std::string& id, const TableData& table, int32_t row,
                        const std::vector<DataTableColumn>& columns,
                        const std::function<bool(int32_t column)>& shown);
};

}  // namespace daduz
