#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "editor/EditorEngineBase.h"
#include "editor/IPraloShell.h"

namespace daduz {

// The main window's services without a window, for tests and tools: errors are kept as
// their messages, and text fitting is whatever the owner installs (nothing by default).
class HeadlessPraloShell : public IPraloShell {
  public:
    using Fitter = std::function<void(JsonValue& tree, const JsonValue& before)>;

    explicit HeadlessPraloShell(Fitter fitter = nullptr) : fitter_(std::move(fitter)) {}

    void Error(const std::exception_ptr& error) override;
    void FitTextFrames(JsonValue& tree, const JsonValue& before) override;

    // Installs the fitting as the engine's after-edit step and reports its failed
    // previews, as the main window does.
    void Attach(EditorEngineBase& engine);

    const std::vector<std::string>& Errors() const { return errors_; }
    int FitCalls() const { return fitCalls_; }

  private:
    Fitter fitter_;
    std::vector<std::string> errors_;
    int fitCalls_ = 0;
};

}  // namespace daduz
