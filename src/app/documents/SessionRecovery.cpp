/*
 * Keeps the recovery records in step with the open tabs by comparing a signature of their ids,
 * versions, current tab and inline changes with the one last written. Schedule arms a timer whose
 * write runs on the pool as a Flight; its result returns to the interface thread in Finished, or
 * TakeOverFlight collects it when a direct write or a stop cannot wait for that. The index hash
 * from one write is the expected value of the next, so writes form a chain and must not overlap.
 */
#include "app/documents/SessionRecovery.h"

#include <unistd.h>

#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "authoring/ExitMarker.h"
#include "authoring/RecoveryRules.h"
#include "core/base/Executor.h"
#include "core/storage/SafeFiles.h"
#include "core/storage/UiMeasurement.h"

namespace daduz {

// The write on the pool: the interface thread may wait for its end, or take it over.
struct SessionRecovery::Flight {
    // The lock guards done, hash and failure, which the pool sets and the interface thread reads.
    // The signature and counter are set before the job is posted and are not changed afterwards.
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::optional<std::string> hash;
    std::exception_ptr failure;
    std::string signature;
    int64_t counter = 0;
};

SessionRecovery::SessionRecovery(std::string profileFolder, IRecoverableTabs& tabs, Hooks hooks,
                                 Executor& ui, Executor& pool)
    : profile_(std::move(profileFolder)),
      tabs_(tabs),
      hooks_(std::move(hooks)),
      ui_(ui),
      pool_(pool) {}

SessionRecovery::~SessionRecovery() {
    *alive_ = false;
    // Waits for the pool's write, so that none is still working on the folder once this object has
    // gone. The flag cleared above makes a Finished already posted do nothing.
    Stop();
}

std::string SessionRecovery::SessionsFolder() const {
    return SafeFiles::Join(profile_, "sessions");
}

std::string SessionRecovery::ExitMarkerPath() const { return ExitMarker::PathIn(profile_); }

std::string SessionRecovery::Signature() const {
    std::vector<std::pair<std::string, int64_t>> parts;
    for (const IRecoverableTabs::Tab& tab : tabs_.RecoverableTabs())
        parts.emplace_back(tab.Id, tab.Version);
    return RecoveryRules::Signature(parts, tabs_.CurrentTabId().value_or(""),
                                    tabs_.InlineChanges());
}

std::vector<RecoveryWorkspace> SessionRecovery::Entries() const {
    std::vector<RecoveryWorkspace> entries;
    for (IRecoverableTabs::Tab& tab : tabs_.RecoverableTabs()) {
        EditableDocumentBase::Tree tree = tab.Tree;
        // A tab without a tree is still listed, marked as not present, and its reader then gives a
        // null value.
        const bool present = tree != nullptr;
        // The tree is shared, never copied here: the worker reads it whole while the editor
        // goes on with trees of its own.
        entries.push_back(RecoveryWorkspace{
            tab.Id, RecoveryDocument(
                        present, [tree] { return tree ? *tree : JsonValue(); }, tab.Path,
                        tab.Dirty, tab.BoundHash)});
    }
    return entries;
}

std::optional<std::string> SessionRecovery::Active() const { return tabs_.CurrentTabId(); }

void SessionRecovery::Schedule() {
    // A cheap early exit. WriteInBackground tests the same conditions again, because they can
    // change while the timer runs.
    if (paused_ || !enabled_ || anotherCopy_ || Signature() == lastWritten_)
        return;
    if (!timer_) {
        // With a delay of 400 ms, changes at 0, 150 and 390 ms lead to one write at about 400 ms
        // that holds all three.
        timer_ = std::make_unique<QTimer>();
        timer_->setSingleShot(true);
        timer_->setInterval(kDelayMs);
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { WriteInBackground(); });
    }
    // A running timer is left as it is: the write follows the first change of a burst.
    if (!timer_->isActive())
        timer_->start();
}

