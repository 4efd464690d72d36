#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/base/OperationAccounting.h"
#include "render/budget/IRasterBudget.h"

namespace daduz {

// What one document's memory is charged to: pictures as any picture budget charges them,
// and the page being drawn, given back once it is written.
class IPdfBudget : public IRasterBudget {
  public:
    // std::logic_error for a negative count or more than is reserved, where counted.
    virtual void Release(int64_t bytes) = 0;
};

// The standard document budget: one OperationAccounting, capped at 128 MiB.
class AccountedPdfBudget final : public IPdfBudget {
  public:
    AccountedPdfBudget() : accounting_(&own_) {}
    // Charges `accounting`, which must outlive the budget.
    explicit AccountedPdfBudget(OperationAccounting& accounting) : accounting_(&accounting) {}
    AccountedPdfBudget(const AccountedPdfBudget&) = delete;
    AccountedPdfBudget& operator=(const AccountedPdfBudget&) = delete;

    void Reserve(int64_t bytes) override { accounting_->Reserve(bytes); }
    void Release(int64_t bytes) override { accounting_->Release(bytes); }

  private:
    OperationAccounting own_;
    OperationAccounting* accounting_;
};

// What writing one PDF needs of the program: where its temporary file goes, the budget its
// memory is charged to, and how the file is removed. Asked of a factory once per document.
class IPdfEnvironment {
  public:
    virtual ~IPdfEnvironment() = default;
    // A new, unused path for the document's temporary file; its folder exists.
    virtual std::string PrepareTemporaryPath() = 0;
    virtual std::unique_ptr<IPdfBudget> CreateBudget() = 0;
    // Removes the temporary file if it exists.
    virtual void DeleteTemporary(const std::string& path) = 0;
};

using PdfEnvironmentFactory = std::function<std::unique_ptr<IPdfEnvironment>()>;

}  // namespace daduz
