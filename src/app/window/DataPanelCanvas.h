#pragma once

#include "app/data/DataPanel.h"

namespace daduz {

// Where the data panel's fields land on the main window's canvas, and which elements the
// canvas marks for the highlighted field. `canvas` gives the canvas widget (null before it
// is made), `tree` the open label (null without one).
class DataPanelCanvas {
  public:
    static void Connect(std::function<QWidget*()> canvas, std::function<const JsonValue*()> tree,
                        DataPanel::Label& label);
};

}  // namespace daduz
