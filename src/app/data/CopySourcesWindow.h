#pragma once

#include <string>

#include "data/DaduzSourcesFile.h"

namespace daduz {

class UiContext;
class UiWindow;

// The question when a label file is opened whose label id another file already uses: take
// the same tables for the copy, choose them apart, or leave it closed.
class CopySourcesWindow {
  public:
    static constexpr const char* kId = "daduz-copy-sources";
    static constexpr const char* kTitle = "Источники копии";

    static std::string Question(const std::string& knownPath, const std::string& openedPath);
    // Answers "copy", "empty" or "cancel" (also when the window is closed).
    static DaduzSourcesFile::Chooser Chooser(UiContext& context, UiWindow& over);
};

}  // namespace daduz
