#pragma once

#include <functional>
#include <memory>
#include <string>

#include <QPointer>

#include "data/TableData.h"
#include "queue/PrintChoices.h"
#include "ui/qt/windows/DesignKit.h"

class QWidget;

namespace daduz {

class InterfaceStyles;
class UiBuilder;

// The funnel a filtered column head shows: one filled figure in a token colour.
class Funnel final : public TokenWidget {
  public:
    Funnel(InterfaceStyles& styles, double size, std::string token, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const std::string& Token() const { return token_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double size_;
    std::string token_;
};

// The small down triangle that says a column head opens a menu.
class HeadArrow final : public TokenWidget {
  public:
    HeadArrow(InterfaceStyles& styles, std::string token, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {10, 10}; }
    const std::string& Token() const { return token_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string token_;
};

// The print table's small controls: a column head with its sort and filter menu, the empty
// state of the print screen and the warning or error banner.
class PrintTableControls {
  public:
    static constexpr const char* kMenuPrefix = "editor.print.colmenu.";
    static constexpr const char* kMenuId = "editor.print.colmenu";

    // The head of `column` (`table` is read when the menu opens), at most `width` - 42 wide for its name (never under 30);
    // "Accent" when sorted or filtered. A press opens the column menu; `changed` runs after
    // a sort or an apply changed the choices.
    static QWidget* ColumnHead(UiBuilder& builder, const std::string& column,
                               std::shared_ptr<PrintChoices> choices,
                               std::function<const TableData*()> table, double width,
                               std::function<void()> changed);
    // The sort rows, the value search, "Выбрать все", up to 300 value checks and the
    // buttons under `anchor`. The open menu's root (its flyout) is returned.
    static QWidget* OpenColumnMenu(UiBuilder& builder, QWidget& anchor, const std::string& column,
                                   std::shared_ptr<PrintChoices> choices, const TableData& table,
                                   std::function<void()> changed);
    // The muted icon, the text and "В редактор" (`back`), centred.
    static QWidget* PrintEmpty(UiBuilder& builder, const std::string& text,
                               std::function<void()> back);
    // The icon and the wrapped text on the warning or error colours.
    static QWidget* Banner(InterfaceStyles& styles, bool error, const std::string& text);
};

}  // namespace daduz
