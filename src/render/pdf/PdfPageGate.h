#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>

namespace daduz {

// A one-slot gate that admits one PDF operation at a time. Waiting blocks no thread: a
// waiter is queued and, in arrival order, granted the slot by whoever leaves it. A waiter
// whose stop is requested before it is granted leaves the queue and is told so instead.
class PdfPageGate {
  public:
    PdfPageGate() = default;
    PdfPageGate(const PdfPageGate&) = delete;
    PdfPageGate& operator=(const PdfPageGate&) = delete;

    // The gate all PDF page work of the process goes through. Never destroyed, so work
    // still running at exit can always leave it.
    static PdfPageGate& Process();

    // Exactly one of the two runs: `granted` once the slot is the caller's (at once when it
    // is free, else on the thread that frees it; it must be quick, typically posting the
    // work), or `cancelled` when `cancel` is triggered first (at once when it already was).
    // Whoever is granted the slot must Leave it.
    void Enter(std::stop_token cancel, std::function<void()> granted,
               std::function<void()> cancelled);
    // Hands the slot to the next waiter, or frees it.
    void Leave();

    size_t Waiting() const;

  private:
    struct Waiter;
    void Withdraw(const Waiter* waiter);

    mutable std::mutex mutex_;
    bool busy_ = false;
    std::list<std::shared_ptr<Waiter>> queue_;
};

}  // namespace daduz
