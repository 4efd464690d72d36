#pragma once

namespace daduz {

// The appearance editor's unsaved changes, as the question before closing sees them.
class AppearanceDraft {
  public:
    virtual ~AppearanceDraft() = default;
    virtual bool Dirty() const = 0;
    // Drops the changes; may fail.
    virtual void Discard() = 0;
    // Checks and writes the draft as the profile; fails when it is invalid.
    virtual void Save() = 0;
};

}  // namespace daduz
