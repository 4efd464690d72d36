#pragma once

#include <string>

namespace daduz {

// What the template window asks of the main window that owns it.
class ITemplateWindowOwner {
  public:
    virtual ~ITemplateWindowOwner() = default;
    // The display unit: "mm", "cm" or "in".
    virtual std::string MeasurementUnits() const = 0;
};

}  // namespace daduz
