#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/model/layout/KitRules.h"

class QWidget;

namespace daduz {

class InterfaceStyles;
class TokenBox;
class UButton;
class UDaduz;
class UiBuilder;

// The small compound controls the windows repeat, made through the builder so each part
// carries its dotted id: a dropdown opening a pick menu, a segmented control, the
// orientation choice, a caption cell, a checkbox, a hint with a "more" link, a labelled
// row, and the swap of a host's one child.
class WindowKit {
  public:
    using Options = KitRules::Options;

    // std::invalid_argument naming the id when there is no option.
    static UButton* Dropdown(UiBuilder& builder, std::string_view id, const Options& options,
                             std::string_view selected,
                             std::function<void(const std::string&)> chosen, double minWidth);
    // std::invalid_argument naming the id when two segments would get one id.
    static TokenBox* Segmented(
        UiBuilder& builder, std::string_view id, const Options& options, std::string_view selected,
        std::function<void(const std::string&)> select,
        std::function<std::optional<std::string>(const std::string&)> keyOf = nullptr,
        std::function<std::optional<std::string>(const std::string&)> iconOf = nullptr);
    // A simple table T = prefix + name: a header of labels over resizable columns (widths
    // the user set are remembered under T), then rows of height 32 parted by lines.
    static QWidget* Table(UiBuilder& builder, std::string_view idPrefix, std::string_view name,
                          std::string_view columnWidths, const std::vector<std::string>& headers,
                          const std::vector<std::vector<QWidget*>>& rows);
    static TokenBox* OrientationChoice(UiBuilder& builder, std::string_view id,
                                       std::string_view selected,
                                       std::function<void(const std::string&)> select);
    static UDaduz* Cell(UiBuilder& builder, std::string_view id, std::string_view text,
                        std::string_view role);
    static UButton* Check(UiBuilder& builder, std::string_view id, std::string_view text,
                          bool checked, std::function<void()> click);
    // The box of a check alone (22 × 22): `text` names it for assistive tools only.
    static UButton* BareCheck(UiBuilder& builder, std::string_view id, std::string_view text,
                              bool checked, std::function<void()> click);
    // A check with its caption beside it as wrapping text ("22,*", spacing 6): the check
    // keeps its box alone, a press on the text clicks it.
    static QWidget* WrappedCheck(UiBuilder& builder, UButton* check, std::string_view text);
    // A wrapping label; with a full text, beside a link that shows it in a message.
    static QWidget* Hint(UiBuilder& builder, std::string_view id, std::string_view text,
                         std::string fullText, std::string_view linkText);
    static QWidget* Row(UiBuilder& builder, std::string_view id, std::string_view label,
                        QWidget* value, std::string_view unit, bool stretch, double labelWidth);
    static std::string Short(std::string_view text) { return KitRules::Short(text); }
    // The host's one child is replaced by what the factory makes.
    static void Swap(QWidget& host, const std::function<QWidget*()>& factory);
};

}  // namespace daduz
