#pragma once

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/storage/RecoveryFiles.h"
#include "editor/EditableDocument.h"

class QTimer;

namespace daduz {

class Executor;

// The open tabs as recovery reads them.
class IRecoverableTabs {
  public:
    struct Tab {
        std::string Id;
        // The tree as it stands: immutable, so a worker may read it while editing goes on.
        EditableDocumentBase::Tree Tree;
        std::optional<std::string> Path;
        bool Dirty = false;
        std::optional<std::string> BoundHash;
        int64_t Version = 0;
    };
    virtual ~IRecoverableTabs() = default;
    // In tab order.
    virtual std::vector<Tab> RecoverableTabs() const = 0;
    // The current tab's identifier when it is among them.
    virtual std::optional<std::string> CurrentTabId() const = 0;
    // Typed changes of inline editing while it is on (they change what a copy holds).
    virtual int64_t InlineChanges() const { return 0; }
};

// Keeps a copy of every open tab in the profile's "sessions" folder: 0.4 s after the first
// change of a burst on a worker, at most one write at a time, at once on closing, saving and
// after a fault; and the exit marker that tells the next start how this run ended.
// Interface thread only, apart from the write it hands to the pool.
class SessionRecovery {
  public:
    static constexpr int kDelayMs = 400;

    struct Hooks {
        std::function<void(const std::string&)> Status;
        std::function<void(std::exception_ptr)> Error;
        // Commits inline typing and unapplied inspector fields before a fault write; true
        // when nothing is left pending.
        std::function<bool()> CommitPending;
        // The question after a failed clean-exit write: true to quit all the same.
        std::function<Task<bool>(std::string message)> ConfirmQuit;
        // Whether a live process with that id is another copy of this program of this user.
        std::function<bool(pid_t)> IsOurProgram;
    };

    SessionRecovery(std::string profileFolder, IRecoverableTabs& tabs, Hooks hooks,
                    Executor& ui, Executor& pool);
    ~SessionRecovery();

    std::string SessionsFolder() const;
    std::string ExitMarkerPath() const;
    std::string Signature() const;

    void Schedule();
    // The timer's write, on the pool; a second request while one runs is remembered.
    void WriteInBackground();
    // On the calling (interface) thread, after the write in flight has ended.
    void WriteNow();
    // The fault hook: true when the recovery copy is up to date.
    bool SaveWorkAfterFault();
    // An empty generation for a clean exit; false when the user chose to stay.
    Task<bool> FinishOnQuit();
    // The open tabs kept for the next start ("quit-keep").
    void WriteKept();

    void MarkExit(const std::string& text);
    std::string LastExit() const;
    bool OtherCopy(const std::string& marker) const;
    // Stops the timer and waits for a write in flight.
    void Stop();

    bool Enabled() const { return enabled_; }
    bool Paused() const { return paused_; }
    bool AnotherCopy() const { return anotherCopy_; }
    void SetEnabled(bool on) { enabled_ = on; }
    void SetPaused(bool on) { paused_ = on; }
    void SetAnotherCopy() { anotherCopy_ = true; }
    const std::optional<std::string>& LastIndexHash() const { return lastIndexHash_; }
    void SetLastIndexHash(std::optional<std::string> hash) { lastIndexHash_ = std::move(hash); }
    void ForgetWritten() { lastWritten_.reset(); }
    bool Writing() const { return flight_ != nullptr; }
    int64_t Writes() const { return writes_; }

  private:
    struct Flight;
    std::vector<RecoveryWorkspace> Entries() const;
    std::optional<std::string> Active() const;
    void Finished(const std::shared_ptr<Flight>& flight);
    void TakeOverFlight();

    std::string profile_;
    IRecoverableTabs& tabs_;
    Hooks hooks_;
    Executor& ui_;
    Executor& pool_;
    std::unique_ptr<QTimer> timer_;
    bool enabled_ = true;
    bool paused_ = false;
    bool anotherCopy_ = false;
    std::optional<std::string> lastWritten_;
    std::optional<std::string> lastIndexHash_;
    std::shared_ptr<Flight> flight_;
    int64_t counter_ = 0;
    int64_t writes_ = 0;
    bool rewrite_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
