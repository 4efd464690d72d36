#pragma once

#include <chrono>
#include <optional>

#include <sys/types.h>

namespace daduz {

// How long the system lets each of the program's threads run before others on its core
// get a turn. With a window open the program asks for short turns: while the pool builds
// on every core, the interface thread, woken for an item of 2–3 ms, waited up to 25 ms
// behind the pool's own threads and busy processes. Short turns end each of those waits
// in half a millisecond. No thread's share of its core changes.
class ThreadTurns {
  public:
    static constexpr std::chrono::microseconds kInterface{500};
    static constexpr std::chrono::microseconds kShortest{100};
    static constexpr std::chrono::microseconds kLongest{100'000};

    // Turns of `turn` (kShortest to kLongest) for every thread of the process and, as they
    // take their starter's, the threads started later. False for a turn outside that range
    // or where the system keeps one turn for all threads (a kernel without a turn of a
    // thread's own); the calling thread's turn is unchanged then.
    static bool AskForProcess(std::chrono::microseconds turn = kInterface);
    // A thread's turn (0: the calling thread), when the system gives one per thread.
    static std::optional<std::chrono::microseconds> Current(pid_t thread = 0);
};

}  // namespace daduz
