#pragma once

#include "app/data/DataPanel.h"
#include "app/data/DataPanelHooks.h"

namespace daduz {

class TextShaper;

// Where the data panel's fields land on the main window's canvas, and which elements the
// canvas marks for the highlighted field. `canvas` gives the canvas widget (null before it
// is made), `tree` the open label (null without one).
class DataPanelCanvas {
  public:
    static void Connect(std::function<QWidget*()> canvas, std::function<const JsonValue*()> tree,
                        DataPanel::Label& label);
    // The canvas's data badges and its row scene, built with the editor's shaper.
    static void ConnectScenes(std::function<QWidget*()> canvas, TextShaper* shaper, DataPanelHooks& hooks);
};

}  // namespace daduz
