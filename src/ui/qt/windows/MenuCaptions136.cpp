/*
 * Creates the label through the builder, then binds that same label before returning it to the
 * caller.
 */
#include "ui/qt/windows/MenuCaptions136.h"

#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

UDaduz* MenuCaptions136::Daduz(UiBuilder& builder, std::string_view id, std::string_view text) {
    UDaduz* label = builder.Daduz(id, text, "", std::nullopt, "rowCaption");
    builder.BindLabel(*label);
    return label;
}

}  // namespace daduz
