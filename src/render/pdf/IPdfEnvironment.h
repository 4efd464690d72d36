#pragma once

#include <functional>
#include <memory>
#include <string>

#include "render/budget/IRasterBudget.h"

namespace daduz {

// What writing one PDF needs of the program: where its temporary file goes, the budget its
// memory is charged to, and how the file is removed. Asked of a factory once per document.
class IPdfEnvironment {
  public:
    virtual ~IPdfEnvironment() = default;
    // A new, unused path for the document's temporary file; its folder exists.
    virtual std::string PrepareTemporaryPath() = 0;
    virtual std::unique_ptr<IRasterBudget> CreateBudget() = 0;
    // Removes the temporary file if it exists.
    virtual void DeleteTemporary(const std::string& path) = 0;
};

using PdfEnvironmentFactory = std::function<std::unique_ptr<IPdfEnvironment>()>;

}  // namespace daduz
