#pragma once

namespace daduz {

// The main program's one-time set-up of the storage host, run before anything touches
// documents: the interface trace and the fault log as the diagnostic writer and the
// complete document validation as the validator. It then removes what writers killed at
// the last run left in the private folders and beside the labels they were saving.
class DocumentsConfiguration {
  public:
    static void Configure();
};

}  // namespace daduz
