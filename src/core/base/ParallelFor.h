#pragma once

#include <cstddef>
#include <functional>

namespace daduz {

// `work(i)` for every i below `count`, on the calling thread and threads of its own (up to
// eight in all, never more than the items), returning when every item has ended. Own
// threads, not the pool's: a caller that is itself a pool worker waits on no queue. What an
// item raises is raised again once all have ended: the lowest item's, as one thread taking
// them in order would have raised first.
void ParallelFor(size_t count, const std::function<void(size_t)>& work);

}  // namespace daduz
