/*
 * Turns title-bar requests into plain properties and flags of the window object, keeping no state
 * of its own.
 */
#include "ui/qt/windows/WindowChrome.h"


#include <algorithm>
#include <cmath>

#include "ui/model/windows/AdditionalWindows.h"
#include "ui/qt/base/QtWindow.h"

namespace daduz {

void WindowTitleBar::Attach(QtWindow& window, const std::string& title, double titleHeight) {
    window.SetTitle(title);
    // A negative, infinite or NaN height is stored as 0, which Height also returns for a window
    // never attached.
    window.setProperty(kTitleHeight, std::isfinite(titleHeight) ? std::max(titleHeight, 0.0) : 0.0);
}

double WindowTitleBar::Height(const QtWindow& window) {
    return window.property(kTitleHeight).toDouble();
}

void NativeSheetChrome::EnableMinimize(QtWindow& window) {
    window.SetCanMinimize(true);
}

bool WindowTitleZoom::Applies(QtWindow& window) {
    const bool applies = AdditionalWindows::TitleZoomApplies(window);
    window.SetCanMaximize(applies);
    return applies;
}

void WindowsTitleBar::SetMinimumClientHeight(QtWindow& window, double height) {
    // The upper bound is Qt's own widget size limit, so the rounded value fits an int.
    const double clean = std::isfinite(height) ? std::clamp(height, 0.0, 16'777'215.0) : 0.0;
    window.setMinimumHeight(static_cast<int>(std::lround(clean + Extra)));
}

}  // namespace daduz
