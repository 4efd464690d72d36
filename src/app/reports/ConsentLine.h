#pragma once

#include <string_view>

class QWidget;

namespace daduz {

class UButton;
class UiBuilder;

// The consent row above a send button: a check box, its text (a press on it toggles the
// box) and a link to the consent page. The target stays disabled while the box is clear.
class ConsentLine {
  public:
    struct Parts {
        QWidget* Row = nullptr;
        UButton* Toggle = nullptr;
    };
    static Parts Create(UiBuilder& builder, std::string_view id, std::string_view text,
                        std::string_view anchor, UButton& target);
    // The consent page for the anchor; empty without a configured server.
    static std::string Page(std::string_view anchor);
};

}  // namespace daduz
