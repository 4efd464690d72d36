/*
 * Blocks this window: the throw unwinds the QtWindow base built just before.
 */
#include "ui/qt/windows/InterfaceAppearanceWindow.h"

#include <stdexcept>

namespace daduz {

InterfaceAppearanceWindow::InterfaceAppearanceWindow() {
    throw std::logic_error(kDeveloperOnly);
}

}  // namespace daduz
