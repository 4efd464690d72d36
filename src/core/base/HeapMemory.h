#pragma once

#include <cstddef>

namespace daduz {

// The heap of whichever allocator the process runs on: the program's executables link
// jemalloc, while a sanitizer build and a module loaded into another program keep glibc's.
class HeapMemory {
  public:
    // Gives the free pages of every arena back to the system.
    static void Trim() noexcept;
    // Gives back the free pages of the calling thread's own arena only: a pool thread after
    // a large piece of work, without taking every other thread's arena lock. glibc has no
    // such call and trims all of them.
    static void TrimThread() noexcept;
    // The bytes the program holds allocated now.
    static size_t InUse();
};

}  // namespace daduz
