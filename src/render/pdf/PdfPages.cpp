/*
 * Turns each page request into a pool task that runs alone behind the gate and reports through a
 * future. The public calls bind their arguments into a closure and leave the gate, pool and
 * promise to Gated. Control passes from the caller to whichever thread grants the slot, which only
 * posts, and then to the pool. Gate and pool are held by reference, so both must outlive the
 * queued work.
 */
#include "render/pdf/PdfPages.h"

#include <exception>
#include <memory>
#include <optional>

#include "render/pdf/PdfCancelled.h"

namespace daduz {
namespace {

// Leaves the gate when the last copy of the work that holds it goes, run or dropped unrun.
class Slot {
  public:
    explicit Slot(PdfPageGate& gate) : gate_(gate) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { gate_.Leave(); }

  private:
    PdfPageGate& gate_;
};

// Both callbacks share one promise, and the gate runs just one of them, so it is settled only
// once.
template <typename T>
std::future<T> Gated(PdfPageGate& gate, Executor& pool, std::stop_token cancel,
                     std::function<T()> operation) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    auto granted = [&gate, &pool, cancel, promise, operation = std::move(operation)] {
        // Made before Post, so a Post that throws still gives the slot back as this pointer
        // unwinds.
        auto slot = std::make_shared<Slot>(gate);
        pool.Post([slot, cancel, promise, operation]() mutable {
            std::exception_ptr failure;
            std::optional<T> result;
            // The gate heeds the token only while the request waits; a stop between the grant and
            // this point is caught here.
            if (cancel.stop_requested()) {
                failure = std::make_exception_ptr(PdfCancelled());
            } else {
                try {
                    result.emplace(operation());
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            // Let go before the promise is set, because a caller woken by the future may ask for
            // the gate again at once.
            slot.reset();
            if (failure) {
                promise->set_exception(failure);
            } else {
                promise->set_value(std::move(*result));
            }
        });
    };
    // With a stop already requested, the cancelled callback runs inside this call and the returned
    // future is ready with PdfCancelled.
    gate.Enter(cancel, std::move(granted),
               [promise] { promise->set_exception(std::make_exception_ptr(PdfCancelled())); });
    return future;
}

}  // namespace

std::future<PdfPages::PageInfo> PdfPages::Inspect(Paths::Selection selection, int page,
                                                  std::stop_token cancel, PdfPageGate& gate,
                                                  Executor& pool) {
    return Gated<PageInfo>(gate, pool, cancel, [selection = std::move(selection), page] {
        return PopplerPdfPages::Inspect(selection, page);
    });
}

std::future<PdfPages::PageImage> PdfPages::Render(Paths::Selection selection, int page, int longest,
                                                  std::stop_token cancel, PdfPageGate& gate,
                                                  Executor& pool) {
    // Neither number is checked here; what the operation throws over them arrives through the
    // future.
    return Gated<PageImage>(gate, pool, cancel, [selection = std::move(selection), page, longest] {
        return PopplerPdfPages::Render(selection, page, longest);
    });
}

std::future<PdfPages::PageInfo> PdfPages::InspectBytes(Bytes bytes, int page, std::stop_token cancel,
                                                       PdfPageGate& gate, Executor& pool) {
    // The closure shares ownership, so the caller may drop its pointer at once; it must not be
    // null, as the task dereferences it.
    return Gated<PageInfo>(gate, pool, cancel, [bytes = std::move(bytes), page] {
        return PopplerPdfPages::InspectBytes(*bytes, page);
    });
}

std::future<PdfPages::PageImage> PdfPages::RenderBytes(Bytes bytes, int page, int longest,
                                                       std::stop_token cancel, PdfPageGate& gate,
                                                       Executor& pool) {
    return Gated<PageImage>(gate, pool, cancel, [bytes = std::move(bytes), page, longest] {
        return PopplerPdfPages::RenderBytes(*bytes, page, longest);
    });
}

std::future<PdfPages::PageImage> PdfPages::RenderPicture(Bytes bytes, int page, int longest,
                                                         std::stop_token cancel, PdfPageGate& gate,
                                                         Executor& pool) {
    return Gated<PageImage>(gate, pool, cancel, [bytes = std::move(bytes), page, longest] {
        return PopplerPdfPages::RenderPicture(*bytes, page, longest);
    });
}

}  // namespace daduz
