#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace daduz {

// The gate in front of giving free memory back to the system: at most once every 10 s,
// one value for the whole process.
class MemoryRelease {
  public:
    static constexpr int64_t kIntervalMs = 10'000;
    // Monotonic milliseconds.
    using Clock = std::function<int64_t()>;

    explicit MemoryRelease(Clock clock);

    // True, and the time kept, when at least 10 s passed since the last accepted call (or
    // none was accepted yet); false otherwise. Safe from any thread.
    bool Accept();

    // The process's gate over the steady clock.
    static MemoryRelease& Shared();
    // Compacts the heap, large blocks included, and returns free pages to the system.
    static void TrimHeap() noexcept;
    static int64_t SteadyMs();

  private:
    Clock clock_;
    std::mutex mutex_;
    std::optional<int64_t> last_;
};

}  // namespace daduz
