#pragma once

#include "core/document/DocumentFields.h"
#include "render/build/SceneBuilder.h"

namespace daduz {

// The counter numbers that scenes show: what the program's field counter store shows
// next for each counter, read afresh for every lookup.
class FieldCounterNumbers {
  public:
    static DocumentFields::CounterSupplier Shown();
    // The program's scene builder over those numbers.
    static SceneBuilder Builder();
};

}  // namespace daduz
