/*
 * Maps a toolkit object's address to its trait, with one mutex around each access. Addresses are
 * compared but never followed, and Find returns a copy, so nothing refers into the map once the
 * lock is released.
 */
#include "render/text/InterfaceFaceTraits.h"

#include <map>
#include <mutex>

namespace daduz {

namespace {

struct Traits {
    std::mutex lock;
    std::map<const void*, InterfaceFaceTraits::Trait> byIdentity;
};

Traits& Shared() {
    static Traits* traits = new Traits();  // lives for the process
    return *traits;
}

}  // namespace

void InterfaceFaceTraits::Remember(const void* identity, Trait trait) {
    Traits& t = Shared();
    std::lock_guard<std::mutex> guard(t.lock);
    // Overwrites an earlier entry, so an address used again takes its latest trait.
    t.byIdentity[identity] = trait;
}

std::optional<InterfaceFaceTraits::Trait> InterfaceFaceTraits::Find(const void* identity) {
    if (identity == nullptr) {
        return std::nullopt;
    }
    Traits& t = Shared();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.byIdentity.find(identity);
    return it == t.byIdentity.end() ? std::nullopt : std::optional<Trait>(it->second);
}

void InterfaceFaceTraits::Clear() {
    Traits& t = Shared();
    std::lock_guard<std::mutex> guard(t.lock);
    t.byIdentity.clear();
}

}  // namespace daduz
