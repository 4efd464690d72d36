#pragma once

#include <functional>
#include <string>

#include "core/base/Task.h"

namespace daduz {

class Composition;

// A sheet operation that may have to shrink a label: tried without shrinking first; on
// REDUCTION_REQUIRED the user is asked, and the operation repeats with shrinking allowed
// only when the composition is still as it was when the question opened.
class SheetConsent {
  public:
    using Apply = std::function<void(bool allowReduction)>;
    // Shows the question (its text); true when the user agreed.
    using Ask = std::function<Task<bool>(std::string text)>;
    static constexpr std::string_view kChanged = "Компоновка изменилась; повторите действие";

    // "sheet-reduction", "Уменьшить": the question of rotation, orientation and format.
    static Task<void> Reduction(Composition& composition, Apply apply, Ask ask);
    // The same over an operation that runs as a task (a switch made on the pool).
    using ApplyLater = std::function<Task<void>(bool allowReduction)>;
    static Task<void> ReductionLater(Composition& composition, ApplyLater apply, Ask ask);
    // "sidebar-reduce-cells": placing the marked sources, checked by Revision; a change
    // meanwhile makes the consent place nothing, silently.
    static Task<void> Place(Composition& composition, Ask ask);
};

}  // namespace daduz
