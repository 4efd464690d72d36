#pragma once

namespace daduz {

// Whether the canvas draws the label filled with its preview row in place of the label:
// not while a pointer gesture or typing in place changes the label, so that the handles
// and the typed text follow what moves.
struct RowSceneSwitch {
    static bool ShowsRow(bool hasRowScene, bool gesture, bool inlineEditing) {
        return hasRowScene && !gesture && !inlineEditing;
    }
};

}  // namespace daduz
