/*
 * Gives scenes a counter lookup that opens the default store anew on each call, so nothing is
 * cached.
 */
#include "codes/FieldCounterNumbers.h"

#include "codes/FieldCounterStore.h"

namespace daduz {

DocumentFields::CounterSupplier FieldCounterNumbers::Shown() {
    return [](const JsonValue& variable) { return FieldCounterStore::Default().Shown(variable); };
}

SceneBuilder FieldCounterNumbers::Builder() {
    return SceneBuilder(Shown());
}

}  // namespace daduz
