/*
 * Checks a raw label job against its approval, hands its bytes to the transport at most once per
 * job id and dispatcher, and turns what happened into an outcome. Both Dispatch overloads go
 * through DispatchWith, which validates, calls DecideWith and journals the result, while Decide
 * goes to DecideWith directly. The overloads differ in the callable they pass, which either copies
 * the bytes or moves them out of the job. The set of used job ids is shared by concurrent calls
 * and guarded by a mutex. Failures of the hand-over become outcomes, but those of validation reach
 * the caller.
 */
#include "print/transport/DaduzPrintDispatcher.h"

#include <new>
#include <stdexcept>

#include "core/base/Errors.h"
#include "print/transport/SocketError.h"
#include "print/transport/TimeoutError.h"

namespace daduz {

namespace {

DaduzPrintOutcome Refused(std::string detail) {
    return {DaduzPrintState::Refused, std::move(detail)};
}

// An exception_ptr cannot be looked into directly, so it is rethrown and its text read in the
// handler. What does not derive from std::exception has no what(), hence the fixed text. The
// pointer must not be null.
std::string MessageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

}  // namespace

DaduzPrintDispatcher::DaduzPrintDispatcher(std::shared_ptr<IDaduzPrinterTransport> transport,
                                           std::optional<PrintJournal> journal)
    : transport_(std::move(transport)), journal_(std::move(journal)) {
    if (!transport_) {
        throw std::invalid_argument("transport");
    }
}

DaduzPrintOutcome DaduzPrintDispatcher::Dispatch(
    const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
    const std::optional<DaduzPrintApproval>& approval) {
    return DispatchWith(job, binding, approval,
                        [&job] { return std::make_shared<const std::vector<uint8_t>>(job.Bytes); });
}

DaduzPrintOutcome DaduzPrintDispatcher::Dispatch(
    DaduzPrintJob&& job, const DaduzPrinterBinding& binding,
    const std::optional<DaduzPrintApproval>& approval) {
    // DispatchWith sees the job as const, but this lambda refers to the caller's own object and
    // empties its bytes when called. A job refused before the hand-over keeps them.
    return DispatchWith(job, binding, approval, [&job] {
        return std::make_shared<const std::vector<uint8_t>>(std::move(job.Bytes));
    });
}

DaduzPrintOutcome DaduzPrintDispatcher::Decide(const DaduzPrintJob& job,
                                               const DaduzPrinterBinding& binding,
                                               const std::optional<DaduzPrintApproval>& approval) {
    return DecideWith(job, binding, approval,
                      [&job] { return std::make_shared<const std::vector<uint8_t>>(job.Bytes); });
}

// `take` gives the bytes to hand over, once the job has passed its checks; it may take
// them out of the job, so what is journalled counts them before.
template <class Take>
DaduzPrintOutcome DaduzPrintDispatcher::DispatchWith(
    const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
    const std::optional<DaduzPrintApproval>& approval, Take take) {
    DaduzPrinterBinding::Validate(binding);
    DaduzPrinterProfile::Validate(job.Profile);
    const size_t size = job.Bytes.size();
    DaduzPrintOutcome outcome = DecideWith(job, binding, approval, take);
    if (journal_) {
        // The labels may already be on their way here, so these journal failures must not replace
        // the outcome the caller needs.
        try {
            journal_->Record(job, size, binding, outcome);
        } catch (const IoError& e) {
            outcome = outcome.WithDetail(outcome.Detail + "; journal not written: " + e.what());
        } catch (const PraloError& e) {
            outcome = outcome.WithDetail(outcome.Detail + "; journal not written: " + e.what());
        }
    }
    return outcome;
}

template <class Take>
DaduzPrintOutcome DaduzPrintDispatcher::DecideWith(
    const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
    const std::optional<DaduzPrintApproval>& approval, Take take) {
    if (!approval) {
        return Refused("no approval");
    }
    const DaduzPrintApproval& a = *approval;
    // The digest is taken again from the bytes themselves: the job's own field is only a
    // claim, and bytes changed after it was made must not pass as the approved ones.
    const auto otherBytes = [&] {
        // The plain comparison comes first, so the bytes are hashed only when the two recorded
        // digests agree.
        return a.Sha256 != job.Sha256 || DaduzPrintJob::Sha256Of(job.Bytes) != a.Sha256;
    };
    // The first difference found is the one named: with equal ids, bytes, profile and queue but 2
    // copies approved and 3 asked for, the detail ends in "copies".
    const char* differs =
        a.JobId != job.JobId                                                         ? "job"
        : otherBytes()                                                               ? "bytes"
        : a.ProfileId != job.Profile.Id || a.ProfileRevision != job.Profile.Revision ? "profile"
        : a.Queue != binding.Queue                                                   ? "printer"
        : a.Copies != job.Copies                                                     ? "copies"
                                                                                     : nullptr;
    // A mismatch returns before the job id is marked as used, so it does not spend the approval.
    if (differs) {
        return Refused(std::string("approval does not match the ") + differs);
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Test and mark are one step under the lock, so of two threads with the same id just one
        // goes on. The lock is released before Submit, so a slow printer does not hold up other
        // jobs here.
        if (!used_.insert(a.JobId).second) {
            return Refused("approval already used");
        }
    }
    try {
        transport_->Submit(binding, take());
    } catch (const ConnectFailure& e) {
        // No connection, so not a byte went out: nothing can print, and the labels are
        // given back as never sent.
        return Refused(std::string(e.Code() == SocketError::HostNotFound ? "AddressException: " : "ConnectException: ") +
                       e.what());
    } catch (const NoJobCreated& e) {
        // The print system made no job, so none of the labels can print: given back as
        // never sent, as a connection never made is.
        return Refused(std::string(e.NoQueue() ? "NoJobException: no such queue: " : "NoJobException: ") + e.what());
    } catch (...) {
        // Unlike the two cases above, this failure does not prove that nothing was sent, so it is
        // not reported as refused. A TimeoutError, for one, may leave the hand-over still going
        // on.
        const std::exception_ptr failure = std::current_exception();
        return {DaduzPrintState::DeliveryUnknown, KindName(failure) + ": " + MessageOf(failure)};
    }
    return {DaduzPrintState::Submitted, "handed to the queue; physical result not verified"};
}

// Handlers are tried from the top, so a derived type must stand before its base:
// std::invalid_argument is a std::logic_error and would be named "InvalidOperationException" if
// the two were swapped.
std::string DaduzPrintDispatcher::KindName(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutError&) {
        return "TimeoutException";
    } catch (const SocketFailure&) {
        return "SocketException";
    } catch (const IoError&) {
        return "IOException";
    } catch (const PraloError&) {
        return "PraloException";
    } catch (const std::bad_alloc&) {
        return "OutOfMemoryException";
    } catch (const std::invalid_argument&) {
        return "ArgumentException";
    } catch (const std::logic_error&) {
        return "InvalidOperationException";
    } catch (...) {
        return "Exception";
    }
}

}  // namespace daduz
