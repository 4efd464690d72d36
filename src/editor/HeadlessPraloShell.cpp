/*
 * Records errors as text and counts fitting requests; Attach routes an engine's edits and failures
 * here.
 */
#include "editor/HeadlessPraloShell.h"

#include "core/culture/R.h"

namespace daduz {

void HeadlessPraloShell::Error(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        errors_.push_back(e.what());
    } catch (...) {
        // Exceptions outside std::exception carry no message, so a general text is recorded.
        errors_.push_back(R::Error(nullptr));
    }
}

void HeadlessPraloShell::FitTextFrames(JsonValue& tree, const JsonValue& before) {
    ++fitCalls_;
    if (fitter_) {
        fitter_(tree, before);
    }
}

// Both callbacks hold this shell's address, so it must outlive their use.
void HeadlessPraloShell::Attach(EditorEngineBase& engine) {
    engine.AfterEdit = [this](JsonValue& tree, const JsonValue& before) {
        FitTextFrames(tree, before);
    };
    engine.Failed.Subscribe([this](std::exception_ptr error) { Error(error); });
}

}  // namespace daduz
