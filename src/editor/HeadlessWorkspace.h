#pragma once

#include <memory>
#include <string>

#include "editor/DocumentSession.h"
#include "editor/IEditorWorkspace.h"

namespace daduz {

// A document tab without a window: a fresh id and its own session.
class HeadlessWorkspace : public IEditorWorkspace {
  public:
    explicit HeadlessWorkspace(TextShaper& shaper,
                               EditorClock::Monotonic clock = EditorClock::MonotonicMilliseconds);

    const std::string& Id() const override { return id_; }
    EditableDocument<Scene>& Document() const override { return *session_; }
    DocumentSession& Session() const { return *session_; }

  private:
    std::string id_;
    std::unique_ptr<DocumentSession> session_;
};

}  // namespace daduz
