#pragma once

#include <memory>

namespace daduz {

class StageEditor;
class TextShaper;

// A throw-away editor over its own text engine, holding a blank 58 × 40 mm label: the sheet
// side builds a one-off label (a picture turned into a source) in it without touching the
// window's editor. Dispose after each use; the destructor disposes what is still held.
class StageEditorDisposable {
  public:
    StageEditorDisposable();
    ~StageEditorDisposable();
    StageEditorDisposable(const StageEditorDisposable&) = delete;
    StageEditorDisposable& operator=(const StageEditorDisposable&) = delete;

    // The editor; only before Dispose.
    StageEditor& Editor() const;
    // Closes the label and lets the text engine go; a second call does nothing.
    void Dispose();
    bool Disposed() const { return !editor_; }

  private:
    std::unique_ptr<TextShaper> shaper_;
    std::unique_ptr<StageEditor> editor_;
};

}  // namespace daduz
