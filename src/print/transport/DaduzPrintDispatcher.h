#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "print/jobs/DaduzPrintApproval.h"
#include "print/jobs/DaduzPrintJob.h"
#include "print/jobs/DaduzPrintOutcome.h"
#include "print/jobs/DaduzPrinterBinding.h"
#include "print/transport/IDaduzPrinterTransport.h"
#include "print/transport/PrintJournal.h"

namespace daduz {

// The one gate of raw label jobs: a job is sent only against an approval that names
// exactly it, at most once per job id, and each attempt is journalled.
class DaduzPrintDispatcher {
  public:
    // std::invalid_argument("transport") without a transport.
    explicit DaduzPrintDispatcher(std::shared_ptr<IDaduzPrinterTransport> transport,
                                  std::optional<PrintJournal> journal = std::nullopt);

    // Validates the binding and the job's profile (their PraloError before anything else),
    // decides and hands over, then journals the outcome. A journal that cannot be written
    // leaves the outcome's state and adds "; journal not written: " and the reason to its
    // detail.
    DaduzPrintOutcome Dispatch(const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
                               const std::optional<DaduzPrintApproval>& approval);
    // The same, handing the job's own bytes on instead of a copy of them (a large job's
    // bytes are shared with a hand-over that outlives its wait).
    DaduzPrintOutcome Dispatch(DaduzPrintJob&& job, const DaduzPrinterBinding& binding,
                               const std::optional<DaduzPrintApproval>& approval);
    // The decision and the hand-over, without the journal. The job id is used up before
    // the hand-over, so an approval never sends twice, even after a failure.
    DaduzPrintOutcome Decide(const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
                             const std::optional<DaduzPrintApproval>& approval);

    // How a hand-over failure is named in details: "TimeoutException", "IOException",
    // "SocketException", ...
    static std::string KindName(const std::exception_ptr& failure);

  private:
    template <class Take>
    DaduzPrintOutcome DispatchWith(const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
                                   const std::optional<DaduzPrintApproval>& approval, Take take);
    template <class Take>
    DaduzPrintOutcome DecideWith(const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
                                 const std::optional<DaduzPrintApproval>& approval, Take take);

    std::shared_ptr<IDaduzPrinterTransport> transport_;
    std::optional<PrintJournal> journal_;
    std::mutex lock_;
    std::set<std::string> used_;
};

}  // namespace daduz