void SessionRecovery::WriteInBackground() {
    if (timer_)
        timer_->stop();
    // A second write would start from an index hash that the first is about to replace, so the
    // request is remembered and Finished schedules it.
    if (flight_) {
        rewrite_ = true;
        return;
    }
    const std::string signature = Signature();
    if (!enabled_ || paused_ || anotherCopy_ || signature == lastWritten_)
        return;
    auto flight = std::make_shared<Flight>();
    flight->signature = signature;
    flight->counter = ++counter_;
    flight_ = flight;
    ++writes_;
    // Taken on the interface thread right after the signature, with no edit between, so the
    // signature describes exactly the trees handed over. Folder and expected hash are copied too,
    // and the worker reads no member.
    std::vector<RecoveryWorkspace> entries = Entries();
    const std::optional<std::string> active = Active();
    const std::string folder = SessionsFolder();
    const std::optional<std::string> expected = lastIndexHash_;
    Executor* ui = &ui_;
    std::weak_ptr<bool> alive = alive_;
    auto status = hooks_.Status;
    // Warnings arise on the worker, so they are posted to the interface thread, where the hook is
    // called if this object still exists.
    RecoveryFiles::Warning warning = [ui, alive, status](const std::string& text) {
        ui->Post([alive, status, text] {
            if (!alive.expired() && status)
                status(text);
        });
    };
    pool_.Post([this, flight, entries = std::move(entries), active, folder, expected, warning,
                ui, alive] {
        std::optional<std::string> hash;
        std::exception_ptr failure;
        try {
            hash = RecoveryFiles::Write(folder, entries, active, expected, true, warning);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            // The result is complete before done is set, all under the lock, so a waiter that sees
            // done can read the hash without a further check.
            std::lock_guard<std::mutex> guard(flight->lock);
            flight->hash = std::move(hash);
            flight->failure = failure;
            flight->done = true;
        }
        flight->ended.notify_all();
        // Posted even when the write has been taken over meanwhile; Finished notices that by
        // comparing flights.
        ui->Post([this, flight, alive] {
            if (auto held = alive.lock(); held && *held)
                Finished(flight);
        });
    });
}

void SessionRecovery::Finished(const std::shared_ptr<Flight>& flight) {
    if (flight_ != flight)
        return;  // an immediate write took it over
    flight_.reset();
    // A differing counter means a later write or takeover has overtaken this result. On failure
    // lastWritten_ stays as it was, so the same state is tried again at the next schedule.
    if (flight->counter == counter_) {
        if (flight->hash) {
            lastIndexHash_ = flight->hash;
            lastWritten_ = flight->signature;
        } else if (flight->failure && hooks_.Error) {
            hooks_.Error(flight->failure);
        }
    }
    // Schedule compares signatures, so a remembered request costs no write if the finished one
    // already covered it.
    if (rewrite_) {
        rewrite_ = false;
        Schedule();
    }
}

void SessionRecovery::TakeOverFlight() {
    if (!flight_)
        return;
    // Moving the flight out leaves flight_ null, which turns the Finished still queued into a
    // no-op. Waiting here cannot block on that queued call, as the worker sets done before posting
    // it.
    std::shared_ptr<Flight> flight = std::move(flight_);
    std::unique_lock<std::mutex> guard(flight->lock);
    flight->ended.wait(guard, [&] { return flight->done; });
    if (flight->hash && flight->counter == counter_) {
        lastIndexHash_ = flight->hash;
        lastWritten_ = flight->signature;
    }
    ++counter_;
}

