#pragma once

#include <string>

#include "editor/EditableDocument.h"
#include "render/scene/Scene.h"

namespace daduz {

// One open document tab of the main window, as the editor's pieces see it: its id (a
// hyphenated GUID) and its editable document.
class IEditorWorkspace {
  public:
    virtual ~IEditorWorkspace() = default;
    virtual const std::string& Id() const = 0;
    virtual EditableDocument<Scene>& Document() const = 0;
};

}  // namespace daduz
