/*
 * Hands each named step and its path to one process-wide listener, which both methods share; with
 * none installed, a step does nothing.
 */
#include "core/storage/PersistenceProbe.h"

namespace daduz {

namespace {
PersistenceProbe::Listener& Installed() {
    static PersistenceProbe::Listener listener;
    return listener;
}
}  // namespace

void PersistenceProbe::At(std::string_view step, std::string_view path) {
    if (Installed())
        Installed()(step, path);
}

void PersistenceProbe::SetListenerForTesting(Listener listener) {
    Installed() = std::move(listener);
}

}  // namespace daduz
