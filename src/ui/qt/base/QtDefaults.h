#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QString>

#include <string_view>

#include "ui/model/appearance/PaintValue.h"
#include "ui/model/appearance/UiDefaults.h"

namespace daduz {

// The Qt objects of the built-in brush and font-family rules: a resolved colour value as a
// QColor or solid QBrush, and a family name as the family Qt draws with ("System" is the
// platform's interface font, from QFontDatabase).
class QtDefaults {
  public:
    // UiDefaults::Brush's bytes; a value without a four-channel colour is a caller fault
    // (std::out_of_range).
    static QColor Color(const PaintValue& value);
    static QBrush Brush(const PaintValue& value);
    static QColor Color(const UiSolidBrush& brush);

    // The family of UiDefaults::Family: for "System" the platform's interface font family
    // (for that weight and slant: one family serves every weight here), any other name as
    // given.
    static QString Family(std::string_view name, double weight, bool italic);
    static QString Family(const UiFontFamily& family);
    // A font of the family, size in logical pixels, weight 1..1000 (400 regular) and slant.
    static QFont Font(std::string_view family, double pixelSize, double weight, bool italic);
};

}  // namespace daduz
