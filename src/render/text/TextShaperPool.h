#pragma once

#include <memory>
#include <utility>

#include "core/base/ThreadIdleList.h"
#include "render/text/TextShaper.h"

namespace daduz {

// Text shapers for work off the window's thread. An engine serves one thread at a time,
// so a job leases a shaper of its own for the length of its work and gives it back for
// the next job; a shaper is made only when every kept one is in use. A thread gets back
// the shaper it gave last when that one is idle: a shaper's caches are freed where they
// were allocated, and frees into another thread's heap made the workers of a long run
// wait on each other's malloc locks. The pool must outlive its leases (jobs hold it
// through a shared pointer).
class TextShaperPool {
  public:
    static constexpr size_t kLayouts = 64;
    static constexpr size_t kTexts = 32;

    class Lease {
      public:
        Lease(TextShaperPool& pool, std::unique_ptr<TextShaper> shaper)
            : pool_(&pool), shaper_(std::move(shaper)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&&) = delete;
        ~Lease() {
            if (shaper_)
                pool_->Give(std::move(shaper_));
        }
        TextShaper& operator*() const { return *shaper_; }
        TextShaper* get() const { return shaper_.get(); }

      private:
        TextShaperPool* pool_;
        std::unique_ptr<TextShaper> shaper_;
    };

    Lease Take() {
        if (std::unique_ptr<TextShaper> kept = idle_.Take()) {
            return Lease(*this, std::move(kept));
        }
        auto made = std::make_unique<TextShaper>();
        // A pool has a shaper a thread: at full size their caches together kept every
        // label's texts of a long run, a gigabyte at 10,000 labels.
        made->Engine().LimitCaches(kLayouts, kTexts);
        return Lease(*this, std::move(made));
    }
    size_t Idle() const { return idle_.Size(); }

  private:
    void Give(std::unique_ptr<TextShaper> shaper) { idle_.Give(std::move(shaper)); }

    ThreadIdleList<TextShaper> idle_;
};

}  // namespace daduz
