#pragma once

#include <memory>

#include "core/base/Task.h"
#include "output/OutputPreflight.h"

namespace daduz {

class TextShaperPool;

// Work every output hands to the worker pool: the barcode issues of a document and whether
// the code store works with the shared pool (both read more than a frame allows).
class OutputWork {
  public:
    static OutputPreflight::Issues PoolIssues(std::shared_ptr<TextShaperPool> shapers);
    static Task<bool> PoolActiveOnPool();
};

}  // namespace daduz
