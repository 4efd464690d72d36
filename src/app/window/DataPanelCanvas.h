#pragma once

#include "app/data/DataPanel.h"

namespace daduz {

class PraloShell;

// Where the data panel's fields land on the main window's canvas, and which elements the
// canvas marks for the highlighted field.
class DataPanelCanvas {
  public:
    static void Connect(PraloShell& shell, DataPanel::Label& label);
};

}  // namespace daduz