void SessionRecovery::WriteNow() {
    // Comes before the signature test: the flight may just have written this very state, and
    // otherwise its index hash is the one this write has to expect.
    TakeOverFlight();
    const std::string signature = Signature();
    if (!enabled_ || paused_ || anotherCopy_ || signature == lastWritten_)
        return;
    ++counter_;
    ++writes_;
    const auto start = std::chrono::steady_clock::now();
    auto status = hooks_.Status;
    const size_t open = tabs_.RecoverableTabs().size();
    // Runs on the calling thread. If it throws, neither the hash nor the signature is updated, and
    // the caller gets the exception.
    lastIndexHash_ = RecoveryFiles::Write(
        SessionsFolder(), Entries(), Active(), lastIndexHash_, true,
        [status](const std::string& text) {
            if (status)
                status(text);
        });
    lastWritten_ = signature;
    const double ms = std::chrono::duration<double, std::milli>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    UiMeasurement::Write(UiTraceRecord()
                             .Set("kind", "recovery-write")
                             .Set("workspaces", static_cast<int64_t>(open))
                             .Set("milliseconds", ms));
}

bool SessionRecovery::SaveWorkAfterFault() {
    bool committed = true;
    // A failed commit does not stop the write, since what is already in the documents is still
    // worth keeping; it makes the answer false. Running out of memory is passed on.
    if (hooks_.CommitPending) {
        try {
            committed = hooks_.CommitPending();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            committed = false;
        }
    }
    WriteNow();
    if (!enabled_ || paused_ || !committed)
        return false;
    return Signature() == lastWritten_;
}

Task<bool> SessionRecovery::FinishOnQuit() {
    Stop();
    // With recording off or another copy at work the records are left alone, and quitting is
    // allowed without a question.
    if (!enabled_ || anotherCopy_)
        co_return true;
    std::optional<std::string> failed;
    try {
        auto status = hooks_.Status;
        lastIndexHash_ = RecoveryFiles::Write(SessionsFolder(), {}, std::nullopt, lastIndexHash_,
                                              true, [status](const std::string& text) {
                                                  if (status)
                                                      status(text);
                                              });
        // The records are empty now, so the old signature no longer holds; should the program go
        // on, the next schedule writes the tabs again.
        lastWritten_.reset();
    } catch (const RecoveryChangedElsewhere&) {
        // Another copy owns the files now: nothing of ours is lost by leaving them.
    } catch (const std::exception& e) {
        if (hooks_.Error)
            hooks_.Error(std::current_exception());
        failed = e.what();
    }
    // The question is asked out here because a coroutine cannot await in a catch handler. Without
    // a hook to ask, the answer is to stay.
    if (!failed)
        co_return true;
    if (!hooks_.ConfirmQuit)
        co_return false;
    Task<bool> asked = hooks_.ConfirmQuit(*failed);
    const bool quit = co_await std::move(asked);
    co_return quit;
}

void SessionRecovery::WriteKept() {
    // Ends the flight first so that lastIndexHash_ is current. The enabled, paused and other-copy
    // flags are not consulted here, and a failed write throws to the caller.
    Stop();
    auto status = hooks_.Status;
    lastIndexHash_ = RecoveryFiles::Write(SessionsFolder(), Entries(), Active(), lastIndexHash_,
                                          true, [status](const std::string& text) {
                                              if (status)
                                                  status(text);
                                          });
    lastWritten_ = Signature();
}

void SessionRecovery::MarkExit(const std::string& text) {
    // A marker that cannot be written comes back as text and becomes a status line, so starting
    // and quitting go on.
    if (const std::optional<std::string> failed = ExitMarker::Write(ExitMarkerPath(), text)) {
        if (hooks_.Status)
            hooks_.Status(*failed);
    }
}

std::string SessionRecovery::LastExit() const { return ExitMarker::Read(ExitMarkerPath()); }

bool SessionRecovery::OtherCopy(const std::string& marker) const {
    return ExitMarker::OtherCopy(marker, ::getpid(), hooks_.IsOurProgram);
}

void SessionRecovery::Stop() {
    if (timer_)
        timer_->stop();
    // The timer is stopped first, so that no new write starts after the one waited for here.
    TakeOverFlight();
}

}  // namespace daduz
