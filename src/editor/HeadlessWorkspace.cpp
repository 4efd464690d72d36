/*
 * Gives each workspace a new GUID and a session of its own.
 */
#include "editor/HeadlessWorkspace.h"

#include "core/base/Guid.h"

namespace daduz {

HeadlessWorkspace::HeadlessWorkspace(TextShaper& shaper, EditorClock::Monotonic clock)
    : id_(Guid::New().Hyphenated()),
      session_(std::make_unique<DocumentSession>(shaper, std::move(clock))) {}

}  // namespace daduz
